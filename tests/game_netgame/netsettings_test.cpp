// The session settings in the mission options of the network mission: each
// value in its range sets its options, a value outside leaves them.
#include "mission_options.h"
#include "netgame_fixture.h"

namespace nettest {
namespace {

using S = NetSessionSettings;

struct Applied {
  int32_t armour;
  float altitudeScale;
  uint8_t fuel;
  int mpFuel;
  uint8_t ammoMode, ammo1, ammo2;
  int32_t radarRange;
  uint8_t speed;
  int32_t visibility;
  uint8_t weather;
};

Applied Read() {
  const CMissionOptions& o = MissionOptions();
  // The stored fuel setting is the one a network game reads.
  CfgSetNetwork(1);
  const int mpFuel = CfgGetFuel();
  CfgSetNetwork(0);
  return {o.mpArmour, o.altitudeScale, o.fuel,         mpFuel,         o.ammoMode, o.ammo1,
          o.ammo2,    o.mpRadarRange,  o.mpSpeed,      o.mpVisibility, o.weather};
}

void ExpectApplied(const Applied& want, const char* what) {
  const Applied got = Read();
  EXPECT_EQ(got.armour, want.armour) << what;
  EXPECT_FLOAT_EQ(got.altitudeScale, want.altitudeScale) << what;
  EXPECT_EQ(got.fuel, want.fuel) << what;
  EXPECT_EQ(got.mpFuel, want.mpFuel) << what;
  EXPECT_EQ(got.ammoMode, want.ammoMode) << what;
  EXPECT_EQ(got.ammo1, want.ammo1) << what;
  EXPECT_EQ(got.ammo2, want.ammo2) << what;
  EXPECT_EQ(got.radarRange, want.radarRange) << what;
  EXPECT_EQ(got.speed, want.speed) << what;
  EXPECT_EQ(got.visibility, want.visibility) << what;
  EXPECT_EQ(got.weather, want.weather) << what;
}

TEST_F(NetGameTest, TheSessionSettingsSetTheMissionOptionsWithinTheirRanges) {
  struct Case {
    const char* what;
    int32_t armour, ceiling, fuel, ordnance, radar, speed, visibility, weather;
    Applied want;
  } cases[] = {
      {"the lowest choices", 0, 0, 0, 0, 0, 0, 0, 0, {1, 5000.0f, 0, 0, 1, 1, 0, 1, 0, 1, 0}},
      {"the middle choices", 1, 1, 1, 1, 1, 1, 1, 1, {2, 52000.0f, 1, 1, 0, 0, 0, 0, 1, 2, 1}},
      {"the highest choices", 2, 1, 1, 2, 1, 1, 2, 1, {3, 52000.0f, 1, 1, 0, 1, 1, 0, 1, 3, 1}},
  };
  for (const Case& c : cases) {
    MissionOptions().Reset();
    const int32_t values[S::VALUE_COUNT] = {1, 4, 10, c.armour, c.ceiling, c.fuel, c.ordnance, c.radar, c.speed,
                                            c.visibility, c.weather};
    NetGameSetSessionSettings(values, "Duel");
    EXPECT_EQ(NetGameApplySettings(), 1) << c.what;
    ExpectApplied(c.want, c.what);
  }
  // Out of range, each value leaves its option as the last valid ones set it.
  const Applied before = Read();
  const int32_t wild[S::VALUE_COUNT] = {1, 4, 10, 3, 2, -1, 3, 2, 7, -1, 2};
  NetGameSetSessionSettings(wild, "Duel");
  EXPECT_EQ(NetGameApplySettings(), 1);
  ExpectApplied(before, "values out of range");
}

TEST_F(NetGameTest, WithoutValidSettingsTheOptionsStay) {
  MissionOptions().Reset();
  const Applied reset = Read();
  const int32_t values[S::VALUE_COUNT] = {1, 4, 10, 2, 0, 1, 2, 0, 1, 2, 1};
  NetGameSetSessionSettings(values, "Duel");
  NetGameRequestSettings();   // asked again: what was known is no longer valid
  EXPECT_EQ(NetGameSettingsReceived(), 0);
  EXPECT_EQ(NetGameApplySettings(), 0);
  ExpectApplied(reset, "no valid settings");
}

}  // namespace
}  // namespace nettest
