// What the HUD and the camera ask of the flight above them: the vehicles, the
// mission and the weapons each fill their table as the program starts, so that
// the HUD links none of their code. Until a table is filled the HUD sees what
// it sees with no flight: no vehicle, no target, no objective, no missile.
#pragma once
#include "qMath.h"

struct CTargetRef;
struct CTrackedMissile;
struct CVehicle;
struct CWeaponInfo;
struct VehLaunchEntry;
struct VehSim;
struct dwNode;
struct qEuler;
struct qWepDefinition;

struct HudVehicleCalls {
  // The simulation's globals the HUD shows and the camera follows.
  VehSim* sim;
  CVehicle* (*first)();
  int (*playerRogueState)();
  // Makes the vehicle the viewed one; the camera snaps to it.
  void (*setCurrent)(CVehicle* v);
  // The fog and camera ranges for a cloud state.
  void (*setViewRanges)(int mode);
  dwNode* (*findNodePath)(const char* const* names);
  // What a target reference shows: an empty one gives null, alive, side 0,
  // full health.
  const qVec3* (*targetPosition)(const CTargetRef& t);
  bool (*targetDead)(const CTargetRef& t);
  dwNode* (*targetNode)(const CTargetRef& t);
  int (*targetSide)(const CTargetRef& t);
  float (*targetHealth)(const CTargetRef& t);
  const char* (*targetLabel)(const CTargetRef& t);
};

struct HudMissionCalls {
  // The objectives' review in the inset: the index shown, -1 for none.
  int (*reviewObjective)(int index, int direction, dwNode* camera, int* viewValid, qVec3* eye, qEuler* angles);
  int (*reviewNextObjective)();
  void (*stopReviewAnim)();
  int (*countOpenObjectives)();
  // The launch points, ended by an entry without a start path.
  const VehLaunchEntry* (*launchList)();
};

struct HudWeaponCalls {
  // The missiles in flight the warning receiver tracks.
  int (*trackedMissileCount)();
  const CTrackedMissile* (*trackedMissile)(int index);
  const CWeaponInfo* (*info)(const qWepDefinition* weapon);
};

void HudSetVehicleCalls(const HudVehicleCalls& calls);
void HudSetMissionCalls(const HudMissionCalls& calls);
void HudSetWeaponCalls(const HudWeaponCalls& calls);
const HudVehicleCalls& HudVehicles();
const HudMissionCalls& HudMission();
const HudWeaponCalls& HudWeapons();
VehSim& HudSim();
