// Skinned dialogs: the picture and caption decisions of the bitmap buttons,
// the control colours, the slide-in, masked pictures, and the look read from
// a definition with the pictures beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "qrdtext.h"
#include "reader_archive.h"
#include "skin.h"
#include "trace_capture.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Pressed wins over focus and focus over disabled. A state whose picture is not loaded falls
// through to the next candidate and in the end to the up picture: with noFocus, focus plus
// disabled gives the greyed picture instead of the focused one.
TEST(Skin, ButtonPictureFollowsTheStateAndWhatIsLoaded) {
  const bool all[4] = {true, true, true, true};
  const bool upOnly[4] = {true, false, false, false};
  const bool noFocus[4] = {true, true, false, true};
  const struct {
    uint32_t state;
    const bool* loaded;
    SkinPicture picture;
  } cases[] = {
      {0, all, SKIN_UP},
      {SKIN_SELECTED, all, SKIN_DOWN},
      {SKIN_SELECTED | SKIN_FOCUS, all, SKIN_DOWN},
      {SKIN_FOCUS, all, SKIN_FOCUSED},
      {SKIN_FOCUS | SKIN_DISABLED, all, SKIN_FOCUSED},
      {SKIN_DISABLED, all, SKIN_GREYED},
      {SKIN_SELECTED, upOnly, SKIN_UP},
      {SKIN_FOCUS | SKIN_DISABLED, noFocus, SKIN_GREYED},
  };
  // Two states occur twice in the table with different loaded sets, so the printed state alone may
  // not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(SkinChoosePicture(c.state, c.loaded), c.picture) << c.state;
}

// An empty caption or one that starts with an underscore is not drawn. The style picks the
// alignment, and the shift passed in, here (2, 1), comes back as dx and dy while the button is
// selected and as zero otherwise.
TEST(Skin, CaptionLayout) {
  const struct {
    const char* caption;
    uint32_t style, state;
    SkinText expected;
  } cases[] = {
      {"OK", 0, 0, {true, SKIN_CENTER, 0, 0}},
      {"_hidden", 0, 0, {false, SKIN_CENTER, 0, 0}},
      {"", 0, 0, {false, SKIN_CENTER, 0, 0}},
      {"Right", SKIN_BS_RIGHT, SKIN_SELECTED, {true, SKIN_RIGHT, 2, 1}},
      {"Right", SKIN_BS_RIGHT, 0, {true, SKIN_RIGHT, 0, 0}},
      {"Left", SKIN_BS_LEFT, SKIN_SELECTED | SKIN_FOCUS, {true, SKIN_LEFT, 2, 1}},
  };
  for (const auto& c : cases) {
    const SkinText t = SkinTextLayout(c.caption, c.style, c.state, 2, 1);
    EXPECT_EQ(t.draw, c.expected.draw) << c.caption;
    EXPECT_EQ(t.align, c.expected.align) << c.caption;
    EXPECT_EQ(t.dx, c.expected.dx) << c.caption;
    EXPECT_EQ(t.dy, c.expected.dy) << c.caption;
  }
}

// The look depends on the number passed: 1 is opaque with a background colour, 3 is transparent
// but still sets the text colour, and 0 sets no text colour and stays transparent.
TEST(Skin, ControlBackgrounds) {
  EXPECT_TRUE(SkinControlColors(1).opaque);
  EXPECT_TRUE(SkinControlColors(1).bkColor);
  EXPECT_FALSE(SkinControlColors(3).opaque);
  EXPECT_TRUE(SkinControlColors(3).textColor);
  EXPECT_FALSE(SkinControlColors(3).bkColor);
  EXPECT_FALSE(SkinControlColors(0).opaque);
  EXPECT_FALSE(SkinControlColors(0).textColor);
}

TEST(Skin, SlideInGrowsTwentyPixelsATickAndEndsAtItsHeight) {
  CBackgroundDialog dialog(102);
  dialog.m_height = 130;
  dialog.m_shownHeight = 0;
  dialog.m_y = 400;  // the bottom stays at 400
  std::vector<int> heights;
  while (dialog.SlideTick()) heights.push_back(dialog.m_shownHeight);
  // The tick that reaches the full height already returns false, so the loop ends before storing
  // it. The last step is cut from 20 to 10 pixels, from 120 to 130.
  heights.push_back(dialog.m_shownHeight);
  EXPECT_EQ(heights, (std::vector<int>{20, 40, 60, 80, 100, 120, 130}));
  // The top edge rises by what the height gains: 400 - 130 = 270.
  EXPECT_EQ(dialog.m_y, 270);
  EXPECT_FALSE(dialog.SlideTick());
  dialog.DockToParentBottom(480);
  // Docking puts the bottom edge on the given line: 480 - 130 = 350.
  EXPECT_EQ(dialog.m_y, 350);
}

PlatBitmap Solid(int w, int h, uint32_t colour) {
  PlatBitmap b;
  b.width = w;
  b.height = h;
  // The cast comes before the product, so the pixel count is computed as size_t and not as int.
  b.pixels.assign(static_cast<size_t>(w) * h, colour);
  return b;
}

TEST(Skin, MaskedPictureShowsThePageWhereTheMaskIsWhite) {
  CMaskedBitmap bitmap;
  bitmap.m_picture = Solid(2, 1, 0xFF0000);
  bitmap.m_mask = Solid(2, 1, 0xFFFFFF);
  bitmap.m_mask.pixels[1] = 0;
  PlatBitmap page = Solid(4, 2, 0x123456);
  // The two-pixel picture covers (1, 1) and (2, 1). The first mask pixel is white and keeps the
  // page, the second is black and takes the picture.
  bitmap.Draw(&page, 1, 1);
  EXPECT_EQ(page.At(1, 1), 0x123456u);
  EXPECT_EQ(page.At(2, 1), 0xFF0000u);
  EXPECT_EQ(page.At(3, 1), 0x123456u);
  EXPECT_EQ(page.At(2, 0), 0x123456u);
  bitmap.m_mask = PlatBitmap{};
  // At x = 3 the second column would fall on x = 4, outside the four-pixel page, so one pixel is
  // written.
  bitmap.Draw(&page, 3, 1);  // no mask: copied, cut at the page's edge
  EXPECT_EQ(page.At(3, 1), 0xFF0000u);
}

class SkinDefinition : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The pictures and the archive are written and opened by bare names, so the working directory
    // has to change before any of them.
    fs::current_path(dir_);
    std::string error;
    ASSERT_TRUE(platBitmapSaveBmp("okbtnU.bmp", Solid(80, 24, 0x00FF00), &error)) << error;
    ASSERT_TRUE(platBitmapSaveBmp("okbtnD.bmp", Solid(80, 24, 0x008000), &error)) << error;
    ASSERT_TRUE(platBitmapSaveBmp("back.bmp", Solid(300, 130, 0x202040), &error)) << error;
    // IDCANCEL names a picture that is not written above, and IDC_BOX has no position; the test
    // relies on both.
    ASSERT_TRUE(testdata::WriteReaderArchive("qrdr.qbd", "name.qrd", R"((
      BACKGROUND "back"
      OUTLINE ((0 0) (300 0) (300 130) (0 130))
      BUTTONS (
        IDOK (bitmap "okbtn" position (10 20) selshift (1 2) fontname "Arial" fontsize 10
              cursor "hand" outline ((0 0) (80 0) (80 24)) textcolor (255 0 0) bgcolor (0 0 255))
        IDC_BOX (bitmap "okbtn" selcolor (1 2 3))
        IDC_NAME (position (20 60) size (200 20) textcolor (0 255 0))
        IDCANCEL (bitmap "nothere")
      )
    ))"));
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qrdr.qbd", 0));
    qTraceSetHook(testtrace::Collect);
    // The collected traces are shared between tests, so they are emptied for Reported to see this
    // test's messages.
    testtrace::Traces().clear();
  }
  void TearDown() override {
    qTraceSetHook(nullptr);
    qRdrDropArchives(1);
    qRdrTerm();
    // The members are destroyed after TearDown, so the temporary folder is no longer the working
    // directory when temp_ goes.
    fs::current_path(old_);
  }
  // Must stay declared before dir_, whose initialiser calls temp_.Path(); members are initialised
  // in the order of declaration.
  TempFolder temp_{"skin-test"};
  const fs::path dir_ = temp_.Path();
  fs::path old_;
};

TEST_F(SkinDefinition, DialogAndControlsTakeTheirLook) {
  CBackgroundDialog dialog(102);
  // A definition that is not found gives -1 and a trace, a loaded one gives 1.
  EXPECT_EQ(dialog.LoadDefinition("missing.qrd"), -1);
  EXPECT_TRUE(testtrace::Reported("Failed to find Dialog definition"));
  ASSERT_EQ(dialog.LoadDefinition("name.qrd"), 1);
  EXPECT_EQ(dialog.m_width, 300);
  EXPECT_EQ(dialog.m_height, 130);
  EXPECT_EQ(dialog.m_outline.size(), 4u);
  dialog.CentreOn(0, 0, 640, 480);
  // Centred in 640 x 480: (640 - 300) / 2 = 170 and (480 - 130) / 2 = 175.
  EXPECT_EQ(dialog.m_x, 170);
  EXPECT_EQ(dialog.m_y, 175);

  CBmpButton ok;
  ASSERT_TRUE(ok.Configure(1, dialog.m_definition, "IDOK"));
  EXPECT_EQ(ok.m_textColor, 0x0000FFu);  // red as 0x00BBGGRR
  EXPECT_EQ(ok.m_bkColor, 0xFF0000u);
  EXPECT_EQ(ok.m_x, 10);
  EXPECT_EQ(ok.m_y, 20);
  EXPECT_EQ(ok.m_width, 80);   // the up picture's size
  EXPECT_EQ(ok.m_height, 24);
  EXPECT_EQ(ok.m_shiftX, 1);
  EXPECT_EQ(ok.m_shiftY, 2);
  EXPECT_EQ(ok.m_fontName, "Arial");
  // The size is kept in tenths, so fontsize 10 becomes 100.
  EXPECT_EQ(ok.m_fontTenths, 100);
  EXPECT_EQ(ok.m_cursor, "hand");
  EXPECT_EQ(ok.m_outline.size(), 3u);
  EXPECT_TRUE(ok.m_pictures[SKIN_DOWN].IsLoaded());
  EXPECT_FALSE(ok.m_pictures[SKIN_FOCUSED].IsLoaded());

  // Drawn into a page: the down picture while pressed, the up one otherwise.
  PlatBitmap page = Solid(100, 60, 0);
  ok.DrawItem(&page, SKIN_SELECTED, "OK", 0);
  // The button lies at (10, 20), so (12, 22) is inside it and (5, 5) below is outside and must
  // stay untouched.
  EXPECT_EQ(page.At(12, 22), 0x008000u);
  // There is no focused picture, so focus falls back to the up picture.
  ok.DrawItem(&page, SKIN_FOCUS, "OK", 0);
  EXPECT_EQ(page.At(12, 22), 0x00FF00u);
  EXPECT_EQ(page.At(5, 5), 0u);

  CBmpCheckbox box;
  ASSERT_TRUE(box.Configure(2, dialog.m_definition, "IDC_BOX"));
  EXPECT_EQ(box.m_selColor, 0x030201u);
  box.SetCheck(1);
  box.DrawItem(&page, 0, "", 0);
  // Without a position the box is drawn at the page's origin.
  EXPECT_EQ(page.At(0, 0), 0x008000u);  // checked draws as pressed

  CSkinEdit edit;
  ASSERT_TRUE(edit.Configure(3, dialog.m_definition, "IDC_NAME"));
  EXPECT_EQ(edit.m_width, 200);
  EXPECT_EQ(edit.m_textColor, 0x00FF00u);
  EXPECT_EQ(edit.m_bkColor, 0xFFFFFFu);  // the default

  CBmpButton cancel;
  // Configure succeeds because the entry exists, even though its picture does not load; a name
  // without an entry gives false.
  EXPECT_TRUE(cancel.Configure(4, dialog.m_definition, "IDCANCEL"));
  EXPECT_FALSE(cancel.m_pictures[SKIN_UP].IsLoaded()) << "a button without its up picture keeps its own look";
  EXPECT_FALSE(CBmpButton().Configure(5, dialog.m_definition, "IDC_NONE"));
}

}  // namespace
