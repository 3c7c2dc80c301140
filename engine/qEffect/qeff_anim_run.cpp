// Running scripted animations: the start, stop, activate and reset of an
// anim, the per-frame step that its anim node's action callback runs, the
// gates that hold it, and the sequence interpreter that walks its events.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_time.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffAnimEvent.h"
#include "qError.h"
#include "qModel.h"
#include "qModelDI.h"
#include "qSound.h"
#include "qUtil.h"
#include "qeff_private.h"
#include "qeff_events.h"

// The one instance of the module's state, shared by the loader, the setters and the interpreter.
// qeffAnimInit puts it back to its defaults, apart from a few switches.
qEffAnimModule g_qEffAnim;

namespace {

qEffAnimModule& M() { return g_qEffAnim; }

// An end delay of about -99, here within 0.1, marks an anim that Begin will not start while it is
// running or has been executed; it has to be reset first.
bool NearMinus99(float v) { return std::fabs(v + 99.0f) < 0.1f; }
// A deactivated anim that has not ended yet still counts as running, so it can be stopped and is
// not taken for a new start.
bool Running(const qEffAnim* a) { return a->state == Q_ANIM_RUNNING || a->state == Q_ANIM_RUNNING_DEACTIVATED; }

void SetCallbackLast(qEffAnim* a, dwActionCallback fn) {
  if (!a->animNode) return;
  // The callbacks read the anim from environment, so it is set before the callback is installed.
  a->animNode->environment = a;
  dwNodeSetActionCallbackLast(a->animNode, fn);
}

void ClearCallback(qEffAnim* a) {
  if (a->animNode) dwNodeSetActionCallback(a->animNode, nullptr);
}

qEffAnim* Last(qEffAnim* a) {
  while (a->next) a = a->next;
  return a;
}

void AppendCopy(qEffAnim* first, qEffAnim* copy) { Last(first)->next = copy; }

bool IsWorldOrCamera(const dwNode* n) {
  return n && (n->classType == DW_CLASS_WORLD || n->classType == DW_CLASS_CAMERA);
}

// A world point of a node's frame: the squared distance to the viewer.
float ViewerDistanceSquared(dwNode* node) {
  // A null node is measured from the origin.
  qVec3 p{};
  if (node) dwNodeGetWorldPosition(node, &p);
  return qVecDistSq(&p, &M().viewer);
}

bool GatesPass(qEffAnim* a) {
  // After a failed test the anim sits out this many calls without any test. With a countdown of 3
  // the next three calls return false and the fourth tests again.
  if (a->gateCountdown > 0) {
    --a->gateCountdown;
    return false;
  }
  bool pass = true;
  if (a->flags & qAnimFlag::distance_gate) {
    // Without a viewer the anim is held, but no countdown is set, so it is tried again on the next
    // call. The zone gate does the same.
    if (!M().viewerSet) return false;
    const float d = ViewerDistanceSquared(a->target);
    // The distance is squared, so the gates must hold squares too: a far gate of 100 lets through
    // distances below 10. The near limit is inside the range, the far limit outside.
    if (d < a->nearGate || d >= a->farGate) pass = false;
  }
  if (pass && (a->flags & qAnimFlag::zone_gate)) {
    if (!M().zoneSet) return false;
    dModSetSurfaceFilter(M().zones);
    if (!a->target || !dModSurfaceFilterTest(a->target->zone)) pass = false;
  }
  // A pass uses the drawn flag up, so the gate passes again only after something has set the flag
  // anew. It is tested last so that an anim held by another gate does not use up the flag.
  if (pass && (a->flags & qAnimFlag::visibility_gate)) {
    if (!a->target || !(a->target->flags & dwFlag::drawn))
      pass = false;
    else
      a->target->flags &= ~dwFlag::drawn;
  }
  if (pass) return true;
  a->gateCountdown = M().gateCounter;
  // The counter runs from 1 to 10 and starts over, so anims that fail in the same frame get
  // different countdowns and their tests are spread over the frames.
  M().gateCounter = static_cast<uint8_t>(M().gateCounter >= 10 ? 1 : M().gateCounter + 1);
  return false;
}

void CorruptReport(qEffAnim* a, const qEffSequence& s) {
  a->state = Q_ANIM_BROKEN;
  Q_TRACE("Corrupt animation:\n  Animation: %s; Sequence: %s\n", a->name.c_str(), s.name.c_str());
}

bool EndDelayPassed(qEffAnim* a) {
  a->elapsed += qUtlGameDelta();
  // The time must be greater than the delay, not equal to it; that is why qEffAnimStop adds 0.01
  // when it wants the delay over at once.
  if (a->elapsed <= a->endDelay) return false;
  ClearCallback(a);
  qeffAnimReset(a, nullptr, 1);
  qeffRecordActivation(5, a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

void EndDelayCallback(dwNode* node) {
  auto* a = static_cast<qEffAnim*>(node->environment);
  if (a) EndDelayPassed(a);
}

// Carries on, frame by frame, a reset sequence that did not end inside qeffAnimReset, and finishes
// the anim once the sequence neither waits nor runs.
void ResetCallback(dwNode* node) {
  auto* a = static_cast<qEffAnim*>(node->environment);
  if (!a) return;
  a->elapsed += qUtlGameDelta();
  M().frameLeft = qUtlGameDelta();
  if (qEffAnimRunSequence(a, &a->reset) != 0) {
    CorruptReport(a, a->reset);
    ClearCallback(a);
    return;
  }
  if (a->reset.state == Q_SEQ_WAITING || a->reset.state == Q_SEQ_RUNNING) return;
  qeffAnimFinish(a);
}

// Conditions that are not counted must all hold. Of the counted ones at least minConditions must:
// with three counted, a minimum of 2 and two that hold, n is 2 and the start may go on. An empty
// list always passes.
bool ConditionsHold(qEffAnim* a) {
  if (a->conditions.empty()) return true;
  int n = 0;
  for (qEffCondition& c : a->conditions) {
    bool holds;
    if (c.kind == 1) {
      // Fills in an anim that was not found when the file was bound, and keeps it for the next
      // start.
      if (!c.anim) c.anim = qEffAnimFind(c.name.c_str());
      if (!c.anim) return false;
      // Any state but idle will do, so an anim that was executed or is broken fulfils the
      // condition too.
      holds = c.anim->state != Q_ANIM_IDLE;
    } else if (c.kind == 2) {
      // A condition without a node is left out: it neither refuses the start nor adds to the
      // count.
      if (!c.node) continue;
      // The flag is reduced to 0 or 1 to be comparable with expected.
      holds = ((c.node->flags & dwFlag::active) ? 1 : 0) == c.expected;
    } else {
      continue;
    }
    if (!c.counted && !holds) return false;
    if (c.counted && holds) ++n;
  }
  return n >= a->minConditions;
}

bool Prepare(qEffAnim* a) {
  if (!a->root) return false;
  dwNode* top = dwNodeGetRoot(a->root);
  if (!top) return false;
  // A root that already hangs under a world or camera stays there. Any other root is added to the
  // world, and the placed flag tells qeffAnimFinish to take it out again.
  if (IsWorldOrCamera(top)) {
    a->flags &= ~qAnimFlag::placed;
  } else {
    if (!M().world || dwWorldAddChild(M().world, a->root) != DW_OK) return false;
    a->flags |= qAnimFlag::placed;
  }
  a->elapsed = 0.0f;
  // Saved at each start, unless the flag forbids it, so that a later restore returns to what the
  // nodes were just before this run.
  if (!(a->flags & qAnimFlag::no_state_save)) qeffAnimSaveNodeStates(a);
  for (qEffSequence& s : a->sequences) {
    // qeffAnimRewind leaves the loop fields alone, so a new run has to clear them here.
    s.loopCount = 0;
    s.loopTime = 0.0f;
    qeffAnimRewind(&s);
  }
  return true;
}

// The member of the chain that takes a start, or null when the start is refused.
qEffAnim* ChooseInstance(qEffAnim* anim, dwNode* root, bool* madePlacedCopy) {
  if (!Running(anim)) return anim;
  // A placed anim can run several times at once, each run with its own instance: the first free
  // one in the chain, or else a new copy at its end.
  if (anim->flags & qAnimFlag::placed) {
    for (qEffAnim* m = anim; m; m = m->next)
      if (!Running(m)) return m;
    qEffAnim* copy = qeffAnimCopy(anim, root);
    if (!copy) return nullptr;
    AppendCopy(anim, copy);
    *madePlacedCopy = true;
    return copy;
  }
  // An anim that is not placed works on nodes of the scene, so a second run needs another root.
  if (!root) return nullptr;
  qEffAnim* idle = nullptr;
  for (qEffAnim* m = anim; m; m = m->next) {
    // Two instances must not drive the same root. The loop therefore goes through the whole chain
    // before it settles for an idle member.
    if (Running(m) && m->root == root) return nullptr;
    if (!Running(m)) idle = m;
  }
  if (idle) return idle;
  qEffAnim* copy = qeffAnimCopy(anim, root);
  if (copy) AppendCopy(anim, copy);
  return copy;
}

// Shared by the four starts. Each step can refuse the start, and the state becomes Q_ANIM_RUNNING
// only when all have passed. The instance returned can be another member of the chain than the
// anim asked for, so callers must go on with the result.
qEffAnim* Begin(qEffAnim* anim, dwNode* root) {
  if (!anim) return nullptr;
  const uint8_t st = anim->state;
  if (st == ANIM_STATE_INVALID || st == Q_ANIM_BROKEN || st == Q_ANIM_RUNNING_DEACTIVATED) return nullptr;
  if ((st == Q_ANIM_RUNNING || st == ANIM_STATE_EXECUTED) && NearMinus99(anim->endDelay)) return nullptr;
  bool madePlacedCopy = false;
  qEffAnim* a = ChooseInstance(anim, root, &madePlacedCopy);
  if (!a) return nullptr;
  // A failed rebind has also marked the instance as broken.
  if (root && a->root != root && qeffAnimRebind(a, root) != 0) return nullptr;
  if (!ConditionsHold(a)) return nullptr;
  if (a->flags & qAnimFlag::reset_before_start) qeffAnimReset(a, nullptr, madePlacedCopy ? 1 : 0);
  if (!Prepare(a)) return nullptr;
  if (!a->animNode) a->animNode = qeffAnimNewAnimNode(a);
  if (!a->animNode) return nullptr;
  SetCallbackLast(a, qeffAnimNodeCallback);
  a->state = Q_ANIM_RUNNING;
  return a;
}

// Only a root that Prepare added to the world is moved; one in the scene's own tree stays where it
// is. A missing position or rotation counts as zeros, not as "leave unchanged".
void PlaceRoot(qEffAnim* a, const float* position, const float* rotation) {
  if (!(a->flags & qAnimFlag::placed) || !a->root) return;
  const float zero[3] = {0, 0, 0};
  const float* p = position ? position : zero;
  const float* r = rotation ? rotation : zero;
  const bool turn = !(a->flags & qAnimFlag::keep_rotation);
  if (a->root->classType == DW_CLASS_CAMERA) {
    dwCameraSetTranslate(a->root, p[0], p[1], p[2]);
    if (turn) dwCameraSetRotate(a->root, r[0], r[1], r[2]);
  } else if (a->root->classType == DW_CLASS_OBJECT3D) {
    dwObject3DTranslate(a->root, p[0], p[1], p[2]);
    if (turn) dwObject3DRotate(a->root, r[0], r[1], r[2]);
  }
}

void SetVelocity(qEffAnim* a, const float* v) {
  a->velocity = v ? qVec3{v[0], v[1], v[2]} : qVec3{0, 0, 0};
  // One axis above 0.01 is enough. A velocity of {0.005, 0, 0} is stored, but the moving flag is
  // cleared.
  const bool moving = std::fabs(a->velocity.x) > 0.01f || std::fabs(a->velocity.y) > 0.01f ||
                      std::fabs(a->velocity.z) > 0.01f;
  if (moving)
    a->flags |= qAnimFlag::moving;
  else
    a->flags &= ~qAnimFlag::moving;
}

qVec3 Vec(const float* v) { return v ? qVec3{v[0], v[1], v[2]} : qVec3{0, 0, 0}; }

dwNode* FindInTreeDepthFirst(dwNode* node, const char* name) { return node ? dwNodeFindInTree(node, name) : nullptr; }

dwNode* FindInTable(const std::vector<qEffNamedNode>& table, const char* name) {
  // Entry 0 is never a match, and an entry whose node has not been made is passed over.
  for (size_t i = 1; i < table.size(); ++i)
    if (table[i].node && table[i].name == name) return table[i].node;
  return nullptr;
}

// The old pointer is overwritten, not deleted: in a fresh copy of an anim it still belongs to the
// original. If no node can be made the entry is left with null.
void NewTableNode(qEffNamedNode* e, bool light) {
  if (light) {
    e->node = dwLightNew();
  } else {
    e->node = dwSoundNew();
    if (e->node) dwSoundSetSample(e->node, e->name.c_str());
  }
  if (e->node) dwNodeSetDescription(e->node, e->name.c_str());
  e->attached = 0;
}

// Finds the entry by name and makes its node on first use. 0 means no such entry or no node, which
// is possible because real entries start at 1.
int TableIndex(qEffAnim* a, std::vector<qEffNamedNode>& table, const char* name, bool light) {
  for (size_t i = 1; i < table.size(); ++i) {
    if (table[i].name != name) continue;
    if (!table[i].node) {
      if (table.size() > Q_ANIM_MAX_NODES + 1) {
        Q_TRACE(light ? "Light list overflow.\n  Animation: %s\n" : "Sound list overflow.\n  Animation: %s\n",
                a->name.c_str());
        return 0;
      }
      NewTableNode(&table[i], light);
      if (!table[i].node) return 0;
    }
    return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module switches and finders.

float qeffAnimRandom() {
  const float v = M().random[M().randomCursor];
  // The cursor goes from 199 back to 0, so the values repeat after 200 draws.
  M().randomCursor = (M().randomCursor + 1) % 200;
  return v;
}

void qEffAnimSeedRandom(unsigned seed) {
  // The table holds values in 0..1 from a 15-bit generator, whatever the
  // width of the platform's rand().
  unsigned state = seed;
  for (float& v : M().random) {
    // The product is meant to wrap in unsigned arithmetic. Seed 1 gives 1103527590 in the first
    // step; shifted by 16 bits that is 16838, and divided by 32767 it gives about 0.514.
    state = state * 1103515245u + 12345u;
    v = static_cast<float>((state >> 16) & 0x7fff) * (1.0f / 32767.0f);
  }
  M().randomCursor = 0;
}

void qeffAnimInit() {
  // Must come before the module is overwritten below, which would lose the pointers to the anims.
  qEffAnimFreeAll();
  const int sound = M().animSound, save = M().animSave, file = M().animFile, copy = M().copyTrees;
  const int rec = M().recordDefault, fwd = M().forwardDefault, level = M().effectsLevel;
  const std::string name = M().fileName;
  // Only the values saved above survive. The world, the viewer, the zones and the stop-all mode go
  // back to their defaults and have to be set again.
  M() = qEffAnimModule{};
  M().animSound = sound;
  M().animSave = save;
  M().animFile = file;
  M().copyTrees = copy;
  M().recordDefault = rec;
  M().forwardDefault = fwd;
  M().effectsLevel = level;
  M().fileName = name;
  qEffAnimSeedRandom(platTimeSeed());
  if (M().animSave) qeffRegisterSaves();
}

void qEffEnableAnimSave(int on) { M().animSave = on; }
void qEffSetCopyAnimTrees(int on) { M().copyTrees = on; }
void qEffSetWorld(dwNode* world) { M().world = world; }
void qEffSetAnimFileEnabled(int on) { M().animFile = on; }
void qEffSetAnimSoundEnabled(int on) { M().animSound = on; }
void qEffSetEffectsLevel(int level) { M().effectsLevel = level; }
int qEffGetEffectsLevel() { return M().effectsLevel; }
void qEffSetStopAllMode(int on) { M().stopAllMode = on; }
int qEffGetStopAllMode() { return M().stopAllMode; }
// The debug frame is read by nothing, and the frame clock counts no frames:
// the script command has no effect to make.
void qEffAnimSetDebugFrame() {}

int qEffSetAnimQbdFile(const char* fileName) {
  if (!fileName) return -1;
  // A refused name leaves the earlier one in use.
  if (std::strlen(fileName) > 128) {
    Q_TRACE("Animation QBD filename too long: %s\n", fileName);
    return -1;
  }
  M().fileName = fileName;
  return 0;
}

void qEffSetViewerPosition(float x, float y, float z) {
  M().viewer = {x, y, z};
  M().viewerSet = 1;
}

void qEffSetZoneSet(const uint8_t set[4]) {
  // The first byte is the number of entries used, of which at most three follow. {2, 5, 9, 255} is
  // accepted, because only 5 and 9 are tested; {3, 5, 9, 255} is refused, and the earlier set
  // stays.
  if (!set || set[0] == 0) return;
  for (int i = 1; i <= set[0] && i < 4; ++i)
    if (set[i] == 255) return;
  std::memcpy(M().zones, set, 4);
  M().zoneSet = 1;
}

// Counts the main list with its entry 0, but not the copies that hang on the next chains.
int qEffAnimCount() { return static_cast<int>(M().anims.size()); }
qEffAnim* qEffAnimAt(int index) {
  return index >= 0 && index < qEffAnimCount() ? M().anims[size_t(index)] : nullptr;
}

qEffAnim* qEffAnimFind(const char* name) {
  if (!name) return nullptr;
  // Copies keep the name of their anim but are not in this list, so the result is the first member
  // of its chain.
  for (qEffAnim* a : M().anims)
    if (a && a->name == name) return a;
  return nullptr;
}

qEffAnim* qEffAnimFindForNode(const char* prefix, int length, dwNode* node) {
  if (!prefix || length <= 0 || !node) return nullptr;
  for (qEffAnim* a : M().anims)
    if (a && a->root == node && a->name.compare(0, size_t(length), prefix, size_t(length)) == 0) return a;
  return nullptr;
}

qEffAnim* qEffAnimFindNextMarked(qEffAnim* previous) {
  // Null starts at the front; passing the last result gives the next one. The flag is raised after
  // the test, so previous itself is not returned again.
  bool after = previous == nullptr;
  for (qEffAnim* a : M().anims) {
    if (!a) continue;
    if (after && (a->flags & qAnimFlag::marked)) return a;
    if (a == previous) after = true;
  }
  return nullptr;
}

dwNode* qEffAnimGetRoot(qEffAnim* anim) { return anim ? anim->root : nullptr; }
float qEffAnimGetTriggerLeft(const qEffAnim* anim) { return anim ? anim->triggerLeft : 0.0f; }
float qEffAnimGetTriggerTotal(const qEffAnim* anim) { return anim ? anim->triggerTotal : 0.0f; }

int qEffAnimSetDoneCallback(qEffAnim* anim, qEffDoneCallback callback, void* user) {
  if (!anim) return -1;
  anim->done = callback;
  anim->doneUser = user;
  return 0;
}

// ---------------------------------------------------------------------------
// Starts.

qEffAnim* qEffAnimStartAt(qEffAnim* anim, dwNode* root, const float position[3], const float rotation[3],
                          const float velocity[3]) {
  qEffAnim* a = Begin(anim, root);
  if (!a) return nullptr;
  PlaceRoot(a, position, rotation);
  SetVelocity(a, velocity);
  // The instance may have been attached in an earlier run, so the old links are cleared.
  a->attach = a->second = nullptr;
  a->attachOffset = a->secondOffset = {0, 0, 0};
  // The first number tells the kind of activation: 1 to 4 for the four starts, 5 for a reset. What
  // the vector arguments mean depends on it.
  qeffRecordActivation(1, a, root, position, rotation, velocity, nullptr, nullptr);
  return a;
}

qEffAnim* qEffAnimStart(qEffAnim* anim, dwNode* root, const float velocity[3]) {
  qEffAnim* a = Begin(anim, root);
  if (!a) return nullptr;
  PlaceRoot(a, nullptr, nullptr);
  SetVelocity(a, velocity);
  a->attach = a->second = nullptr;
  a->attachOffset = a->secondOffset = {0, 0, 0};
  qeffRecordActivation(2, a, root, velocity, nullptr, nullptr, nullptr, nullptr);
  return a;
}

qEffAnim* qEffAnimStartAttached(qEffAnim* anim, dwNode* root, dwNode* attach, const float offset[3],
                                const float velocity[3]) {
  qEffAnim* a = Begin(anim, root);
  if (!a) return nullptr;
  PlaceRoot(a, nullptr, nullptr);
  SetVelocity(a, velocity);
  a->attach = attach;
  a->attachOffset = Vec(offset);
  a->second = nullptr;
  a->secondOffset = {0, 0, 0};
  qeffRecordActivation(3, a, root, offset, velocity, nullptr, attach, nullptr);
  return a;
}

qEffAnim* qEffAnimStartAttached2(qEffAnim* anim, dwNode* root, dwNode* attach, const float offset[3],
                                 dwNode* second, const float secondOffset[3]) {
  qEffAnim* a = Begin(anim, root);
  if (!a) return nullptr;
  PlaceRoot(a, nullptr, nullptr);
  a->attach = attach;
  a->attachOffset = Vec(offset);
  a->second = second;
  a->secondOffset = Vec(secondOffset);
  qeffRecordActivation(4, a, root, offset, secondOffset, nullptr, attach, second);
  return a;
}

int qEffAnimActivate(qEffAnim* anim, dwNode* node) {
  if (!anim) return -1;
  if (anim->state == Q_ANIM_RUNNING_DEACTIVATED) anim->state = Q_ANIM_RUNNING;
  // qeffAnimFinish would keep ANIM_STATE_INVALID; changed to ANIM_STATE_EXECUTED, the anim ends
  // the reset as idle and can be started again.
  if (anim->state == ANIM_STATE_INVALID) anim->state = ANIM_STATE_EXECUTED;
  const int r = qeffAnimReset(anim, node, 1);
  qeffRecordActivation(5, anim, node, nullptr, nullptr, nullptr, nullptr, nullptr);
  return r;
}

int qEffAnimDeactivate(qEffAnim* anim) {
  if (!anim) return -1;
  // A running anim is allowed to end. qeffAnimFinish then turns it into ANIM_STATE_INVALID, the
  // state in which Begin refuses it until qEffAnimActivate is called.
  if (anim->state == Q_ANIM_RUNNING)
    anim->state = Q_ANIM_RUNNING_DEACTIVATED;
  else if (anim->state != Q_ANIM_BROKEN && anim->state != Q_ANIM_RUNNING_DEACTIVATED)
    anim->state = ANIM_STATE_INVALID;
  return 0;
}

// ---------------------------------------------------------------------------
// Stop, finish and reset.

int qEffAnimStop(qEffAnim* anim) {
  if (!anim) return -1;
  if (!Running(anim) || !anim->animNode) return 0;
  // With a delay of 0 or more the anim ends in a reset once the delay has passed. With a negative
  // one it finishes at once, its nodes stay as they are, and it counts as executed.
  if (anim->endDelay >= 0.0f) {
    anim->elapsed = M().stopAllMode ? anim->endDelay + 0.01f : 0.0f;
    // With a delay of 2 the time is 0 and the callback waits. With a delay of 0 the second test
    // adds this frame's time and normally ends the anim here; only a frame of no length leaves it
    // to the callback.
    if (anim->endDelay > anim->elapsed || !EndDelayPassed(anim)) SetCallbackLast(anim, EndDelayCallback);
  } else {
    // Noted beforehand, because qeffAnimFinish changes the state.
    const bool deactivated = anim->state == Q_ANIM_RUNNING_DEACTIVATED;
    qeffAnimFinish(anim);
    if (anim->state != Q_ANIM_BROKEN) anim->state = deactivated ? ANIM_STATE_INVALID : ANIM_STATE_EXECUTED;
  }
  // With an end delay still to run, this call comes when the stop is accepted, not when the anim
  // has been reset.
  if (anim->done) anim->done(anim, anim->doneUser, 0);
  return 0;
}

void qEffAnimStopAll(int stopAllMode) {
  // qEffAnimStop reads the mode from the module, so it is changed for this walk only and then put
  // back.
  const int saved = M().stopAllMode;
  M().stopAllMode = stopAllMode;
  for (size_t i = 1; i < M().anims.size(); ++i)
    for (qEffAnim* a = M().anims[i]; a; a = a->next) qEffAnimStop(a);
  M().stopAllMode = saved;
}

void qEffAnimResetAll(int restart) {
  // All anims are stopped and then made ready before the first one is restarted, so that a
  // restarted anim is not stopped again by this same call.
  qEffAnimStopAll(1);
  for (size_t i = 1; i < M().anims.size(); ++i)
    for (qEffAnim* a = M().anims[i]; a; a = a->next)
      if (a->state == ANIM_STATE_EXECUTED || a->state == ANIM_STATE_INVALID) qEffAnimActivate(a, nullptr);
  if (!restart) return;
  for (size_t i = 1; i < M().anims.size(); ++i) {
    for (qEffAnim* a = M().anims[i]; a; a = a->next) {
      if (a->state == Q_ANIM_BROKEN || Running(a)) continue;
      if (a->flags & qAnimFlag::reset_before_start) qeffAnimReset(a, nullptr, 1);
      if (a->startMode == Q_ANIM_AUTOMATIC) qEffAnimStart(a, nullptr, nullptr);
    }
  }
}

int qeffAnimFinish(qEffAnim* a) {
  if (!a || a->state == Q_ANIM_BROKEN) return -1;
  if (a->flags & qAnimFlag::placed) {
    if (!M().world || dwWorldDeleteChild(M().world, a->root) != DW_OK) return -1;
    a->flags &= ~qAnimFlag::placed;
  }
  // Lights and sounds are switched off and taken out of the world, but their nodes are kept for
  // the next run; FreeOne deletes them.
  for (size_t i = 1; i < a->lights.size(); ++i) {
    qEffNamedNode& l = a->lights[i];
    if (!l.node || !(l.node->flags & dwFlag::active)) continue;
    dwNodeSetActive(l.node, 0);
    if (l.attached && M().world) dwWorldDeleteLight(M().world, l.node);
    l.attached = 0;
  }
  for (size_t i = 1; i < a->soundNodes.size(); ++i) {
    qEffNamedNode& s = a->soundNodes[i];
    if (!s.node || !(s.node->flags & dwFlag::active)) continue;
    dwSoundSetActive(s.node, 0);
    if (s.attached && M().world) dwWorldDeleteSound(M().world, s.node);
    s.attached = 0;
  }
  for (qEffChainSlot& slot : a->slots) {
    // Only a started anim marked to stop with its parent is stopped. The link is dropped in either
    // case, so one that runs on is no longer followed.
    if (slot.started && slot.stopWithParent) qEffAnimStop(slot.started);
    slot.started = nullptr;
  }
  ClearCallback(a);
  // A deactivated anim must not become idle here, or it could be started again without being
  // activated.
  if (a->state == Q_ANIM_RUNNING_DEACTIVATED)
    a->state = ANIM_STATE_INVALID;
  else if (a->state != ANIM_STATE_INVALID)
    a->state = Q_ANIM_IDLE;
  // Refills the damage count, so the next start by damage needs the full amount again.
  a->triggerLeft = a->triggerTotal;
  return 0;
}

int qeffAnimReset(qEffAnim* anim, dwNode* node, int restore) {
  if (!anim || anim->state == Q_ANIM_BROKEN) return -1;
  qEffAnim* a = anim;
  // Another node needs an instance that is not running: a free one in the chain or a new copy,
  // which is then bound to the node. Without a node the anim is reset where it is, in whatever
  // state it has.
  if (node && node != anim->root) {
    while (Running(a) && a->next) a = a->next;
    if (Running(a)) {
      qEffAnim* copy = qeffAnimCopy(anim, node);
      if (!copy) return -1;
      AppendCopy(anim, copy);
      a = copy;
    }
    if (qeffAnimRebind(a, node) != 0) return -1;
    // Q_ANIM_RESET also gets the instance past the idle test below, which would otherwise end the
    // reset early.
    a->state = Q_ANIM_RESET;
  } else if (node && Running(a)) {
    qEffAnimStop(a);
    a->state = Q_ANIM_RESET;
  } else if (node) {
    a->state = Q_ANIM_RESET;
  }
  if (restore)
    a->flags |= qAnimFlag::restore_states;
  else
    a->flags &= ~qAnimFlag::restore_states;
  // An idle anim reset without a node only takes over the restore flag.
  if (a->state == Q_ANIM_IDLE) return 0;
  if (a->flags & qAnimFlag::restore_states) qeffAnimRestoreNodeStates(a);
  if (!a->reset.events.empty()) {
    qeffAnimRewind(&a->reset);
    M().frameLeft = qUtlGameDelta();
    // The reset sequence gets its first step at once. If it ends there the anim is finished below;
    // if not, ResetCallback continues it and 0 is returned meanwhile.
    if (qEffAnimRunSequence(a, &a->reset) != 0) {
      CorruptReport(a, a->reset);
      return -1;
    }
    if (a->reset.state == Q_SEQ_WAITING || a->reset.state == Q_SEQ_RUNNING) {
      if (!a->animNode) a->animNode = qeffAnimNewAnimNode(a);
      SetCallbackLast(a, ResetCallback);
      return 0;
    }
  }
  return qeffAnimFinish(a);
}

void qeffAnimRewind(qEffSequence* s) {
  s->time = s->eventTime = 0.0f;
  s->current = 0;
  // A sequence whose rewindState is Q_SEQ_DORMANT goes to sleep here instead of waiting for its
  // first event.
  s->state = s->rewindState;
}

// ---------------------------------------------------------------------------
// Node states.

void qeffAnimSaveNodeStates(qEffAnim* a) {
  for (size_t i = 1; i < a->nodeStates.size(); ++i) {
    qEffNodeState& e = a->nodeStates[i];
    if (!e.node) continue;
    e.active = (e.node->flags & dwFlag::active) ? 1 : 0;
    if (e.node->classType != DW_CLASS_OBJECT3D) continue;
    const auto* o = static_cast<const dwObject3D*>(e.node->classData);
    e.matrixMode = (o->flags & dwObjFlag::explicit_matrix) ? 1 : 0;
    // The values hold either a whole matrix, or translation, rotation and scale in places 0 to 8;
    // matrixMode tells the restore which of them it is. Nodes that are not objects save only
    // whether they are active.
    if (e.matrixMode) {
      std::memcpy(e.values, dwObject3DGetMatrix(e.node), sizeof e.values);
    } else {
      float* v = e.values;
      dwObject3DGetTranslate(e.node, &v[0], &v[1], &v[2]);
      dwObject3DGetRotate(e.node, &v[3], &v[4], &v[5]);
      dwObject3DGetScale(e.node, &v[6], &v[7], &v[8]);
    }
  }
}

void qeffAnimRestoreNodeStates(qEffAnim* a) {
  if (!(a->flags & qAnimFlag::restore_allowed)) return;
  for (size_t i = 1; i < a->nodeStates.size(); ++i) {
    qEffNodeState& e = a->nodeStates[i];
    if (!e.node) continue;
    dwNodeSetActive(e.node, static_cast<int>(e.active));
    if (e.node->classType == DW_CLASS_OBJECT3D) {
      if (e.matrixMode) {
        qMtx3x4 m;
        std::memcpy(&m, e.values, sizeof m);
        dwObject3DSetMatrix(e.node, &m);
      } else {
        const float* v = e.values;
        dwObject3DTranslate(e.node, v[0], v[1], v[2]);
        dwObject3DRotate(e.node, v[3], v[4], v[5]);
        dwObject3DScale(e.node, v[6], v[7], v[8]);
      }
      if (e.node->model) {
        // Opacity is not among the saved values, so on a node with a model it goes back to unset
        // and 0, whatever it was before the run.
        dwObject3DSetOpacityIsSet(e.node, 0);
        dwObject3DSetOpacity(e.node, 0.0f);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Nodes of an anim.

dwNode* qeffAnimFindNode(qEffAnim* a, const char* name) {
  if (!a || !name) return nullptr;
  // The anim's own trees come first, so a name that also occurs elsewhere in the scene gives the
  // anim's own node. The search of all nodes is the last resort, and no_global_names turns it off.
  if (dwNode* n = FindInTreeDepthFirst(a->target, name)) return n;
  if (dwNode* n = FindInTreeDepthFirst(a->root, name)) return n;
  if (dwNode* n = FindInTable(a->lights, name)) return n;
  if (dwNode* n = FindInTable(a->soundNodes, name)) return n;
  if (a->flags & qAnimFlag::no_global_names) return nullptr;
  return dwListFindNode(DW_LIST_ALL, name);
}

dwNode* qeffAnimNewAnimNode(const qEffAnim* a) {
  dwNode* n = dwObject3DNew();
  if (!n) return nullptr;
  char name[DW_DESC_SIZE];
  // A long name is cut to fit the description.
  std::snprintf(name, sizeof name, "_%s", a->name.c_str());
  dwNodeSetDescription(n, name);
  dwNodeSetActionPriority(n, a->priority);
  return n;
}

// Looks every name up again after root and target have changed. It stops at the first one missing,
// and the entries after that still point to the old nodes, so the callers mark the anim as broken.
static bool Relook(qEffAnim* a, std::string* missing) {
  for (size_t i = 1; i < a->nodeStates.size(); ++i) {
    qEffNodeState& e = a->nodeStates[i];
    if (e.name.empty()) continue;
    if (!(e.node = qeffAnimFindNode(a, e.name.c_str()))) return *missing = e.name, false;
  }
  for (size_t i = 1; i < a->nodes.size(); ++i) {
    qEffNamedNode& e = a->nodes[i];
    if (e.name.empty()) continue;
    if (!(e.node = qeffAnimFindNode(a, e.name.c_str()))) return *missing = e.name, false;
  }
  return true;
}

int qeffAnimRebind(qEffAnim* a, dwNode* node) {
  if (!a || !node || a->state == Q_ANIM_BROKEN) return -1;
  // Must be compared before the root is replaced. A target that was the root follows it to the new
  // node and takes its name; any other target is searched by name in the new tree.
  const bool targetWasRoot = a->target == a->root;
  a->root = node;
  a->rootName = node->desc;
  std::string missing;
  if (targetWasRoot) {
    a->target = node;
    a->targetName = node->desc;
  } else if (!(a->target = dwNodeFindInTree(node, a->targetName.c_str()))) {
    missing = a->targetName;
  }
  if (missing.empty() && Relook(a, &missing)) return 0;
  Q_TRACE("Animation node not found.\n  Animation: %s; Node: %s\n", a->name.c_str(), missing.c_str());
  // Root and target have already been changed, so the anim cannot go back to its old nodes.
  a->state = Q_ANIM_BROKEN;
  return -1;
}

qEffAnim* qeffAnimCopy(qEffAnim* anim, dwNode* root) {
  // The copy starts with all the pointers of the original. The lines below replace those it must
  // not share: the chain link, the anim node, the lights and sounds, and the started anims.
  auto* c = new qEffAnim(*anim);
  c->next = nullptr;
  // The copy is not in the world yet and owns no tree. With owns_tree left set, FreeOne would
  // delete a tree that belongs to the original or the caller.
  c->flags &= ~(qAnimFlag::placed | qAnimFlag::owns_tree);
  c->animNode = qeffAnimNewAnimNode(anim);
  c->state = anim->state == Q_ANIM_BROKEN ? Q_ANIM_BROKEN : Q_ANIM_IDLE;
  if (root) {
    c->root = root;
  } else {
    c->root = dwNodeCopyTreeEx(anim->root, 1, 1, 1);
    if (!c->root) {
      Q_TRACE("ERROR:\n  Copying Animation Node Tree: %s\n", anim->name.c_str());
      // The copy is not in a chain yet, so nothing else would free it or its anim node.
      if (c->animNode) dwNodeDelete(c->animNode);
      delete c;
      return nullptr;
    }
    c->flags |= qAnimFlag::owns_tree;
  }
  c->rootName = c->root->desc;
  if (anim->target == anim->root) {
    c->target = c->root;
    c->targetName = c->rootName;
  } else {
    c->target = dwNodeFindInTree(c->root, anim->targetName.c_str());
  }
  for (size_t i = 1; i < c->lights.size(); ++i)
    if (anim->lights[i].node) NewTableNode(&c->lights[i], true);
  for (size_t i = 1; i < c->soundNodes.size(); ++i)
    if (anim->soundNodes[i].node) NewTableNode(&c->soundNodes[i], false);
  for (qEffChainSlot& s : c->slots) s.started = nullptr;
  std::string missing = c->target ? "" : anim->targetName;
  // Comes after the new lights and sounds are made, so that names of table nodes can lead to the
  // copy's own nodes.
  if (missing.empty() && Relook(c, &missing)) return c;
  Q_TRACE("Animation node not found.\n  Animation: %s; Node: %s\n", anim->name.c_str(), missing.c_str());
  c->state = Q_ANIM_BROKEN;
  AppendCopy(anim, c);   // kept in the chain, so that it is freed with the anim
  return nullptr;
}

int qeffAnimLightIndex(qEffAnim* a, const char* name) { return TableIndex(a, a->lights, name, true); }
int qeffAnimSoundIndex(qEffAnim* a, const char* name) { return TableIndex(a, a->soundNodes, name, false); }

// ---------------------------------------------------------------------------
// Per-frame step and the interpreter.

void qeffAnimNodeCallback(dwNode* node) {
  auto* a = static_cast<qEffAnim*>(node->environment);
  if (!a) return;
  if (a->state == Q_ANIM_BROKEN) {
    dwNodeSetActionCallback(node, nullptr);
    return;
  }
  // A held anim is skipped whole: neither its elapsed time nor its sequences move, and it goes on
  // later from where it stood.
  if ((a->flags & (qAnimFlag::distance_gate | qAnimFlag::visibility_gate | qAnimFlag::zone_gate)) &&
      !GatesPass(a))
    return;
  a->elapsed += qUtlGameDelta();
  bool alive = false;
  for (qEffSequence& s : a->sequences) {
    if (s.state != Q_SEQ_WAITING && s.state != Q_SEQ_RUNNING) continue;
    // Each sequence gets the full frame, whatever the one before it left over.
    M().frameLeft = qUtlGameDelta();
    if (qEffAnimRunSequence(a, &s) != 0) CorruptReport(a, s);
  }
  // Tested after all have run, so that a sequence set waiting by a later one still keeps the anim
  // going.
  for (const qEffSequence& s : a->sequences)
    if (s.state == Q_SEQ_WAITING || s.state == Q_SEQ_RUNNING) alive = true;
  if (a->state == Q_ANIM_BROKEN) {
    dwNodeSetActionCallback(node, nullptr);
    return;
  }
  if (!alive) qEffAnimStop(a);
}

// 0 means that the sequence is in order, whether it waits, runs or has ended; -1 means that its
// data cannot be followed, and the callers here then mark the anim as broken.
int qEffAnimRunSequence(qEffAnim* anim, qEffSequence* s) {
  if (!s) return -1;
  if (!anim || s->current + Q_ANIM_EVENT_HEADER > s->events.size()) {
    s->state = Q_SEQ_FINISHED;
    return -1;
  }
  // Both clocks stand still while the first event waits, so the sequence's time counts from the
  // start of that event.
  if (s->state == Q_SEQ_RUNNING || s->current != 0) {
    s->time += M().frameLeft;
    s->eventTime += M().frameLeft;
  }
  for (;;) {
    if (s->current + Q_ANIM_EVENT_HEADER > s->events.size()) return -1;
    uint8_t* e = &s->events[s->current];
    const uint32_t size = qEvGet(e, qEv::Header::size);
    if (size < Q_ANIM_EVENT_HEADER || size > s->events.size() - s->current) return -1;
    const bool starting = s->state == Q_SEQ_WAITING;
    if (starting) {
      float clock;
      switch (qEvGet(e, qEv::Header::timing)) {
        // An event's start is measured from the start of the anim, from the start of the sequence,
        // or from the end of the event before it, where eventTime is set to 0.
        case qEv::animClock: clock = anim->elapsed; break;
        case qEv::sequenceClock: clock = s->time; break;
        case qEv::eventClock: clock = s->eventTime; break;
        default:
          Q_TRACE("Invalid Start Time\n  Animation: %s\n", anim->name.c_str());
          return -1;
      }
      // Not due yet: the sequence stays waiting and the same event is tried again in the next
      // frame.
      if (qEvGet(e, qEv::Header::start) > clock) return 0;
      // The event began inside this frame, so its clock starts with what is left of the frame.
      s->eventTime = M().frameLeft;
      if (s->current == 0) s->time = M().frameLeft;
    }
    const int result = qeffAnimRunEvent(anim, s, e, size, starting);
    if (result == Q_EVENT_INVALID) {
      Q_TRACE("Invalid Sequence Event\n  Animation: %s\n", anim->name.c_str());
      return -1;
    }
    // Position and state stay as the event left them, and the rest waits for the next frame.
    if (result == Q_EVENT_REWOUND) return 0;
    if (result == Q_EVENT_RUNNING) {
      s->state = Q_SEQ_RUNNING;
      return 0;
    }
    s->state = Q_SEQ_FINISHED;
    s->eventTime = 0.0f;
    // Only Q_EVENT_DONE steps over the event; with other results that get here, current stays
    // where the event left it. With events of 40 and 60 bytes it goes from 0 to 40 and then to
    // 100, the end of the block.
    if (result == Q_EVENT_DONE) s->current += qEvGet(&s->events[s->current], qEv::Header::size);
    if (s->current < s->events.size()) {
      s->state = Q_SEQ_WAITING;
      // The next event is tried in the same frame, so several short ones can run in one call.
      continue;
    }
    // A sequence that rests in the dormant state is rewound, ready to be woken again; the others
    // stay finished.
    if (s->rewindState == Q_SEQ_DORMANT) qeffAnimRewind(s);
    return 0;
  }
}

// A weapon hit on the target of a hit-started anim: the damage is used up
// before the anim starts. Weapons whose definitions carry 0x200 do not count.
void qeffAnimHitHandler(qEffAnim* a, float damage, uint32_t weaponFlags) {
  if (!a || (weaponFlags & 0x200)) return;
  if (a->startMode != Q_ANIM_ON_HIT && a->startMode != Q_ANIM_ON_BOTH) return;
  // With a total of 50, two hits of 30 leave 20 and then -10, and the second one starts the anim.
  a->triggerLeft -= damage;
  if (a->triggerLeft <= 0.0f) qEffAnimStartAt(a, nullptr, nullptr, nullptr, nullptr);
}

// Returns what is left after this damage, which can be below zero. In the other start modes the
// amount is ignored and the count comes back unchanged.
float qeffAnimDamageGetter(qEffAnim* a, float amount) {
  if (!a) return 0.0f;
  if (a->startMode == Q_ANIM_ON_DAMAGE || a->startMode == Q_ANIM_ON_BOTH) {
    a->triggerLeft -= amount;
    if (a->triggerLeft <= 0.0f) qEffAnimStartAt(a, nullptr, nullptr, nullptr, nullptr);
  }
  return a->triggerLeft;
}
