// The animated parts of the demo world: the nodes the anims of the demo
// animation file are bound to, by name.
#include "demo_anims.h"

#include <vector>

#include "qEffect.h"
#include "qModel.h"
#include "qVideo.h"

namespace {

Material* Flat(uint8_t r, uint8_t g, uint8_t b) {
  Material t{};
  dModMaterialDefaults(&t);
  t.red = r, t.green = g, t.blue = b;
  t.screenColor = static_cast<uint16_t>(qVidPackRGB(r, g, b));
  return dModMaterialFindOrAdd(&t);
}

bool Face(Model3D* m, std::vector<qVec3> corners, Material* material) {
  return dModPolygonAdd(m, static_cast<int>(corners.size()), corners.data(), nullptr, 0, nullptr, nullptr, material,
                        0, 1, nullptr) != 1;
}

// A box from (x0, y0, z0) to (x1, y1, z1), its faces seen from both sides.
Model3D* BoxModel(float x0, float y0, float z0, float x1, float y1, float z1, Material* material) {
  Model3D* m = dModModelNew();
  if (!m || !material) return nullptr;
  const bool ok = Face(m, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, material) &&
                  Face(m, {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}, material) &&
                  Face(m, {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}, material) &&
                  Face(m, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, material) &&
                  Face(m, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}, material);
  return ok ? m : nullptr;
}

dwNode* Object(const char* name, Model3D* model, float x, float y, float z) {
  dwNode* n = dwObject3DNew();
  if (!n) return nullptr;
  dwNodeSetDescription(n, name);
  if (model) dwNodeSetModel(n, model);
  dwObject3DTranslate(n, x, y, z);
  return n;
}

bool Place(dwNode* world, dwNode* node) {
  dwNodeUpdateQueued();
  return node && dwWorldAddChild(world, node) == DW_OK;
}

}  // namespace

bool demoAnimsBuild(dwNode* world) {
  Material* steel = Flat(160, 165, 170);
  Material* dish = Flat(225, 228, 232);
  Material* door = Flat(140, 70, 40);
  Material* lit = Flat(255, 40, 20);
  Material* dark = Flat(70, 20, 15);

  dwNode* mast = Object("radar_mast", BoxModel(-0.3f, 0, -0.3f, 0.3f, 8, 0.3f, steel), 2026, 0, -2046);
  dwNode* radar = Object("radar_dish", BoxModel(-3, -0.6f, -0.25f, 3, 0.6f, 0.25f, dish), 0, 8.3f, 0);
  if (!mast || !radar || dwObject3DAddChild(mast, radar) != DW_OK || !Place(world, mast)) return false;

  // Shut, the door stands just in front of the hangar's wall facing the runway.
  dwNode* hangarDoor = Object("hangar_door", BoxModel(-0.15f, 0, -3, 0.15f, 4.5f, 3, door), 2014.7f, 0, -1900);
  if (!Place(world, hangarDoor)) return false;

  dwNode* beacon = dwSequenceNew();
  dwNode* lampOn = Object("beacon_lit", BoxModel(-0.4f, 0, -0.4f, 0.4f, 0.8f, 0.4f, lit), 0, 0, 0);
  dwNode* lampOff = Object("beacon_dark", BoxModel(-0.4f, 0, -0.4f, 0.4f, 0.8f, 0.4f, dark), 0, 0, 0);
  if (!beacon || !lampOn || !lampOff) return false;
  dwNodeSetDescription(beacon, "tower_beacon");
  if (dwSequenceAddChild(beacon, lampOn, 0, 0.5f) != DW_OK || dwSequenceAddChild(beacon, lampOff, 1, 0.5f) != DW_OK)
    return false;
  dwSequenceSetLoop(beacon, 1);
  dwSequenceSetRepeat(beacon, 1);
  dwSequenceSetActive(beacon, 1);
  dwObject3DTranslate(lampOn, 2016, 12, -2050);
  dwObject3DTranslate(lampOff, 2016, 12, -2050);
  if (!Place(world, beacon)) return false;

  qEffSetWorld(world);
  qEffSetAnimQbdFile(kDemoAnimFile);
  qEffAnimLoadAll(nullptr);
  return true;
}
