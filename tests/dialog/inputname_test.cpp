// The name-entry dialog on a headless display: its skin drawn over the
// owner's frame at the bottom, the controls as they start, the name read
// when it is answered, and the plain template look when the skin, its
// pictures and the movie are all missing.
#include <unistd.h>

#include <filesystem>

#include "dialog_fixture.h"
#include "fe_inputname.h"
#include "plat_msgbox.h"
#include "plat_overlay.h"
#include "qError.h"
#include "qReader.h"
#include "trace_capture.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The skin's colours as the frame shows them.
const uint32_t kGold = 0xC8963C;
const uint32_t kFieldBack = 0xE1E4E8;
// The two colours are looked for at the same spot inside each check box, so a box's state can be
// read from one pixel.
const uint32_t kChecked = 0xF0C86E;
const uint32_t kClear = 0x0C162C;
// The 440 x 340 background centred across and standing on the bottom edge.
const int kLeft = 100, kTop = 140;

PlatBitmap s_seen;
// In the order of the ids in SeeDialog: the name field, the OK button, the Cancel button and the
// Nuclear check box.
std::string s_texts[4];
int s_checks[3], s_focus;

// Copies everything out while the dialog is up, for the tests to check after DoModal has returned.
// The loop over the check boxes needs their ids to be consecutive from IDC_INPUTNAME_HOT.
int SeeDialog(const PlatDialog* d) {
  EXPECT_TRUE(platDisplayLastFrame(&s_seen));
  const int ids[4] = {IDC_INPUTNAME_EDIT, PLAT_IDOK, PLAT_IDCANCEL, IDC_INPUTNAME_NUCLEAR};
  for (int i = 0; i < 4; ++i) s_texts[i] = platDialogItemText(d, ids[i]);
  for (int i = 0; i < 3; ++i) s_checks[i] = platDialogChecked(d, IDC_INPUTNAME_HOT + i);
  s_focus = platDialogFocus(d);
  return PLAT_IDOK;
}
int SeeAndCancel(const PlatDialog* d) {
  SeeDialog(d);
  return PLAT_IDCANCEL;
}

class InputNameTest : public DialogTest {
 protected:
  // Both tests change the working directory, so it is saved here and put back in TearDown, which
  // also runs when an ASSERT ends a test early. Clearing the traces keeps one test's messages out
  // of the next.
  void SetUp() override {
    DialogTest::SetUp();
    m_oldDir = fs::current_path();
    qTraceSetHook(testtrace::Collect);
    testtrace::Traces().clear();
  }
  void TearDown() override {
    qTraceSetHook(nullptr);
    fs::current_path(m_oldDir);
    DialogTest::TearDown();
  }
  fs::path m_oldDir;
};

TEST_F(InputNameTest, SkinnedDialogStandsOnTheBottomWithItsControlsSet) {
  // The archive's path is relative, so the directory must be changed before it is added.
  fs::current_path(DRAXIL_RUN_DIR);
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive("qbd\\qrdr.qbd", 1), 1);
  platDialogSetHook(SeeDialog);
  CInputNameDlg dialog;
  EXPECT_EQ(dialog.DoModal(), PLAT_IDOK);
  qRdrDropArchives(1);
  qRdrTerm();

  EXPECT_EQ(s_texts[0], "Taskel");
  EXPECT_EQ(s_texts[1], "Start");
  EXPECT_EQ(s_texts[2], "Back");
  EXPECT_EQ(s_texts[3], "Nuclear");
  EXPECT_EQ(s_checks[0], 1);
  EXPECT_EQ(s_checks[1], 0);
  EXPECT_EQ(s_checks[2], 0);
  EXPECT_EQ(s_focus, IDC_INPUTNAME_EDIT);
  EXPECT_EQ(dialog.m_name, "Taskel");
  EXPECT_EQ(dialog.m_movie, nullptr);

  ASSERT_EQ(s_seen.width, 640);
  EXPECT_EQ(s_seen.At(kLeft, kTop), kGold) << "the background is not at the bottom, centred";
  // The background's last pixel: 100 + 439 = 539 across and 140 + 339 = 479 down, the frame's
  // bottom row.
  EXPECT_EQ(s_seen.At(kLeft + 439, 479), kGold);
  EXPECT_NE(s_seen.At(kLeft - 1, 300), kGold);
  EXPECT_NE(s_seen.At(320, kTop - 1), kGold);
  EXPECT_EQ(s_seen.At(kLeft + 390, kTop + 80), kFieldBack) << "no name field where the skin puts it";
  // The three boxes stand 30 rows apart, at 126, 156 and 186, in the order of s_checks, so the
  // picture is held against the same states the hook read.
  EXPECT_EQ(s_seen.At(kLeft + 68, kTop + 126), kChecked) << "Hot is not drawn checked";
  EXPECT_EQ(s_seen.At(kLeft + 68, kTop + 156), kClear) << "Melt is not drawn clear";
  EXPECT_EQ(s_seen.At(kLeft + 68, kTop + 186), kClear);
  EXPECT_NE(LastFrame().At(kLeft + 68, kTop + 126), kChecked) << "the dialog stayed on the frame";
}

TEST_F(InputNameTest, WithoutSkinPicturesOrMovieTheTemplateShows) {
  const TempFolder temp("inputname-test");
  const fs::path empty = temp.Path();
  fs::create_directories(empty / "game");
  // A new, empty folder with no archive added gives the dialog nothing to load.
  fs::current_path(empty / "game");
  qRdrInit(nullptr);
  platDialogSetHook(SeeAndCancel);
  CInputNameDlg dialog;
  EXPECT_EQ(dialog.DoModal(), PLAT_IDCANCEL);
  qRdrTerm();
  // Leaves the temporary folder before temp goes out of scope, which happens ahead of TearDown.
  fs::current_path(m_oldDir);

  EXPECT_TRUE(testtrace::Reported("Failed to find Dialog definition"));
  EXPECT_EQ(s_texts[0], "Taskel");
  EXPECT_EQ(s_checks[0], 1);
  // This point lies within the area the skin would cover, so the plain face colour here shows that
  // the template was drawn instead.
  EXPECT_EQ(s_seen.At(320, 300), PLAT_OVERLAY_FACE) << "the plain dialog is not shown";
}

}  // namespace
