// The frame clock: deltas from the millisecond tick, scaled once, clamped.
#include <gtest/gtest.h>

#include "plat_time.h"
#include "qUtil.h"

namespace {

// Drives the frame clock from a millisecond counter that the tests move by hand, so no delta
// depends on real time. Tick advances the counter, runs one clock tick and returns the game delta.
// SetUp installs the fake source before the reset, so the first delta counts from 100000.
uint32_t g_nowMs = 0;
uint32_t FakeNow() { return g_nowMs; }

class FrameClock : public ::testing::Test {
protected:
  void SetUp() override {
    g_nowMs = 100000;
    platTimeSetSource(FakeNow);
    g_qUtlClock.clamp = 1;
    qUtlClockSetMinRate(8.0f);
    qUtlClockReset();
  }
  void TearDown() override { platTimeSetSource(nullptr); }
  float Tick(uint32_t ms) {
    g_nowMs += ms;
    qUtlClockTick();
    return qUtlGameDelta();
  }
};

TEST_F(FrameClock, LongStallIsClampedToMaximum) {
  EXPECT_FLOAT_EQ(Tick(50), 0.05f);
  EXPECT_FLOAT_EQ(Tick(300), 0.125f);
  EXPECT_FLOAT_EQ(Tick(20), 0.02f);
  // Real time keeps the whole stall, 0.05 + 0.3 + 0.02, while game time takes the clamped 0.125 in
  // place of 0.3.
  EXPECT_NEAR(g_qUtlClock.realTotal, 0.37f, 1e-5);
  EXPECT_NEAR(qUtlGameTime(), 0.195f, 1e-5);
}

TEST_F(FrameClock, ScaleAppliesToOneTickOnly) {
  qUtlClockSetScale(0.5f);
  EXPECT_FLOAT_EQ(Tick(40), 0.02f);
  EXPECT_FLOAT_EQ(Tick(40), 0.04f);
}

TEST_F(FrameClock, MinRateSetsMaximumDelta) {
  EXPECT_FLOAT_EQ(qUtlClockSetMinRate(20.0f), 20.0f);
  EXPECT_FLOAT_EQ(Tick(100), 0.05f);
  EXPECT_FLOAT_EQ(qUtlClockSetMinRate(0.0f), 20.0f);
  g_qUtlClock.clamp = 0;
  EXPECT_FLOAT_EQ(Tick(100), 0.1f);
}

TEST_F(FrameClock, DeltasStayExactAfterHoursOfRunning) {
  // At 72,000,000 ms neighbouring floats lie 8 apart, so a delta taken between float times would
  // lose the 1 ms.
  g_nowMs = 20u * 3600u * 1000u;
  qUtlClockReset();
  EXPECT_FLOAT_EQ(Tick(1), 0.001f);
}

}  // namespace
