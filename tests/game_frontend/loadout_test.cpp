// The deck's station changes: what a second click on a position does to the
// first, the choice table's limits, and that a change never reaches the nodes
// of a vehicle that is no longer the live player.
#include <gtest/gtest.h>

#include "fe_loadout.h"
#include "vehicle.h"

namespace {

// A node the test never made: touching it would crash the test.
dwNode* const kGoneNode = reinterpret_cast<dwNode*>(0x10);

class LoadoutChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadoutDropChanges();
    m_savedPlayer = g_veh.player;
  }
  void TearDown() override {
    LoadoutDropChanges();
    g_veh.player = m_savedPlayer;
  }
  // A change of a station whose store model is a node the test never made.
  LoadoutQueue& StartOverGoneNode(int station, int side, int model) {
    m_jet.stations.sides[station][side].models[model] = kGoneNode;
    g_veh.player = &m_jet;
    LoadoutQueue& q = ::LoadoutChanges();
    LoadoutStartChange(&q, &m_jet, station, 4, 2, 2);
    return q;
  }
  CVehicle m_jet;
  CVehicle* m_savedPlayer = nullptr;
};

TEST_F(LoadoutChanges, ASecondClickDropsThePendingChangeAndStartsHalfASecondBack) {
  g_veh.player = &m_jet;
  LoadoutQueue& q = ::LoadoutChanges();
  LoadoutStartChange(&q, &m_jet, 2, 8, 8, 8);
  ASSERT_EQ(q.count, 1);
  EXPECT_EQ(q.changes[0].time, 0.0f);
  LoadoutStartChange(&q, &m_jet, 2, 15, 5, 5);
  ASSERT_EQ(q.count, 1);
  EXPECT_EQ(q.changes[0].weapon, 15);
  EXPECT_EQ(q.changes[0].time, -0.5f);
  for (const dwNode* n : q.changes[0].nodes) EXPECT_EQ(n, nullptr);
  LoadoutStartChange(&q, &m_jet, 4, 6, 1, 0);
  EXPECT_EQ(q.count, 2);
}

TEST_F(LoadoutChanges, AChangeOfAVehicleThatWentAwayEndsWithoutTouchingItsNodes) {
  LoadoutQueue& q = StartOverGoneNode(1, 0, 0);
  ASSERT_EQ(q.changes[0].nodes[0], kGoneNode);
  g_veh.player = nullptr;  // the mission freed the player
  LoadoutAdvance(&q, 0.25f);
  EXPECT_EQ(q.count, 0);
}

TEST_F(LoadoutChanges, TheMissionUnloadForgetsEveryChange) {
  LoadoutQueue& q = StartOverGoneNode(3, 1, 2);
  ASSERT_EQ(q.changes[0].nodes[5], kGoneNode);
  LoadoutDropChanges();
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.vehicle, nullptr);
  LoadoutAdvance(&q, 5.0f);
  EXPECT_EQ(q.count, 0);
}

TEST(LoadoutChoice, EachPositionOffersItsOwnListAndChoiceZeroEmptiesIt) {
  struct Case {
    int position, choice;
    bool valid;
    int weapon, count, count2;
  };
  const Case cases[] = {
      {0, 0, true, -1, 0, 0},  {0, 1, true, 4, 1, 1},  {0, 2, true, 25, 1, 1}, {0, 3, false, 0, 0, 0},
      {2, 4, true, 18, 1, 1},  {3, 5, true, 27, 2, 2}, {3, 6, false, 0, 0, 0}, {4, 1, true, 6, 1, 0},
      {4, 4, true, 18, 1, 0},  {5, 1, false, 0, 0, 0}, {-1, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int weapon = 0, counts[2] = {0, 0};
    ASSERT_EQ(LoadoutChoice(c.position, c.choice, &weapon, counts), c.valid) << c.position << " " << c.choice;
    if (!c.valid) continue;
    EXPECT_EQ(weapon, c.weapon) << c.position << " " << c.choice;
    EXPECT_EQ(counts[0], c.count);
    EXPECT_EQ(counts[1], c.count2);
  }
}

}  // namespace

namespace {

// Repair and refuelling on deck, and the chaff and flares refilled once after 5 s.
TEST(DeckVisit, TheJetIsRepairedRefuelledAndResuppliedOverTime) {
  CVehicle jet;
  jet.maxHealth = 100.0f;
  jet.health = 0.0f;
  jet.fuelCapacity = 1000.0f;
  jet.fuel = 100.0f;
  jet.chaffCapacity = 30;
  jet.flareCapacity = 20;
  jet.chaffCount = jet.flareCount = 0;
  DeckVisit visit;
  LoadoutDeckStep(&jet, &visit, 4.0f);
  EXPECT_FLOAT_EQ(jet.health, 10.0f);
  EXPECT_FLOAT_EQ(jet.fuel, 220.0f);
  EXPECT_EQ(jet.chaffCount, 0);
  LoadoutDeckStep(&jet, &visit, 1.0f);
  EXPECT_EQ(jet.chaffCount, 30);
  EXPECT_EQ(jet.flareCount, 20);
  jet.chaffCount = 3;  // a second refill would come only with the next visit
  LoadoutDeckStep(&jet, &visit, 40.0f);
  EXPECT_EQ(jet.chaffCount, 3);
  EXPECT_FLOAT_EQ(jet.health, 100.0f);
  EXPECT_GE(jet.fuel, 1000.0f);
  const float full = jet.fuel;
  LoadoutDeckStep(&jet, &visit, 1.0f);
  EXPECT_FLOAT_EQ(jet.fuel, full);
}

// The jet's round of repairs takes ten seconds on deck and is told once: a
// later visit of the same jet has nothing to complete.
TEST(DeckVisit, TheJetsRepairsCompleteAfterTenSecondsOnceForTheJet) {
  CVehicle jet;
  jet.maxHealth = jet.health = 100.0f;
  DeckVisit first;
  LoadoutDeckStep(&jet, &first, 6.0f);
  EXPECT_FALSE(LoadoutRepairsComplete(&jet, first));
  LoadoutDeckStep(&jet, &first, 6.0f);
  EXPECT_EQ(jet.deckRepair, 1.0f);
  EXPECT_TRUE(LoadoutRepairsComplete(&jet, first));
  DeckVisit later;
  LoadoutDeckStep(&jet, &later, 20.0f);
  EXPECT_FALSE(LoadoutRepairsComplete(&jet, later));
  EXPECT_FALSE(LoadoutRepairsComplete(nullptr, first));
}

// Each position's pylon seen from the turntable: the wing's tip from the
// side, the inner pylons more from the front, the centre line just off the nose.
TEST(LoadoutLookAt, EachPylonHasItsAngle) {
  const float angles[LOADOUT_POSITIONS] = {1.5707964f, 1.1780973f, 0.7853982f, 0.3926991f, -0.19634955f};
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) EXPECT_FLOAT_EQ(LoadoutLookAt(k), angles[k]) << k;
}

}  // namespace

namespace {

// In the ammunition mode only choice 0, and choice 4 of positions 3 and 5,
// stay open; outside it every listed choice is.
TEST(LoadoutChoiceOpen, TheAmmunitionModeClosesTheStationChoicesButTwo) {
  const int counts[LOADOUT_POSITIONS] = {2, 4, 4, 5, 4};
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) {
    for (int choice = 0; choice <= counts[k]; ++choice) {
      EXPECT_TRUE(LoadoutChoiceOpen(k, choice, 0)) << k << " " << choice;
      const bool alwaysOpen = choice == 0 || (choice == 4 && (k == 2 || k == 4));
      EXPECT_EQ(LoadoutChoiceOpen(k, choice, 1), alwaysOpen) << k << " " << choice;
    }
    EXPECT_FALSE(LoadoutChoiceOpen(k, counts[k] + 1, 0)) << k;
  }
  EXPECT_FALSE(LoadoutChoiceOpen(5, 0, 0));
}

TEST(LoadoutPresets, AirToAirTakesTheFirstChoicesAndAirToGroundTheBombs) {
  const LoadoutPreset& air = LoadoutPresetFor(LOADOUT_AIR_TO_AIR);
  const LoadoutPreset& ground = LoadoutPresetFor(LOADOUT_AIR_TO_GROUND);
  const int airChoices[LOADOUT_POSITIONS] = {1, 1, 1, 1, 1}, groundChoices[LOADOUT_POSITIONS] = {1, 4, 2, 4, 2};
  for (int k = 0; k < LOADOUT_POSITIONS; ++k) {
    EXPECT_EQ(air.positions[k], airChoices[k]) << k;
    EXPECT_EQ(ground.positions[k], groundChoices[k]) << k;
  }
  EXPECT_EQ(air.guns, 0);
  EXPECT_EQ(ground.guns, 1);
}

TEST(LoadoutTimer, TheRemainingTimeShowsAsHoursMinutesAndSeconds) {
  const struct {
    float remaining;
    const char* text;
  } cases[] = {{3605.0f, "01:00:05"}, {3604.6f, "01:00:05"}, {59.4f, "00:00:59"}, {600.0f, "00:10:00"},
               {0.0f, "00:00:00"},    {-3.0f, "00:00:00"}};
  for (const auto& c : cases) {
    char text[16];
    LoadoutTimerText(c.remaining, text);
    EXPECT_STREQ(text, c.text) << c.remaining;
  }
}

// The fuel gauge's fraction may pass 1 (the bar stops at full, the label does
// not); without a maximum both gauges show nothing.
TEST(LoadoutGauges, FractionsOfTheJetsMaximumsAndNothingWithoutOne) {
  CVehicle jet;
  jet.maxHealth = 200.0f;
  jet.health = 50.0f;
  jet.fuelCapacity = 1000.0f;
  jet.fuel = 1030.0f;
  EXPECT_FLOAT_EQ(LoadoutArmorFraction(&jet), 0.25f);
  EXPECT_FLOAT_EQ(LoadoutFuelFraction(&jet), 1.03f);
  jet.maxHealth = 0.0f;
  jet.fuelCapacity = 0.0f;
  EXPECT_EQ(LoadoutArmorFraction(&jet), 0.0f);
  EXPECT_EQ(LoadoutFuelFraction(&jet), 0.0f);
}

}  // namespace

namespace {

// In a network game the deck shelters the player for 35 s, no longer.
TEST(DeckVisit, ANetworkPlayerStaysInvulnerableForThirtyFiveSeconds) {
  const int saved = g_veh.multiplayer;
  g_veh.multiplayer = 1;
  CVehicle jet;
  jet.invulnerable = 1;
  DeckVisit visit;
  LoadoutDeckStep(&jet, &visit, 34.9f);
  EXPECT_EQ(jet.invulnerable, 1);
  LoadoutDeckStep(&jet, &visit, 0.1f);
  EXPECT_EQ(jet.invulnerable, 0);
  g_veh.multiplayer = saved;
}

}  // namespace
