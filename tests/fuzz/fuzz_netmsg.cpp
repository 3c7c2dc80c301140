// libFuzzer target: the game's message table on arbitrary messages. The
// session's records hold three players: this one (a client), the host and
// another client. Each input is one message, its first byte choosing who
// sent it (the host, the other client, this player, a stranger or nobody).
// The checks must refuse what a sender may not send; whatever they let
// through must reach only its own type's handler and decode to values in
// their ranges: counts that fit, finite numbers, chat cut to its length
// without control characters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "netgame_msg.h"
#include "qnet_internal.h"

namespace {

#define Check(condition) CheckAt((condition), __LINE__)
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: expectation broken\n", __FILE__, line);
  std::abort();
}

constexpr uint32_t kLocal = 0x100, kHost = 0x200, kPeer = 0x300, kStranger = 0x400;
constexpr uint16_t kTypes[] = {NET_MSG_PLAYER_STATE, NET_MSG_FIRE,     NET_MSG_COUNTERMEASURE,   NET_MSG_KILL,
                               NET_MSG_SCORES,       NET_MSG_CHAT,     NET_MSG_SETTINGS_REQUEST, NET_MSG_SETTINGS,
                               NET_MSG_CLOCK,        QNET_EVENT_PLAYER_LEFT};

uint16_t s_expected = 0;
uint32_t s_sender = 0;

bool Finite(const qVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool FromHostOnly(uint16_t type) {
  return type == NET_MSG_SCORES || type == NET_MSG_SETTINGS || type == NET_MSG_CLOCK;
}

int Decode(uint32_t sender, const uint8_t* m, uint32_t size) {
  const NetMsgHeader h = qNetReadHeader(m);
  Check(h.type == s_expected && h.size == size && sender == s_sender);
  Check(!FromHostOnly(h.type) || sender == kHost);
  Check(h.type == QNET_EVENT_PLAYER_LEFT ? h.sender == 0 : sender != kLocal && sender != kStranger && sender != 0);
  switch (h.type) {
    case NET_MSG_PLAYER_STATE: {
      const NetPlayerState s = NetDecodePlayerState(m);
      Check(Finite(s.position) && Finite(s.gunDirection) && std::isfinite(s.health));
      Check((s.flags & ~NET_STATE_FLAGS) == 0);
      const qQuat& q = s.orientation;
      Check(std::isfinite(q.w) && q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z > 0.0f);
      break;
    }
    case NET_MSG_FIRE: {
      const NetFire f = NetDecodeFire(m);
      Check(f.targetKind <= NET_TARGET_PLAYER && Finite(f.targetPosition));
      break;
    }
    case NET_MSG_COUNTERMEASURE: Check(NetDecodeCountermeasure(m) <= NET_DECOY_FLARE); break;
    case NET_MSG_KILL: NetDecodeKiller(m); break;
    case NET_MSG_SCORES: {
      const NetScores s = NetDecodeScores(m);
      Check(s.count <= static_cast<uint32_t>(NET_MAX_SCORES) && size == NET_MSG_SCORES_BASE + 8 * s.count);
      break;
    }
    case NET_MSG_CHAT: {
      const std::string text = NetDecodeChat(m);
      Check(text.size() <= NET_CHAT_LENGTH && NET_MSG_CHAT_BASE + text.size() <= size);
      for (char c : text) Check(static_cast<unsigned char>(c) >= 0x20);
      break;
    }
    case NET_MSG_SETTINGS: {
      int32_t values[11];
      NetDecodeSettings(m, values);
      break;
    }
    case NET_MSG_CLOCK: Check(std::isfinite(NetDecodeClock(m))); break;
    default: break;
  }
  return 1;
}

qNetPlayer* Player(uint32_t id, bool host) {
  auto p = std::make_unique<qNetPlayer>();
  p->id = id;
  p->caps.flags = host ? PLAT_NET_CAPS_ISHOST : 0;
  p->slot = static_cast<int>(g_qNet.players.size());
  g_qNet.players.push_back(std::move(p));
  return g_qNet.players.back().get();
}

void Session() {
  g_qNet.localPlayer = Player(kLocal, false);
  Player(kHost, true);
  Player(kPeer, false);
  for (uint16_t type : kTypes) NetMsgSetHandler(type, Decode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Session(), true);
  (void)ready;
  if (size < 1 || size > 4096) return 0;
  static constexpr uint32_t kSenders[] = {kHost, kPeer, kLocal, kStranger, 0};
  s_sender = kSenders[data[0] % 5];
  const uint8_t* message = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  s_expected = length >= 2 ? static_cast<uint16_t>(message[0] | message[1] << 8) : 0;
  const bool checked = NetMsgCheck(s_sender, message, length) == nullptr;
  // Refused messages are only counted and logged, whatever the clock says.
  const uint64_t dropped = NetMsgDroppedCount();
  const int taken = NetMsgReceive(s_sender, message, length);
  Check(checked ? taken == 1 : taken == 0 && NetMsgDroppedCount() == dropped + 1);
  return 0;
}
