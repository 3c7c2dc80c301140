// The resolutions the configure screen offers for the video memory free.
#include <gtest/gtest.h>

#include "fe_configure.h"

namespace {

// Checks how free video memory caps the mode range and the mode shown, and how list values map to
// modes. The limits fit two bytes a pixel: 800x600 takes 960000, so 900000 is too little and
// 1000000 enough. In 3-D, three buffers must fit beside the textures: 4000000 - 2000000 is below
// 2880000, 5000000 - 2000000 is not.
TEST(ConfigureResolutions, TheFreeVideoMemoryLimitsTheModes) {
  struct Case {
    const char* what;
    int driver;
    uint32_t video, texture;
    int vmode;
    ConfigureResolutionRange expected;  // lowest, highest, mode shown
  } cases[] = {
      {"software, below 800x600", 0, 900000, 0, 7, {0, 1, 5}},
      {"software, 800x600 fits", 0, 1000000, 0, 7, {0, 2, 6}},
      {"software, everything fits", 0, 2000000, 0, 7, {0, 3, 7}},
      {"software keeps 320x240", 0, 2000000, 0, 3, {0, 3, 3}},
      {"unknown memory offers 640x480 and below", 0, 0, 0, 7, {0, 1, 7}},
      {"3-D, three buffers below 800x600", 1, 4000000, 2000000, 7, {1, 1, 5}},
      {"3-D, three buffers of 800x600", 1, 5000000, 2000000, 7, {1, 2, 6}},
      {"3-D, three of 1024x768", 1, 7000000, 2000000, 7, {1, 3, 7}},
      {"3-D never 320x240", 2, 7000000, 2000000, 3, {1, 3, 5}},
      {"textures take it all: two buffers of the whole", 1, 3000000, 3000000, 7, {1, 2, 6}},
      {"textures take it all, too little for two of 800x600", 1, 1500000, 2000000, 6, {1, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigureResolutionRange r = ConfigureLimitResolutions(c.driver, c.video, c.texture, c.vmode);
    EXPECT_EQ(r.lowest, c.expected.lowest);
    EXPECT_EQ(r.highest, c.expected.highest);
    EXPECT_EQ(r.mode, c.expected.mode);
  }
  const int modes[] = {3, 5, 6, 7};
  // Mode 4 has no place in the list, so values 0 to 3 map to 3, 5, 6 and 7, and an unknown value
  // or mode gives -1 either way.
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(ConfigureModeForValue(v), modes[v]);
    EXPECT_EQ(ConfigureValueForMode(modes[v]), v);
  }
  EXPECT_EQ(ConfigureValueForMode(4), -1);
  EXPECT_EQ(ConfigureModeForValue(4), -1);
}

}  // namespace
