// The mission's target lists: the nodes whose update-flags word marks them as
// targets (bit 31; bit 30 counts them as aircraft), each with the 2-bit side
// code of the current mission, and whether they are still alive.
#pragma once
#include <cstdint>
#include <vector>

#include "qMath.h"

struct dwNode;

struct MissionTarget {
  dwNode* node;
  int side;       // 1..3
  int aircraft;
  int alive;      // 0 until the first refresh
  qVec3 position;
};

// The side code of an update-flags word in a mission: bits (2 (mission mod 100) - 2) mod 32.
int TargetsSideCode(uint32_t word, int missionNumber);
// Collects every node of the all-nodes list marked as a target; their number.
int TargetsCollect();
// Lists the collected nodes that are switched on and have a side in the mission.
int TargetsBuild(int missionNumber);
// Refreshes the alive flags: a node is alive while it and its ancestors are switched on.
void TargetsUpdateAlive();
// Frees the mission's list; the collected nodes stay for a restart.
void TargetsFree();
// Frees both lists.
void TargetsFreeAll();
const std::vector<MissionTarget>& Targets();
MissionTarget* TargetsFind(const dwNode* node);
// The target of the node or of its nearest ancestor that is one.
MissionTarget* TargetsFindInAncestors(dwNode* node);
// The node's entry of the list: 1 with its alive flag and position, 0 without one.
int MissionTargetEntry(dwNode* node, int* alive, qVec3* position);
// The node's team in this mission (2-bit code).
int TargetsGetTeam(dwNode* node);
// The remaining and starting trigger counts of the damage animation owning the
// node's hit record; 0 without one.
int DamageAnimCounts(dwNode* node, float* remaining, float* starting);
