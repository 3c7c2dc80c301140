// Feeds every type a peer can send, at every size up to past the largest
// game message, with zero, saturated, random and nearly valid bodies, into a
// running two-player game through the network layer's dispatch, as the
// layer hands on what arrives. The game must go on: nothing crashes or
// overruns, malformed messages are dropped and logged at most once a second,
// and a good message afterwards still does its work.
#include <random>
#include <sstream>

#include "netgame_two_players.h"

namespace nettest {
namespace {

constexpr uint32_t kLargest = NET_MSG_MAX_SIZE + 16;

enum Fill { ZEROS, ONES, RANDOM, PLAUSIBLE, FILLS };

// A body that passes more checks: small counts and lengths, finite floats.
void Plausible(std::vector<uint8_t>& m, std::mt19937& random) {
  for (size_t i = 8; i + 4 <= m.size(); i += 4) {
    const float f = static_cast<float>(random() % 2000) - 1000.0f;
    if (random() % 3 == 0) PutI32(&m[i], static_cast<int32_t>(random() % 40));
    else std::memcpy(&m[i], &f, 4);
  }
}

std::vector<uint8_t> Message(uint16_t type, uint32_t size, Fill fill, uint32_t sender, std::mt19937& random) {
  std::vector<uint8_t> m(size, fill == ONES ? 0xFF : 0);
  if (fill == RANDOM)
    for (uint8_t& b : m) b = static_cast<uint8_t>(random());
  if (fill == PLAUSIBLE) Plausible(m, random);
  if (size >= 2) {
    m[0] = static_cast<uint8_t>(type);
    m[1] = static_cast<uint8_t>(type >> 8);
  }
  // Half the messages claim their true size, as the layer lets through.
  if (size >= 4 && (fill == PLAUSIBLE || random() % 2)) {
    m[2] = static_cast<uint8_t>(size);
    m[3] = static_cast<uint8_t>(size >> 8);
  }
  if (size >= 8) PutI32(&m[4], static_cast<int32_t>(sender));
  return m;
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find("dropped") != std::string::npos;
  return n;
}

TEST_F(TwoPlayers, EveryTypeAtEverySizeLeavesTheGameRunning) {
  NetMsgResetDropLog();
  std::mt19937 random(20261219);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  uint64_t fed = 0;
  for (uint16_t type = 0; type <= NET_MSG_CLOCK + 2; ++type) {
    // The layer itself never hands on local events or slot tables from a peer.
    if (type >= QNET_MSG_PLAYER_SLOTS && type <= QNET_MSG_TEXT) continue;
    for (uint32_t size = QNET_HEADER_SIZE; size <= kLargest; ++size)
      for (int fill = 0; fill < FILLS; ++fill) {
        std::vector<uint8_t> m = Message(type, size, static_cast<Fill>(fill), m_peerPlayer, random);
        // Only a message whose size field matches gets past the layer.
        if (qNetReadHeader(m.data()).size != size) continue;
        qNetDispatch(m_peerPlayer, m.data(), size);
        ++fed;
      }
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string shown = testing::internal::GetCapturedStdout();
  for (char c : shown) ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << "a control character logged";
  EXPECT_GT(fed, 1000u);
  EXPECT_GT(NetMsgDroppedCount(), fed / 2) << "malformed messages went through";
  // All of it within a second or two of the clock: one report a second.
  EXPECT_LE(Lines(log), 3u) << log.substr(0, 2000);

  // The game goes on: the local player is still the first, and a good chat
  // from the peer still arrives.
  ASSERT_FALSE(NetGamePlayers().empty());
  EXPECT_EQ(NetGamePlayers().front()->id, qNetGetLocalPlayerId());
  NetMsgBuffer chat;
  const uint32_t size = NetEncodeChat(&chat, m_peerPlayer, "still flying");
  testing::internal::CaptureStdout();
  qNetDispatch(m_peerPlayer, chat.bytes, size);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("chat: Iceman: still flying"), std::string::npos);
}

}  // namespace
}  // namespace nettest
