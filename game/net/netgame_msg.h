// The game's network messages: their types, their records, how each is
// written and read, and the checks every message from a peer passes before a
// handler sees it. Peers are outside input: a message of the wrong size, with
// counts or texts that do not fit it, values out of range, or of a type its
// sender may not send is dropped, and said so at most once a second a sender.
#pragma once
#include <cstdint>
#include <string>

#include "qMath.h"
#include "qNetwork.h"

// Game messages (after the network layer's own, 1 to 8).
enum : uint16_t {
  NET_MSG_PLAYER_STATE = 9,
  NET_MSG_FIRE = 10,
  NET_MSG_COUNTERMEASURE = 11,
  NET_MSG_KILL = 12,
  NET_MSG_SCORES = 13,
  NET_MSG_CHAT = 14,
  NET_MSG_SETTINGS_REQUEST = 16,  // header only
  NET_MSG_SETTINGS = 17,          // the eleven session-setting values, 11 x i32
  NET_MSG_CLOCK = 18,
};
constexpr uint32_t NET_MSG_PLAYER_STATE_SIZE = 68;
constexpr uint32_t NET_MSG_FIRE_SIZE = 36;
constexpr uint32_t NET_MSG_COUNTERMEASURE_SIZE = 12;
constexpr uint32_t NET_MSG_KILL_SIZE = 12;
constexpr uint32_t NET_MSG_SCORES_BASE = 12;  // + 8 a score
constexpr uint32_t NET_MSG_CHAT_BASE = 12;    // + the text
constexpr uint32_t NET_MSG_SETTINGS_REQUEST_SIZE = 8;
constexpr uint32_t NET_MSG_SETTINGS_SIZE = 52;
constexpr uint32_t NET_MSG_CLOCK_SIZE = 16;

constexpr int NET_MAX_SCORES = QNET_SLOTS;
// A chat text shown or sent is cut to this many characters.
constexpr uint32_t NET_CHAT_LENGTH = 80;
// The largest message this game sends (a full score table).
constexpr uint32_t NET_MSG_MAX_SIZE = NET_MSG_SCORES_BASE + 8 * NET_MAX_SCORES;
static_assert(NET_MSG_MAX_SIZE >= NET_MSG_CHAT_BASE + NET_CHAT_LENGTH);

// Flags of a player state.
enum : uint16_t {
  NET_STATE_SHOT_SLOT = 0x3,      // the gun slot of a shot to replay
  NET_STATE_SHOT_PENDING = 0x4,
  NET_STATE_INVULNERABLE = 0x8,
  NET_STATE_SNAP = 0x10,          // place, do not blend
  NET_STATE_FLAGS = 0x1F,
};

// Target kinds of a guided launch.
enum : uint32_t { NET_TARGET_NONE = 0, NET_TARGET_POSITION = 1, NET_TARGET_PLAYER = 2 };
// Decoy kinds.
enum : uint32_t { NET_DECOY_CHAFF = 0, NET_DECOY_FLARE = 1 };

struct NetPlayerState {
  qVec3 position{};
  qQuat orientation{1.0f, 0.0f, 0.0f, 0.0f};
  float health = 0.0f;
  uint16_t flags = 0;
  qVec3 gunDirection{};
};

struct NetFire {
  uint32_t weapon = 0;
  uint32_t launchFlags = 0;
  uint32_t targetKind = NET_TARGET_NONE;
  uint32_t targetPlayer = 0;
  qVec3 targetPosition{};
};

struct NetScore {
  uint32_t player;
  uint16_t score;
};
struct NetScores {
  uint32_t count = 0;
  NetScore entries[NET_MAX_SCORES]{};
};

// The largest message, in a buffer of its own.
struct NetMsgBuffer {
  uint8_t bytes[NET_MSG_MAX_SIZE];
};

// Writers: the message's size (its header's), the sender stamped in.
uint32_t NetEncodePlayerState(NetMsgBuffer* out, uint32_t sender, const NetPlayerState& state);
uint32_t NetEncodeFire(NetMsgBuffer* out, uint32_t sender, const NetFire& fire);
uint32_t NetEncodeCountermeasure(NetMsgBuffer* out, uint32_t sender, uint32_t kind);
uint32_t NetEncodeKill(NetMsgBuffer* out, uint32_t victim, uint32_t killer);
uint32_t NetEncodeScores(NetMsgBuffer* out, uint32_t sender, const NetScores& scores);
// The text is cut to NET_CHAT_LENGTH characters.
uint32_t NetEncodeChat(NetMsgBuffer* out, uint32_t sender, const std::string& text);
uint32_t NetEncodeClock(NetMsgBuffer* out, uint32_t sender, float remaining);
uint32_t NetEncodeSettingsRequest(NetMsgBuffer* out, uint32_t sender);
uint32_t NetEncodeSettings(NetMsgBuffer* out, uint32_t sender, const int32_t values[11]);

// Readers of messages that passed NetMsgCheck.
NetPlayerState NetDecodePlayerState(const uint8_t* message);
NetFire NetDecodeFire(const uint8_t* message);
uint32_t NetDecodeCountermeasure(const uint8_t* message);
uint32_t NetDecodeKiller(const uint8_t* message);
NetScores NetDecodeScores(const uint8_t* message);
// At most NET_CHAT_LENGTH characters, up to the first zero; control
// characters become '?'.
std::string NetDecodeChat(const uint8_t* message);
float NetDecodeClock(const uint8_t* message);
void NetDecodeSettings(const uint8_t* message, int32_t values[11]);

// Why a message from `sender` is not taken, or null when it is well formed
// and of a type that sender may send: local events never come from a remote
// sender, and the slot tables, scores, settings and clock only from the host.
const char* NetMsgCheck(uint32_t sender, const uint8_t* message, uint32_t size);
// The message's type name, for the log ("message type N" for one this game
// does not know).
std::string NetMsgName(uint16_t type);

// Dropped messages are logged at most once a second per sender; the rest are
// counted. `now` is in seconds.
void NetMsgReportDropped(uint32_t sender, const uint8_t* message, uint32_t size, const char* why, double now);
uint64_t NetMsgDroppedCount();
void NetMsgResetDropLog();

// Registers the message types' one checking entry with the network layer;
// the checked message goes on to the handler the game set for its type.
void NetMsgSetHandler(uint16_t type, qNetHandlerFn handler);
void NetMsgRegister(uint16_t type);
void NetMsgUnregister(uint16_t type);
// The layer's entry: checks the message, then calls the type's handler.
int NetMsgReceive(uint32_t sender, const uint8_t* message, uint32_t size);
