// The fixed-step clock of scripted runs: every tick of the frame clock is one
// pass of exactly 1/hz s, whatever the wall clock did between the passes, and
// the millisecond tick follows the passes without drift.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "plat_time.h"
#include "qUtil.h"

namespace {

TEST(FixedClock, EveryTickIsOneStepWhateverTheWallClockDid) {
  // Read once per process, at the first look at the clock.
  setenv("VXA_FIXED_STEP", "60", 1);
  ASSERT_DOUBLE_EQ(platTimeFixedStep(), 1.0 / 60.0);
  qUtlClockReset();
  const uint32_t start = platTimeMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(platTimeMs(), start) << "the wall clock moved the fixed clock";
  for (int pass = 1; pass <= 90; ++pass) {
    qUtlClockTick();
    ASSERT_FLOAT_EQ(g_qUtlClock.gameDelta, 1.0f / 60.0f) << "pass " << pass;
    if (pass == 7) std::this_thread::sleep_for(std::chrono::milliseconds(200));   // a stall on a loaded machine
  }
  EXPECT_NEAR(g_qUtlClock.gameTotal, 1.5f, 1e-4f);
  // 90 passes of 16.67 ms: 1500 ms, not 90 x 16 or 90 x 17.
  EXPECT_EQ(platTimeMs() - start, 1500u);
  // A pass of another paced loop (a movie, the briefing) moves the tick too.
  platTimePass();
  platTimePass();
  platTimePass();
  EXPECT_EQ(platTimeMs() - start, 1550u);
  // The time scale of the flight's time compression still applies to one tick.
  qUtlClockSetScale(2.0f);
  qUtlClockTick();
  EXPECT_FLOAT_EQ(g_qUtlClock.gameDelta, 2.0f / 60.0f);
}

TEST(FixedClock, AFixedStepRunRepeatsItsRandomChoices) {
  setenv("VXA_FIXED_STEP", "60", 1);
  ASSERT_GT(platTimeFixedStep(), 0.0);
  auto draws = [] {
    qUtlSRand(platTimeSeed());
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(qUtlRand());
    return v;
  };
  const std::vector<int> first = draws();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // another second on the wall clock
  EXPECT_EQ(draws(), first);
}

TEST(FixedClockDeathTest, ABadRateIsNamedAndTheRealClockIsUsed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* bad : {"0", "1001", "-60", "60hz", "99999999999999999999"})
    EXPECT_EXIT(
        {
          setenv("VXA_FIXED_STEP", bad, 1);
          const uint32_t before = platTimeMs();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          std::_Exit(platTimeFixedStep() == 0.0 && platTimeMs() > before ? 0 : 1);
        },
        testing::ExitedWithCode(0), std::string("VXA_FIXED_STEP: \"") + bad + "\" is not a rate")
        << bad;
}

}  // namespace
