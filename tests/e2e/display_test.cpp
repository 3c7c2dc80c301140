// The real program on a real X display (Xvfb with a window manager), as a
// player on a machine without a GPU meets it: what the X server shows of the
// window (read back from the server, not the program's frame dump) is the
// frame the program presented, on the software renderer that the default
// settings choose and on the card, in a window and full screen; and the
// software renderer's main menu runs no OpenGL threads and little processor.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame_pixels.h"
#include "pages.h"
#include "plat_bitmap.h"
#include "process_stats.h"
#include "run_program.h"
#include "x_server.h"
#include "x_window.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Settings = std::vector<std::pair<const char*, uint32_t>>;

// A display of 800x600 with its window manager.
struct Screen {
  testx::XServer display;
  xwindow::WindowManager manager{display.Display()};
};

// Starts the program on the screen, on a machine whose only 3-D device is
// Mesa's software OpenGL; the movies are skipped by a key at their first frames.
std::unique_ptr<GameProcess> Start(const Screen& screen, const RunFolder& folder, const std::string& dumps) {
  fs::remove_all(dumps);
  fs::create_directories(dumps);
  const std::string script = folder.Root() + "/input.txt";
  std::ofstream(script) << "6 key Escape\n7 key Escape\n";
  return std::make_unique<GameProcess>(
      folder, std::vector<std::string>{},
      std::vector<std::string>{"SDL_VIDEODRIVER=x11", "DISPLAY=" + screen.display.Display(), "VXA_3D_DEVICE=on",
                               "LIBGL_ALWAYS_SOFTWARE=1", "VXA_FRAME_DUMP_DIR=" + dumps, "VXA_FRAME_DUMP_EVERY=15",
                               "VXA_INPUT_SCRIPT=" + script});
}

// Waits until the last two dumped frames are the same main menu; that frame.
PlatBitmap WaitForStillMainMenu(GameProcess& game, const std::string& dumps) {
  PlatBitmap last, before;
  for (auto end = std::chrono::steady_clock::now() + kRunLimit; std::chrono::steady_clock::now() < end && game.Running();
       std::this_thread::sleep_for(100ms)) {
    const std::vector<std::string> frames = framepix::Frames(dumps);
    if (frames.size() < 3) continue;
    std::string error;
    // The newest file may still be being written: the two before it are whole.
    if (platBitmapLoadPng(frames[frames.size() - 2].c_str(), &last, &error) &&
        platBitmapLoadPng(frames[frames.size() - 3].c_str(), &before, &error) && pages::IsMainMenu(last) &&
        last.pixels == before.pixels)
      return last;
  }
  return PlatBitmap{};
}

// The share of the frame's pixels (every third row and column) that the
// screen shows in their colour, the frame scaled to fit the screen with its
// aspect kept and centred, as the window shows it.
double ShareShown(const PlatBitmap& screen, const PlatBitmap& frame) {
  const double scale = std::min(static_cast<double>(screen.width) / frame.width,
                                static_cast<double>(screen.height) / frame.height);
  const int dw = static_cast<int>(frame.width * scale), dh = static_cast<int>(frame.height * scale);
  const int dx = (screen.width - dw) / 2, dy = (screen.height - dh) / 2;
  int same = 0, all = 0;
  for (int y = 1; y < frame.height; y += 3)
    for (int x = 1; x < frame.width; x += 3) {
      const int sx = dx + static_cast<int>((x + 0.5) * scale), sy = dy + static_cast<int>((y + 0.5) * scale);
      ++all;
      same += framepix::Near(framepix::At(screen, sx, sy), framepix::At(frame, x, y), 12);
    }
  return static_cast<double>(same) / all;
}

TEST(RealDisplay, TheScreenShowsThePresentedMainMenuOnBothPathsWindowedAndFullScreen) {
  struct Case {
    const char* what;
    Settings settings;  // empty: fresh settings
    bool card;
    int width, height;  // of the window
  } cases[] = {
      {"the default settings: the software renderer, full screen", {}, false, 800, 600},
      {"the software renderer in a window", {{"FullScreen", 0}}, false, 640, 480},
      {"the card, full screen", {{"HWCardFlag", 1}, {"HWCardDev", 0}}, true, 800, 600},
      {"the card in a window", {{"HWCardFlag", 1}, {"HWCardDev", 0}, {"D3DFlag", 1}, {"FullScreen", 0}}, true, 640, 480},
  };
  Screen screen;
  ASSERT_FALSE(screen.display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  ASSERT_TRUE(screen.manager.Running()) << "openbox did not start (scripts/setup installs it)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFolder folder;
    if (!c.settings.empty()) {
      ASSERT_TRUE(StoreSettings(folder, c.settings));
    }
    const std::string dumps = folder.Root() + "/frames";
    std::unique_ptr<GameProcess> game = Start(screen, folder, dumps);
    ASSERT_TRUE(game->WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) << folder.Read("draxil.err");
    const PlatBitmap menu = WaitForStillMainMenu(*game, dumps);
    ASSERT_EQ(menu.width, 640) << "the main menu was not presented\n" << folder.Read("draxil.err");
    // Fresh settings choose the software renderer and say why; a card never does.
    const bool reported = folder.Read("draxil.out").find("The software renderer draws") != std::string::npos;
    if (c.card || !c.settings.empty()) EXPECT_FALSE(reported);
    else EXPECT_TRUE(reported);

    // The window manager may still be fitting the window: the screen is read
    // until it shows the menu or the time is up.
    PlatBitmap shown;
    double share = 0;
    for (auto end = std::chrono::steady_clock::now() + kRunLimit; share < 0.95 && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms)) {
      if (xwindow::GrabProcessWindow(screen.display.Display(), game->Pid(), &shown) && shown.width == c.width &&
          shown.height == c.height)
        share = ShareShown(shown, menu);
    }
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    EXPECT_GE(share, 0.95) << "the screen does not show the presented main menu";
    game->Signal(SIGTERM);
    int code = -1;
    EXPECT_TRUE(game->Wait(kRunLimit, &code));
    EXPECT_EQ(code, 0);
  }
}

// Under AddressSanitizer its shadow memory and the freed blocks it holds back
// make the resident size the sanitizer's rather than the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsTheProgramsOwn = false;
#else
constexpr bool kResidentSizeIsTheProgramsOwn = true;
#endif

TEST(RealDisplay, TheSoftwareRenderersMainMenuRunsNoOpenGLThreadsAndLittleProcessorOrMemory) {
  Screen screen;
  ASSERT_FALSE(screen.display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  RunFolder folder;
  const std::string dumps = folder.Root() + "/frames";
  std::unique_ptr<GameProcess> game = Start(screen, folder, dumps);
  ASSERT_TRUE(game->WaitForText("draxil.out", "dshell(void): STARTING", kRunLimit)) << folder.Read("draxil.err");
  ASSERT_EQ(WaitForStillMainMenu(*game, dumps).width, 640) << "the main menu was not presented";

  const double before = procstats::CpuSeconds(game->Pid());
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(5s);
  const double used = procstats::CpuSeconds(game->Pid()) - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<std::string> threads = procstats::ThreadNames(game->Pid());
  ASSERT_TRUE(game->Running()) << folder.Read("draxil.err");
  std::string all;
  for (const std::string& t : threads) all += t + " ";
  // A software OpenGL context brings a thread per core; the program itself
  // has its main thread, sound, and the present's helpers.
  for (const std::string& t : threads) EXPECT_EQ(t.find("llvmpipe"), std::string::npos) << all;
  EXPECT_LE(threads.size(), 8u) << all;
  // The start-up's 3-D device check leaves no software OpenGL mapped (its
  // compiler alone is over 40 MB): what stays is the program, its libraries
  // and its data, about 64 MB.
  const double resident = procstats::ResidentMegabytes(game->Pid());
  EXPECT_GT(resident, 0.0);
  if (kResidentSizeIsTheProgramsOwn) {
    EXPECT_LT(resident, 85.0) << "megabytes resident";
  }
  // Full screen the menu is scaled to the display at the display's rate.
  EXPECT_LT(used / wall, 0.25) << used << " s of processor time in " << wall << " s";
  game->Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game->Wait(kRunLimit, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
