// The display error reporter.
#include "video_fixture.h"

namespace {

TEST_F(VideoTest, SuccessIsNotReported) {
  EXPECT_EQ(qVidError(0, "qvid_dd", 10), 0);
  EXPECT_TRUE(Traces().empty());
}

// The last two codes have no entry, one of them although PlatDDErr built it, and both fall back to
// the same name.
TEST_F(VideoTest, ErrorsAreNamedWithFileAndLine) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {PLAT_DDERR_SURFACELOST, "DDERR_SURFACELOST"},
      {PLAT_DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
      {PLAT_DDERR_GENERIC, "DDERR_GENERIC"},
      {PlatDDErr(580), "DDERR_NOAOVERLAYSURFACE"},
      {PlatDDErr(705), "D3DERR_INVALID_DEVICE"},
      {PlatDDErr(773), "D3DERR_VIEWPORTDATANOTSET"},
      {0x12345678, "Unknown Error"},
      {PlatDDErr(1), "Unknown Error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qVidError(c.code, "qvid_dd", 42), -1);
    EXPECT_STREQ(qVidErrorName(c.code), c.name);
    // Calling back() on an empty container is undefined, so the test stops here if nothing was
    // traced. Traces pile up over the rows, and the newest is this row's.
    ASSERT_FALSE(Traces().empty());
    EXPECT_EQ(Traces().back(), std::string("DirectDraw Error [") + c.name + "] qvid_dd:42\n");
  }
}

}  // namespace
