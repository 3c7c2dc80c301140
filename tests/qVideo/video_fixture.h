// A display layer opened on a window of SDL's dummy video driver, with the
// trace sink's reports collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_display.h"
#include "plat_window.h"
#include "qVideo.h"
#include "../../engine/qVideo/qvid_local.h"

struct ImageRecord;

class VideoTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Opens software mode; windowed unless lockable is 1 (full screen).
  void Open(int mode, int primaryLockable = 0);
  // The traces reported since SetUp.
  const std::vector<std::string>& Traces() const;
  bool Traced(const std::string& text) const;

  // A 16-bit image of one colour that owns its pixels.
  static ImageRecord* SolidImage(int width, int height, uint16_t pixel);
  static uint16_t BackPixel(int x, int y);
  void FillBack(uint16_t pixel);

  PlatWindow* m_window = nullptr;
};
