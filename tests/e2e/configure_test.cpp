// The configure screen through the real program: from the main menu's
// CONFIGURE (the options page) its CONFIGURE opens the configure page, a
// click steps the resolution, BACK asks and YES leaves the program; the next
// start keeps the new video mode and shows its frames at its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "frame_pixels.h"
#include "plat_bitmap.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";

void StoreDword(const char* name, uint32_t value) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, kKey, &key), PLAT_REG_OK);
  ASSERT_EQ(platRegSetValue(key, name, PLAT_REG_DWORD, &value, sizeof value), PLAT_REG_OK);
  platRegCloseKey(key);
}

uint32_t ReadDword(const char* name) {
  PlatRegKey* key = nullptr;
  uint32_t value = 0, type = 0, size = sizeof value;
  if (platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_READ, &key) != PLAT_REG_OK) return 0;
  if (platRegQueryValue(key, name, &type, &value, &size) != PLAT_REG_OK) value = 0;
  platRegCloseKey(key);
  return value;
}

// The pointer is pushed into the top left corner and moves 1.3 pixels a
// device count: CONFIGURE at (320, 269), the options page's CONFIGURE at
// (550, 433), RESOLUTION at (420, 135), BACK at (100, 433), the question's
// YES at (236, 302). The resolutions offered depend on the free video
// memory the display reports, which it knows once the 3-D device answers: the
// software renderer stays chosen, and with that memory the click moves 640 x
// 480 on to 800 x 600.
const std::string kScript = script::kToMainMenu +
    "+0 move -2000 -2000\n"
    "@3 move 246 207\n@6 down left\n@8 up left\n"
    "@30 move 177 126\n@32 down left\n@34 up left\n"
    "@60 move -100 -229\n@62 down left\n@64 up left\n"
    "@90 move -246 229\n@92 down left\n@94 up left\n"
    "@110 move 105 -101\n@112 down left\n@114 up left\n";

// The 3-D device present (on the host's software OpenGL), so that the display
// reports its memory.
const std::vector<std::string> kDevice = {"VXA_3D_DEVICE=on", "LIBGL_ALWAYS_SOFTWARE=1"};

std::vector<std::string> With(std::vector<std::string> env, const std::string& more) {
  env.push_back(more);
  return env;
}

TEST(Configure, ANewResolutionIsUsedAtTheNextStart) {
  RunFolder folder;
  int firstCode = -1;
  ASSERT_TRUE(StartAndStop(folder, &firstCode, kDevice));
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  StoreDword("VMode", 5);
  StoreDword("D3DFlag", 0);
  StoreDword("HWCardFlag", 0);
  unsetenv("VXA_REGISTRY_DIR");

  folder.ClearLogs();
  {
    GameProcess game(folder, {}, With(kDevice, InputScript(folder, kScript)));
    int code = -1;
    ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "YES did not end the program\n" << folder.Logs();
    EXPECT_EQ(code, 0);
  }
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  const uint32_t mode = ReadDword("VMode");
  unsetenv("VXA_REGISTRY_DIR");
  ASSERT_EQ(mode, 6u) << folder.Read("draxil.out");

  // The next start takes the stored mode as it is (a start that chose its
  // own mode would store that one) and shows its frames at that size.
  folder.ClearLogs();
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  GameProcess next(folder, {}, With(kDevice, "VXA_FRAME_DUMP_DIR=" + dumps));
  ASSERT_TRUE(next.WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(next.WaitUntil([&] { return framepix::LastFrame(dumps) > 1; }, kRunLimit)) << "the title's first frames";
  next.Signal(SIGTERM);
  int code = -1;
  ASSERT_TRUE(next.Wait(kRunLimit, &code));
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  EXPECT_EQ(ReadDword("VMode"), mode);
  unsetenv("VXA_REGISTRY_DIR");
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dumps)) frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  ASSERT_FALSE(frames.empty()) << "the next start showed no frame";
  PlatBitmap last;
  std::string error;
  ASSERT_TRUE(platBitmapLoadPng(frames.back().c_str(), &last, &error)) << error;
  EXPECT_EQ(last.width, 800) << "the next start does not show 800 x 600";
  EXPECT_EQ(last.height, 600);
}

using framepix::Rgb;
bool Near(const PlatBitmap& f, int x, int y, Rgb c) { return framepix::Near(framepix::At(f, x, y), c); }

// The page a frame shows: 'O' the options page (a row of four buttons at the
// bottom), 'C' the configure page (two buttons: nothing at the second place),
// 'Q' the restart question (its gold rule over a page without a title), or
// ' ' another.
char PageOf(const PlatBitmap& f) {
  const Rgb gold{206, 150, 57}, panel{16, 36, 66}, button{41, 69, 107};
  if (f.width != 640 || f.height != 480) return ' ';
  const bool titled = Near(f, 600, 56, gold);
  if (!titled) return Near(f, 320, 171, gold) ? 'Q' : ' ';
  if (!Near(f, 110, 385, panel)) return ' ';
  return Near(f, 250, 440, button) ? 'O' : 'C';
}

// The pages shown in order, each once for as long as it stays.
std::string PagesShown(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  std::string pages;
  for (const std::string& name : names) {
    PlatBitmap b;
    std::string error;
    if (!platBitmapLoadPng(name.c_str(), &b, &error)) continue;
    const char page = PageOf(b);
    if (page != ' ' && (pages.empty() || pages.back() != page)) pages += page;
  }
  return pages;
}

// BACK without a change returns to the options page at once; after a change
// it asks, and NO returns there too with nothing stored. From the options
// page's CONFIGURE at (550, 433): BACK, CONFIGURE again, RESOLUTION, BACK, the
// question's NO at (320, 302), the options page's BACK and the main menu's
// QUIT at (320, 381).
const std::string kBackTwice = script::kToMainMenu +
    "+0 move -2000 -2000\n"
    "@3 move 246 207\n@6 down left\n@8 up left\n"
    "@30 move 177 126\n@32 down left\n@34 up left\n"
    "@60 move -346 0\n@62 down left\n@64 up left\n"
    "@90 move 346 0\n@92 down left\n@94 up left\n"
    "@120 move -100 -229\n@122 down left\n@124 up left\n"
    "@150 move -246 229\n@152 down left\n@154 up left\n"
    "@170 move 169 -101\n@172 down left\n@174 up left\n"
    "@200 move -169 101\n@202 down left\n@204 up left\n"
    "@230 move 169 -40\n@232 down left\n@234 up left\n";

TEST(Configure, BackWithoutAChangeOrAnsweredNoReturnsAndStoresNothing) {
  RunFolder folder;
  ASSERT_TRUE(StoreSettings(folder, {{"VMode", 5}}));
  const std::string dumps = folder.Root() + "/frames";
  fs::create_directories(dumps);
  {
    GameProcess game(folder, {}, {InputScript(folder, kBackTwice), "VXA_FRAME_DUMP_DIR=" + dumps});
    int code = -1;
    ASSERT_TRUE(game.Wait(kRunLimit, &code)) << "QUIT did not end the program\n" << folder.Logs();
    EXPECT_EQ(code, 0);
  }
  // The configure page may show once more while the question's answer pops it.
  const std::string pages = PagesShown(dumps);
  EXPECT_TRUE(pages.find("OCOCQO") != std::string::npos || pages.find("OCOCQCO") != std::string::npos) << pages;
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  EXPECT_EQ(ReadDword("VMode"), 5u) << "NO stored the resolution";
  unsetenv("VXA_REGISTRY_DIR");
}

}  // namespace
