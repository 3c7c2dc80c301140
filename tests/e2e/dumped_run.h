// A windowed run of the program at 640x480 with every frame dumped, until a
// line is in the log and some frames more have been presented; the frames
// stay in DRAXIL_KEEP_FRAMES when it is set. And a dumped frame read back.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "run_program.h"

// Frame n of a dump folder; a frame that cannot be read fails the test.
inline PlatBitmap LoadDumped(const std::string& dumps, uint64_t frame) {
  PlatBitmap b;
  std::string error;
  EXPECT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, frame).c_str(), &b, &error)) << error;
  return b;
}

struct DumpedRun {
  RunFolder folder;
  std::string dumps, out;
  uint64_t lastFrame = 0;

  // `settings` are stored after the window's own, so they may replace them;
  // `env` adds to the run's environment.
  DumpedRun(const std::string& script, const std::string& last, uint64_t after,
            std::vector<std::pair<const char*, uint32_t>> settings = {}, std::vector<std::string> env = {}) {
    settings.insert(settings.begin(), {{"FullScreen", 0}, {"VMode", 5}});
    EXPECT_TRUE(StoreSettings(folder, settings));
    const char* keep = std::getenv("DRAXIL_KEEP_FRAMES");
    dumps = keep ? std::string(keep) : folder.Root() + "/frames";
    std::filesystem::create_directories(dumps);
    env.insert(env.end(), {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps});
    GameProcess game(folder, {}, env);
    EXPECT_TRUE(game.WaitForText("draxil.out", last, kRunLimit)) << folder.Logs();
    const uint64_t end = framepix::LastFrame(dumps);
    EXPECT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) > end + after; }, kRunLimit)) << folder.Logs();
    lastFrame = end + after;
    game.Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game.Wait(kRunLimit, &code)) << folder.Logs();
    out = folder.Read("draxil.out");
  }
};
