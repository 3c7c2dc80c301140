// The vehicle tests' flat world with the mission's weapons, a reader archive
// of the test's own mission files, and the pieces of the ground side: turret
// trees and generator objects built from named nodes.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_node.h"
#include "qError.h"
#include "qWeapon.h"
#include "reader_archive.h"
#include "temp_folder.h"
#include "trace_capture.h"
#include "weapon.h"
#include "world_fixture.h"

namespace groundtest {

class GroundWorld : public vehtest::VehWorld {
protected:
  void SetUp() override {
    VehWorld::SetUp();
    qWepInit();
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", 0, WpnReadWeaponInfo), 0);
    g_veh.time = 0.0f;
    qTraceSetHook(testtrace::Collect);
    testtrace::Traces().clear();
  }
  void TearDown() override {
    qTraceSetHook(nullptr);
    qRdrDropArchives(0);
    qWepUnload();
    VehWorld::TearDown();
  }

  // The text as the tree of a mission file `entry`, in an archive read after
  // the game's, in place of the one an earlier call wrote.
  void MissionFile(const char* entry, const std::string& text) {
    qRdrDropArchives(0);
    const std::string archive = m_temp.Path() + "/" + entry + std::to_string(++m_archives) + ".qbd";
    ASSERT_TRUE(testdata::WriteReaderArchive(archive.c_str(), entry, text));
    ASSERT_EQ(qRdrAddArchive(archive.c_str(), 0), 1);
  }

  // A named 3-D object under a parent (the world for none), at a place in the parent's frame.
  dwNode* Part(const char* name, dwNode* parent, qVec3 at, bool boxed = false) {
    dwNode* n = boxed ? boxtest::BoxedObject(name, {-0.2f, 0.0f, -0.2f}, {0.2f, 0.3f, 0.2f}) : dwObject3DNew();
    if (!boxed) dwNodeSetDescription(n, name);
    dwObject3DTranslate(n, at.x, at.y, at.z);
    if (parent) dwObject3DAddChild(parent, n);
    else dwWorldAddChild(world, n);
    dwNodeUpdateQueued();
    return n;
  }

  // The demo gun's tree: name > healthy > head > trunnion (0.25 up) > guns > muzzle (0.65 north).
  dwNode* Gun(const char* name, qVec3 at) {
    dwNode* root = Part(name, nullptr, at);
    dwNode* healthy = Part("healthy", root, {0, 0, 0});
    dwNode* head = Part("head", healthy, {0, 0, 0}, true);
    dwNode* trunnion = Part("trunnion", head, {0, 0.25f, 0});
    dwNode* guns = Part("guns", trunnion, {0, 0, 0});
    Part("muzzle", guns, {0, 0, -0.65f});
    return root;
  }

  // The player's jet flying level at a place, heading north, active.
  CVehicle* Player(qVec3 at) {
    CVehicle* p = Flying("f18", at, 0.0f, 0.0f, VEH_STATE_PLAYER);
    p->active = 1;
    p->team = 1;
    return p;
  }

  // Steps the vehicle clock and the turrets together.
  static void Step(float seconds, void (*each)()) {
    for (int i = 0; i < static_cast<int>(seconds / vehtest::kFrameStep + 0.5f); ++i) {
      g_veh.time += vehtest::kFrameStep;
      each();
    }
  }

  static uint32_t LiveShots() {
    qWepStats s;
    qWepGetStats(&s);
    return s.live;
  }

  TempFolder m_temp;
  int m_archives = 0;
};

}  // namespace groundtest
