// The demo world flown by the demo flight program through the real display
// service: the presented frames, written by the frame dump, are compared at
// half size with stored reference pictures within a small tolerance, so that a
// wrong transform, a missing cell or a black frame fails. With
// DRAXIL_UPDATE_REFERENCE=1 in the environment the test writes the pictures.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plat_bitmap.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 32;
const char kStep[] = "0.375";
const int kChecked[] = {0, 10, 20, 31};

struct TempDir {
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "demo-flight-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string path;
};

// Runs the program headless with its frames dumped into dir; its exit code.
int RunFlight(const std::string& dir, std::string* output,
              std::vector<std::string> tail = {std::to_string(kFrames), "5", kStep}) {
  const std::string log = dir + "/flight.out";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (kv.rfind("SDL_", 0) == 0 || kv.rfind("VXA_", 0) == 0 || kv.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(kv);
  }
  env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VXA_FRAME_DUMP_DIR=" + dir});
  std::vector<std::string> args = {DEMO_FLIGHT, DRAXIL_RUN_DIR};
  args.insert(args.end(), tail.begin(), tail.end());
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
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string output;
  ASSERT_EQ(RunFlight(dir.path, &output, {"12", "5", kStep, "hangar"}), 0) << output;
  EXPECT_NE(output.find("demo_flight: engine hum heard"), std::string::npos) << output;
  const std::vector<std::string> frames = Frames(dir.path, 12);
  ASSERT_EQ(frames.size(), 12u);
  const PlatBitmap early = HalfFrame(frames[2]);
  const PlatBitmap late = HalfFrame(frames[11]);
  ASSERT_FALSE(early.pixels.empty());
  ASSERT_FALSE(late.pixels.empty());
  EXPECT_GT(Compare(early, late).farShare, 0.002) << "the door, the dish and the beacon moved";
  ExpectReference(early, "anim-2");
  ExpectReference(late, "anim-11");
}

TEST(DemoFlight, FramesMatchTheReferencePictures) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string output;
  ASSERT_EQ(RunFlight(dir.path, &output), 0) << output;
  EXPECT_NE(output.find("demo_flight: 32 frames presented"), std::string::npos) << output;
  std::vector<std::string> frames;
  for (const auto& e : fs::directory_iterator(dir.path))
    if (e.path().extension() == ".png") frames.push_back(e.path().string());
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), static_cast<size_t>(kFrames));
  frames.erase(frames.begin(), frames.end() - kFrames);  // any present before the flight

  const bool update = std::getenv("DRAXIL_UPDATE_REFERENCE") != nullptr;
  for (int index : kChecked) {
    PlatBitmap frame;
    std::string error;
    ASSERT_TRUE(platBitmapLoadPng(frames[index].c_str(), &frame, &error)) << error;
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    const PlatBitmap half = Half(frame);
    // However the references were made, a frame shows sky above and ground below.
    std::set<uint32_t> colours(half.pixels.begin(), half.pixels.end());
    EXPECT_GT(colours.size(), 200u) << "frame " << index << " is nearly uniform";

    const std::string reference =
        std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/flight-" + std::to_string(index) + ".png";
    if (update) {
      ASSERT_TRUE(platBitmapSavePng(reference.c_str(), half, &error)) << error;
    }
    PlatBitmap expected;
    ASSERT_TRUE(platBitmapLoadPng(reference.c_str(), &expected, &error)) << reference << ": " << error;
    ASSERT_EQ(expected.width, half.width);
    ASSERT_EQ(expected.height, half.height);
    const Difference d = Compare(half, expected);
    EXPECT_LT(d.meanChannel, 1.5) << "frame " << index;
    EXPECT_LT(d.farShare, 0.005) << "frame " << index;
  }
}

}  // namespace
