// The game's network messages: what each writer writes reads back the same,
// and every message from a peer is checked for its size, counts, lengths,
// values and sender before a handler sees it; what is dropped is logged at
// most once a second a sender. The checks run in a two-player session over
// the real network layer on loopback: this program hosts, a peer plays.
#include <cmath>
#include <limits>
#include <sstream>

#include "netgame_fixture.h"
#include "netgame_msg.h"
#include "netgame_two_players.h"

namespace nettest {
namespace {

// The bits are copied through memcpy and handed to PutI32, so a float gets the same byte order in
// the message as an integer; NaN and infinity pass through this way too.
void PutF32(uint8_t* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutI32(at, static_cast<int32_t>(bits));
}

// One buffer serves all the messages: each encoder overwrites what the last one left, and each
// decoder returns its own struct. The floats used here, such as 3.25 and 595, are exact in binary,
// so they can be compared with EXPECT_EQ rather than with a tolerance.
TEST(NetMsgCodec, EachMessageReadsBackWhatWasWritten) {
  NetMsgBuffer m;
  NetPlayerState s;
  s.position = {1.5f, -2.0f, 3.25f};
  s.orientation = {0.5f, 0.5f, -0.5f, 0.5f};
  s.health = 42.0f;
  // The low bits of the flags carry a slot number, here 2, next to the named bits, so the whole
  // word has to survive and not only the bits with names.
  s.flags = NET_STATE_SNAP | NET_STATE_SHOT_PENDING | 2;
  s.gunDirection = {0.0f, 0.0f, -1.0f};
  ASSERT_EQ(NetEncodePlayerState(&m, 77, s), NET_MSG_PLAYER_STATE_SIZE);
  EXPECT_EQ(qNetReadHeader(m.bytes).sender, 77u);
  const NetPlayerState back = NetDecodePlayerState(m.bytes);
  EXPECT_EQ(back.position.z, 3.25f);
  EXPECT_EQ(back.orientation.y, -0.5f);
  EXPECT_EQ(back.health, 42.0f);
  EXPECT_EQ(back.flags, s.flags);
  EXPECT_EQ(back.gunDirection.z, -1.0f);

  NetFire f{7, 0, NET_TARGET_PLAYER, 99, {10.0f, 20.0f, 30.0f}};
  ASSERT_EQ(NetEncodeFire(&m, 1, f), NET_MSG_FIRE_SIZE);
  const NetFire fb = NetDecodeFire(m.bytes);
  EXPECT_EQ(fb.weapon, 7u);
  EXPECT_EQ(fb.targetKind, NET_TARGET_PLAYER);
  EXPECT_EQ(fb.targetPlayer, 99u);
  EXPECT_EQ(fb.targetPosition.y, 20.0f);

  // Each score entry takes 8 bytes, so three of them add 24 to the base size. The last entry (i =
  // 2) holds player 102 with score 10.
  NetScores sc;
  sc.count = 3;
  for (uint32_t i = 0; i < 3; ++i) sc.entries[i] = NetScore{100 + i, static_cast<uint16_t>(5 * i)};
  ASSERT_EQ(NetEncodeScores(&m, 1, sc), NET_MSG_SCORES_BASE + 24);
  const NetScores sb = NetDecodeScores(m.bytes);
  ASSERT_EQ(sb.count, 3u);
  EXPECT_EQ(sb.entries[2].player, 102u);
  EXPECT_EQ(sb.entries[2].score, 10);

  // The second argument ends up as the sender in the header, and the third is the one
  // NetDecodeKiller reads back; the different ids 5 and 6 would show a swap.
  ASSERT_EQ(NetEncodeKill(&m, 5, 6), NET_MSG_KILL_SIZE);
  EXPECT_EQ(qNetReadHeader(m.bytes).sender, 5u);
  EXPECT_EQ(NetDecodeKiller(m.bytes), 6u);
  ASSERT_EQ(NetEncodeClock(&m, 1, 595.0f), NET_MSG_CLOCK_SIZE);
  EXPECT_EQ(NetDecodeClock(m.bytes), 595.0f);
  ASSERT_EQ(NetEncodeCountermeasure(&m, 1, NET_DECOY_FLARE), NET_MSG_COUNTERMEASURE_SIZE);
  EXPECT_EQ(NetDecodeCountermeasure(m.bytes), NET_DECOY_FLARE);
}

// The cut has to be made on reading as well as on writing, since a peer can announce a longer text
// than this program's own encoder would ever write.
TEST(NetMsgCodec, ChatIsCutToEightyCharactersBothWays) {
  NetMsgBuffer m;
  const std::string longText(120, 'x');
  EXPECT_EQ(NetEncodeChat(&m, 1, longText), NET_MSG_CHAT_BASE + NET_CHAT_LENGTH);
  EXPECT_EQ(NetDecodeChat(m.bytes), std::string(80, 'x'));
  // A peer's longer text is shown cut; a zero inside ends it.
  std::vector<uint8_t> peer = Header(NET_MSG_CHAT, 12 + 100);
  peer[8] = 100;
  std::memset(&peer[10], 'y', 100);
  EXPECT_EQ(NetDecodeChat(peer.data()), std::string(80, 'y'));
  // The text starts at byte 10, so byte 12 is its third character and byte 15 its sixth. The
  // newline is shown as '?' and the zero stops the text after five characters, although the length
  // field still says 100.
  peer[12] = '\n';
  peer[15] = 0;
  EXPECT_EQ(NetDecodeChat(peer.data()), "yy?yy");
}

// Who sends a case's message.
enum Sender { PEER, LOCAL, STRANGER, NOBODY };

// One row of the table: taken means that NetMsgCheck returns null, and what names the row when an
// expectation fails.
struct CheckCase {
  const char* what;
  std::vector<uint8_t> message;
  Sender from;
  bool taken;
};

// Builds a player state that passes the check by default: w = 1 gives the orientation a length of
// 1, while w = 0 leaves it without one. The flags go in low byte first.
std::vector<uint8_t> State(float w = 1.0f, uint16_t flags = 0) {
  std::vector<uint8_t> m = Header(NET_MSG_PLAYER_STATE, NET_MSG_PLAYER_STATE_SIZE);
  PutF32(&m[20], w);
  m[52] = static_cast<uint8_t>(flags);
  m[53] = static_cast<uint8_t>(flags >> 8);
  return m;
}

// Count and size are set independently, so that a test can make them disagree; they match when
// size is 12 + 8 * n.
std::vector<uint8_t> Scores(uint32_t n, uint32_t size) {
  std::vector<uint8_t> m = Header(NET_MSG_SCORES, static_cast<uint16_t>(size));
  PutI32(&m[8], static_cast<int32_t>(n));
  return m;
}

// The length field is independent of the real size as well. A message must hold at least 12 +
// length bytes: length 5 fits in 17, length 6 does not, and spare bytes after the text are
// allowed.
std::vector<uint8_t> Chat(uint16_t length, uint32_t size) {
  std::vector<uint8_t> m = Header(NET_MSG_CHAT, static_cast<uint16_t>(size));
  m[8] = static_cast<uint8_t>(length);
  m[9] = static_cast<uint8_t>(length >> 8);
  return m;
}

// The message is taken by value, so the change is made to a copy and calls can be nested inside
// the case table.
std::vector<uint8_t> With(std::vector<uint8_t> m, size_t at, uint32_t value) {
  PutI32(&m[at], static_cast<int32_t>(value));
  return m;
}

std::vector<uint8_t> WithF(std::vector<uint8_t> m, size_t at, float value) {
  PutF32(&m[at], value);
  return m;
}

TEST_F(TwoPlayers, EveryMessageIsCheckedForSizeContentAndSender) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<uint8_t> badSize = State();
  // Only the low byte of the size field changes; the vector keeps its full length, so the field
  // and the byte count disagree.
  badSize[2] = 60;
  const CheckCase cases[] = {
      {"a player state", State(), PEER, true},
      {"a snap with a shot from slot 3", State(1.0f, NET_STATE_SNAP | NET_STATE_SHOT_PENDING | 3), PEER, true},
      {"a player state one byte short", Header(NET_MSG_PLAYER_STATE, 67), PEER, false},
      {"a size field that is not the size", badSize, PEER, false},
      {"a position that is not a number", WithF(State(), 12, nan), PEER, false},
      {"an orientation of length 0", State(0.0f), PEER, false},
      {"a gun direction that is infinite", WithF(State(), 60, std::numeric_limits<float>::infinity()), PEER, false},
      {"unknown state flags", State(1.0f, 0x20), PEER, false},
      {"a state from this player", State(), LOCAL, false},
      {"a state from a player not in the session", State(), STRANGER, false},
      {"a state without a sender", State(), NOBODY, false},
      {"a fire at a player", With(Header(NET_MSG_FIRE, NET_MSG_FIRE_SIZE), 16, NET_TARGET_PLAYER), PEER, true},
      {"a fire of an unknown target kind", With(Header(NET_MSG_FIRE, NET_MSG_FIRE_SIZE), 16, 3), PEER, false},
      {"a flare", With(Header(NET_MSG_COUNTERMEASURE, 12), 8, NET_DECOY_FLARE), PEER, true},
      {"a decoy of kind 2", With(Header(NET_MSG_COUNTERMEASURE, 12), 8, 2), PEER, false},
      {"a kill", Header(NET_MSG_KILL, NET_MSG_KILL_SIZE), PEER, true},
      {"a kill with a tail", Header(NET_MSG_KILL, 16), PEER, false},
      {"scores from a player who is not the host", Scores(1, 20), PEER, false},
      {"a clock from a player who is not the host", Header(NET_MSG_CLOCK, NET_MSG_CLOCK_SIZE), PEER, false},
      {"settings from a player who is not the host", Header(NET_MSG_SETTINGS, NET_MSG_SETTINGS_SIZE), PEER, false},
      {"a settings request", Header(NET_MSG_SETTINGS_REQUEST, 8), PEER, true},
      {"a chat of 5 characters", Chat(5, 17), PEER, true},
      {"a chat with zeros after its text", Chat(5, 40), PEER, true},
      {"a chat longer than its message", Chat(6, 17), PEER, false},
      {"an empty chat", Chat(0, 12), PEER, true},
      {"a chat without its length", Header(NET_MSG_CHAT, 10), PEER, false},
      {"a local event from a peer", With(Header(QNET_EVENT_PLAYER_LEFT, 8), 4, 1), PEER, false},
      {"a type this game does not have", Header(15, 8), PEER, false},
  };
  for (const CheckCase& c : cases) {
    std::vector<uint8_t> m = c.message;
    const uint32_t sender = c.from == PEER ? m_peerPlayer : c.from == LOCAL ? qNetGetLocalPlayerId()
                            : c.from == STRANGER ? 0x7777 : 0;
    // The sender goes into the header as well as into the call, so a row fails only for the fault
    // it names. The player-left row keeps the 1 it was built with, because that value is what it
    // tests.
    if (c.from != NOBODY && m[0] != QNET_EVENT_PLAYER_LEFT) PutI32(&m[4], static_cast<int32_t>(sender));
    const char* why = NetMsgCheck(sender, m.data(), static_cast<uint32_t>(m.size()));
    EXPECT_EQ(why == nullptr, c.taken) << c.what << ": " << (why ? why : "taken");
  }
  // The layer's own event, as the layer writes it (no sender in the header).
  const std::vector<uint8_t> left = Header(QNET_EVENT_PLAYER_LEFT, 8);
  // This differs from the refused row in the table only in bytes 4 to 7, which are zero here and 1
  // there.
  EXPECT_EQ(NetMsgCheck(m_peerPlayer, left.data(), 8), nullptr);
}

TEST_F(TwoPlayers, CountsOfScoresMustFitTheirSizeAndTheSlots) {
  // The table's shape is checked before its sender: from the peer a table
  // that fits is refused only for not coming from the host.
  struct Case {
    // The size must be exactly 12 + 8 * n and n at most 32. So 32 entries fit in 268 bytes, while
    // 33 in 276 have the right size but exceed the slots. 0xFFFFFFFF would be -1 if read as signed
    // and would slip under an upper limit.
    uint32_t n, size;
    bool fits;
  } cases[] = {{0, 12, true}, {1, 20, true}, {32, 268, true}, {33, 276, false}, {2, 20, false}, {1, 28, false},
               {0xFFFFFFFFu, 12, false}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> m = Scores(c.n, c.size);
    const char* why = NetMsgCheck(m_peerPlayer, m.data(), c.size);
    // The peer is not the host, so no row may be taken. The check for null comes first because
    // EXPECT_STRNE would also pass on a null pointer.
    ASSERT_NE(why, nullptr);
    if (c.fits) EXPECT_STREQ(why, "from a player who is not the host") << c.n << " in " << c.size;
    else
      EXPECT_STRNE(why, "from a player who is not the host") << c.n << " in " << c.size;
  }
}

TEST(NetMsgDropLog, ADroppedMessageIsLoggedAtMostOnceASecondPerSender) {
  // The drop count and the report times are shared by the whole program, so they are cleared
  // before the exact total is compared.
  NetMsgResetDropLog();
  const std::vector<uint8_t> m = Header(NET_MSG_KILL, 16);
  testing::internal::CaptureStderr();
  // The time is passed in, so nothing has to wait. Sender 5 is logged at 10.0 and its next 49
  // drops, up to 10.49, are only counted. Sender 6 has its own second and is logged at 10.2; at
  // 11.0 a full second has passed for sender 5, whose line then reports the 49. In all, 50 + 1 + 1
  // = 52 drops give three lines.
  for (int i = 0; i < 50; ++i) NetMsgReportDropped(5, m.data(), 16, "of the wrong size", 10.0 + 0.01 * i);
  NetMsgReportDropped(6, m.data(), 16, "of the wrong size", 10.2);
  NetMsgReportDropped(5, m.data(), 16, "of the wrong size", 11.0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(NetMsgDroppedCount(), 52u);
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }();
  // This must stop the test on failure, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0], "net: kill of 16 bytes from player 5 of the wrong size, dropped");
  EXPECT_EQ(lines[1], "net: kill of 16 bytes from player 6 of the wrong size, dropped");
  EXPECT_EQ(lines[2], "net: kill of 16 bytes from player 5 of the wrong size, dropped (and 49 more since the last report)");
}

// A malformed message goes no further than the check; a good one reaches the
// handler of its type.
TEST_F(TwoPlayers, OnlyCheckedMessagesReachTheirHandler) {
  // The handler is a plain function pointer, so the lambda cannot capture a local counter. A
  // static keeps its value when the test is repeated in one run, hence the reset.
  static int s_calls;
  s_calls = 0;
  NetMsgSetHandler(NET_MSG_KILL, [](uint32_t, const uint8_t*, uint32_t) { return ++s_calls; });
  NetMsgRegister(NET_MSG_KILL);
  std::vector<uint8_t> good = Header(NET_MSG_KILL, 12), bad = Header(NET_MSG_KILL, 16);
  PutI32(&good[4], static_cast<int32_t>(m_peerPlayer));
  PutI32(&bad[4], static_cast<int32_t>(m_peerPlayer));
  // The malformed message goes first, while the counter is still 0, so a call made for it cannot
  // be mistaken for the good one's.
  qNetDispatch(m_peerPlayer, bad.data(), 16);
  EXPECT_EQ(s_calls, 0);
  qNetDispatch(m_peerPlayer, good.data(), 12);
  EXPECT_EQ(s_calls, 1);
  // Unregistering alone must stop delivery: the handler is still set when the good message is sent
  // again, and it is cleared only afterwards so that later tests don't inherit it.
  NetMsgUnregister(NET_MSG_KILL);
  qNetDispatch(m_peerPlayer, good.data(), 12);
  EXPECT_EQ(s_calls, 1);
  NetMsgSetHandler(NET_MSG_KILL, nullptr);
}

}  // namespace
}  // namespace nettest
