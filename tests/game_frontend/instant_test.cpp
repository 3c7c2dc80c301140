// The instant-action choices: which enemy boxes a theatre offers and how the
// enemy type sets them, and what the two option pages write into the
// mission options; the debriefing's texts from the sortie's facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fe_iadebrief.h"
#include "fe_instant.h"
#include "mission_options.h"

namespace {

// Copies the type list into strings so that tests can compare whole lists. A record with no list
// gives an empty vector, which the ground target test relies on.
std::vector<std::string> Types(const CMissionOptions& o) {
  std::vector<std::string> names;
  // The list ends at its first null entry or after MISSION_OPTIONS_TYPES entries, so a full list
  // needs no terminator.
  for (int i = 0; o.Types() && i < MISSION_OPTIONS_TYPES && o.Types()[i]; ++i) names.push_back(o.Types()[i]);
  return names;
}

// With every box checked, the type list shows the full mapping from boxes to names; the fixed 2
// leaves both ground switches off.
IaEnemyChoices AllChecked(int qty, int skill) {
  IaEnemyChoices c{1, qty, skill, 2, {}};
  for (bool& b : c.checked) b = true;
  return c;
}

TEST(InstantActionEnemies, TheTopSkillAndQuantityTogetherBringTheNastierTypes) {
  struct Case {
    int qty, skill;
    std::vector<std::string> types;
    int level, recordedSkill;
  };
  const std::vector<std::string> plain = {"commanche", "ka50", "harrier", "su25", "nasty_f7", "nasty_mig29", "enemyf18"};
  // Only three names differ from the plain list: the second, fifth and sixth.
  const std::vector<std::string> nasty = {"commanche", "nastyka50", "harrier", "su25", "supernasty_f7",
                                          "supernasty_mig29", "enemyf18"};
  // The level repeats the quantity, while the recorded skill can differ from the chosen one.
  // Quantity 2 with skill 1 records skill 2 yet keeps the plain types, so the chosen skill picks
  // the names; skill 2 stays at 2.
  const Case cases[] = {
      {2, 2, nasty, 2, 2},
      {2, 1, plain, 2, 2},  // many enemies raise the skill by one
      {2, 0, plain, 2, 1},
      {1, 2, plain, 1, 2},
      {0, 0, plain, 0, 0},
  };
  for (const Case& c : cases) {
    CMissionOptions o;
    IaApplyEnemyOptions(AllChecked(c.qty, c.skill), o);
    EXPECT_EQ(Types(o), c.types) << "quantity " << c.qty << " skill " << c.skill;
    EXPECT_EQ(o.enemyLevel, c.level);
    EXPECT_EQ(o.enemySkill, c.recordedSkill);
  }
}

TEST(InstantActionEnemies, GroundTargetsSetBothSwitchesAndOddValuesLeaveTheRecord) {
  // Row is the ground choice, columns are iaEnemy1 and iaEnemy2: 0 sets both, 1 only the first, 2
  // neither.
  const int expected[3][2] = {{1, 1}, {1, 0}, {0, 0}};
  for (int g = 0; g < 3; ++g) {
    CMissionOptions o;
    IaApplyEnemyOptions({1, 1, 1, g, {}}, o);
    EXPECT_EQ(o.iaEnemy1, expected[g][0]) << g;
    EXPECT_EQ(o.iaEnemy2, expected[g][1]) << g;
    EXPECT_TRUE(Types(o).empty());
  }
  CMissionOptions o;
  // Seeded with 1 so that a reset to 0 would show.
  o.enemySkill = 1;
  o.enemyLevel = 1;
  // 5, 7 and 9 all lie above the highest choice, 2.
  IaApplyEnemyOptions({1, 5, 7, 9, {}}, o);
  EXPECT_EQ(o.enemySkill, 1);
  EXPECT_EQ(o.enemyLevel, 1);
  EXPECT_EQ(o.iaEnemy1, 0);
}

TEST(InstantActionEnemies, TheEnemyTypeRuleFollowsTheTheatre) {
  // Colombia with type 0: its four boxes checked, every box disabled.
  const IaBoxLook all = IaEnemyTypeRule(2, 0);
  // Indexed by box: 0, 1, 4 and 6 belong to this theatre.
  const bool colombia[IA_ENEMY_BOXES] = {true, true, false, false, true, false, true};
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    EXPECT_EQ(all.checked[b], colombia[b]) << b;
    EXPECT_FALSE(all.enabled[b]) << b;
  }
  // Any other type: nothing checked, exactly the theatre's boxes enabled.
  const IaBoxLook chosen = IaEnemyTypeRule(0, 1);
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) {
    EXPECT_FALSE(chosen.checked[b]) << b;
    EXPECT_EQ(chosen.enabled[b], b != 4) << "Siberia offers every box but the fifth: " << b;
  }
  for (int b = 0; b < IA_ENEMY_BOXES; ++b) EXPECT_TRUE(IaBoxAvailable(1, b)) << "Iraq offers all seven";
  // Theatres run from 0 to 2, so 3 offers nothing.
  EXPECT_FALSE(IaBoxAvailable(3, 0));
  // Boxes run from 0 to 6; 7 is the first index without a name.
  EXPECT_EQ(IaEnemyTypeName(7, false), nullptr);
}

TEST(InstantActionPlayer, TheChoicesSetOrdnanceFuelTimeAndTheWingmen) {
  struct Case {
    IaPlayerChoices c;
    int mode, ammo1, ammo2, fuel, noLimit, solo;
    float limit;
  };
  // The last choice is inverted: 0 records instantAction 1. The time limit is written even when
  // noTimeLimit is set, as 300 instead of 600.
  const Case cases[] = {
      {{0, 0, 0, 0}, 1, 0, 0, 0, 0, 1, 600.0f},
      {{1, 1, 1, 1}, 0, 0, 0, 1, 1, 0, 300.0f},
      {{2, 1, 1, 0}, 0, 1, 1, 1, 1, 1, 300.0f},
  };
  for (const Case& k : cases) {
    CMissionOptions o;
    IaApplyPlayerOptions(k.c, o);
    EXPECT_EQ(o.ammoMode, k.mode) << k.c.ord;
    EXPECT_EQ(o.ammo1, k.ammo1) << k.c.ord;
    EXPECT_EQ(o.ammo2, k.ammo2) << k.c.ord;
    EXPECT_EQ(o.fuel, k.fuel);
    EXPECT_EQ(o.noTimeLimit, k.noLimit);
    EXPECT_FLOAT_EQ(o.timeLimit, k.limit);
    EXPECT_EQ(o.instantAction, k.solo);
  }
  // An ordnance value not offered leaves the ammunition as it was.
  CMissionOptions o;
  o.ammoMode = 1;
  o.ammo1 = 1;
  IaApplyPlayerOptions({3, 0, 1, 1}, o);
  EXPECT_EQ(o.ammoMode, 1);
  EXPECT_EQ(o.ammo1, 1);
}

TEST(InstantActionDebriefing, ItShowsTheLossesAndWeaponsOfTheSortieWithoutObjectives) {
  DebriefFacts f;
  // 299 splits into campaign 2 and mission 99.
  f.missionNumber = 299;
  f.campaign = 2;
  f.mission = 99;
  f.enemyLost[0] = 3;
  f.enemyByPlayer[0] = 2;
  f.fired[1] = 4;
  f.hit[1] = 1;
  // One hit from four shots is 25 percent; the test supplies the rate itself.
  f.rate[1] = 25;
  f.seconds = 75.0f;
  f.pilotStatus = "PILOT ALIVE";
  const auto texts = IaDebriefTexts(f);
  EXPECT_EQ(texts.size(), static_cast<size_t>(CIADebriefDialog::VALUE_TEXTS));
  EXPECT_EQ(texts.count("PRI_OBJ_COMP"), 0u);
  EXPECT_EQ(texts.count("SPEC_INFO"), 0u);
  EXPECT_EQ(texts.at("ENEMY_TOT_AIR"), "3");
  EXPECT_EQ(texts.at("ENEMY_KEL_AIR"), "2");
  EXPECT_EQ(texts.at("MISSILES_HR"), "25%");
  EXPECT_EQ(texts.at("PIL_STAT"), "PILOT ALIVE");
  // 75 seconds is one minute fifteen; a substring search leaves the surrounding wording free.
  EXPECT_NE(texts.at("TIMER").find("00:01:15"), std::string::npos) << texts.at("TIMER");
  // The campaign from the mission number, around the two localised words.
  EXPECT_NE(texts.at("MISS_CAMP").find(" 2 "), std::string::npos) << texts.at("MISS_CAMP");
}

}  // namespace
