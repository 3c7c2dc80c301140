// Dialog templates: their text form, control texts set by id, the overlay drawn
// over the owner's last frame while the dialog runs, and headless answers.
#include <string>

#include "dialog_fixture.h"
#include "plat_msgbox.h"
#include "plat_overlay.h"

namespace {

// The numbers after the text are id, x, y, width and height, with places counted from the area
// below the caption bar. Spaces or commas separate them, a # line is skipped, and a plain text may
// take the id -1 because nothing looks it up.
const char kTemplate[] =
    "# test dialog\n"
    "DIALOG 200 100 \"Caption\"\n"
    "LTEXT \"Hello\" 7 10 10 180 16\n"
    "LTEXT \"fixed\" -1 10 30 180 16\n"
    "DEFPUSHBUTTON \"OK\", 1, 70, 70, 60, 22\n";

// The dialog's box on the 640 x 480 frame, caption bar included.
const PlatOverlayBox kBox{220, 180, 200, 120};
// One pixel inside the box's border, so 200 - 2 = 198 wide. It ends at row 181 + 19 = 200, where
// the dialog's own area begins.
const PlatOverlayBox kCaptionBar{221, 181, 198, 19};
// Control 7 stands at 10, 10 in the template: 220 + 10 = 230 across and 200 + 10 = 210 down.
const PlatOverlayBox kText7{230, 210, 180, 16};

// The right and bottom edges are exclusive, so a box of 180 x 16 tests exactly 2880 pixels.
int CountPixels(const PlatBitmap& f, const PlatOverlayBox& b, bool (*test)(uint32_t)) {
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y)
    for (int x = b.x; x < b.x + b.w; ++x) n += test(f.At(x, y)) ? 1 : 0;
  return n;
}
// All three channels must be below 0x60. The fixture's background 0x204060 does not count as dark,
// since its blue is exactly 0x60.
bool Dark(uint32_t p) { return (p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p >> 16) < 0x60; }
bool NotBar(uint32_t p) { return p != PLAT_OVERLAY_HIGHLIGHT; }

TEST(DialogTemplate, GivesCaptionAndControlTexts) {
  std::string error;
  PlatDialog* d = platDialogParse(kTemplate, &error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(platDialogCaption(d), "Caption");
  EXPECT_EQ(platDialogItemText(d, 7), "Hello");
  EXPECT_EQ(platDialogItemText(d, 1), "OK");
  EXPECT_TRUE(platDialogSetItemText(d, 7, "v2"));
  EXPECT_EQ(platDialogItemText(d, 7), "v2");
  // An unknown id reads as an empty text, just as an empty control does; only the setter's false
  // tells the two apart.
  EXPECT_FALSE(platDialogSetItemText(d, 8, "x"));
  EXPECT_EQ(platDialogItemText(d, 8), "");
  // A text that is too long is cut to 255 characters and still counts as set.
  EXPECT_TRUE(platDialogSetItemText(d, 7, std::string(400, 'y').c_str()));
  EXPECT_EQ(platDialogItemText(d, 7).size(), 255u);
  platDialogDestroy(d);
}

// Check boxes hold their state, the first edit field has the keyboard, and a
// control moves only to a place inside the dialog.
TEST(DialogTemplate, CheckBoxesEditFieldsAndPlaces) {
  std::string error;
  PlatDialog* d = platDialogParse(
      "DIALOG 200 100 \"Name\"\n"
      "AUTOCHECKBOX \"Hot\" 5 10 10 80 16\n"
      "EDITTEXT 8 10 40 120 20\n"
      "EDITTEXT 9 10 70 120 20\n"
      "PUSHBUTTON \"Back\" 2 140 70 50 20\n",
      &error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(platDialogChecked(d, 5), 0);
  EXPECT_TRUE(platDialogSetCheck(d, 5, true));
  EXPECT_EQ(platDialogChecked(d, 5), 1);
  EXPECT_FALSE(platDialogSetCheck(d, 2, true)) << "a push button is no check box";
  // The state is 0 or 1 for a check box and -1 both for another kind of control and for an id the
  // dialog lacks.
  EXPECT_EQ(platDialogChecked(d, 2), -1);
  EXPECT_EQ(platDialogChecked(d, 77), -1);
  // The check box comes first in the template, yet the keyboard goes to the first edit field.
  EXPECT_EQ(platDialogFocus(d), 8);
  EXPECT_EQ(platDialogItemText(d, 8), "");
  EXPECT_TRUE(platDialogSetItemText(d, 8, "Taskel"));
  EXPECT_EQ(platDialogItemText(d, 8), "Taskel");
  // A control may touch the edges: 0 + 200 is the full width and 80 + 20 = 100 the full height.
  // One row lower, 101, is refused.
  EXPECT_TRUE(platDialogMoveItem(d, 8, 0, 80, 200, 20));
  EXPECT_FALSE(platDialogMoveItem(d, 8, 0, 81, 200, 20)) << "below the dialog";
  EXPECT_FALSE(platDialogMoveItem(d, 8, -1, 0, 10, 10));
  EXPECT_FALSE(platDialogMoveItem(d, 77, 0, 0, 10, 10));
  platDialogDestroy(d);
  EXPECT_EQ(platDialogParse("DIALOG 100 50 \"a\"\nEDITTEXT \"b\" 1 0 0 20 10\n", &error), nullptr)
      << "an edit field has no text in its template";
}

TEST(DialogTemplate, BadTextIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no DIALOG"},
      {"LTEXT \"a\" 1 0 0 10 10\n", "line 1"},
      {"DIALOG 100 50 \"a\"\nDIALOG 100 50 \"b\"\n", "line 2"},
      {"DIALOG 0 50 \"a\"\n", "line 1"},
      {"DIALOG 100 50 \"a\n", "line 1"},
      {"DIALOG 100 50 \"a\"\nLTEXT \"b\" 1 90 0 20 10\n", "line 2"},      // wider than the dialog
      {"DIALOG 100 50 \"a\"\nLTEXT \"b\" 1 0 -1 20 10\n", "line 2"},
      {"DIALOG 100 50 \"a\"\nLTEXT \"b\" 70000 0 0 20 10\n", "line 2"},
      {"DIALOG 100 50 \"a\"\nPUSHBUTTON \"b\" -1 0 0 20 10\n", "line 2"},  // a button needs an id
      {"DIALOG 100 50 \"a\"\nLTEXT \"b\" 1 0 0 20\n", "line 2"},
      {"DIALOG 100 50 \"a\"\nCHECKBOX \"b\" 1 0 0 20 10\n", "line 2"},
      {"DIALOG 100 50 \"a\"\nLTEXT \"b\" 1 0 0 20 10 9\n", "line 2"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case, so that a reason left by the one before cannot pass for this
    // one's.
    std::string error;
    EXPECT_EQ(platDialogParse(c.text, &error), nullptr) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
  }
}

// No hook is set here, so the run answers by itself. The point checked afterwards, 320, 240, lies
// in the middle of the dialog's box and would show anything left behind.
TEST_F(DialogTest, HeadlessRunAnswersOkAtOnceAndLeavesTheFrameAsItWas) {
  PlatDialog* d = platDialogParse(kTemplate, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(platDialogRun(d, Window()), PLAT_IDOK);
  EXPECT_EQ(LastFrame().At(320, 240), kBackground);
  platDialogDestroy(d);
  EXPECT_EQ(platDialogRun(nullptr, Window()), -1);
}

// What the hook saw of the frame while the dialog was up.
PlatBitmap s_seen;
// Runs while the dialog is up, the only time its picture is on the frame. What it returns becomes
// the answer of platDialogRun.
int SeeFrame(const PlatDialog*) {
  EXPECT_TRUE(platDisplayLastFrame(&s_seen));
  return PLAT_IDCANCEL;
}

TEST_F(DialogTest, RunningDialogIsDrawnCentredWithCaptionAndTexts) {
  PlatDialog* d = platDialogParse(kTemplate, nullptr);
  ASSERT_NE(d, nullptr);
  platDialogSetHook(SeeFrame);
  EXPECT_EQ(platDialogRun(d, Window()), PLAT_IDCANCEL);
  // Pixels on both sides of two opposite corners fix the box's place and size: 220, 180 is its
  // first pixel and 419, 299 its last, with the background just outside.
  EXPECT_EQ(s_seen.At(kBox.x - 1, kBox.y), kBackground);
  EXPECT_EQ(s_seen.At(kBox.x, kBox.y), PLAT_OVERLAY_SHADOW);
  EXPECT_EQ(s_seen.At(kBox.x + kBox.w - 1, kBox.y + kBox.h - 1), PLAT_OVERLAY_SHADOW);
  EXPECT_EQ(s_seen.At(kBox.x + kBox.w, kBox.y + kBox.h), kBackground);
  // Clear of every control: the texts end at column 409 and the button at column 349, so the bare
  // face shows.
  EXPECT_EQ(s_seen.At(410, 290), PLAT_OVERLAY_FACE);
  EXPECT_EQ(s_seen.At(410, 185), PLAT_OVERLAY_HIGHLIGHT);
  EXPECT_GT(CountPixels(s_seen, kCaptionBar, NotBar), 20) << "no caption text in the bar";
  EXPECT_GT(CountPixels(s_seen, kText7, Dark), 10) << "no text in control 7";
  EXPECT_EQ(LastFrame().At(410, 290), kBackground) << "the dialog stayed on the frame";

  // The same dialog runs again and the hook overwrites s_seen. Finding no dark pixel now also
  // proves that those counted before came from the text.
  ASSERT_TRUE(platDialogSetItemText(d, 7, ""));
  EXPECT_EQ(platDialogRun(d, Window()), PLAT_IDCANCEL);
  EXPECT_EQ(CountPixels(s_seen, kText7, Dark), 0) << "control 7 drew a text it no longer has";
  platDialogDestroy(d);
}

}  // namespace
