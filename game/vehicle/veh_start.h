// The player's start and the launch points.
#pragma once
#include "qMath.h"

struct CVehicle;
struct dwNode;

// The mission's start record of the player (flying start).
struct VehStartRecord {
  qVec3 position;
  float pitch, yaw, roll;   // radians
  float throttle;
  float speed;              // units/s along the nose
  float fuelFraction;
};

// One entry of the mission's launch list; a null start path ends the list.
// Paths are null-terminated arrays of node names, each under the one before.
struct VehLaunchEntry {
  const char* const* conditionPath;   // null: always usable
  const char* const* startPath;
};

// Starts the player: from the record when given, else again in the air after a
// loss, else at the first usable launch entry from `index` on the ground.
void VehStartPlayer(const VehStartRecord* record, const VehLaunchEntry* launches, int index, int loadoutFlag);
// True when an entry placed the player.
bool VehPlaceAtStartPoint(CVehicle* player, const VehLaunchEntry* list, int index);
dwNode* VehFindNodePath(const char* const* names);
// False when a node found along the path is switched off; a missing node counts as active.
bool VehNodePathActive(const char* const* names);
