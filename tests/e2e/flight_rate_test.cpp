// The flight in the real program at the step rates of common displays: the
// same stick and throttle, flown on the fixed-step clock at 30, 60, 144 and
// 240 steps a second, put the player's jet in the same place.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "pages.h"
#include "plat_registry.h"
#include "run_program.h"

namespace {

struct Place {
  float x = 0, y = 0, z = 0, t = 0;
};

// Fast Start from the developer menu; once the sortie starts, throttle up for
// two seconds, pull for three and let go for three, then the in-flight menu's
// RESTART, which logs where every vehicle was. The steps are timed on the
// fixed-step clock, so they come at the same moments of the flight at any rate.
Place FlyAt(int rate) {
  RunFolder folder;
  EXPECT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  std::string script = script::kFastStart;
  script += script::On("mission 101: the player starts");
  script += "+1000 press D\n+3000 release D\n+3000 press Down\n+6000 release Down\n+9000 key Escape\n";
  script += script::On("in-flight menu opened") + pages::Click(300, pages::kRestart);
  GameProcess game(folder, {}, {InputScript(folder, script), "VXA_FIXED_STEP=" + std::to_string(rate)});
  Place p;
  EXPECT_TRUE(game.WaitForText("draxil.out", "mission 101 restarted", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  const size_t at = out.find("vehicle 0 (f18): state 0 at ", out.find("in-flight menu: RESTART"));
  EXPECT_NE(at, std::string::npos) << out;
  if (at == std::string::npos) return p;
  EXPECT_EQ(std::sscanf(out.c_str() + at, "vehicle 0 (f18): state 0 at %f %f %f after %f s", &p.x, &p.y, &p.z, &p.t), 4);
  return p;
}

TEST(FlightRates, TheSameInputAtAnyStepRateFliesTheSamePath) {
  const Place reference = FlyAt(60);
  EXPECT_GT(reference.t, 9.0f);
  EXPECT_GT(reference.y, 45.0f) << "the pull climbs";
  for (int rate : {30, 144, 240}) {
    const Place p = FlyAt(rate);
    // The steps fall on whole steps of each rate: a tenth of a second apart at most.
    EXPECT_NEAR(p.t, reference.t, 0.15f) << rate << " steps/s";
    const float dx = p.x - reference.x, dy = p.y - reference.y, dz = p.z - reference.z;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 3.0f)
        << rate << " steps/s: at " << p.x << " " << p.y << " " << p.z << ", at 60 at " << reference.x << " "
        << reference.y << " " << reference.z;
  }
}

}  // namespace
