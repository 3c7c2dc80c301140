// Target references: one tagged reference for everything that can be aimed
// at, locked or attacked (vehicles, world objects, the "bam_healthy" object,
// missile turrets, jammers).
#pragma once
#include <cstdint>

#include "qMath.h"

struct CVehicle;
struct dwNode;

enum TargetKind : uint32_t {
  TARGET_VEHICLE = 0,
  TARGET_OBJECT = 1,
  TARGET_BAM = 2,
  TARGET_TURRET = 3,
  TARGET_JAMMER = 4,
};

struct CTargetRef {
  uint32_t kind = TARGET_VEHICLE;
  void* object = nullptr;   // the CVehicle, the scene node or the turret

  static CTargetRef Vehicle(CVehicle* v) { return {TARGET_VEHICLE, v}; }
  static CTargetRef Node(uint32_t kind, dwNode* n) { return {kind, n}; }
  bool IsSet() const { return object != nullptr; }
  bool Is(const CVehicle* v) const { return kind == TARGET_VEHICLE && object == v; }
  void Clear() { object = nullptr; }

  // Null for a kind above 4 (and for an empty reference).
  const qVec3* Position() const;
  const qVec3* Velocity() const;
  const qMtx3x4* Orientation() const;
  bool IsDead() const;
  dwNode* GetNode() const;
  int Side() const;
  float HealthRatio() const;
  const char* Label() const;
};

// The common tail of the health ratio: health over maximum with the guards
// against zero.
float TargetHealthRatio(float health, float maximum);
// True when the node and all its ancestors are switched on.
bool IsNodeAliveChain(const dwNode* node);

// The player's targeting, rebuilt every in-flight frame: the candidates
// (hostile targets within 2000 units, at most 60), which of them the player
// sees (the HUD boxes those), and the current target.
struct qWepDefinition;
enum { WPN_MAX_CANDIDATES = 60 };
void WpnUpdateTargets();
void WpnTargetsReset();
// A vehicle going away leaves the candidates, and the current target when it was that.
void WpnForgetCandidate(const CVehicle* v);
int WpnCandidateCount();
const CTargetRef* WpnCandidate(int index);
bool WpnCandidateVisible(int index);
// The current target, null when none.
const CTargetRef* WpnCurrentTarget();
void WpnSetCurrentTarget(const CTargetRef* target);
// Lockable by the selected station's weapon: in its range, ahead, seen.
bool WpnIsLockable(const CTargetRef& target);
// The next lockable candidate from the current one by step (-1, 0, +1), or null.
const CTargetRef* WpnCycleTarget(const CTargetRef* current, int step);
// The visible candidate whose screen point lies nearest the aim cursor's, or null.
const CTargetRef* WpnPickNearestToCursor();
// A shot's direction: the player's guns aim at the candidate most nearly
// ahead within the cannon's spread; others fire along the nose or their mount.
void WpnChooseLaunchTarget(CVehicle* v, const qVec3& from, int mount, const qWepDefinition* weapon, qVec3* dir);
