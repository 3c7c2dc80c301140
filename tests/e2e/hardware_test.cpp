// The real program on the 3-D device (Mesa's llvmpipe): with the default
// settings it lists the OpenGL driver and leaves the drawing to the software
// renderer; named by the settings, the card opens its video on the Direct3D
// path; started on the software renderer, the developer
// menu's first card item chooses the card for the next start, full screen or
// in a window; in a window the card takes each video mode's size, and flies
// a mission through a loss of the display's surfaces, drawing what the
// software renderer draws, and shows its in-flight menu's page; full
// screen, it is minimised and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";

uint32_t ReadDword(const RunFolder& folder, const char* name) {
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  PlatRegKey* key = nullptr;
  uint32_t value = 0xFFFFFFFFu, size = sizeof value, type = 0;
  if (platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_READ, &key) == PLAT_REG_OK) {
    platRegQueryValue(key, name, &type, &value, &size);
    platRegCloseKey(key);
  }
  unsetenv("VXA_REGISTRY_DIR");
  return value;
}

void StoreDword(const RunFolder& folder, const char* name, uint32_t value) {
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, kKey, &key), PLAT_REG_OK);
  ASSERT_EQ(platRegSetValue(key, name, PLAT_REG_DWORD, &value, sizeof value), PLAT_REG_OK);
  platRegCloseKey(key);
  unsetenv("VXA_REGISTRY_DIR");
}

std::vector<std::string> Env(const RunFolder& folder, const std::string& dumps, const std::string& script = "",
                             const char* device = "VXA_3D_DEVICE=on") {
  std::vector<std::string> env = {device, "LIBGL_ALWAYS_SOFTWARE=1", "VXA_FRAME_DUMP_DIR=" + dumps,
                                  "VXA_REGISTRY_DIR=" + folder.RegistryDir()};
  if (!script.empty()) env.push_back(InputScript(folder, script));
  env.push_back(kFixedStep);
  return env;
}

// Runs until the start-up report is written and the video has opened (the
// splash, the video start's two cleared pages and a frame at the mode), or
// with a script until the program has logged `until`; then asks the program
// to end; its output.
std::string RunAndEnd(const RunFolder& folder, const std::string& dumps, const std::string& script = "",
                      const std::string& until = "", const char* device = "VXA_3D_DEVICE=on") {
  folder.ClearLogs();
  fs::remove_all(dumps);
  fs::create_directories(dumps);
  GameProcess game(folder, {}, Env(folder, dumps, script, device));
  EXPECT_TRUE(game.WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) << folder.Logs();
  if (until.empty()) {
    EXPECT_TRUE(game.WaitUntil([&] { return framepix::LastFrame(dumps) >= 5; }, kRunLimit)) << folder.Logs();
  } else {
    EXPECT_TRUE(game.WaitForText("draxil.out", until, kRunLimit)) << folder.Logs();
  }
  EXPECT_TRUE(game.Running()) << folder.Read("draxil.out");
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  EXPECT_EQ(code, 0);
  return folder.Read("draxil.out");
}

PlatBitmap LastPicture(const std::string& dumps) {
  PlatBitmap b;
  std::string error;
  if (const uint64_t last = framepix::LastFrame(dumps)) {
    EXPECT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, last).c_str(), &b, &error)) << error;
  }
  return b;
}

// Mesa's software OpenGL is listed, but the default settings leave the
// drawing to the software renderer, and the report says why; a card that
// the settings name is chosen and opens its video on the Direct3D path.
TEST(HardwareRun, TheDefaultSettingsListTheSoftwareOpenGLAndChooseItOnlyWhenNamed) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  const std::string out = RunAndEnd(folder, dumps);
  EXPECT_NE(out.find("DRIVER:OpenGL - "), std::string::npos) << out;
  EXPECT_NE(out.find("+++++OK\n-----Rasterises on the processor: chosen only when asked for\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("3-D device: OpenGL ("), std::string::npos);
  EXPECT_NE(out.find("The software renderer draws: the 3-D device of "), std::string::npos) << out;
  EXPECT_EQ(out.find("Error opening video"), std::string::npos) << out;
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 0u);
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 0u);
  EXPECT_EQ(ReadDword(folder, "HWCardDev"), 999u);

  StoreDword(folder, "HWCardFlag", 1);
  StoreDword(folder, "HWCardDev", 0);
  const std::string named = RunAndEnd(folder, dumps);
  EXPECT_EQ(named.find("The software renderer draws"), std::string::npos) << named;
  EXPECT_EQ(named.find("Error opening video"), std::string::npos) << named;
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 1u);
  // The video start's cleared pages reached the window through the flip.
  const PlatBitmap last = LastPicture(dumps);
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 480);
}

// The card plays the intro movie as the software renderer does: frames that
// change before the main menu, not a black page and one still.
TEST(HardwareRun, TheCardPlaysTheIntroMovieBeforeTheMainMenu) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"HWCardFlag", 1}, {"HWCardDev", 0}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess game(folder, {}, Env(folder, dumps));
  bool menu = false;
  for (auto end = std::chrono::steady_clock::now() + 60s; !menu && game.Running() && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(200ms)) {
    const std::vector<std::string> frames = framepix::Frames(dumps);
    PlatBitmap b;
    std::string error;
    menu = frames.size() >= 2 && platBitmapLoadPng(frames[frames.size() - 2].c_str(), &b, &error) && pages::IsMainMenu(b);
  }
  ASSERT_TRUE(menu) << "the main menu was not shown\n" << folder.Read("draxil.err");
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(20s, &code));
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  std::set<std::vector<uint32_t>> movie;
  for (const std::string& name : framepix::Frames(dumps)) {
    PlatBitmap b;
    std::string error;
    ASSERT_TRUE(platBitmapLoadPng(name.c_str(), &b, &error)) << error;
    if (pages::IsMainMenu(b)) break;
    if (std::any_of(b.pixels.begin(), b.pixels.end(), [](uint32_t p) { return p != 0; })) movie.insert(b.pixels);
  }
  EXPECT_GE(movie.size(), 20u) << "too few movie frames before the menu";
}

// Without a device the report says so, and the stored card choice falls back
// to the software renderer.
TEST(HardwareRun, WithoutADeviceTheReportSaysSoAndTheSoftwareRendererDraws) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  const std::string out = RunAndEnd(folder, dumps, "", "", "VXA_3D_DEVICE=off");
  EXPECT_NE(out.find("No useable drivers\n"), std::string::npos) << out;
  EXPECT_NE(out.find("No 3-D device (switched off by VXA_3D_DEVICE=off): the software renderer draws\n"),
            std::string::npos) << out;
  EXPECT_EQ(out.find("Error opening video"), std::string::npos) << out;
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 0u);
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 0u);
  EXPECT_EQ(LastPicture(dumps).width, 640);
}

// F10 opens the Game menu; two steps right is Options, seven down its
// Accelerator popup, whose first item below the software one is Card1. The
// card starts full screen unless the Fullscreen item then puts it in a window.
TEST(HardwareRun, TheMenusCardItemChoosesTheCardForTheNextStartInAWindowIfAsked) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  RunAndEnd(folder, dumps);
  StoreDword(folder, "HWCardFlag", 0);
  StoreDword(folder, "D3DFlag", 0);
  StoreDword(folder, "FullScreen", 0);

  // The menu opens over the main menu.
  std::string script = script::kToMainMenu + "+100 key F10\n+150 key Right\n+200 key Right\n";
  for (int i = 0; i < 7; ++i) script += "+" + std::to_string(250 + 50 * i) + " key Down\n";
  script += "+650 key Return\n+700 key Down\n+750 key Return\n";
  // Then Options again, two down to Fullscreen: the card goes to a window.
  script += "+900 key F10\n+950 key Right\n+1000 key Right\n+1050 key Down\n+1100 key Down\n+1150 key Return\n";
  // The console, once the Fullscreen item has done its work.
  script += script::On("menu: command 40014") + "+0 key ScrollLock\n";
  const std::string software = RunAndEnd(folder, dumps, script, "Interpreter console opened");
  EXPECT_EQ(software.find("Error opening video"), std::string::npos) << software;
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 1u) << "the card item was not chosen";
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 0u) << "the Fullscreen item did not put the card in a window";

  const std::string hardware = RunAndEnd(folder, dumps);
  EXPECT_EQ(hardware.find("Error opening video"), std::string::npos) << hardware;
  EXPECT_NE(hardware.find("3-D device: OpenGL ("), std::string::npos) << hardware;
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 0u);
  EXPECT_EQ(LastPicture(dumps).width, 640);
}

// A card chosen in a window stays in a window at the mode asked for: the
// window takes the mode's size and the device draws at it.
TEST(HardwareRun, AWindowedCardTakesTheSizeOfTheVideoModeAskedFor) {
  struct Case {
    uint32_t mode;
    int width, height;
  } cases[] = {{6, 800, 600}, {7, 1024, 768}};
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", c.mode}, {"D3DFlag", 1}, {"HWCardFlag", 1},
                                       {"HWCardDev", 0}}));
    const std::string out = RunAndEnd(folder, dumps);
    EXPECT_EQ(out.find("Error opening video"), std::string::npos) << out;
    EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
    EXPECT_EQ(ReadDword(folder, "FullScreen"), 0u);
    EXPECT_EQ(ReadDword(folder, "VMode"), c.mode);
    const PlatBitmap last = LastPicture(dumps);
    EXPECT_EQ(last.width, c.width);
    EXPECT_EQ(last.height, c.height);
  }
}

// ---------------------------------------------------------------------------
// A mission flown on the 3-D device beside the same mission on the software
// renderer.

using framepix::LastFrame;

struct Flight {
  std::string out, err;
  uint64_t framesAfter = 0;  // presented after the mission was loaded (and after the loss asked for)
  PlatBitmap frame;          // the last one dumped
  std::string frameName;
};

// F10 opens the Game menu on its first item; two down is Fast Start. Then
// the keys of `keys`, counted from the start of the flight on the fixed-step
// clock; with `lost` the flight goes on until the display reports its
// surfaces lost. Then frame 750 of the flight and 250 more after it, and the
// program is asked to end.
Flight Fly(const RunFolder& folder, const char* device, const std::string& keys, bool lost) {
  Flight f;
  const std::string dumps = folder.Root() + "/frames";
  folder.ClearLogs();
  fs::remove_all(dumps);
  fs::create_directories(dumps);
  const char kStarts[] = "mission 101: the player starts";
  const std::string script = script::kFastStart +
                             script::On(kStarts) + keys;
  std::vector<std::string> env = Env(folder, dumps, script, device);
  env.push_back("VXA_FRAME_DUMP_EVERY=10");
  GameProcess game(folder, {}, env);
  EXPECT_TRUE(game.WaitForText("draxil.out", "mission 101 loaded", kRunLimit)) << folder.Logs();
  // The mission's start sequence holds the jet and sets the chase view; the
  // camera goes beside the jet after it.
  uint64_t start = 0;
  EXPECT_TRUE(game.WaitUntil([&] { return (start = folder.FrameOfOn(kStarts)) != 0; }, kRunLimit)) << folder.Logs();
  if (lost) {
    EXPECT_TRUE(game.WaitForText("draxil.err", "surface(s) lost", kRunLimit)) << folder.Logs();
  }
  EXPECT_TRUE(game.WaitUntil([&] { return LastFrame(dumps) >= start + 750; }, kRunLimit)) << folder.Logs();
  const uint64_t from = LastFrame(dumps);
  game.WaitUntil([&] { return LastFrame(dumps) >= from + 250; }, kRunLimit);
  f.framesAfter = LastFrame(dumps) - from;
  EXPECT_TRUE(game.Running()) << folder.Read("draxil.out");
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  f.out = folder.Read("draxil.out");
  f.err = folder.Read("draxil.err");
  f.frameName = framepix::FrameFile(dumps, LastFrame(dumps));
  std::string error;
  EXPECT_TRUE(platBitmapLoadPng(f.frameName.c_str(), &f.frame, &error)) << error;
  return f;
}

// Once flying (the start has set its own view), F11 puts the camera beside
// the jet; `extra` adds script lines.
Flight FlyBesideTheJet(const RunFolder& folder, const char* device, const std::string& extra, bool lost) {
  return Fly(folder, device, "+0 key F11\n" + extra, lost);
}

size_t Colours(const PlatBitmap& b) {
  std::vector<uint32_t> p(b.pixels.begin(), b.pixels.end());
  std::sort(p.begin(), p.end());
  return static_cast<size_t>(std::unique(p.begin(), p.end()) - p.begin());
}

int Red(uint32_t p) { return (p >> 16) & 255; }
int Green(uint32_t p) { return (p >> 8) & 255; }
int Blue(uint32_t p) { return p & 255; }

// Grass and earth; the sky and its haze are blue or grey.
bool Ground(uint32_t p) { return Green(p) > Blue(p) + 10 || Red(p) > Blue(p) + 30; }

// The flight's daylight sky, pale blue.
bool Sky(uint32_t p) { return Blue(p) > 150 && Green(p) > 120 && Red(p) > 90 && Blue(p) >= Red(p); }

// The share of a row's pixels that are sky.
double SkyShare(const PlatBitmap& b, int y) {
  int n = 0;
  for (int x = 0; x < b.width; ++x) n += Sky(b.pixels[static_cast<size_t>(y) * b.width + x]);
  return static_cast<double>(n) / b.width;
}

// The first row from which most of each of the next 8 rows is ground; -1 when none.
int Horizon(const PlatBitmap& b) {
  auto groundRow = [&](int y) {
    int n = 0;
    for (int x = 0; x < b.width; ++x) n += Ground(b.pixels[static_cast<size_t>(y) * b.width + x]);
    return n * 2 > b.width;
  };
  for (int y = 0; y + 8 < b.height; ++y) {
    bool all = true;
    for (int k = 0; k < 8 && all; ++k) all = groundRow(y + k);
    if (all) return y;
  }
  return -1;
}

// The jet: the dark grey pixels of the middle of the picture.
struct Shape {
  size_t count = 0;
  double x = 0, y = 0;
};

Shape Jet(const PlatBitmap& b) {
  Shape s;
  for (int y = b.height / 4; y < b.height * 3 / 4; ++y)
    for (int x = b.width / 8; x < b.width * 7 / 8; ++x) {
      const uint32_t p = b.pixels[static_cast<size_t>(y) * b.width + x];
      const int hi = std::max({Red(p), Green(p), Blue(p)}), lo = std::min({Red(p), Green(p), Blue(p)});
      if (hi >= 90 || hi - lo >= 30) continue;
      ++s.count;
      s.x += x;
      s.y += y;
    }
  if (s.count) {
    s.x /= static_cast<double>(s.count);
    s.y /= static_cast<double>(s.count);
  }
  return s;
}

// The card chosen for a window flies the mission; its display loses its
// surfaces in flight and the flight goes on. Its picture agrees with the
// software renderer's of the same mission on what is where: the sky over the
// ground at the same height, the jet at the same place and size.
TEST(HardwareRun, AMissionFlownOnTheCardInAWindowSurvivesLossAndDrawsWhatTheSoftwareRendererDraws) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"D3DFlag", 1}, {"HWCardFlag", 1},
                                     {"HWCardDev", 0}}));
  const Flight hw = FlyBesideTheJet(folder, "VXA_3D_DEVICE=on", "@260 lose\n", true);
  EXPECT_NE(hw.out.find("3-D device: OpenGL ("), std::string::npos) << hw.out;
  EXPECT_EQ(hw.out.find("Error opening video"), std::string::npos) << hw.out;
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 0u);
  EXPECT_GE(hw.framesAfter, 250u) << "the flight stopped presenting after the loss\n" << hw.err;

  const Flight sw = FlyBesideTheJet(folder, "VXA_3D_DEVICE=off", "", false);
  EXPECT_NE(sw.out.find("the software renderer draws"), std::string::npos) << sw.out;

  for (const Flight* f : {&hw, &sw}) {
    SCOPED_TRACE(f->frameName);
    ASSERT_EQ(f->frame.width, 640);
    ASSERT_EQ(f->frame.height, 480);
    EXPECT_GT(Colours(f->frame), 50u) << "a cleared or black page";
  }
  const int hwHorizon = Horizon(hw.frame), swHorizon = Horizon(sw.frame);
  EXPECT_GT(swHorizon, 480 / 4) << sw.frameName;
  EXPECT_LT(swHorizon, 480 * 3 / 4) << sw.frameName;
  EXPECT_NEAR(hwHorizon, swHorizon, 8) << hw.frameName << " and " << sw.frameName;
  EXPECT_NEAR(SkyShare(hw.frame, 150), SkyShare(sw.frame, 150), 0.05) << hw.frameName;
  const Shape hwJet = Jet(hw.frame), swJet = Jet(sw.frame);
  EXPECT_GT(swJet.count, 400u) << sw.frameName;
  EXPECT_GT(hwJet.count, swJet.count * 6 / 10) << hw.frameName << " and " << sw.frameName;
  EXPECT_LT(hwJet.count, swJet.count * 16 / 10) << hw.frameName << " and " << sw.frameName;
  EXPECT_NEAR(hwJet.x, swJet.x, 12.0) << hw.frameName << " and " << sw.frameName;
  EXPECT_NEAR(hwJet.y, swJet.y, 12.0) << hw.frameName << " and " << sw.frameName;
}

// The card full screen, minimised at the main menu and restored: its display
// loses its surfaces, and the menu comes back as it was.
TEST(HardwareRun, AFullScreenCardMinimisedAndRestoredShowsTheMainMenuAgain) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"HWCardFlag", 1}, {"HWCardDev", 0}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  const char kMenu[] = "state: CQMainMenuSubState", kMinimised[] = "the full-screen window was minimised";
  const std::string script = script::kToMainMenu + "+0 minimize\n" + script::On(kMinimised) + "+600 restore\n";
  GameProcess game(folder, {}, Env(folder, dumps, script));
  ASSERT_TRUE(game.WaitForText("draxil.err", kMinimised, kRunLimit)) << folder.Logs();
  uint64_t minimised = 0;
  ASSERT_TRUE(game.WaitUntil([&] { return (minimised = folder.FrameOfOn(kMinimised)) != 0; }, kRunLimit));
  EXPECT_TRUE(game.WaitUntil([&] { return LastFrame(dumps) >= minimised + 100; }, kRunLimit))
      << "no frames after the restore";
  EXPECT_TRUE(game.Running());
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 1u);
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);

  // The menu's picture before the minimise (half a second into the menu) and at the end.
  PlatBitmap before, after;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(framepix::FrameFile(dumps, folder.FrameOfOn(kMenu) + 30).c_str(), &before, &error))
      << error;
  after = LastPicture(dumps);
  EXPECT_GT(Colours(before), 50u) << "the main menu is not shown";
  EXPECT_EQ(after.pixels, before.pixels);
}

// Escape in flight on the card: the in-flight menu's page is what the card
// shows, not the flight under it or a stale page.
TEST(HardwareRun, TheInFlightMenuOnTheCardShowsItsPage) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"D3DFlag", 1}, {"HWCardFlag", 1},
                                     {"HWCardDev", 0}}));
  const Flight hw = FlyBesideTheJet(folder, "VXA_3D_DEVICE=on", "@230 key Escape\n", false);
  ASSERT_NE(hw.out.find("in-flight menu opened"), std::string::npos) << hw.out;
  ASSERT_EQ(hw.frame.width, 640);
  EXPECT_TRUE(pages::IsInFlightMenu(hw.frame)) << hw.frameName;
}

// The cockpit on the card: the inset's picture is read back from the card
// onto the middle display's texture, and the main view covers the
// rectangle the inset camera drew into.
TEST(HardwareRun, TheCockpitOnTheCardShowsTheInsetOnItsMiddleDisplay) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"FullScreen", 0}, {"VMode", 5}, {"D3DFlag", 1}, {"HWCardFlag", 1},
                                     {"HWCardDev", 0}}));
  // F8 cycles the chase, head-up and cockpit views.
  const Flight hw = Fly(folder, "VXA_3D_DEVICE=on", "+0 key F8\n@30 key F8\n@60 key F8\n", false);
  ASSERT_EQ(hw.frame.width, 640);
  int picture = 0, sky = 0;
  for (int y = 300; y < 380; ++y)
    for (int x = 260; x < 380; ++x) picture += Green(hw.frame.pixels[static_cast<size_t>(y) * 640 + x]) > 90;
  for (int y = 50; y < 85; ++y)
    for (int x = 10; x < 120; ++x) sky += Sky(hw.frame.pixels[static_cast<size_t>(y) * 640 + x]);
  EXPECT_GT(picture, 3000) << "the inset's grass and hangars on the middle display: " << hw.frameName;
  EXPECT_GT(sky, 110 * 35 * 7 / 10) << "the sky, not the inset camera's picture, at the top left: " << hw.frameName;
}

}  // namespace
