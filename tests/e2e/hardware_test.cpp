// The real program on the 3-D device (Mesa's llvmpipe): with the default
// settings it lists the OpenGL driver, chooses the card and opens its video
// on the Direct3D path; started on the software renderer, the developer
// menu's first card item chooses the card for the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
  if (!script.empty()) env.push_back("VXA_INPUT_SCRIPT=" + script);
  return env;
}

// Runs until the start-up report is written and the video has opened, then
// asks the program to end; its output.
std::string RunAndEnd(const RunFolder& folder, const std::string& dumps, const std::string& script = "",
                      std::chrono::milliseconds settle = 500ms, const char* device = "VXA_3D_DEVICE=on") {
  folder.ClearLogs();
  fs::remove_all(dumps);
  fs::create_directories(dumps);
  GameProcess game(folder, {}, Env(folder, dumps, script, device));
  EXPECT_TRUE(game.WaitForText("draxil.out", "dshell(void): STARTING", 20s)) << folder.Read("draxil.err");
  std::this_thread::sleep_for(settle);
  EXPECT_TRUE(game.Running()) << folder.Read("draxil.out");
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(20s, &code));
  EXPECT_EQ(code, 0);
  return folder.Read("draxil.out");
}

PlatBitmap LastFrame(const std::string& dumps) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dumps))
    if (e.path().extension() == ".png") names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  PlatBitmap b;
  std::string error;
  if (!names.empty()) {
    EXPECT_TRUE(platBitmapLoadPng(names.back().c_str(), &b, &error)) << error;
  }
  return b;
}

TEST(HardwareRun, TheDefaultSettingsChooseTheListedCardAndOpenItsVideo) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  const std::string out = RunAndEnd(folder, dumps);
  EXPECT_NE(out.find("DRIVER:OpenGL - "), std::string::npos) << out;
  EXPECT_NE(out.find("+++++OK\n"), std::string::npos);
  EXPECT_NE(out.find("3-D device: OpenGL ("), std::string::npos);
  EXPECT_EQ(out.find("Error opening video"), std::string::npos) << out;
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "HWCardDev"), 0u);  // the stored 999 clamped to the one card
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 1u);
  // The video start's cleared pages reached the window through the flip.
  const PlatBitmap last = LastFrame(dumps);
  EXPECT_EQ(last.width, 640);
  EXPECT_EQ(last.height, 480);
}

// Without a device the report says so, and the stored card choice falls back
// to the software renderer.
TEST(HardwareRun, WithoutADeviceTheReportSaysSoAndTheSoftwareRendererDraws) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  const std::string out = RunAndEnd(folder, dumps, "", 500ms, "VXA_3D_DEVICE=off");
  EXPECT_NE(out.find("No useable drivers\n"), std::string::npos) << out;
  EXPECT_NE(out.find("No 3-D device (switched off by VXA_3D_DEVICE=off): the software renderer draws\n"),
            std::string::npos) << out;
  EXPECT_EQ(out.find("Error opening video"), std::string::npos) << out;
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 0u);
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 0u);
  EXPECT_EQ(LastFrame(dumps).width, 640);
}

// F10 opens the Game menu; two steps right is Options, seven down its
// Accelerator popup, whose first item below the software one is Card1.
TEST(HardwareRun, TheMenusCardItemChoosesTheCardForTheNextStart) {
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  RunAndEnd(folder, dumps);
  StoreDword(folder, "HWCardFlag", 0);
  StoreDword(folder, "D3DFlag", 0);
  StoreDword(folder, "FullScreen", 0);

  const std::string script = folder.Root() + "/menu.txt";
  {
    std::ofstream s(script);
    // The movies are skipped by a key at their first frames; the menu opens
    // over the main menu.
    s << "6 key Escape\n7 key Escape\n";
    s << "+2100 key F10\n+2150 key Right\n+2200 key Right\n";
    for (int i = 0; i < 7; ++i) s << "+" << 2250 + 50 * i << " key Down\n";
    s << "+2650 key Return\n+2700 key Down\n+2750 key Return\n";
  }
  const std::string software = RunAndEnd(folder, dumps, script, 4000ms);
  EXPECT_EQ(software.find("Error opening video"), std::string::npos) << software;
  EXPECT_EQ(ReadDword(folder, "HWCardFlag"), 1u) << "the card item was not chosen";
  EXPECT_EQ(ReadDword(folder, "D3DFlag"), 1u);
  EXPECT_EQ(ReadDword(folder, "FullScreen"), 1u);

  const std::string hardware = RunAndEnd(folder, dumps);
  EXPECT_EQ(hardware.find("Error opening video"), std::string::npos) << hardware;
  EXPECT_EQ(LastFrame(dumps).width, 640);
}

}  // namespace
