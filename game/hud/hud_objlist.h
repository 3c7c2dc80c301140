// The one list of what the pilot can navigate to: the mission's primary and
// secondary objectives, its waypoints and landing zones, with the selected
// entry and each entry's range and bearing from the player.
#pragma once
#include <string>

#include "qMath.h"

struct CObjective;
struct MissionMarker;
struct dwNode;

enum ObjEntryType { OBJE_PRIMARY = 0, OBJE_SECONDARY = 1, OBJE_WAYPOINT = 2, OBJE_LANDING = 3 };

struct CObjectiveEntry {
  CObjective* objective = nullptr;   // types 0 and 1
  dwNode* zone = nullptr;            // type 3
  int insetFlag = 0;                 // 1 once the inset shows the label instead of the description
  int addFlag = 0;
  int type = 0, id = 0, selected = 0;
  std::string label, text;
  float range = 0.0f, bearing = 0.0f;   // nautical miles; degrees, 0 north (world -z), 90 east
  qVec3 target{0, 0, 0};
  dwNode* targetNode = nullptr;
  int targetVisible = 0;
  qVec3 eye{0, 0, 0};
  qEuler look{0, 0, 0};
  int tracked = 0;
  float radius = 0.0f;
  float viewZoom = 1.0f;
  int fixedZoom = 0;
  float displayTimer = 8.0f;
  int stylePending = 1;
};

void HudObjListClear();
// source: the objective (types 0 and 1), the marker (2) or the zone's node (3).
void HudObjListAdd(int type, void* source, int addFlag, const char* name);
void HudObjListSort();
void HudObjListSelectFirst();
CObjectiveEntry* HudObjListGet(int index);
int HudObjListCount();
CObjectiveEntry* HudObjListCurrent();
// Shows the current entry in the inset again (a HUD built after the list was filled).
void HudObjListShowCurrent();
void HudObjListNext();
void HudObjListPrevious();
int HudObjListSelectNearest();
void HudObjListUpdate(int index);
float HudObjListNearestLandingRange();
CObjectiveEntry* HudObjListRelabel(const CObjective* objective);
// Whether the entry may be selected, drawn and listed.
int HudObjEntryValid(const CObjectiveEntry& e);
// Range (nm) and bearing (degrees) of a target seen from the player's position.
void HudObjRangeBearing(const qVec3& player, const qVec3& target, float* range, float* bearing);
// The inset's per-frame objective view: the description's read time, the
// camera at the entry's eye looking at its target, framed unless the zoom is fixed.
void ObjectiveCameraStep(CObjectiveEntry* entry, dwNode* camera, float dt);
