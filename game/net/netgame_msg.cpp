// The game's network messages: one table of their sizes and senders, their
// writers and readers, and the checking entry every received game message
// goes through before its handler.
#include "netgame_msg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "qBytes.h"
#include "qUtil.h"

namespace {

// Who may send a type of message; NetMsgCheck applies the rule after the size and body checks have
// passed.
enum SenderRule : uint8_t {
  FROM_ANY_PLAYER,  // any other player of the session
  FROM_HOST,        // the session's host only
  FROM_LOCAL,       // a local event of the network layer
};

// Checks what the size alone cannot: counts, lengths and ranges.
using BodyCheck = const char* (*)(const uint8_t* message, uint32_t size);

// One row of kKinds. A fixed-size message has minSize equal to maxSize. body is null where size
// and sender say enough; otherwise it runs only after the size has passed, so it may read the
// first minSize bytes without checking again.
struct MessageKind {
  uint16_t type;
  const char* name;
  uint32_t minSize, maxSize;
  SenderRule from;
  BodyCheck body;
};

// Tests consecutive four-byte floats from `at` on and fails at the first NaN or infinity. The
// caller must know that 4 * floats bytes are there.
bool Finite(const uint8_t* at, int floats) {
  for (int i = 0; i < floats; ++i)
    if (!std::isfinite(qbytes::GetF32(at + 4 * i))) return false;
  return true;
}

// The seven floats from byte 8 are the position (8 to 19) and the orientation (20 to 35); health
// is at 48 and the gun direction at 56 to 67, the end of the 68 bytes.
const char* CheckPlayerState(const uint8_t* m, uint32_t) {
  if (!Finite(m + 8, 7) || !Finite(m + 48, 1) || !Finite(m + 56, 3)) return "a value is not a number";
  float length = 0.0f;
  for (int i = 0; i < 4; ++i) length += qbytes::GetF32(m + 20 + 4 * i) * qbytes::GetF32(m + 20 + 4 * i);
  // The sum is the squared length, so lengths between 0.5 and 2 pass and rounding errors do no
  // harm: (1, 0, 0, 0) gives 1 and passes, while all zeros give 0 and (2, 0, 0, 0) gives 4, both
  // refused.
  if (!(length > 0.25f && length < 4.0f)) return "the orientation is not a rotation";
  if (qbytes::GetU16(m + 52) & ~NET_STATE_FLAGS) return "unknown state flags";
  return nullptr;
}

// The target position must be finite whatever the target kind, since NetDecodeFire reads it for
// all of them.
const char* CheckFire(const uint8_t* m, uint32_t) {
  if (qbytes::GetU32(m + 16) > NET_TARGET_PLAYER) return "unknown target kind";
  if (!Finite(m + 24, 3)) return "a value is not a number";
  return nullptr;
}

const char* CheckCountermeasure(const uint8_t* m, uint32_t) {
  return qbytes::GetU32(m + 8) > NET_DECOY_FLARE ? "unknown decoy kind" : nullptr;
}

// The count is bounded before it is multiplied: a count of 0x20000000 would make 8 * n wrap to 0
// and fit a 12-byte message. Three scores need exactly 12 + 24 = 36 bytes.
const char* CheckScores(const uint8_t* m, uint32_t size) {
  const uint32_t n = qbytes::GetU32(m + 8);
  if (n > static_cast<uint32_t>(NET_MAX_SCORES)) return "more scores than players";
  return size == NET_MSG_SCORES_BASE + 8 * n ? nullptr : "the count does not fit the size";
}

// The subtraction cannot wrap, because the table's minimum size for a chat is NET_MSG_CHAT_BASE
// and was checked first.
const char* CheckChat(const uint8_t* m, uint32_t size) {
  return qbytes::GetU16(m + 8) > size - NET_MSG_CHAT_BASE ? "the text runs past the message" : nullptr;
}

const char* CheckClock(const uint8_t* m, uint32_t) {
  const float remaining = qbytes::GetF32(m + 8);
  return std::isfinite(remaining) && remaining >= 0.0f ? nullptr : "the remaining time is not a time";
}

// Each type's rules; a type missing here is not this game's.
const MessageKind kKinds[] = {
    {QNET_EVENT_PLAYER_LEFT, "player left", QNET_HEADER_SIZE, QNET_HEADER_SIZE, FROM_LOCAL, nullptr},
    {NET_MSG_PLAYER_STATE, "player state", NET_MSG_PLAYER_STATE_SIZE, NET_MSG_PLAYER_STATE_SIZE, FROM_ANY_PLAYER,
     CheckPlayerState},
    {NET_MSG_FIRE, "fire", NET_MSG_FIRE_SIZE, NET_MSG_FIRE_SIZE, FROM_ANY_PLAYER, CheckFire},
    {NET_MSG_COUNTERMEASURE, "countermeasure", NET_MSG_COUNTERMEASURE_SIZE, NET_MSG_COUNTERMEASURE_SIZE,
     FROM_ANY_PLAYER, CheckCountermeasure},
    {NET_MSG_KILL, "kill", NET_MSG_KILL_SIZE, NET_MSG_KILL_SIZE, FROM_ANY_PLAYER, nullptr},
    {NET_MSG_SCORES, "scores", NET_MSG_SCORES_BASE, NET_MSG_MAX_SIZE, FROM_HOST, CheckScores},
    {NET_MSG_CHAT, "chat", NET_MSG_CHAT_BASE, NET_MSG_MAX_SIZE, FROM_ANY_PLAYER, CheckChat},
    {NET_MSG_SETTINGS_REQUEST, "settings request", NET_MSG_SETTINGS_REQUEST_SIZE, NET_MSG_SETTINGS_REQUEST_SIZE,
     FROM_ANY_PLAYER, nullptr},
    {NET_MSG_SETTINGS, "settings", NET_MSG_SETTINGS_SIZE, NET_MSG_SETTINGS_SIZE, FROM_HOST, nullptr},
    {NET_MSG_CLOCK, "clock", NET_MSG_CLOCK_SIZE, NET_MSG_CLOCK_SIZE, FROM_HOST, CheckClock},
};

// Returns a pointer into the static table, or null for a type without a row.
const MessageKind* FindKind(uint16_t type) {
  for (const MessageKind& k : kKinds)
    if (k.type == type) return &k;
  return nullptr;
}

// Handlers indexed directly by message type, with a null entry where none is set. Users of the
// table must check the type against its length first.
qNetHandlerFn s_handlers[NET_MSG_CLOCK + 1] = {};

// The logging state of one sender: lastLogged is negative until a first line is printed, and
// silenced counts the drops since that line.
struct DropLog {
  double lastLogged = -1.0;
  uint64_t silenced = 0;
};
std::map<uint32_t, DropLog> s_dropLog;
// Counts every reported drop, printed or silenced, over all senders.
uint64_t s_dropped = 0;

// Starts a message: clears its `size` bytes, so that gaps between fields go out as zeros and not
// as what the buffer held before, then writes the header. The clearing must come before the fields
// are written. Bytes past `size` are left alone, so only the returned size may be sent.
uint32_t Begin(NetMsgBuffer* out, uint16_t type, uint32_t size, uint32_t sender) {
  std::memset(out->bytes, 0, size);
  qNetWriteHeader(out->bytes, NetMsgHeader{type, static_cast<uint16_t>(size), sender});
  return size;
}

void PutVec(uint8_t* at, const qVec3& v) {
  qbytes::PutF32(at, v.x);
  qbytes::PutF32(at + 4, v.y);
  qbytes::PutF32(at + 8, v.z);
}

qVec3 GetVec(const uint8_t* at) { return qVec3{qbytes::GetF32(at), qbytes::GetF32(at + 4), qbytes::GetF32(at + 8)}; }

// Looks the player up at each call, so the answer follows the session's present player records; an
// unknown player is not the host.
bool IsHost(uint32_t player) {
  const qNetPlayer* p = qNetFindPlayer(player);
  return p && (p->caps.flags & PLAT_NET_CAPS_ISHOST);
}

}  // namespace

// The offsets must match CheckPlayerState and NetDecodePlayerState, with the quaternion's w first.
// Bytes 36 to 47 and 54 to 55 stay zero. The flags are masked because the receiver drops a state
// with any unknown flag.
uint32_t NetEncodePlayerState(NetMsgBuffer* out, uint32_t sender, const NetPlayerState& s) {
  const uint32_t size = Begin(out, NET_MSG_PLAYER_STATE, NET_MSG_PLAYER_STATE_SIZE, sender);
  uint8_t* m = out->bytes;
  PutVec(m + 8, s.position);
  qbytes::PutF32(m + 20, s.orientation.w);
  qbytes::PutF32(m + 24, s.orientation.x);
  qbytes::PutF32(m + 28, s.orientation.y);
  qbytes::PutF32(m + 32, s.orientation.z);
  qbytes::PutF32(m + 48, s.health);
  qbytes::PutU16(m + 52, static_cast<uint16_t>(s.flags & NET_STATE_FLAGS));
  PutVec(m + 56, s.gunDirection);
  return size;
}

uint32_t NetEncodeFire(NetMsgBuffer* out, uint32_t sender, const NetFire& f) {
  const uint32_t size = Begin(out, NET_MSG_FIRE, NET_MSG_FIRE_SIZE, sender);
  uint8_t* m = out->bytes;
  qbytes::PutU32(m + 8, f.weapon);
  qbytes::PutU32(m + 12, f.launchFlags);
  qbytes::PutU32(m + 16, f.targetKind);
  qbytes::PutU32(m + 20, f.targetPlayer);
  PutVec(m + 24, f.targetPosition);
  return size;
}

uint32_t NetEncodeCountermeasure(NetMsgBuffer* out, uint32_t sender, uint32_t kind) {
  const uint32_t size = Begin(out, NET_MSG_COUNTERMEASURE, NET_MSG_COUNTERMEASURE_SIZE, sender);
  qbytes::PutU32(out->bytes + 8, kind);
  return size;
}

// The victim reports its own death: it goes into the header as the sender, and only the killer is
// in the body.
uint32_t NetEncodeKill(NetMsgBuffer* out, uint32_t victim, uint32_t killer) {
  const uint32_t size = Begin(out, NET_MSG_KILL, NET_MSG_KILL_SIZE, victim);
  qbytes::PutU32(out->bytes + 8, killer);
  return size;
}

uint32_t NetEncodeScores(NetMsgBuffer* out, uint32_t sender, const NetScores& scores) {
  // A larger count is cut to the entries the table and the buffer hold, and the cut count is what
  // gets written, so CheckScores finds count and size in agreement.
  const uint32_t n = scores.count < static_cast<uint32_t>(NET_MAX_SCORES) ? scores.count : NET_MAX_SCORES;
  const uint32_t size = Begin(out, NET_MSG_SCORES, NET_MSG_SCORES_BASE + 8 * n, sender);
  qbytes::PutU32(out->bytes + 8, n);
  for (uint32_t i = 0; i < n; ++i) {
    // Each score takes 8 bytes: the player's id, the 16-bit score and two zero bytes. Entry 2 has
    // its id at 28 and its score at 32; entry 3 would start at 36.
    qbytes::PutU32(out->bytes + 12 + 8 * i, scores.entries[i].player);
    qbytes::PutU16(out->bytes + 16 + 8 * i, scores.entries[i].score);
  }
  return size;
}

// The text starts at byte 10, right after its length, while the base size is 12, so two zero bytes
// follow it. "hello" has length 5 and size 17: the text is in bytes 10 to 14, zeros in 15 and 16.
uint32_t NetEncodeChat(NetMsgBuffer* out, uint32_t sender, const std::string& text) {
  const uint32_t length = text.size() < NET_CHAT_LENGTH ? static_cast<uint32_t>(text.size()) : NET_CHAT_LENGTH;
  const uint32_t size = Begin(out, NET_MSG_CHAT, NET_MSG_CHAT_BASE + length, sender);
  qbytes::PutU16(out->bytes + 8, static_cast<uint16_t>(length));
  std::memcpy(out->bytes + 10, text.data(), length);
  return size;
}

uint32_t NetEncodeClock(NetMsgBuffer* out, uint32_t sender, float remaining) {
  const uint32_t size = Begin(out, NET_MSG_CLOCK, NET_MSG_CLOCK_SIZE, sender);
  qbytes::PutF32(out->bytes + 8, remaining);
  return size;
}

uint32_t NetEncodeSettingsRequest(NetMsgBuffer* out, uint32_t sender) {
  return Begin(out, NET_MSG_SETTINGS_REQUEST, NET_MSG_SETTINGS_REQUEST_SIZE, sender);
}

// The values fill bytes 8 to 51 in the order given, 8 + 11 * 4 = 52 bytes in all.
uint32_t NetEncodeSettings(NetMsgBuffer* out, uint32_t sender, const int32_t values[11]) {
  const uint32_t size = Begin(out, NET_MSG_SETTINGS, NET_MSG_SETTINGS_SIZE, sender);
  for (int i = 0; i < 11; ++i) qbytes::PutI32(out->bytes + QNET_HEADER_SIZE + 4 * i, values[i]);
  return size;
}

// The orientation is returned as received, not normalised; after the check its length is only
// known to lie between 0.5 and 2.
NetPlayerState NetDecodePlayerState(const uint8_t* m) {
  NetPlayerState s;
  s.position = GetVec(m + 8);
  s.orientation = qQuat{qbytes::GetF32(m + 20), qbytes::GetF32(m + 24), qbytes::GetF32(m + 28), qbytes::GetF32(m + 32)};
  s.health = qbytes::GetF32(m + 48);
  s.flags = qbytes::GetU16(m + 52);
  s.gunDirection = GetVec(m + 56);
  return s;
}

NetFire NetDecodeFire(const uint8_t* m) {
  return NetFire{qbytes::GetU32(m + 8), qbytes::GetU32(m + 12), qbytes::GetU32(m + 16), qbytes::GetU32(m + 20),
                 GetVec(m + 24)};
}

uint32_t NetDecodeCountermeasure(const uint8_t* m) { return qbytes::GetU32(m + 8); }
uint32_t NetDecodeKiller(const uint8_t* m) { return qbytes::GetU32(m + 8); }

// The loop trusts the count: CheckScores must have held it to NET_MAX_SCORES, or the writes would
// run past entries.
NetScores NetDecodeScores(const uint8_t* m) {
  NetScores s;
  s.count = qbytes::GetU32(m + 8);
  for (uint32_t i = 0; i < s.count; ++i)
    s.entries[i] = NetScore{qbytes::GetU32(m + 12 + 8 * i), qbytes::GetU16(m + 16 + 8 * i)};
  return s;
}

// The copy ends at the declared length, at NET_CHAT_LENGTH or at a zero byte, whichever comes
// first. Bytes of 0x80 and above are kept; the unsigned comparison stops them from counting as
// control characters.
std::string NetDecodeChat(const uint8_t* m) {
  const uint32_t length = qbytes::GetU16(m + 8);
  const char* text = reinterpret_cast<const char*>(m + 10);
  std::string chat(text, strnlen(text, length < NET_CHAT_LENGTH ? length : NET_CHAT_LENGTH));
  // A peer's control characters would break the log's lines and the text's.
  for (char& c : chat)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return chat;
}

float NetDecodeClock(const uint8_t* m) { return qbytes::GetF32(m + 8); }

void NetDecodeSettings(const uint8_t* m, int32_t values[11]) {
  for (int i = 0; i < 11; ++i) values[i] = qbytes::GetI32(m + QNET_HEADER_SIZE + 4 * i);
}

// The order matters: the header is read only once its bytes are there, and the body check runs
// only once the real size is known to fit the type. The sender is judged last. The reasons are
// string literals, worded to follow "from player N" in the log line.
const char* NetMsgCheck(uint32_t sender, const uint8_t* message, uint32_t size) {
  if (!message || size < QNET_HEADER_SIZE) return "shorter than a header";
  const NetMsgHeader h = qNetReadHeader(message);
  const MessageKind* kind = FindKind(h.type);
  if (!kind) return "not a message of this game";
  if (h.size != size) return "its size field is not its size";
  if (size < kind->minSize || size > kind->maxSize) return "of the wrong size";
  if (kind->body)
    if (const char* why = kind->body(message, size)) return why;
  // The layer writes its local events with no sender; whatever a peer sends
  // carries the sender the layer stamped on it.
  if (kind->from == FROM_LOCAL) return h.sender == 0 ? nullptr : "a local event from another player";
  // This player's own messages are refused too, so what passes from here on comes from another
  // player.
  if (sender == 0 || sender == qNetGetLocalPlayerId()) return "from no other player";
  if (!qNetFindPlayer(sender)) return "from a player not in the session";
  if (kind->from == FROM_HOST && !IsHost(sender)) return "from a player who is not the host";
  return nullptr;
}

std::string NetMsgName(uint16_t type) {
  if (const MessageKind* k = FindKind(type)) return k->name;
  return "message type " + std::to_string(type);
}

// The second runs from the last printed line, not from the last drop, so a steady stream still
// gives a line a second. With drops at 10.0, 10.4, 10.9 and 11.0, the first is printed, the next
// two are counted, and the last is printed with "and 2 more".
void NetMsgReportDropped(uint32_t sender, const uint8_t* message, uint32_t size, const char* why, double now) {
  ++s_dropped;
  DropLog& log = s_dropLog[sender];
  if (log.lastLogged >= 0.0 && now - log.lastLogged < 1.0) {
    ++log.silenced;
    return;
  }
  // A message too short to hold a type is reported as type 0.
  const uint16_t type = message && size >= 2 ? qbytes::GetU16(message) : 0;
  std::fprintf(stderr, "net: %s of %u bytes from player %u %s, dropped", NetMsgName(type).c_str(), size, sender, why);
  if (log.silenced) std::fprintf(stderr, " (and %llu more since the last report)", static_cast<unsigned long long>(log.silenced));
  std::fprintf(stderr, "\n");
  log.lastLogged = now;
  log.silenced = 0;
}

uint64_t NetMsgDroppedCount() { return s_dropped; }

void NetMsgResetDropLog() {
  s_dropLog.clear();
  s_dropped = 0;
}

// Replaces the type's handler, or clears it when given null; a type past the table is ignored.
// This alone brings no messages in: the type must also be registered through NetMsgRegister.
void NetMsgSetHandler(uint16_t type, qNetHandlerFn handler) {
  if (type < sizeof s_handlers / sizeof s_handlers[0]) s_handlers[type] = handler;
}

// The entry is removed before it is added, so that registering a type twice does not leave it in
// the layer twice.
void NetMsgRegister(uint16_t type) {
  qNetRemoveHandler(type, NetMsgReceive);
  qNetAddHandler(type, NetMsgReceive, 2);
}

// The handler in s_handlers stays, so registering the type again resumes with it.
void NetMsgUnregister(uint16_t type) { qNetRemoveHandler(type, NetMsgReceive); }

// Returns the handler's result, or 0 when the message was dropped or no handler is set; the latter
// is neither logged nor counted as a drop.
int NetMsgReceive(uint32_t sender, const uint8_t* message, uint32_t size) {
  if (const char* why = NetMsgCheck(sender, message, size)) {
    NetMsgReportDropped(sender, message, size, why, g_qUtlClock.realTotal);
    return 0;
  }
  const uint16_t type = qNetReadHeader(message).type;
  const qNetHandlerFn handler = type < sizeof s_handlers / sizeof s_handlers[0] ? s_handlers[type] : nullptr;
  return handler ? handler(sender, message, size) : 0;
}
