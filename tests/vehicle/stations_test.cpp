// The player's stations: the default counts of each loadout line, the store
// models hung on the pylons and taken off as the stores go, fuel tanks, the
// switch away from an empty station, the drop of a store from its pylon and
// where a dropped store lands.
#include <gtest/gtest.h>

#include <string>

#include "armed_fixture.h"

namespace {
using namespace vehtest;

class Stations : public VehArmed {
protected:
  void SetUp() override {
    VehArmed::SetUp();
    jet = Flying("f18", {1000, 40, -600}, 0.0f, 15.0f, VEH_STATE_PLAYER);
    // The nodes are hung after the jet exists, and before a test loads a store that needs them.
    AddPylons(jet);
  }
  // The pylon nodes of the jet's model, as f18.obj names them.
  static void AddPylons(CVehicle* v) {
    for (const char* side : {"l", "r"})
      for (const char* name : {"pylon1", "pylon2a", "pylon2b", "pylon2c", "pylon3", "pylon3b", "pylon3c", "pylon4",
                               "pylon4b", "pylon5"}) {
        dwNode* n = dwObject3DNew();
        dwNodeSetDescription(n, (std::string(side) + name).c_str());
        // All ten pylons of a side share one point, so a position check can tell left from right,
        // but not one pylon of a side from another.
        dwObject3DTranslate(n, side[0] == 'l' ? -0.3f : 0.3f, -0.05f, 0.1f);
        dwObject3DAddChild(v->modelNode, n);
      }
    // The search comes last, once all twenty nodes are on the model.
    VehFindPylons(v);
  }
  static int Hung(const CPylonSide& side) {
    int n = 0;
    // A null entry is a pylon with nothing on it, so the empty ones are skipped wherever they
    // stand.
    for (const dwNode* m : side.models) n += m != nullptr;
    return n;
  }
  static uint32_t Live(const char* weapon) {
    uint32_t n = 0;
    // The weapon must be a loaded one, since the result of the search is used without a null
    // check.
    for (const qWepProjectile* p = qWepFind(weapon)->live; p; p = p->next) ++n;
    return n;
  }
  CVehicle* jet = nullptr;
};

TEST_F(Stations, EachLineTakesItsDefaultCountsForItsWeapon) {
  const struct {
    int line, slot, left, right;
  } cases[] = {{2, 4, 1, 1}, {3, 7, 2, 2}, {4, 8, 8, 8}, {5, 5, 5, 5}, {5, 27, 2, 2},
               {6, 6, 1, 0}, {6, 7, 10, 0}, {2, 7, 10, 10}, {4, 25, 3, 3}};
  for (const auto& c : cases) {
    VehLoadStation(jet, c.line, c.slot, nullptr);
    const CPylonSide* s = jet->stations.sides[c.line - 2];
    EXPECT_EQ(s[0].count, c.left) << c.line << " " << c.slot;
    EXPECT_EQ(s[1].count, c.right) << c.line << " " << c.slot << ": the centreline station has one side";
    // The table is indexed by the line itself, without the offset of 2 that the sides need.
    EXPECT_EQ(jet->stations.table[c.line], c.slot);
  }
  VehLoadStation(jet, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(jet->slots[0].ammunition, 1800.0f) << "the cannon's rounds";
  // Counts given by the caller, left then right, win over the default of 2 and 2.
  const int given[2] = {3, 1};
  VehLoadStation(jet, 3, 7, given);
  EXPECT_EQ(jet->stations.sides[1][0].count, 3);
  EXPECT_EQ(jet->stations.sides[1][1].count, 1);
  // Slot -1 empties the line, so station 1 loses both its count and its weapon.
  VehLoadStation(jet, 3, -1, nullptr);
  EXPECT_EQ(VehStationCount(jet, 1), 0) << "an empty line";
  EXPECT_EQ(VehStationWeapon(jet, 1), nullptr);
}

TEST_F(Stations, AStationShowsThreeStoresUntilOnlyTwoRemain) {
  const int five[2] = {5, 5};
  VehLoadStation(jet, 3, 7, five);   // station 1 has three pylons a side
  CPylonSide& left = jet->stations.sides[1][0];
  ASSERT_EQ(left.count, 5);
  const int hung[] = {3, 3, 2, 1, 0};   // after each store gone: 4, 3, 2, 1, 0 left
  EXPECT_EQ(Hung(left), 3);
  // What hangs is the smaller of the stores left and the three pylons: 4 left still show 3, while
  // 2 left show 2.
  for (int expected : hung) {
    VehStoreReleased(jet, &left);
    EXPECT_EQ(Hung(left), expected) << left.count << " left";
  }
  VehLoadStation(jet, 3, 7, five);
  EXPECT_EQ(Hung(left), 3) << "a reload hangs them again";
  VehDetachWeaponModels(jet);
  EXPECT_EQ(Hung(left), 0);
}

TEST_F(Stations, AFuelTankAddsItsFuelAndAReloadTakesItBackFirst) {
  // Read before any tank is loaded, as the sums below build on the bare jet's capacity.
  const float internal = jet->internalFuel;
  jet->fuel = internal;
  VehLoadStation(jet, 4, 9, nullptr);   // ten tanks a side by the table's default
  EXPECT_FLOAT_EQ(jet->externalFuel, 2.0f * 1479.0f) << "one tank's fuel per side that carries one";
  EXPECT_FLOAT_EQ(jet->fuelCapacity, internal + 2.0f * 1479.0f);
  EXPECT_FLOAT_EQ(jet->fuel, internal + 2.0f * 1479.0f);
  // Without taking the old tanks off first, the external fuel would double from 2958 to 5916.
  VehLoadStation(jet, 4, 9, nullptr);
  EXPECT_FLOAT_EQ(jet->externalFuel, 2.0f * 1479.0f) << "the old tanks' fuel went first";
  // Bombs in place of the tanks must also bring the capacity back down.
  VehLoadStation(jet, 4, 7, nullptr);
  EXPECT_FLOAT_EQ(jet->externalFuel, 0.0f);
  EXPECT_FLOAT_EQ(jet->fuelCapacity, internal);
  VehLoadStation(jet, 4, 9, nullptr);
  EXPECT_FALSE(VehSelectStation(jet, 2, 0)) << "a fuel tank is not selected by its key";
  EXPECT_TRUE(VehSelectStation(jet, 2, 1)) << "but can be forced";
}

TEST_F(Stations, TheFirstWeaponsAreTheFirstAirToAirAndAirToGroundStations) {
  // The index is the line and the value its slot, so stations 0 to 4 hold slots 7, 4, 8, 5 and 6.
  const int loadout[7] = {0, 2, 7, 4, 8, 5, 6};
  for (int line = 0; line < 7; ++line) VehLoadStation(jet, line, loadout[line], nullptr);
  VehPickFirstWeapons(jet);
  EXPECT_EQ(jet->stations.lastAirToAir, 1);
  EXPECT_EQ(jet->stations.lastAirToGround, 0);
  EXPECT_EQ(jet->stations.selected, 1) << "air-to-air first";
  EXPECT_EQ(jet->stations.airToGround, 0);
  EXPECT_EQ(jet->currentSlot, 0) << "the gun is current";
  // Without an air-to-air weapon the first air-to-ground station is selected.
  VehLoadStation(jet, 3, 7, nullptr);
  // Stations 0 to 4 now hold slots 7, 7, 8, 7 and 6, and the pick falls on station 0.
  VehLoadStation(jet, 5, 7, nullptr);
  VehPickFirstWeapons(jet);
  EXPECT_EQ(jet->stations.selected, 0);
  EXPECT_EQ(jet->stations.airToGround, 1);
}

TEST_F(Stations, AnEmptyAirToAirStationGivesWayToTheBestAirToGroundOne) {
  VehLoadStation(jet, 2, 4, nullptr);   // station 0: one heat seeker a side
  VehLoadStation(jet, 3, 7, nullptr);   // station 1: bombs, priority 1
  VehLoadStation(jet, 4, 8, nullptr);   // station 2: guided bombs, priority 2
  VehPickFirstWeapons(jet);
  ASSERT_EQ(jet->stations.selected, 0);
  // The counts are cleared directly, so nothing has switched the station before the call under
  // test.
  for (CPylonSide& side : jet->stations.sides[0]) side.count = 0;
  VehAutoSwitchStation(jet);
  EXPECT_EQ(jet->stations.selected, 1) << "the lowest priority of the other class";
  EXPECT_EQ(jet->stations.airToGround, 1);
  EXPECT_EQ(jet->stations.lastAirToGround, 1);
  EXPECT_EQ(jet->stations.lastAirToAir, -1);
  // This is the weapon's slot, not the station's number, which is 1.
  EXPECT_EQ(jet->currentSlot, 7);
}

TEST_F(Stations, TheTriggerDropsTheSelectedStationsStoreFromItsPylon) {
  const int loadout[7] = {0, -1, -1, 7, -1, -1, -1};
  for (int line = 0; line < 7; ++line) VehLoadStation(jet, line, loadout[line], nullptr);
  VehPickFirstWeapons(jet);
  ASSERT_EQ(jet->stations.selected, 1);
  qVec3 pylon;
  // World positions are brought up to date before the pylon's is read, and both happen before the
  // shot takes the store away.
  dwNodeUpdateQueued();
  dwNodeGetWorldPosition(jet->stations.sides[1][0].pylons[1], &pylon);
  VehFireSelected(jet, 0);
  EXPECT_EQ(Live("wep_07"), 1u);
  EXPECT_EQ(Stats().fired[1], 1) << "a bomb that does not glide counts with the missiles";
  EXPECT_EQ(jet->stations.sides[1][0].count, 1) << "from the fuller side, the left on a tie";
  EXPECT_EQ(jet->stations.sides[1][0].models[1], nullptr) << "its model is gone from the pylon";
  const qWepProjectile* bomb = qWepFind("wep_07")->live;
  EXPECT_NEAR(bomb->position.x, pylon.x, 1e-3f);
  EXPECT_NEAR(bomb->position.y, pylon.y, 1e-3f);
  EXPECT_LT(bomb->velocity.z, -15.0f) << "ahead along the nose, faster than the jet";
  VehFireSelected(jet, 0);
  EXPECT_EQ(Live("wep_07"), 1u) << "not before its fire interval";
  // The clock is moved on by hand to get past the fire interval. The left side now has 1 store and
  // the right 2, so the right is the fuller.
  g_veh.time = 1.0f;
  VehFireSelected(jet, 0);
  EXPECT_EQ(jet->stations.sides[1][1].count, 1) << "then the right side";
  // 120 ticks of a thirtieth make 4 seconds, enough for both bombs to fall from a height of about
  // 40.
  for (int i = 0; i < 120; ++i) qWepTick(1.0f / 30.0f);
  EXPECT_EQ(Live("wep_07"), 0u) << "the bombs fell to the ground";
}

TEST_F(Stations, ADroppedStoreIsPredictedToLandOnTheGroundOrNowhere) {
  VehLoadStation(jet, 3, 7, nullptr);
  VehPickFirstWeapons(jet);
  qVec3 point;
  // Starts at a value no prediction gives, so the checks show that the call wrote it.
  float distance = -1.0f;
  const qWepDefinition* bomb = qWepFind("wep_07");
  ASSERT_TRUE(WpnPredictBombImpact(jet, bomb, &point, &distance));
  EXPECT_NEAR(point.y, 0.0f, 0.01f);
  EXPECT_LT(point.z, -600.0f) << "ahead of the jet";
  EXPECT_GT(distance, 40.0f);
  // Far above the sea the store runs out of range before it comes down.
  jet->position = {3000, 5000, -2000};
  // The position is held twice, in the vehicle and in its matrix, and both must move together.
  jet->matrix.t = jet->position;
  EXPECT_FALSE(WpnPredictBombImpact(jet, bomb, &point, &distance));
  // A failed prediction clears the distance and does not leave the one from the call before.
  EXPECT_EQ(distance, 0.0f);
}

}  // namespace
