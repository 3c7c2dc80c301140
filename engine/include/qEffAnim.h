// The anim record of the animation module with its tables and sequences, as
// the animation file carries them (qeff_anim_init reads and writes the file;
// the anim tool and the tests build records through these types).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qEffect.h"
#include "qMath.h"

struct dwNode;
struct qSndEntry;

enum qEffAnimState : uint8_t {
  Q_ANIM_RESET = 0,
  Q_ANIM_IDLE = 1,
  Q_ANIM_RUNNING = 2,
  ANIM_STATE_EXECUTED = 3,
  ANIM_STATE_INVALID = 4,
  Q_ANIM_BROKEN = 5,
  Q_ANIM_RUNNING_DEACTIVATED = 6,
};

namespace qAnimFlag {
constexpr uint32_t distance_gate = 0x2;
constexpr uint32_t visibility_gate = 0x4;
constexpr uint32_t zone_gate = 0x8;
constexpr uint32_t marked = 0x10;
constexpr uint32_t reset_before_start = 0x20;
constexpr uint32_t restore_states = 0x40;
constexpr uint32_t moving = 0x80;
constexpr uint32_t placed = 0x100;
constexpr uint32_t keep_rotation = 0x200;
constexpr uint32_t forward_override = 0x400;
constexpr uint32_t forward_value = 0x800;
constexpr uint32_t record_override = 0x1000;
constexpr uint32_t record_value = 0x2000;
constexpr uint32_t restored = 0x4000;
constexpr uint32_t copy_tree_at_load = 0x8000;
constexpr uint32_t restore_allowed = 0x10000;
constexpr uint32_t owns_tree = 0x20000;
constexpr uint32_t no_state_save = 0x40000;
constexpr uint32_t no_global_names = 0x80000;
}  // namespace qAnimFlag

enum qEffStartMode : uint8_t { Q_ANIM_ON_HIT = 0, Q_ANIM_ON_DAMAGE = 1, Q_ANIM_ON_BOTH = 2, Q_ANIM_BY_CALL = 3,
                               Q_ANIM_AUTOMATIC = 4 };

enum { Q_ANIM_NAME = 32, Q_ANIM_NODE_NAME = 36, Q_ANIM_EVENT_HEADER = 12, Q_ANIM_MAX_NODES = 254 };

// Sequence states.
enum : uint8_t { Q_SEQ_WAITING = 0, Q_SEQ_RUNNING = 1, Q_SEQ_FINISHED = 2, Q_SEQ_DORMANT = 3 };

struct qEffSequence {
  std::string name;
  uint8_t state = Q_SEQ_WAITING;
  uint8_t rewindState = Q_SEQ_WAITING;
  float time = 0, eventTime = 0, loopTime = 0;
  int16_t loopCount = 0;
  uint32_t current = 0;           // byte offset of the current event in the block
  std::vector<uint8_t> events;    // events keep run-time state in their payloads
};

struct qEffNodeState {
  std::string name;
  dwNode* node = nullptr;
  uint32_t active = 0;
  uint32_t matrixMode = 0;
  float values[12] = {};   // translate, rotation, scale; or the 4x3 matrix
};

struct qEffNamedNode {
  std::string name;
  dwNode* node = nullptr;
  int32_t attached = 0;   // lights and sound nodes: attached to the module's world
};

struct qEffSoundRef {
  std::string name;
  qSndEntry* sound = nullptr;
};

struct qEffEffectRef {
  std::string name;
  int32_t index = -1;
};

struct qEffCondition {
  int32_t counted = 0;   // 0 required
  uint8_t kind = 0;      // 1 anim, 2 node, 3 path step
  int32_t expected = 0;
  std::string name;
  qEffAnim* anim = nullptr;
  dwNode* node = nullptr;
};

struct qEffChainSlot {
  uint8_t carried[64] = {};
  int32_t stopWithParent = 0;
  qEffAnim* started = nullptr;
};

struct qEffAnim {
  std::string name, rootName, targetName;
  dwNode* root = nullptr;
  dwNode* target = nullptr;
  dwNode* animNode = nullptr;
  qEffDoneCallback done = nullptr;
  void* doneUser = nullptr;
  dwNode* attach = nullptr;
  qVec3 attachOffset{};
  dwNode* second = nullptr;
  qVec3 secondOffset{};
  uint32_t flags = 0;
  uint8_t state = Q_ANIM_IDLE;
  uint8_t startMode = Q_ANIM_BY_CALL;
  uint8_t priority = 1;
  uint8_t gateCountdown = 0;
  float nearGate = 0, farGate = 0;
  float endDelay = -1.0f;
  float elapsed = 0;
  float triggerTotal = 0, triggerLeft = 0;
  qVec3 velocity{};
  std::vector<qEffSequence> sequences;
  qEffSequence reset;
  // Tables whose entry 0 is a blank placeholder, so that index 0 means none.
  std::vector<qEffNodeState> nodeStates;
  std::vector<qEffNamedNode> nodes;
  std::vector<qEffNamedNode> lights;
  std::vector<qEffNamedNode> soundNodes;
  std::vector<qEffSoundRef> soundRefs;
  std::vector<qEffEffectRef> effectRefs;
  std::vector<qEffCondition> conditions;
  uint8_t minConditions = 0;
  std::vector<qEffChainSlot> slots;
  qEffAnim* next = nullptr;   // instance copies
};

// The animation file: header, source list, module block, the anims (record 0
// a placeholder) and the message texts.
struct qEffAnimFileImage {
  std::vector<std::pair<std::string, uint32_t>> sources;   // path, modification time
  std::vector<qEffAnim> anims;                             // anims[0] is the placeholder
  std::vector<std::string> messages;
};
constexpr uint32_t Q_ANIM_FILE_MAGIC = 0x08170616;
constexpr uint32_t Q_ANIM_FILE_VERSION = 28;
// 0, or -1 when the file cannot be written or a field does not fit its format.
int qEffAnimWriteFile(const char* path, const qEffAnimFileImage& image);

// The sequence interpreter: 0, or -1 for a corrupt sequence.
int qEffAnimRunSequence(qEffAnim* anim, qEffSequence* sequence);
// Event sizes below which a type's payload does not fit (0: not a valid type).
uint32_t qEffAnimEventMinSize(int type);

// The hit handler and damage getter that the weapon module calls for the
// target of a hit-started anim: the damage is taken from the trigger left.
void qeffAnimHitHandler(qEffAnim* anim, float damage, uint32_t weaponFlags);
float qeffAnimDamageGetter(qEffAnim* anim, float amount);
