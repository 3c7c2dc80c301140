// The demo world flown by the demo flight program through the real display
// service, on the software path and on the Direct3D path (the 3-D device on
// Mesa's llvmpipe): the presented frames, written by the frame dump, are
// compared at half size with stored reference pictures within a small
// tolerance, and the two paths' frames of the same camera with each other in
// blocks of 16 x 16 pixels, so that a wrong transform, a missing cell or model
// or a black frame fails; the same flight in snow is compared with its own
// pictures. With DRAXIL_UPDATE_REFERENCE=1 in the environment the test writes
// the pictures. The flight also ends cleanly on a signal, and on a display
// server it presents no faster than the display's refresh.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plat_bitmap.h"
#include "temp_folder.h"
#include "x_server.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 32;
const char kStep[] = "0.375";
const int kChecked[] = {0, 10, 20, 31};

// Starts the program headless flying that many frames on a path ("sw" or
// "hw") in the weather ("off", "snow", "rain"), its frames dumped into dir and
// its output in dir/flight.out; its process id, or -1. extraEnv: "NAME=value"
// entries that replace the headless ones.
pid_t StartFlight(const std::string& dir, int frames, const char* path = "sw", const char* weather = "off",
                  const std::vector<std::string>& extraEnv = {}, const char* view = "flight", const char* mode = "5") {
  const std::string log = dir + "/flight.out";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("SDL_", 0) == 0 || kv.rfind("VXA_", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VXA_FRAME_DUMP_DIR=" + dir,
                         "LIBGL_ALWAYS_SOFTWARE=1"});
  for (const std::string& kv : extraEnv) {
    const std::string name = kv.substr(0, kv.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(kv);
  }
  std::vector<std::string> args = {DEMO_FLIGHT, DRAXIL_RUN_DIR, std::to_string(frames), mode, kStep, path, weather,
                                   view};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, DEMO_FLIGHT, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Its exit code (-1 when it did not end by itself within two minutes) and its output.
int Finish(pid_t pid, const std::string& dir, std::string* output) {
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(dir + "/flight.out");
  output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunFlight(const std::string& dir, const char* path, const char* weather, std::string* output) {
  const pid_t pid = StartFlight(dir, kFrames, path, weather);
  return pid < 0 ? -1 : Finish(pid, dir, output);
}

size_t PngCount(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".png";
  return n;
}

// Each 2 x 2 block averaged per channel.
PlatBitmap Half(const PlatBitmap& b) {
  PlatBitmap h;
  h.width = b.width / 2;
  h.height = b.height / 2;
  h.pixels.resize(static_cast<size_t>(h.width) * h.height);
  for (int y = 0; y < h.height; ++y)
    for (int x = 0; x < h.width; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const uint32_t p = b.At(2 * x + (k & 1), 2 * y + (k >> 1));
        sum[0] += (p >> 16) & 255, sum[1] += (p >> 8) & 255, sum[2] += p & 255;
      }
      h.pixels[static_cast<size_t>(y) * h.width + x] = (sum[0] / 4) << 16 | (sum[1] / 4) << 8 | sum[2] / 4;
    }
  return h;
}

struct Difference {
  double meanChannel = 0;   // mean absolute difference per channel
  double farShare = 0;      // share of pixels with a channel off by more than 32
};

Difference Compare(const PlatBitmap& a, const PlatBitmap& b) {
  Difference d;
  uint64_t total = 0, far = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    int worst = 0;
    for (int shift : {16, 8, 0}) {
      const int c = std::abs(static_cast<int>((a.pixels[i] >> shift) & 255) - static_cast<int>((b.pixels[i] >> shift) & 255));
      total += c;
      worst = std::max(worst, c);
    }
    far += worst > 32;
  }
  d.meanChannel = static_cast<double>(total) / (3.0 * a.pixels.size());
  d.farShare = static_cast<double>(far) / a.pixels.size();
  return d;
}

// The flight's frames on a path in the weather, checked against the stored
// references (named prefix-N.png); the checked frames at half size.
std::vector<PlatBitmap> FlyAndCompare(const char* path, const char* weather, const std::string& prefix) {
  std::vector<PlatBitmap> checked;
  TempFolder dir("demo-flight");
    std::string output;
  EXPECT_EQ(RunFlight(dir.Path(), path, weather, &output), 0) << output;
  EXPECT_NE(output.find("demo_flight: 32 frames presented"), std::string::npos) << output;
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().extension() == ".png") frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  if (frames.size() < static_cast<size_t>(kFrames)) {
    ADD_FAILURE() << frames.size() << " frames";
    return checked;
  }
  frames.erase(frames.begin(), frames.end() - kFrames);  // any present before the flight

  const bool update = std::getenv("DRAXIL_UPDATE_REFERENCE") != nullptr;
  for (int index : kChecked) {
    PlatBitmap frame;
    std::string error;
    EXPECT_TRUE(platBitmapLoadPng(frames[index].c_str(), &frame, &error)) << error;
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    if (frame.width != 640 || frame.height != 480) return checked;
    const PlatBitmap half = Half(frame);
    checked.push_back(half);
    // However the references were made, a frame shows sky above and ground below.
    std::set<uint32_t> colours(half.pixels.begin(), half.pixels.end());
    EXPECT_GT(colours.size(), 200u) << "frame " << index << " is nearly uniform";

    const std::string reference =
        std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/" + prefix + "-" + std::to_string(index) + ".png";
    if (update) {
      EXPECT_TRUE(platBitmapSavePng(reference.c_str(), half, &error)) << error;
    }
    PlatBitmap expected;
    EXPECT_TRUE(platBitmapLoadPng(reference.c_str(), &expected, &error)) << reference << ": " << error;
    EXPECT_EQ(expected.width, half.width);
    EXPECT_EQ(expected.height, half.height);
    if (expected.width != half.width || expected.height != half.height) continue;
    const Difference d = Compare(half, expected);
    EXPECT_LT(d.meanChannel, 1.5) << prefix << " frame " << index;
    EXPECT_LT(d.farShare, 0.005) << prefix << " frame " << index;
  }
  return checked;
}

// Each 8 x 8 block of a half-size frame (16 x 16 of the full one) averaged.
PlatBitmap Blocks(const PlatBitmap& b) {
  PlatBitmap h = b;
  for (int k = 0; k < 3; ++k) h = Half(h);
  return h;
}

// The last count frames written into dir, in order.
std::vector<std::string> Frames(const std::string& dir, size_t count) {
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  if (frames.size() > count) frames.erase(frames.begin(), frames.end() - static_cast<std::ptrdiff_t>(count));
  return frames;
}

PlatBitmap HalfFrame(const std::string& file) {
  PlatBitmap frame;
  std::string error;
  EXPECT_TRUE(platBitmapLoadPng(file.c_str(), &frame, &error)) << error;
  return frame.width == 640 && frame.height == 480 ? Half(frame) : PlatBitmap{};
}

// Compares with the stored picture (written first with DRAXIL_UPDATE_REFERENCE).
void ExpectReference(const PlatBitmap& half, const std::string& name) {
  const std::string reference = std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/" + name + ".png";
  std::string error;
  if (std::getenv("DRAXIL_UPDATE_REFERENCE")) {
    ASSERT_TRUE(platBitmapSavePng(reference.c_str(), half, &error)) << error;
  }
  PlatBitmap expected;
  ASSERT_TRUE(platBitmapLoadPng(reference.c_str(), &expected, &error)) << reference << ": " << error;
  ASSERT_EQ(expected.width, half.width);
  ASSERT_EQ(expected.height, half.height);
  const Difference d = Compare(half, expected);
  EXPECT_LT(d.meanChannel, 1.5) << name;
  EXPECT_LT(d.farShare, 0.005) << name;
}

// A still camera before the hangars: what changes between two times is what
// the anims and the beacon's sequence moved, and the hangar's hum plays.
TEST(DemoFlight, TheAnimatedWorldMatchesItsReferencesAtTwoTimes) {
  TempFolder dir("demo-flight");
    std::string output;
  const pid_t pid = StartFlight(dir.Path(), 12, "sw", "off", {}, "hangar");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Finish(pid, dir.Path(), &output), 0) << output;
  EXPECT_NE(output.find("demo_flight: engine hum heard"), std::string::npos) << output;
  const std::vector<std::string> frames = Frames(dir.Path(), 12);
  ASSERT_EQ(frames.size(), 12u);
  const PlatBitmap early = HalfFrame(frames[2]);
  const PlatBitmap late = HalfFrame(frames[11]);
  ASSERT_FALSE(early.pixels.empty());
  ASSERT_FALSE(late.pixels.empty());
  EXPECT_GT(Compare(early, late).farShare, 0.002) << "the door, the dish and the beacon moved";
  ExpectReference(early, "anim-2");
  ExpectReference(late, "anim-11");
}

// 11,000 ft over the west coast, looking out to sea: below the haze at the
// horizon the view meets water everywhere, past the world's cells and the
// far plane, never the clear colour.
TEST(DemoFlight, FromHighAboveTheSeaGoesOnToTheHorizon) {
  TempFolder dir("demo-flight");
  std::string output;
  const pid_t pid = StartFlight(dir.Path(), 2, "sw", "off", {}, "high");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Finish(pid, dir.Path(), &output), 0) << output;
  const std::vector<std::string> frames = Frames(dir.Path(), 1);
  ASSERT_EQ(frames.size(), 1u);
  const PlatBitmap view = HalfFrame(frames[0]);
  ASSERT_FALSE(view.pixels.empty());
  int other = 0;
  for (int y = 80; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint32_t p = view.At(x, y);
      const int r = (p >> 16) & 255, b = p & 255;
      other += !(b > 100 && b > r + 40);
    }
  EXPECT_EQ(other, 0) << "something other than the sea shows below the horizon";
}

// A crater cut into the grass and an explosion over it, seen from above: the
// bowl meets the cut ground without cracks (no clear colour or sky shows
// through where the terrain was cut), and the explosion has gone by the end.
TEST(DemoFlight, ACraterCutIntoTheGroundShowsNoCracks) {
  TempFolder dir("demo-flight");
    std::string output;
  const pid_t pid = StartFlight(dir.Path(), 8, "sw", "off", {}, "crater");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Finish(pid, dir.Path(), &output), 0) << output;
  const std::vector<std::string> frames = Frames(dir.Path(), 8);
  ASSERT_EQ(frames.size(), 8u);
  const PlatBitmap before = HalfFrame(frames[0]);
  const PlatBitmap blast = HalfFrame(frames[2]);
  const PlatBitmap after = HalfFrame(frames[7]);
  ASSERT_FALSE(after.pixels.empty());
  // Around the crater only ground is seen: green grass or the crater's browns.
  int foreign = 0;
  for (int y = 90; y < 160; ++y)
    for (int x = 100; x < 220; ++x) {
      const uint32_t p = after.At(x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      foreign += b > r && b > g;   // sky, sea or the clear colour
    }
  EXPECT_EQ(foreign, 0) << "something else shows through the cut ground";
  EXPECT_GT(Compare(before, after).farShare, 0.01) << "the crater is there";
  EXPECT_GT(Compare(blast, after).farShare, 0.002) << "the explosion was shown and is gone";
  ExpectReference(blast, "crater-2");
  ExpectReference(after, "crater-7");
}

// Each video mode draws the world over its whole screen, on both paths: the
// dumped frame has the mode's size, and its bottom right corner, outside the
// 640 x 480 of the smallest mode, shows the textured ground.
TEST(DemoFlight, EachModeRendersAtItsOwnSize) {
  struct Case {
    const char* mode;
    int width, height;
  } cases[] = {{"5", 640, 480}, {"6", 800, 600}, {"7", 1024, 768}};
  for (const char* path : {"sw", "hw"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + " mode " + c.mode);
      TempFolder dir("demo-flight");
      std::string output;
      ASSERT_EQ(Finish(StartFlight(dir.Path(), 2, path, "off", {}, "flight", c.mode), dir.Path(), &output), 0) << output;
      const std::vector<std::string> frames = Frames(dir.Path(), 1);
      ASSERT_EQ(frames.size(), 1u);
      PlatBitmap frame;
      std::string error;
      ASSERT_TRUE(platBitmapLoadPng(frames[0].c_str(), &frame, &error)) << error;
      ASSERT_EQ(frame.width, c.width);
      ASSERT_EQ(frame.height, c.height);
      std::set<uint32_t> corner;
      for (int y = c.height - 64; y < c.height; ++y)
        for (int x = c.width - 64; x < c.width; ++x) corner.insert(frame.At(x, y));
      EXPECT_GT(corner.size(), 20u) << "the bottom right corner is not drawn";
    }
  }
}

TEST(DemoFlight, FramesMatchTheReferencePictures) { FlyAndCompare("sw", "off", "flight"); }

TEST(DemoFlight, SnowFramesMatchTheirReferencePictures) { FlyAndCompare("sw", "snow", "flight-snow"); }

// The filtered textures of the card blur what the software path draws texel
// by texel, so the two agree only block by block: every block of the same
// colour within a margin (the trees alone left out put four to six blocks
// apart), so that a missing model, a wrong transform or a black frame shows.
TEST(DemoFlight, TheDirect3DPathDrawsWhatTheSoftwarePathDraws) {
  const std::vector<PlatBitmap> hardware = FlyAndCompare("hw", "off", "flight-hw");
  const std::vector<PlatBitmap> software = FlyAndCompare("sw", "off", "flight");
  ASSERT_EQ(hardware.size(), software.size());
  for (size_t i = 0; i < hardware.size(); ++i) {
    const PlatBitmap a = Blocks(hardware[i]), b = Blocks(software[i]);
    const Difference d = Compare(a, b);
    EXPECT_LT(d.meanChannel, 4.0) << "frame " << kChecked[i];
    EXPECT_LT(d.farShare, 0.002) << "frame " << kChecked[i];  // at most two blocks apart
  }
}

// A long flight interrupted once frames are coming ends by itself, through
// the engine's shutdown, and says how far it got.
TEST(DemoFlight, InterruptOrTerminationEndsTheFlightCleanly) {
  for (int sig : {SIGINT, SIGTERM}) {
    TempFolder dir("demo-flight");
        const pid_t pid = StartFlight(dir.Path(), 1000000);
    ASSERT_GT(pid, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (PngCount(dir.Path()) < 3 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(PngCount(dir.Path()), 3u);
    ::kill(pid, sig);
    std::string output;
    EXPECT_EQ(Finish(pid, dir.Path(), &output), 0) << "signal " << sig << "\n" << output;
    EXPECT_NE(output.find(" frames presented"), std::string::npos) << output;
    EXPECT_EQ(output.find("1000000 frames presented"), std::string::npos) << output;
  }
}

// On a display server the window gets at most one picture per refresh: Xvfb
// reports no rate, so 60 a second. The program counts its presents on its own
// clock, from the flight's first frame to its last: a loaded machine can only
// make that rate lower.
TEST(DemoFlight, FramesOnADisplayComeNoFasterThanItsRefresh) {
  testx::XServer display;
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  TempFolder dir("demo-flight");
    const pid_t pid = StartFlight(dir.Path(), 150, "sw", "off", {"SDL_VIDEODRIVER=x11", "DISPLAY=" + display.Display(), "VXA_FRAME_DUMP_EVERY=20"});
  ASSERT_GT(pid, 0);
  std::string output;
  ASSERT_EQ(Finish(pid, dir.Path(), &output), 0) << output;
  EXPECT_GE(PngCount(dir.Path()), 5u) << "the frames reached the display service\n" << output;
  const size_t line = output.rfind("demo_flight: ", output.find(" presents in "));
  ASSERT_NE(line, std::string::npos) << output;
  unsigned long long presents = 0;
  double seconds = 0;
  ASSERT_EQ(std::sscanf(output.c_str() + line, "demo_flight: %llu presents in %lf s", &presents, &seconds), 2) << output;
  EXPECT_EQ(presents, 149u) << "one present per frame of the flight\n" << output;
  ASSERT_GT(seconds, 0.0) << output;
  EXPECT_LT(static_cast<double>(presents) / seconds, 66.0) << presents << " presents in " << seconds << " s\n" << output;
}

}  // namespace
