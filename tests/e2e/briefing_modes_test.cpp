// The campaign's opening movie and the briefing after it at the larger video
// modes, where the 640x480 movie and pages stand in the middle of the screen:
// neither the briefing nor the movie's own moving picture stands over what an
// earlier still or clip left around it, whether the movie was escaped
// part-way or played to its end.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* name;
  uint32_t mode;
  int width, height;
  bool escapeMovie;
};

// Points of the screen outside the centred 640x480 page, and inside it.
struct Samples {
  std::vector<pages::Point> border, page;
};

Samples SamplesOf(int width, int height) {
  Samples s;
  const int left = (width - 640) / 2, top = (height - 480) / 2;
  for (int y = 2; y < height; y += 9)
    for (int x = 2; x < width; x += 9) {
      const bool inside = x >= left && x < left + 640 && y >= top && y < top + 480;
      (inside ? s.page : s.border).push_back({x, y});
    }
  return s;
}

bool BorderBlack(const PlatBitmap& b, const Samples& s) {
  for (const pages::Point& p : s.border)
    if (b.At(p.x, p.y) & 0xFFFFFF) return false;
  return true;
}

bool Same(const PlatBitmap& a, const PlatBitmap& b, const std::vector<pages::Point>& points) {
  for (const pages::Point& p : points)
    if ((a.At(p.x, p.y) ^ b.At(p.x, p.y)) & 0xFFFFFF) return false;
  return true;
}

class BriefingModes : public ::testing::TestWithParam<Case> {};

constexpr uint64_t kBriefingFrames = 200;

// Frames are dumped every 5; the briefing waits a while for its key once the
// mission has loaded.
TEST_P(BriefingModes, TheMovieAndTheBriefingClearWhatTheyDoNotDraw) {
  const Case& c = GetParam();
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", c.mode}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const char kMovie[] = "movie: sequence CAMPAIGN_1_START plays", kBriefing[] = "briefing: waiting for a key";
  const pages::Point page{(c.width - 640) / 2, (c.height - 480) / 2};
  const std::string script = script::kToMainMenu + pages::NewPilot("owl", page) + script::On(kMovie) +
                             (c.escapeMovie ? "@150 key Escape\n" : "") + script::On(kBriefing) + "@" +
                             std::to_string(kBriefingFrames) + " key Space\n";
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep, "VXA_FRAME_DUMP_DIR=" + dumps,
                                "VXA_FRAME_DUMP_EVERY=5"});
  ASSERT_TRUE(game.WaitForText("draxil.out", "briefing: ended", kRunLimit)) << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "the program did not leave";
  const uint64_t movie = folder.FrameOfOn(kMovie), briefing = folder.FrameOfOn(kBriefing);
  ASSERT_GT(movie, 0u) << folder.Logs();
  ASSERT_GT(briefing, movie) << folder.Logs();

  const Samples samples = SamplesOf(c.width, c.height);
  PlatBitmap previous;
  int briefingFrames = 0, movingOverStale = 0;
  for (const std::string& name : framepix::Frames(dumps)) {
    const uint64_t n = std::strtoull(fs::path(name).stem().string().substr(6).c_str(), nullptr, 10);
    PlatBitmap b;
    std::string error;
    if (n < movie || !platBitmapLoadPng(name.c_str(), &b, &error)) continue;
    ASSERT_EQ(b.width, c.width) << name;
    ASSERT_EQ(b.height, c.height) << name;
    if (n > briefing + kBriefingFrames) break;
    if (n > briefing) {
      ++briefingFrames;
      EXPECT_TRUE(BorderBlack(b, samples)) << "the briefing stands over an old picture: " << name;
    } else if (!previous.pixels.empty() && !BorderBlack(b, samples) && Same(previous, b, samples.border) &&
               !Same(previous, b, samples.page)) {
      // A full-screen clip moves everywhere; a still does not move.
      if (!movingOverStale++) ADD_FAILURE() << "the movie moves in the middle over a still left around it: " << name;
    }
    previous = std::move(b);
  }
  EXPECT_GT(briefingFrames, 20);
  EXPECT_EQ(movingOverStale, 0) << "frames of the movie over a still";
}

INSTANTIATE_TEST_SUITE_P(Modes, BriefingModes,
                         ::testing::Values(Case{"At800x600Escaped", 6, 800, 600, true},
                                           Case{"At800x600PlayedToItsEnd", 6, 800, 600, false},
                                           Case{"At1024x768Escaped", 7, 1024, 768, true},
                                           Case{"At1024x768PlayedToItsEnd", 7, 1024, 768, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
