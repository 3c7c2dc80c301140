// What the weapons ask of the mission above them: its ammunition options, its
// clock, its statistics and its targets. The mission fills the table as the
// program starts, so that the weapons link none of its code; until then the
// weapons act as with no mission loaded: limited ammunition, nothing counted,
// no target and no damage animation on a world object.
#pragma once

struct MissionTarget;
struct dwNode;

struct WpnMissionCalls {
  // The ammunition options: only guns on the stations, endless cannon rounds,
  // endless stores and decoys.
  int (*gunsOnly)();
  int (*unlimitedRounds)();
  int (*unlimitedStores)();
  // The player's death stops the count-down.
  void (*stopClock)();
  void (*countKill)(int vehicleClass, int enemy, int byPlayer);
  void (*countShotFired)(int kind);
  void (*countShotHit)(int kind);
  void (*setPilotStatus)(int alive);
  // The target of the node or of its nearest ancestor that is one.
  MissionTarget* (*targetInAncestors)(dwNode* node);
  // The remaining and starting trigger counts of the damage animation owning
  // the node's hit record; 0 without one.
  int (*damageAnimCounts)(dwNode* node, float* remaining, float* starting);
};

void WpnSetMissionCalls(const WpnMissionCalls& calls);
const WpnMissionCalls& WpnMission();
