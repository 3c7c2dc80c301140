// libFuzzer target: the meaning of a mission's vehicle placements. The input
// is offered as "aiv2.qrd" beside the first mission's own archives, in the
// world its script builds on the model file; the mission load reads the
// placements and the AI nets and sets up the vehicles as it does before a
// flight, which then flies a few seconds. Whatever the placements say, every
// vehicle stands at a finite point of the world, and the world is left as it
// was for the next input.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ai_net.h"
#include "fuzz_scratch.h"
#include "mission_load.h"
#include "mission_options.h"
#include "qClass.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"
#include "qUtil.h"
#include "veh_world.h"
#include "vehicle.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string& RunFolder() {
  static const std::string run = std::filesystem::absolute("../run/game").string();
  return run;
}

struct World {
  dwNode* world = nullptr;
  dwNode* camera = nullptr;
  int children = 0;   // the world's own, before any placement's model
};

void Quiet(const char*, va_list) {}

// The first mission's world, once: the model file, then its world script.
World Build(const FuzzScratch& scratch) {
  setenv("VXA_REGISTRY_DIR", scratch.Path().c_str(), 1);
  // Every input's vehicles are listed on standard output; the fuzzer reports on standard error.
  Check(std::freopen("/dev/null", "w", stdout) != nullptr);
  qRdrInit(nullptr);
  Check(qRdrAddArchive("qbd/qrdr.qbd", 1) == 1 && qRdrAddArchive("qbd/c1/m01/qrdr.qbd", 0) == 1);
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgInit(nullptr, 1);
  qImgTextureDirReset(1);
  Check(dModSoilsLoad("soils.qrd") > 0);
  Check(dClsReadQbdFile("qbd/models.qbd") == 0);
  {
    CQInterp interp("interp.qbd", ".;qbd");
    interp.SetOutput(Quiet);
    Check(interp.RunFile("support\\c1\\load_m01.dw"));
  }
  qRdrDropArchives(1);
  World w;
  w.world = dwListFindNode(DW_LIST_ALL, "world1");
  w.camera = dwListFindNode(DW_LIST_ALL, "camera1");
  Check(w.world && w.world->classData);
  dwNodeUpdateQueued();
  w.children = w.world->childCount;
  g_qUtlClock.gameDelta = 0.1f;
  return w;
}

// The placements' archive first, then the mission's and the campaign's.
bool Offer(const FuzzScratch& scratch, const uint8_t* data, size_t size) {
  if (!scratch.OfferTree("aiv2.qrd", data, size)) return false;
  for (const char* a : {"qbd/c1/m01/qrdr.qbd", "qbd/c1/qrdr.qbd", "qbd/qrdr.qbd"}) Check(qRdrAddArchive(a, 0) == 1);
  return true;
}

void CheckVehicles() {
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    Check(std::isfinite(v->position.x) && std::isfinite(v->position.y) && std::isfinite(v->position.z));
    Check(v->modelNode != nullptr);
  }
}

// What the placements added to the world goes with them, as at a mission's end.
void Clear(const World& w) {
  VehFreeAll();
  while (w.world->childCount > w.children) {
    dwNode* n = w.world->children[w.world->childCount - 1];
    dwNodeDetach(n);
    dwNodeDeleteTree(n);
  }
  MissionRealPort().FreeEditorData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_placements");
  if (size < 1 || size > (1u << 20) || chdir(RunFolder().c_str()) != 0) return 0;
  static const World world = Build(scratch);
  if (Offer(scratch, data, size)) {
    MissionOptions().Reset();
    MissionOptions().enemyLevel = data[size / 2] % 3;
    MissionRealPort().LoadEditorData(101);
    if (MissionRealPort().SetupVehicles(world.world, world.camera)) {
      CheckVehicles();
      for (int frame = 0; frame < 30; ++frame) VehUpdateAll(nullptr);
      CheckVehicles();
    }
    Clear(world);
  }
  qRdrDropArchives(1);
  return scratch.Leave();
}
