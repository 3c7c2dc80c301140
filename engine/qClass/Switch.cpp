// Switch nodes, which show a selection of their children, and LOD nodes, which
// show their children within a distance band. Both only select at drawing time;
// here they keep their records and their links.
#include "cls_private.h"

namespace {
// Both classes check the node's class before they touch its child links. The selection tests at
// the end, dwSwitchShowsChild and dwLODInBand, work on the record alone. LOD distances are
// compared as squares, which spares a square root.
dwLOD* LODRecord(const dwNode* node, int* result) {
  return static_cast<dwLOD*>(dclsClassData(node, DW_CLASS_LOD, result));
}
}  // namespace

int dwSwitchAddChild(dwNode* node, dwNode* child) {
  int r;
  if (!dclsClassData(node, DW_CLASS_SWITCH, &r)) return r;
  return dclsNodeLinkChild(node, child);
}

int dwSwitchDeleteChild(dwNode* node, dwNode* child) {
  int r;
  if (!dclsClassData(node, DW_CLASS_SWITCH, &r)) return r;
  return dclsNodeUnlinkChild(node, child);
}

dwNode* dwLODNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_LOD, sizeof(dwLOD));
  if (!node) return nullptr;
  auto* l = static_cast<dwLOD*>(node->classData);
  l->ownDistance = 1;
  l->farDistance = 1000.0f;
  // Must stay the square of farDistance, 1000 * 1000, because dwLODInBand reads only the square.
  l->farSquared = 1000000.0f;
  l->uniformScale = 1;
  return node;
}

int dwLODAddChild(dwNode* node, dwNode* child) {
  int r;
  if (!LODRecord(node, &r)) return r;
  return dclsNodeLinkChild(node, child);
}

int dwLODDeleteChild(dwNode* node, dwNode* child) {
  int r;
  if (!LODRecord(node, &r)) return r;
  return dclsNodeUnlinkChild(node, child);
}

int dwLODSetOwnDistance(dwNode* node, int on) {
  int r;
  dwLOD* l = LODRecord(node, &r);
  if (!l) return r;
  l->ownDistance = on;
  return DW_OK;
}

int dwLODSetFade(dwNode* node, int on, float distance) {
  int r;
  dwLOD* l = LODRecord(node, &r);
  if (!l) return r;
  l->childrenFade = on;
  // Stored as a square, so 40 becomes 1600. Switching the fade off keeps the last distance.
  if (on) l->childrenFadeSquared = distance * distance;
  return DW_OK;
}

int dwSwitchShowsChild(const dwSwitch* record, int child) {
  if (!record || child < 0 || record->selection < 0 || record->selection >= DW_SWITCH_SELECTIONS) return 0;
  // Each selection has one mask with a bit per child. The bit number wraps at 32, so child 37
  // shares bit 5 with child 5.
  return (record->childMasks[record->selection] >> (child % 32)) & 1u;
}

// The near edge belongs to the band and the far edge does not, so of two bands that meet at a
// distance only one accepts it.
int dwLODInBand(const dwLOD* record, float distanceSquared) {
  return record && record->nearSquared <= distanceSquared && distanceSquared < record->farSquared;
}
