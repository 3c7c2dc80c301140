// The cockpit on the carrier's deck in the real program: mission 103 starts
// the jet on the deck, TAKEOFF leaves the loadout for the cockpit, and the
// instrument panel, which reaches below the deck's level at the nose, stays
// whole in front of the deck, drawn by the software renderer and by the card.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dumped_run.h"
#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"

namespace {

constexpr pages::Point kTakeoff{320, 453};
// The frames of the jet still on the deck after TAKEOFF.
constexpr uint64_t kOnDeckFrames = 60;

// The deck's light grey, close to the eye.
bool Deck(framepix::Rgb c) { return framepix::Near(c, {189, 190, 181}, 24); }
// The panel's dark board and its three dark display screens.
bool Panel(framepix::Rgb c) { return c.r < 40 && c.g < 45 && c.b < 50; }

struct Renderer {
  const char* name;
  std::vector<std::pair<const char*, uint32_t>> settings;
  std::vector<std::string> env;
};

void PrintTo(const Renderer& r, std::ostream* os) { *os << r.name; }

class CockpitDeck : public testing::TestWithParam<Renderer> {};

TEST_P(CockpitDeck, TheDeckNeverCoversThePanelsInstruments) {
  DumpedRun run(pages::kToMission103 + script::On("loadout: on deck") + pages::ClickAtFrame(60, kTakeoff) +
                    script::On("loadout: takeoff"),
                "loadout: takeoff", kOnDeckFrames, GetParam().settings, GetParam().env);
  const uint64_t takeoff = run.folder.FrameOfOn("loadout: takeoff");
  ASSERT_GT(takeoff, 0u) << run.out;
  int deckBeside = 0, covered = 0, panelMissing = 0;
  std::string firstCovered;
  for (uint64_t f = takeoff + 5; f <= takeoff + kOnDeckFrames; ++f) {
    PlatBitmap b;
    std::string error;
    const std::string name = framepix::FrameFile(run.dumps, f);
    ASSERT_TRUE(platBitmapLoadPng(name.c_str(), &b, &error)) << error;
    ASSERT_EQ(b.width, 640) << name;
    // The panel across the lower view, from below its top edge to its foot.
    int panel = 0, deckOnPanel = 0;
    for (int y = 300; y < 450; y += 2)
      for (int x = 40; x < 600; x += 2) {
        const framepix::Rgb c = framepix::At(b, x, y);
        panel += Panel(c);
        deckOnPanel += Deck(c);
      }
    panelMissing += panel < 75 * 280 * 3 / 4;
    if (deckOnPanel >= 20 && covered++ == 0) firstCovered = name;
    // Beside the panel, at the frame's edges, the deck itself is in view.
    for (int y = 300; y < 450; ++y) deckBeside += Deck(framepix::At(b, 8, y)) && Deck(framepix::At(b, 630, y));
  }
  EXPECT_EQ(panelMissing, 0) << "the cockpit's panel is not in view: " << run.dumps;
  EXPECT_EQ(covered, 0) << "the deck shows through the panel, first in " << firstCovered;
  EXPECT_GT(deckBeside, 100) << "the jet is not on the deck: " << run.dumps;
}

INSTANTIATE_TEST_SUITE_P(Renderers, CockpitDeck,
                         testing::Values(Renderer{"Software", {}, {}},
                                         Renderer{"Card", {{"HWCardFlag", 1}, {"HWCardDev", 0}, {"D3DFlag", 1}},
                                                  {"VXA_3D_DEVICE=on", "LIBGL_ALWAYS_SOFTWARE=1"}}),
                         [](const testing::TestParamInfo<Renderer>& info) { return std::string(info.param.name); });

}  // namespace
