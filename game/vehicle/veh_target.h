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
