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

// The mission's vehicle placements, as the reader finds them.
inline constexpr const char kVehPlacementFile[] = "aiv2.qrd";

// 1 and the type when the record is placed under the mission options, else 0.
int VehPlacementType(const CCEVeh& record, CVehicle** type);
// A live vehicle of the type on the scene's node of that name, else on a copy
// of the type's model added to the world under it; null (reported) for a
// type or model that does not exist.
CVehicle* VehCreate(const char* typeName, const char* nodeName, int netId, const qVec3& position,
                    const qEuler& angles, int team, int group);
// The placement's model is the world's node of its name, else a copy of the
// type's model added to the world under that name (the vehicle owns it).
CVehicle* VehCreateFromEditor(const CCEVeh& record, CVehicle* type);
// A copy of the named model in the world under a new name, or null.
dwNode* VehFindModelNode(const char* nodeName, const char* newName);
// A copy of the template's tree in the world under a new name; null (reported)
// when the copy would leave the node pool too little for the flight itself.
dwNode* VehCopyModelTree(dwNode* world, dwNode* tmpl, const char* newName);
// Places the records and resolves their primary targets; the number placed.
// A named, active record without a vehicle type or a model is named in the
// error log with the placement file and left out.
int VehPlaceAll(const CCEVeh* records, int count);
// The vehicle's primary target from the name its placement gave, which it
// then lets go: a vehicle of that node name, else a node of that name.
void VehResolvePrimaryTarget(CVehicle* v);
// Sets up the vehicles of a loaded world: 1, or 0 (reported) when the
// mission has no vehicle types or places no vehicle.
int VehWorldSetup(dwNode* world, dwNode* camera, const CCEVeh* records, int count);
// Fog far, fog near and camera far clip by campaign, multiplayer visibility
// (0 none, 1-3), mode (1 at set-up) and rendering path; 0 when nothing is set.
int VehViewRangeValues(int campaign, int visibility, int mode, int hardware, float out[3]);
// Applies them to the world's fog and the mission's cameras.
void VehSetViewRanges(int mode);
// Replaces the player's aircraft by a new one of type "fury" (set) or "f18";
// what hunted the old one hunts the new one. True when it already is that
// variant; false when the type is missing.
bool VehCreatePlayer(int fury);
// Gives the player's model the parts of "superostrel" (the fury's) or of
// "ostrel" (the plain jet's); nothing when the world holds no such node.
void VehApplyAircraftVariant(int fury);
// The destination and the nodes of its tree named as the source's children
// take the source's models, down the source's tree.
void VehCopyNodeAttrs(dwNode* source, dwNode* destination);
// Drops the per-frame node (the node pool is going away).
void VehWorldForget();

// Puts a point on the ground under or over it (within 500 units), raised by an offset.
void VehSnapPointToGround(qVec3* point, float offset, dwNode* own);
