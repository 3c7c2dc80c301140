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
  const char* lzName = nullptr;       // the landing site this launch point serves, or none
};

// Starts the player: from the record when given, else again in the air after a
// loss, else at the first usable launch entry from `index` on the ground.
void VehStartPlayer(const VehStartRecord* record, const VehLaunchEntry* launches, int index, int loadoutFlag);
// The camera view type a flight starts in, from the options' start view:
// 6 (cockpit) when the mission options' default-view switch is set, else 0 (outside).
int VehStartViewType();
// The flight's head-up display, unless a HUD view is shown: view 2 for the
// cockpit start, view 1 for the outside one, with the pitch ladder.
void VehShowFlightDisplay();
// The instant-action start: up to ten places on a circle around the world's
// centre, refused by high ground or by something ahead; the last at height 700.
void VehPlaceRandomly(CVehicle* player, float height, float speed);
// Brings a lost player back on the mission's launch list, one spare life
// fewer while he has one, the mission no longer over; or only restores his health.
void VehRespawnPlayer();
// The player's spare lives, which the HUD's icon row shows too.
void VehSetLives(int count);
int VehGetLives();
// True when an entry placed the player.
bool VehPlaceAtStartPoint(CVehicle* player, const VehLaunchEntry* list, int index);
dwNode* VehFindNodePath(const char* const* names);
// A station's count on its two sides: stations 0, 1 and 6 carry it on one.
void VehStationSplit(int station, int count, int sides[2]);
// Loads the seven stations of the mission's loadout and picks the first weapons.
void VehApplyLoadout(CVehicle* v);
// False when a node found along the path is switched off; a missing node counts as active.
bool VehNodePathActive(const char* const* names);
