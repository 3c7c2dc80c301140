// The vehicle type and player constant readers: keys, defaults, bounds and
// the skill's file and value selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qrdtext.h"
#include "qReader.h"
#include "reader_archive.h"
#include "vehicle.h"

namespace {

using testdata::Parse;

// Parses short texts, hands the trees to the type reader or the player constant reader, and
// compares the stored fields with the written values. Many fields are stored in another form than
// the file gives: distances squared, degrees as radians or cosines, knots as world speed, times as
// rates. Loaded types and g_playerConsts are global, so the constants are reset before each test
// and the vehicles freed after it. The constants must be read before the types, because the
// minimum activation distance is applied while a type loads.
class Readers : public ::testing::Test {
protected:
  void SetUp() override { VehResetPlayerConsts(); }
  void TearDown() override { VehFreeAll(); }
  int Load(const std::string& text) {
    qRdrNode* tree = Parse(text);
    int n = VehLoadTypesFromTree(tree);
    // The tests look at the types after this, so a type has to keep its own copies of names and
    // other text.
    qRdrFree(tree);
    return n;
  }
};

TEST_F(Readers, AnEmptyBlockTakesEveryDefault) {
  ASSERT_EQ(Load("(plain ())"), 1);
  const CVehicle* t = VehTypeFind("PLAIN");
  ASSERT_NE(t, nullptr) << "names are found ignoring case";
  EXPECT_STREQ(t->nodeName, "plain");
  EXPECT_EQ(t->title, nullptr);
  EXPECT_STREQ(t->engineSoundName, "snd_aav1");
  EXPECT_EQ(t->windSoundName, nullptr);
  EXPECT_EQ(t->mode, VEH_TANK);
  EXPECT_EQ(t->surfaceClass, 1);
  EXPECT_EQ(t->fixedGuns, 0);
  EXPECT_EQ(std::memcmp(&t->jet, &kJetDefaults, sizeof kJetDefaults), 0) << "a type without jet_params";
  EXPECT_FLOAT_EQ(t->maxHealth, 100.0f);
  EXPECT_FLOAT_EQ(t->health, 100.0f);
  EXPECT_FLOAT_EQ(t->flightCeiling, 1000.0f);
  // Ranges keep the square of the radius, so 1e6 stands for a default of 1000.
  EXPECT_FLOAT_EQ(t->activationRange.radiusSq, 1e6f);
  EXPECT_FLOAT_EQ(t->attackRange.top, 400.0f);
  EXPECT_FLOAT_EQ(t->returnRange.bottom, -700.0f);
  // The pursuit distances are squares as well: 5 and 6 become 25 and 36.
  EXPECT_FLOAT_EQ(t->pursuitInnerSq, 25.0f);
  EXPECT_FLOAT_EQ(t->pursuitOuterSq, 36.0f);
  EXPECT_FLOAT_EQ(t->notPursuitDwell, 3.0f);
  EXPECT_FLOAT_EQ(t->attackDuration, 60.0f);
  EXPECT_FLOAT_EQ(t->rates[1], 30.0f);
  // The limit in force starts as the second of the two rates, here 30; the turn limit follows the
  // second turn value in the same way.
  EXPECT_FLOAT_EQ(t->speedLimit, 30.0f);
  EXPECT_FLOAT_EQ(t->turns[0], 0.6f);
  EXPECT_FLOAT_EQ(t->friction[0], 10000.0f);
  EXPECT_FLOAT_EQ(t->modeAlt, 2.0f);
  EXPECT_FLOAT_EQ(t->collisionDamping[1], 0.15f);
  EXPECT_FLOAT_EQ(t->mass, 1.0f);
  EXPECT_FLOAT_EQ(t->gravity, 0.98f);
  EXPECT_EQ(t->gunMounts[2].work[2], -1.0f);
  EXPECT_EQ(t->netId, -1);
}

TEST_F(Readers, KeysAndTheirStoredForms) {
  ASSERT_EQ(Load(R"((heavy (
      nodename hull mode SHIP health 250 fuel 500 chaff 4 flares 6 smart 1
      engine_sound () wind_sound snd_wind gravity 0.5
      friction (100 200 0) pursuit_range (6 5) activation (20) attack (30 10)
      rates (2 7) turns (0.1 0.3) mass 4 collision_d (0.25 0.5)
      gun_pitch (-10 45) gun_yaw (-90 90)
      guns ((turret wep_03 wep_29 wep_30 (pitch -5 30) (yaw -45 45)) (a) (b) (c))
      platform ((10 0 -20) (-10 0 -20) (-10 0 20) (10 0 20))
      jet_params (veh_weight 30000 rec_moments_inertia (1 2 3))
  )))"),
            1);
  const CVehicle* t = VehTypeFind("heavy");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->nodeName, "hull");
  EXPECT_EQ(t->mode, VEH_SHIP) << "the mode keyword ignores case";
  EXPECT_EQ(t->surfaceClass, 2);
  EXPECT_EQ(t->smart, 1);
  EXPECT_EQ(t->engineSoundName, nullptr) << "a key without a value";
  EXPECT_STREQ(t->windSoundName, "snd_wind");
  EXPECT_FLOAT_EQ(t->fuel, 500.0f);
  // One fuel key sets both the present fuel and the capacity.
  EXPECT_FLOAT_EQ(t->fuelCapacity, 500.0f);
  EXPECT_EQ(t->chaffCount, 4);
  EXPECT_EQ(t->flareCapacity, 6);
  EXPECT_FLOAT_EQ(t->gravity, 0.5f);
  EXPECT_FLOAT_EQ(t->friction[1], 90.0f) << "the sliding grip is capped at 0.9 of the static one";
  EXPECT_FLOAT_EQ(t->pursuitInnerSq, 25.0f) << "6, 5 is the same as 5, 6";
  EXPECT_FLOAT_EQ(t->pursuitOuterSq, 36.0f);
  // A single activation value serves for all three: radius 20 gives 400 squared, top 20 and bottom
  // -20.
  EXPECT_FLOAT_EQ(t->activationRange.radiusSq, 400.0f);
  EXPECT_FLOAT_EQ(t->activationRange.top, 20.0f);
  EXPECT_FLOAT_EQ(t->activationRange.bottom, -20.0f);
  // With two values the second is the top, and the missing bottom is minus the radius: (30 10)
  // gives 10 and -30.
  EXPECT_FLOAT_EQ(t->attackRange.top, 10.0f);
  EXPECT_FLOAT_EQ(t->attackRange.bottom, -30.0f);
  EXPECT_FLOAT_EQ(t->speedLimit, 7.0f);
  EXPECT_FLOAT_EQ(t->turnLimit, 0.3f);
  // The reciprocal is stored next to the mass: 1 / 4 = 0.25.
  EXPECT_FLOAT_EQ(t->recMass, 0.25f);
  EXPECT_NEAR(t->gunPitchMax, 45.0f * 0.0174533f, 1e-6f);
  ASSERT_NE(t->guns, nullptr);
  EXPECT_STREQ(t->guns[0].name, "turret");
  EXPECT_NEAR(t->guns[0].yawMin, -0.785398f, 1e-5f);
  EXPECT_STREQ(t->guns[2].name, "b");
  EXPECT_EQ(t->guns[3].name, nullptr) << "at most three guns, then the end entry";
  // The number in a weapon's name picks the slot and the slot holds the index of its gun: wep_03
  // and wep_29 belong to gun 0, the turret. Slot 1 is named by no gun and stays at -1.
  EXPECT_EQ(t->slots[3].mount, 0);
  EXPECT_EQ(t->slots[29].mount, 0);
  EXPECT_EQ(t->slots[1].mount, -1);
  EXPECT_EQ(t->contactPointCount, 4);
  EXPECT_FLOAT_EQ(t->contactPoints[0].z, -2.0f) << "points are read in tenths";
  EXPECT_FLOAT_EQ(t->jet.veh_weight, 30000.0f);
  EXPECT_FLOAT_EQ(t->jet.rec_moments_inertia[2], 3.0f);
  EXPECT_FLOAT_EQ(t->jet.ref_area, 608.0f) << "the keys not given keep their defaults";
}

TEST_F(Readers, BoundsOfTheFileAreKept) {
  std::string many = "(";
  // Twenty points go to both lists, more than either holds; the surplus is dropped at 15 collision
  // and 8 contact points without refusing the type.
  for (int i = 0; i < 20; ++i) many += "(" + std::to_string(i) + " 0 0) ";
  many += ")";
  // Only ok and good2 count. The refused name has exactly 20 characters, one too many, and its
  // block is passed over so that good2 is still read as a name.
  ASSERT_EQ(Load("(ok (collision " + many + " platform " + many +
                 ") twentycharactername1 () good2 (health 5) unpaired)"),
            2)
      << "a name over 19 characters is refused, an unpaired last name ignored";
  const CVehicle* t = VehTypeFind("ok");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->collisionPointCount, 15);
  EXPECT_EQ(t->contactPointCount, 8);
  EXPECT_EQ(VehTypeFind("twentycharactername1"), nullptr);
  EXPECT_EQ(VehTypeFind("unpaired"), nullptr);
  ASSERT_NE(VehTypeFind("good2"), nullptr);
  EXPECT_FLOAT_EQ(VehTypeFind("good2")->maxHealth, 5.0f);
  EXPECT_EQ(Load("just_a_name"), -1) << "a tree that is not a list";
  EXPECT_EQ(Load("(x 5 y (health oops))"), 1) << "a block that is no list is skipped, a bad value keeps its default";
  EXPECT_FLOAT_EQ(VehTypeFind("y")->maxHealth, 100.0f);
}

TEST_F(Readers, MinimumActivationDistanceWidensTheTypes) {
  qRdrNode* player = Parse("(min_ai_active_dist 50)");
  // This has to come before Load, as the types are widened while they are read.
  VehReadPlayerConsts(player, 1);
  qRdrFree(player);
  ASSERT_EQ(Load("(small (activation (10)) large (activation (100 200 -300)))"), 2);
  // The radius of 10 is raised to 50, hence 2500, and top and bottom move out with it.
  const CVehRange& s = VehTypeFind("small")->activationRange;
  EXPECT_FLOAT_EQ(s.radiusSq, 2500.0f);
  EXPECT_FLOAT_EQ(s.top, 50.0f);
  EXPECT_FLOAT_EQ(s.bottom, -50.0f);
  // Each value already reaches beyond 50, so the minimum changes nothing here.
  const CVehRange& l = VehTypeFind("large")->activationRange;
  EXPECT_FLOAT_EQ(l.radiusSq, 10000.0f);
  EXPECT_FLOAT_EQ(l.top, 200.0f);
  EXPECT_FLOAT_EQ(l.bottom, -300.0f);
  // The edge counts as inside: 60 and 80 give 3600 + 6400 = 10000, just the squared radius. Below,
  // 201 is over the top of 200, and 80 and 80 give 12800.
  EXPECT_TRUE(l.Contains({60, 150, 80}));
  EXPECT_FALSE(l.Contains({60, 201, 80}));
  EXPECT_FALSE(l.Contains({80, 0, 80}));
}

TEST_F(Readers, PlayerConstantsDefaultsConversionsAndSkill) {
  qRdrNode* tree = Parse(R"((
      turn_fade_in 200 lift_off_pitch 10 maxAOA 60 liftAOAs (0 90) blackout (8 0.25 2)
      flaps_break_speed 250 lowGs (-4 -6) rogue_damage (1 2 3)
      fraction_smart (0.5 0.6 0.7) jammer_radius (10 20 30)
      enemy_cm_usage ((1 1 1 1 10) (2 2 2 2 20) (3 3 3 3 30))))");
  VehReadPlayerConsts(tree, 2);
  const CPlayerConsts& c = g_playerConsts;
  // Speeds are given in knots and stored times 0.05144, so 200 becomes 10.288.
  EXPECT_NEAR(c.turnFadeIn, 200 * 0.05144f, 1e-5f);
  EXPECT_NEAR(c.turnFadeOut, 400 * 0.05144f, 1e-4f) << "default";
  EXPECT_NEAR(c.liftOffPitch, 0.174533f, 1e-5f);
  EXPECT_NEAR(c.liftOffControlPitch, 0.3f, 1e-6f) << "the default is in radians already";
  // Angles of attack are stored as cosines: 60 degrees gives 0.5, and the pair 0 and 90 gives 1
  // and 0. A larger angle therefore has a smaller stored value.
  EXPECT_NEAR(c.maxAOA, 0.5f, 1e-5f);
  EXPECT_NEAR(c.liftAOAs[0], 1.0f, 1e-6f);
  EXPECT_NEAR(c.liftAOAs[1], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c.blackout[0], 8.0f);
  EXPECT_FLOAT_EQ(c.blackout[1], 4.0f) << "rise time stored as its rate";
  EXPECT_FLOAT_EQ(c.blackout[2], 0.5f);
  // The flaps' limit is kept as speed squared times 0.002377: 250 knots is 12.86, which gives
  // about 0.393.
  EXPECT_NEAR(c.flapsBreakSpeed, std::pow(250 * 0.05144f, 2.0f) * 0.002377f, 1e-4f);
  EXPECT_FLOAT_EQ(c.lowGs[1], -6.0f);
  EXPECT_FLOAT_EQ(c.rogueDamage[0], 60.0f) << "a list of three where two are wanted keeps the defaults";
  EXPECT_FLOAT_EQ(c.smartFraction, 0.7f) << "skill 2 selects the third set";
  // The same skill index picks 30 from the jammer list, stored as 900.
  EXPECT_FLOAT_EQ(c.jammerSq, 900.0f);
  EXPECT_FLOAT_EQ(c.cmUsage[0], 3.0f);
  EXPECT_FLOAT_EQ(c.cmUsage[4], 900.0f) << "the distance is squared";
  qRdrFree(tree);

  // The second read goes into the same global, which c refers to. Keys absent from this tree go
  // back to their defaults instead of keeping the first file's values, with the second low G value
  // as the exception.
  tree = Parse("(stall_mag 0.3)");
  VehReadPlayerConsts(tree, 0);
  qRdrFree(tree);
  EXPECT_FLOAT_EQ(c.smartFraction, 0.1f);
  EXPECT_FLOAT_EQ(c.jammerSq, 9e6f);
  EXPECT_FLOAT_EQ(c.lowGs[0], -5.0f);
  EXPECT_FLOAT_EQ(c.lowGs[1], -6.0f) << "no built-in second value: an earlier file's stays";
  EXPECT_NEAR(c.flapsBreakSpeed, std::pow(200 * 0.05144f, 2.0f) * 0.002377f, 1e-5f) << "200 knots by default";
}

TEST_F(Readers, TheSkillChoosesTheVehicleFile) {
  EXPECT_STREQ(VehTypeFileForSkill(0), "vehicle_easy.qrd");
  EXPECT_STREQ(VehTypeFileForSkill(1), "vehicle.qrd");
  EXPECT_STREQ(VehTypeFileForSkill(2), "vehicle_hard.qrd");
  // A skill outside 0 to 2 falls back to the middle file.
  EXPECT_STREQ(VehTypeFileForSkill(7), "vehicle.qrd");
}

TEST_F(Readers, AnInstanceCopiesTheTypePartOnly) {
  ASSERT_EQ(Load("(jet1 (mode jet health 70))"), 1);
  CVehicle* t = VehTypeFind("jet1");
  // Changed in the type on purpose: if the whole struct were copied, the instance would show 9
  // instead of its own start value of 0.35.
  t->engineSoundValues[0] = 9.0f;
  CVehicle* v = VehAddLive(t);
  EXPECT_FLOAT_EQ(v->maxHealth, 70.0f);
  EXPECT_EQ(v->mode, VEH_JET);
  EXPECT_STREQ(v->typeName, "jet1");
  EXPECT_FLOAT_EQ(v->engineSoundValues[0], 0.35f) << "the instance tail is its own";
  EXPECT_EQ(v->next, nullptr);
}

}  // namespace
