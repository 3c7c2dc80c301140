// The anims and the projectiles together: a hit-started anim takes a blast
// through the record it hangs on its target, and the detonate event of an anim
// fires the weapon it names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qBytes.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "weapon_fixture.h"

namespace {

using weptest::Hits;

// The one weapon loaded in these tests, so any other name in an event is unknown to the module.
constexpr const char* kBlast = "wep_21 (FIRE_RATE 1 IMPACT_PROXIMITY 30 DAMAGE 10)";
// Half a unit above the ground box, whose top is at y 0, and 10 units from the objects placed at x
// 510, well inside the blast's 30.
const qVec3 kLow{500, 0.5f, -500};

// A detonate event on the event clock at 0: the weapon's name and a world point.
std::vector<uint8_t> Detonate(const char* weapon, qVec3 at) {
  // The name field runs from byte 12 to byte 24. The zero fill ends the text, so a name may have
  // up to 11 characters.
  std::vector<uint8_t> e(36, 0);
  e[0] = 41;
  e[1] = 3;
  qbytes::PutU32(e.data() + 4, static_cast<uint32_t>(e.size()));
  std::memcpy(e.data() + 12, weapon, std::strlen(weapon));
  qbytes::PutF32(e.data() + 24, at.x);
  qbytes::PutF32(e.data() + 28, at.y);
  qbytes::PutF32(e.data() + 32, at.z);
  return e;
}

class WeaponAnims : public weptest::Weapons {
 protected:
  void SetUp() override {
    Weapons::SetUp();
    qEffInit();
    qEffSetWorld(world);
    // The clock is global and outlives the fixture, so TearDown sets it back to 0.
    g_qUtlClock.gameDelta = 0.1f;
    Node("ground", {-400, -1, -400}, {400, 0, 400}, {500, 0, -500});
    ASSERT_EQ(Load(kBlast), 0);
  }
  void TearDown() override {
    // Freeing an anim takes its hit record off the target node, so this comes before the base
    // class tears the scene down.
    qEffAnimFreeAll();
    g_qUtlClock.gameDelta = 0.0f;
    Weapons::TearDown();
  }

  // The box corners are relative to the node, which is then moved to the given point. Unlike
  // Target, this attaches no hit record, so the node counts no hits of its own.
  dwNode* Node(const char* name, qVec3 low, qVec3 high, qVec3 at) {
    dwNode* n = BoxedObject(name, low, high);
    dwObject3DTranslate(n, at.x, at.y, at.z);
    dwNodeSetIntersectBBox(n, 1);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
    dwNodeUpdateQueued();
    return n;
  }

  // Writes one anim on the named root into the scratch folder and loads it.
  qEffAnim* LoadAnim(const char* root, uint8_t startMode, float trigger, std::vector<uint8_t> events) {
    // The first anim and the first node of the named anim stay blank; the real ones sit at index
    // 1. The reference is taken from the last emplace_back, since adding another anim could move
    // the entries.
    qEffAnimFileImage image;
    image.anims.emplace_back();
    qEffAnim& a = image.anims.emplace_back();
    a.name = "a";
    a.rootName = a.targetName = root;
    a.nodes.resize(2);
    a.nodes[1].name = root;
    a.startMode = startMode;
    // The trigger starts full: what is left equals the total.
    a.triggerTotal = a.triggerLeft = trigger;
    a.sequences.emplace_back();
    a.sequences[0].name = "main";
    a.sequences[0].events = std::move(events);
    // The relative name lands in the scratch folder because the base SetUp made that the current
    // directory. A second call overwrites the file, so the caller frees the earlier anims first.
    EXPECT_EQ(qEffAnimWriteFile("anim.qrd", image), 0);
    EXPECT_EQ(qEffSetAnimQbdFile("anim.qrd"), 0);
    EXPECT_EQ(qEffAnimLoadAll(nullptr), 0);
    return qEffAnimFind("a");
  }
};

TEST_F(WeaponAnims, AHitStartedAnimTakesABlastThroughItsTargetsRecordUntilItIsFreed) {
  dwNode* gate = Node("gate", {-2, -2, -2}, {2, 2, 2}, {510, 2, -500});
  // With a trigger of 0.001 nearly any damage is enough to start the anim. Its event names a
  // weapon that was not loaded, so the anim sets off no blast of its own.
  qEffAnim* a = LoadAnim("gate", Q_ANIM_ON_BOTH, 0.001f, Detonate("none", kLow));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(gate->hitRecord, nullptr);
  const auto* record = static_cast<const qWepHitRecord*>(gate->hitRecord);
  EXPECT_EQ(record->owner, a);
  EXPECT_EQ(record->damageObject, a);
  EXPECT_NE(a->state, Q_ANIM_RUNNING);
  ASSERT_EQ(qWepDetonateAt(qWepFind("wep_21"), &kLow), 1);
  // The detonation queues its damage, and this tick delivers it to the anim.
  qWepTick(0.05f);
  EXPECT_EQ(a->state, Q_ANIM_RUNNING) << "the blast used up the trigger";
  qEffAnimFreeAll();
  EXPECT_EQ(gate->hitRecord, nullptr) << "the freed anim no longer stands behind the gate";
}

TEST_F(WeaponAnims, TheDetonateEventFiresTheWeaponItNamesAndNoOther) {
  // The anim's root stands about 280 units from the blast point, so the hut can be hit through the
  // event's own point but not from around the root.
  Node("post", {-1, -1, -1}, {1, 1, 1}, {300, 1, -300});
  dwNode* hut = Target("hut", {510, 2, -500});
  // The hits are not cleared between the passes, so the single hit expected at the end covers
  // both: one from wep_21 and none from wep_99.
  for (const char* weapon : {"wep_99", "wep_21"}) {
    SCOPED_TRACE(weapon);
    qEffAnim* a = LoadAnim("post", Q_ANIM_BY_CALL, 0.0f, Detonate(weapon, kLow));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(qEffAnimStart(a, nullptr, nullptr), nullptr);
    // Running the node callbacks lets the started anim reach its event; the weapon tick after it
    // hands out the queued blast damage. In the other order the damage would still be waiting when
    // the hits are read.
    dwNodeRunActionCallbacks();
    qWepTick(0.05f);
    qEffAnimFreeAll();
  }
  EXPECT_EQ(Hits()[hut].hits, 1) << "an unknown weapon detonates nothing";
  EXPECT_GT(Hits()[hut].damage, 0.0f);
}

}  // namespace
