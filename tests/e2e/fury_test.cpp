// The mission file's fury and the debriefing's sound in the real program:
// the second mission flies the fury, whose black and red paint shows behind
// the cockpit's view; the first mission, won, debriefs with the sound its
// last completed objective chose.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// The fury's red: far more red than green or blue, as nothing else around
// the jet on the runway is (the hangars' roofs stand above and to the right).
bool FuryRed(framepix::Rgb c) { return c.r > 90 && c.r > 3 * c.g && c.r > 3 * c.b; }

// In the part of the 640 x 480 frame where the jet stands, seen from behind.
int FuryRedPixels(const std::string& file) {
  PlatBitmap b;
  std::string error;
  if (!platBitmapLoadPng(file.c_str(), &b, &error) || b.width < 440 || b.height < 340) return -1;
  int n = 0;
  for (int y = 250; y < 340; ++y)
    for (int x = 200; x < 440; ++x) n += FuryRed(framepix::At(b, x, y));
  return n;
}

// The second mission from the developer menu's first campaign menu, then
// Fast Start; outside the jet (DefaultView 1), frames dumped once it stands.
int RedPixelsOfMission(int mission, std::string* out) {
  RunFolder folder;
  EXPECT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"DefaultView", 1}}));
  std::vector<std::string> menu = {"F10", "Down", "Down", "Down", "Down", "Down", "Right"};
  for (int i = 1; i < mission; ++i) menu.push_back("Down");
  menu.push_back("Return");
  std::string script = script::kToMainMenu + script::Keys(100, menu) + script::Keys(1500, {"F10", "Down", "Down", "Return"});
  const std::string starts = "mission 10" + std::to_string(mission) + ": the player starts";
  script += script::On(starts);
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=10"});
  uint64_t started = 0;
  EXPECT_TRUE(game.WaitUntil([&] { return (started = folder.FrameOfOn(starts)) > 0; }, kRunLimit))
      << folder.Logs();
  EXPECT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) >= started + 60; }, kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
  *out = folder.Read("draxil.out");
  // A second on the runway: the one before the last, which may be half written.
  const std::vector<std::string> frames = framepix::Frames(dumps);
  return frames.size() < 2 ? -1 : FuryRedPixels(frames[frames.size() - 2]);
}

TEST(Fury, TheSecondMissionFliesTheFuryInItsPaint) {
  std::string out;
  const int fury = RedPixelsOfMission(2, &out);
  EXPECT_NE(out.find("vehicles: the player flies the fury"), std::string::npos) << out;
  EXPECT_NE(out.find("f18_00 (fury): state 0"), std::string::npos) << out;
  EXPECT_GT(fury, 200) << "the fury's red on the screen";
}

// Both primaries completed at the console, the runway first: the hangars'
// sound is the last chosen, and the debriefing of the living pilot plays it.
TEST(DebriefSound, TheWonMissionsDebriefingPlaysTheSoundOfItsLastObjective) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}}));
  std::string script = script::kFastStart + script::On("mission 101: the player starts") + "@30 key ScrollLock\n" +
                       script::On("Interpreter console opened");
  int frame = 0;
  // Out of the enemy's reach, the two primaries done, and back to the flight.
  for (const char* line : {"invincible on", "objective 0", "objective 1", "exit"}) script += script::TypeLine(line, &frame);
  std::string out;
  ASSERT_TRUE(RunScriptUntil(folder, script, "debriefing: plays", &out)) << folder.Logs();
  const size_t debriefing = out.find("debriefing: mission 101 won");
  ASSERT_NE(debriefing, std::string::npos) << out;
  EXPECT_LT(debriefing, out.find("debriefing: plays snd_c1m1_debrief_hangars")) << out;
  EXPECT_EQ(CountOf(out, "debriefing: plays"), 1) << out;
}

}  // namespace
