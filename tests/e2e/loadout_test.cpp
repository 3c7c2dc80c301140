// Landing in the real program: from the flying start south of the island's
// runway, gear and flaps down light the ILS on the runway's approach, the ILS
// command hands the landing to the approach sequence, and the jet ends on
// the runway's launch point.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

TEST(Landing, AnIlsApproachToTheRunwayEndsOnItsLaunchPoint) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  const std::string script = script::kFastStart + script::On("mission 101: the player starts") +
                             "@10 key G\n@20 key F\n" + script::On("ILS: on approach to runway") + "@40 key I\n";
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "landing: at the launch point of runway", &out)) << folder.Logs();
  EXPECT_LT(out.find("ILS: on approach to runway"), out.find("landing: at the launch point of runway")) << out;
  const std::string err = folder.Read("draxil.err");
  for (const char* fault : {"Corrupt animation", "Animation node not found"})
    EXPECT_EQ(err.find(fault), std::string::npos) << fault << "\n" << err;
}

}  // namespace
