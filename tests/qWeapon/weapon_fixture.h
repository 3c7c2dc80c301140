// A grid world with a weapons file in a reader archive of a scratch folder,
// and a hit callback that records what reached each target.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "../qClass/scene_fixture.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "reader_archive.h"
#include "temp_folder.h"

namespace weptest {

struct Received {
  int hits = 0;
  float damage = 0.0f;
};

inline std::map<void*, Received>& Hits() {
  static std::map<void*, Received> hits;
  return hits;
}

inline int RecordHit(void* owner, const qWepDefinition*, const dClsDIHit*, float damage) {
  Received& r = Hits()[owner];
  ++r.hits;
  r.damage += damage;
  return 0;
}

class Weapons : public scene_test::Scene {
protected:
  dwNode* world = nullptr;
  TempFolder temp{"qwep-test"};
  const std::filesystem::path dir = temp.Path();
  std::filesystem::path old;
  std::vector<dwNode*> targets;

  int PoolSize() const override { return 512; }

  void SetUp() override {
    Scene::SetUp();
    Hits().clear();
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    qRdrInit(nullptr);
    qWepInit();
    world = scene_test::GridWorld();
  }
  void TearDown() override {
    // A hit record is its owner's to give back, as a vehicle does when it goes.
    for (dwNode* target : targets) qWepDetachHitHandler(target);
    qWepUnload();
    qRdrDropArchives(1);
    qRdrTerm();
    Scene::TearDown();
    std::filesystem::current_path(old);
  }

  // Loads a weapons file made of a header and the given BALLISTICS entries.
  int Load(const std::string& ballistics, const std::string& header = "VERSION 2", int network = 0) {
    static int serial = 0;
    std::string archive = "w" + std::to_string(serial++) + ".qbd";
    std::string text = "(" + header + " BALLISTICS (" + ballistics + "))";
    EXPECT_TRUE(testdata::WriteReaderArchive(archive.c_str(), "weapons.qrd", text));
    qRdrDropArchives(1);
    EXPECT_TRUE(qRdrAddArchive(archive.c_str(), 0));
    return qWepLoad(world, "weapons.qrd", network, nullptr);
  }

  // A boxed target with a hit record of its own, 2 units on each side of the point.
  dwNode* Target(const char* name, qVec3 at) {
    dwNode* n = BoxedObject(name, {-2, -2, -2}, {2, 2, 2});
    dwObject3DTranslate(n, at.x, at.y, at.z);
    dwNodeSetIntersectBBox(n, 1);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
    dwNodeUpdateQueued();
    qWepAttachHitHandler(n, n, RecordHit);
    targets.push_back(n);
    return n;
  }

  void Tick(int frames, float dt = 0.05f) {
    for (int i = 0; i < frames; ++i) qWepTick(dt);
  }

  static uint32_t Free() {
    qWepStats s;
    qWepGetStats(&s);
    return s.free;
  }
};

}  // namespace weptest
