// libFuzzer target: a weapons file of arbitrary bytes loaded into a small
// world with ground and a target, every weapon fired at it (beams started on
// it) and the shots flown to their ends; then the module is unloaded.
#include <cstdint>
#include <cstdlib>

#include "box_node.h"
#include "qClass.h"
#include "qModel.h"
#include "qReader.h"
#include "qWeapon.h"

namespace {

int Hit(void*, const qWepDefinition*, const dClsDIHit*, float) { return 0; }

dwNode* Boxed(dwNode* world, const char* name, qVec3 at, qVec3 lo, qVec3 hi) {
  dwNode* n = boxtest::BoxedObject(name, lo, hi);
  dwObject3DTranslate(n, at.x, at.y, at.z);
  dwNodeSetIntersectBBox(n, 1);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qRdrNode* tree = qRdrParse(data, size, "weapons.qrd");
  if (!tree) return 0;
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qWepInit();
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 1000.0f, -1000.0f);
  dwWorldSetPartition(world, 100.0f, -100.0f);
  Boxed(world, "ground", {500, 0, -500}, {-500, -1, -500}, {500, 0, 500});
  dwNode* target = Boxed(world, "target", {500, 5, -600}, {-5, -5, -5}, {5, 5, 5});
  qWepAttachHitHandler(target, target, Hit);
  qWepLoadTree(world, tree, "weapons.qrd", 0, nullptr);
  const qVec3 targetPosition{500, 5, -600}, targetVelocity{0, 0, 0};
  const qVec3* record[2] = {&targetPosition, &targetVelocity};
  // Beams keep pointing at these and chain through both targets.
  const qVec3 from{500, 20, -400}, dir{0, -0.1f, -1};
  const qVec3 chain[2] = {targetPosition, {520, 5, -700}};
  const int chained = 2;
  for (int i = 0; i < qWepDefinitionCount(); ++i) {
    int count = 1;
    qWepSetLockContext(&count, record);
    qWepFire(qWepDefinitionAt(i), nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
    qWepBeamSetTargets(qWepBeamStart(qWepDefinitionAt(i), nullptr, nullptr, &from, &dir, 1.0f), chain, &chained);
    qWepDetonateAt(qWepDefinitionAt(i), &targetPosition);
  }
  for (int frame = 0; frame < 60; ++frame) qWepTick(0.1f);
  qWepUnload();
  qWepDetachHitHandler(target);
  dwNodePoolFree();
  dModTerm();
  return 0;
}
