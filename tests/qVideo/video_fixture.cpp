// The display-layer test fixture.
#include "video_fixture.h"

#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"

namespace {
// Kept at file level because the hook is a plain function with no pointer to the fixture. It
// outlives each test, so SetUp has to empty it.
std::vector<std::string> s_traces;
void OnTrace(int, const char*, int, const char* text) { s_traces.emplace_back(text); }
}  // namespace

void VideoTest::SetUp() {
  // Must be set before the window is created, as SDL picks its driver when video starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  s_traces.clear();
  qTraceSetHook(OnTrace);
  platDisplayTestResetDevices();
  platDisplaySetGreenBits(6);
  ::testing::internal::CaptureStdout();
  // Whatever the reset prints is captured and dropped.
  qVidReset();
  ::testing::internal::GetCapturedStdout();
  m_window = platWindowCreate("VideoTest", "video test", 640, 480, nullptr, nullptr);
}

// The display closes while its window still exists, and the hook stays until both are gone, so
// traces from closing are still collected.
void VideoTest::TearDown() {
  qVidClose();
  platWindowDestroy(m_window);
  qTraceSetHook(nullptr);
  platDisplayTestResetDevices();
}

// A failed ASSERT here leaves this helper but not the calling test, which runs on.
void VideoTest::Open(int mode, int primaryLockable) {
  ASSERT_EQ(qVidOpen(m_window, 0, primaryLockable, mode), QVID_OK);
}

const std::vector<std::string>& VideoTest::Traces() const { return s_traces; }

bool VideoTest::Traced(const std::string& text) const {
  for (const std::string& t : s_traces)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// Rows are packed at two bytes a pixel, so a 4 x 3 image takes 24 bytes.
ImageRecord* VideoTest::SolidImage(int width, int height, uint16_t pixel) {
  ImageRecord* image = qImgNew();
  qImgSetSize(image, width, height);
  auto* pixels = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(width) * height * 2));
  for (int i = 0; i < width * height; ++i) pixels[i] = pixel;
  image->pixels = pixels;
  image->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
  return image;
}

// The pitch counts bytes, not pixels: with a pitch of 1280, pixel (3, 2) is at byte 2566. The
// caller keeps x and y inside the back buffer.
uint16_t VideoTest::BackPixel(int x, int y) {
  const auto* row = static_cast<const uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch();
  uint16_t v;
  std::memcpy(&v, row + x * 2, 2);
  return v;
}

// Goes row by row because the pitch may be wider than the visible pixels.
void VideoTest::FillBack(uint16_t pixel) {
  for (int y = 0; y < qVidBackHeight(); ++y) {
    auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch());
    for (int x = 0; x < qVidBackWidth(); ++x) row[x] = pixel;
  }
}
