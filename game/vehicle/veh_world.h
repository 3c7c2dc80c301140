// The vehicle side of a mission's world: set-up and the placement records.
#pragma once
#include <cstdint>

#include "qMath.h"

struct CVehicle;
struct dwNode;

// One vehicle placement of the mission's campaign-editor data.
struct CCEVeh {
  char name[32];        // "<type>_<n>"; the type is the name up to its last underscore
  int32_t netIds[4];
  int32_t netCount;
  qVec3 position;
  float yaw;            // degrees
  float health;         // -1: the type's
  int32_t team, group;
  int32_t active;
  char target[32];      // primary target name, empty for none
};

// 1 and the type when the record is placed under the mission options, else 0.
int VehPlacementType(const CCEVeh& record, CVehicle** type);
CVehicle* VehCreateFromEditor(const CCEVeh& record, CVehicle* type);
// Places the records and resolves their primary targets; the number placed.
int VehPlaceAll(const CCEVeh* records, int count);
// Sets up the vehicles of a loaded world: 1, or 0 (reported) when the
// mission has no vehicle types or places no vehicle.
int VehWorldSetup(dwNode* world, dwNode* camera, const CCEVeh* records, int count);
// Drops the per-frame node (the node pool is going away).
void VehWorldForget();

// AI nets (game/ai/): true when the net has a route vertex near the point
// with an edge to follow.
bool AiNetHasRoute(int netId, const qVec3& point);
