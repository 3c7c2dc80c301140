// The mission's target lists.
#include "mission_targets.h"

#include "qClass.h"
#include "qEffect.h"
#include "qWeapon.h"
#include "veh_target.h"

namespace {
std::vector<dwNode*> s_collected;   // every marked node of the world, for every mission flown on it
// Rebuilt from s_collected for each mission; pointers and references into it hold only until the
// next build or free.
std::vector<MissionTarget> s_targets;
// Set by the last build and kept by both frees, for nodes that have no entry.
int s_mission = 0;
}  // namespace

int TargetsSideCode(uint32_t word, int missionNumber) {
  // Mission 5 reads bits 8 and 9, and mission 17 wraps round to bits 0 and 1 like mission 1.
  // Adding 32 before the second remainder keeps the shift from going negative when the mission
  // number ends in 00.
  const int shift = ((2 * (missionNumber % 100) - 2) % 32 + 32) % 32;
  return static_cast<int>((word >> shift) & 3u);
}

int TargetsCollect() {
  s_collected.clear();
  // Whether a node is switched on is not asked here but at each build, so one that is off now can
  // still become a target later.
  for (dwListCell* c = dwListHead(DW_LIST_ALL); c; c = c->next)
    if (!c->deleted && c->node && (c->node->updateFlags & 0x80000000u)) s_collected.push_back(c->node);
  return static_cast<int>(s_collected.size());
}

int TargetsBuild(int missionNumber) {
  s_targets.clear();
  s_mission = missionNumber;
  for (dwNode* n : s_collected) {
    // This counts only at build time: a target switched off afterwards keeps its entry and just
    // stops being alive.
    if (!(n->flags & dwFlag::active)) continue;
    const int side = TargetsSideCode(n->updateFlags, missionNumber);
    if (side == 0) continue;
    s_targets.push_back({n, side, (n->updateFlags & 0x40000000u) ? 1 : 0, 0, {}});
  }
  return static_cast<int>(s_targets.size());
}

void TargetsUpdateAlive() {
  for (MissionTarget& t : s_targets) {
    t.alive = IsNodeAliveChain(t.node) ? 1 : 0;
    dwNodeGetWorldPosition(t.node, &t.position);
  }
}

void TargetsFree() { s_targets.clear(); }

// After this a build finds nothing until TargetsCollect has run again.
void TargetsFreeAll() {
  s_targets.clear();
  s_collected.clear();
}

const std::vector<MissionTarget>& Targets() { return s_targets; }

MissionTarget* TargetsFind(const dwNode* node) {
  for (MissionTarget& t : s_targets)
    if (t.node == node) return &t;
  return nullptr;
}

MissionTarget* TargetsFindInAncestors(dwNode* node) {
  // Follows the first parent only, and the limit of 64 levels ends the walk on any chain.
  for (int depth = 0; node && depth < 64; ++depth) {
    if (MissionTarget* t = TargetsFind(node)) return t;
    node = node->parentCount > 0 ? node->parents[0] : nullptr;
  }
  return nullptr;
}

// Gives the values of the last TargetsUpdateAlive. Either output may be null, and neither is
// written when there is no entry.
int MissionTargetEntry(dwNode* node, int* alive, qVec3* position) {
  const MissionTarget* t = TargetsFind(node);
  if (!t) return 0;
  if (alive) *alive = t->alive;
  if (position) *position = t->position;
  return 1;
}

int TargetsGetTeam(dwNode* node) {
  if (!node) return 0;
  // A part of a target takes the target's side, whatever its own bits say.
  if (const MissionTarget* t = TargetsFindInAncestors(node)) return t->side;
  return TargetsSideCode(node->updateFlags, s_mission);
}

// A world object's record belongs to its damage animation (as owner of a
// hit-started one, or as the damage object); vehicles' records are not anims.
int DamageAnimCounts(dwNode* node, float* remaining, float* starting) {
  const void* slot = node ? node->hitRecord : nullptr;
  // The projectile marker is only compared, before the cast, so it is never read as a record.
  if (!slot || slot == QWEP_PROJECTILE_RECORD) return 0;
  const auto* record = static_cast<const qWepHitRecord*>(slot);
  // The record's pointers are only matched against the known anims; without a match both outputs
  // stay unwritten.
  for (int i = 1; const qEffAnim* a = qEffAnimAt(i); ++i)
    if (a == record->owner || a == record->damageObject) {
      *remaining = qEffAnimGetTriggerLeft(a);
      *starting = qEffAnimGetTriggerTotal(a);
      return 1;
    }
  return 0;
}
