// Screens built from the test dialog definitions: offset, fonts, background
// elements and captures, sounds, binding of controls and primitives.
#include <functional>
#include <string>

#include "qReader.h"
#include "qTwoDPrim.h"
#include "screen_fixture.h"

using namespace screentest;

namespace {

class ScreenDefinitionTest : public ScreenTest {};

// A plain function of the mode, so no display is needed. A 640 by 480 page is centred: 800 by 600
// gives 80 and 60, 1024 by 768 gives 192 and 144, and a height of 400 gives -40. Modes without an
// entry, here 1 and 9, get no offset.
TEST(ScreenOffset, ByVideoMode) {
  const struct {
    int vmode, x, y;
  } cases[] = {{2, 0, -40}, {3, 0, 0}, {4, 0, -40}, {5, 0, 0}, {6, 80, 60}, {7, 192, 144}, {1, 0, 0}, {9, 0, 0}};
  for (const auto& c : cases) {
    q2DScreenOffset o = q2DScreenOffsetForMode(c.vmode);
    EXPECT_EQ(o.x, c.x) << c.vmode;
    EXPECT_EQ(o.y, c.y) << c.vmode;
  }
}

// Every BACKGROUND_IMAGES entry below the node, with the section it is in.
void EachBackground(const qRdrNode* list, const std::string& section,
                    const std::function<void(const std::string&, const qRdrNode*)>& fn) {
  // qRdrListAt counts from 1, while q2DItem below counts from 0.
  for (int i = 1; i <= qRdrListLen(list); ++i) {
    const qRdrNode* n = qRdrListAt(list, i);
    const qRdrNode* next = qRdrListAt(list, i + 1);
    // A key is a string followed by its value, so a last string with nothing behind it is passed
    // over.
    if (n->type == QRDR_STRING && std::string(n->value.s) == "BACKGROUND_IMAGES" && next) {
      for (int k = 0; k < q2DItemCount(next); ++k) fn(section, q2DItem(next, k));
    } else if (n->type == QRDR_LIST) {
      // A list takes its section name from the string in front of it. One without such a string,
      // such as the first item of its parent, keeps the name of the section around it.
      const qRdrNode* before = qRdrListAt(list, i - 1);
      EachBackground(n, before && before->type == QRDR_STRING ? before->value.s : section, fn);
    }
  }
}

// Without a place of its own a background picture stays at the corner of the
// display, so the shipped pages place theirs: on 800x600 and 1024x768 the
// page's picture then stands centred under its controls.
TEST(ShippedPages, BackgroundPicturesArePlacedToBeCentredWithTheirControls) {
  // The reader is opened directly on the shipped archive, without the fixture and its test
  // definitions.
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
  int seen = 0;
  for (const char* file : {"dialog.qrd", "briefing.qrd"}) {
    qRdrNode* root = qRdrLoad(file);
    ASSERT_NE(root, nullptr) << file;
    EachBackground(root, "", [&](const std::string& section, const qRdrNode* entry) {
      int x, y;
      // The place is the pair of numbers at items 1 and 2. Both must be readable, so an entry with
      // just one of them fails as well.
      EXPECT_TRUE(q2DItemInt(entry, 1, &x) && q2DItemInt(entry, 2, &y)) << file << " " << section;
      ++seen;
    });
    qRdrFree(root);
  }
  // Guards against a walk that finds nothing, which would pass without having checked a single
  // picture.
  EXPECT_GT(seen, 10);
  qRdrDropArchives(1);
  qRdrTerm();
}

TEST_F(ScreenDefinitionTest, OffsetComesFromVModeAndAMissingSettingCountsAsFive) {
  // With the configuration closed there is no mode to read, and the offset must be that of mode 5,
  // which is (0, 0).
  qCfgTerm();
  {
    CQ2DScreen screen;
    EXPECT_EQ(screen.Offset().x, 0);
    EXPECT_EQ(screen.Offset().y, 0);
  }
  // Opens the setting again with mode 6, and a new screen is built to take it up.
  SetVMode(6);
  CQ2DScreen screen;
  EXPECT_EQ(screen.Offset().x, 80);
  EXPECT_EQ(screen.Offset().y, 60);
}

TEST_F(ScreenDefinitionTest, InModeSixControlsMoveAndUnplacedBackgroundsStay) {
  // The mode has to be set before the screen is built and the definition placed.
  SetVMode(6);
  CQ2DScreen screen;
  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 0);
  ASSERT_NE(tree, nullptr);
  CQ2DButton plain;
  screen.BindControl(tree, &plain, "PLAIN");
  screen.EndDefinition(tree);
  // The base is the control's own place plus the offset: 100 + 80 and 50 + 60. The image then adds
  // its own 4 and 2 on top, which gives 184 and 112.
  EXPECT_EQ(plain.m_baseX, 180);
  EXPECT_EQ(plain.m_baseY, 110);
  EXPECT_EQ(plain.m_x, 184);  // BITMAP ("btn" 4 2)
  EXPECT_EQ(plain.m_y, 112);
  // The first picture has no place in its entry, so it stays at the corner and does not get the
  // offset either.
  EXPECT_EQ(screen.m_bgImages[0].m_x, 0);
  EXPECT_EQ(screen.m_bgImages[0].m_y, 0);
  // The second picture has a place and moves like a control: 20 + 80 and 30 + 60.
  EXPECT_EQ(screen.m_bgImages[1].m_x, 100);
  EXPECT_EQ(screen.m_bgImages[1].m_y, 90);
}

TEST_F(ScreenDefinitionTest, FontRows) {
  CQ2DScreen screen;
  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 0);
  ASSERT_NE(tree, nullptr);
  // Row 0 shows what a simple row gives: transparent, without shadow and left at alignment 0.
  const CQ2DFontSpec* plain = screen.FontRow(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->face, "Arial");
  EXPECT_EQ(plain->height, 12);
  EXPECT_EQ(plain->colour, q2DRGB(255, 255, 255));
  EXPECT_EQ(plain->bgMode, Q2D_BK_TRANSPARENT);
  EXPECT_EQ(plain->weight, 500);
  EXPECT_EQ(plain->shadow, 0);
  EXPECT_EQ(plain->alignment, 0);

  const CQ2DFontSpec* opaque = screen.FontRow(1);
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->colour, q2DRGB(255, 255, 255));
  EXPECT_EQ(opaque->bgColour, q2DRGB(0, 0, 128));
  EXPECT_EQ(opaque->bgMode, Q2D_BK_OPAQUE);
  EXPECT_EQ(opaque->shadow, 1);
  EXPECT_EQ(opaque->weight, 700);
  EXPECT_EQ(opaque->alignment, 2);
  EXPECT_EQ(screen.FontRow(2)->alignment, 1);
  EXPECT_EQ(screen.FontRow(3)->alignment, 0);  // an unknown word keeps the row's alignment
  // Asking for a row the file does not define, or for a number past the table, gives null, so
  // callers have to check the result.
  EXPECT_EQ(screen.FontRow(4), nullptr);
  EXPECT_EQ(screen.FontRow(19), nullptr);  // row 25 of the file names no row
  EXPECT_EQ(screen.FontRow(25), nullptr);

  // Applied to a text: white on an opaque dark blue background, shadow (1, 1).
  CQ2DText text;
  screen.ApplyFont(&text, 1);
  // The single font colour goes to the top and the bottom of the text, which leaves no gradient.
  EXPECT_EQ(text.m_topColour, q2DRGB(255, 255, 255));
  EXPECT_EQ(text.m_bottomColour, q2DRGB(255, 255, 255));
  EXPECT_EQ(text.m_bkColour, q2DRGB(0, 0, 128));
  EXPECT_EQ(text.m_bkMode, Q2D_BK_OPAQUE);
  EXPECT_EQ(text.m_shadow, 1);
  EXPECT_EQ(text.m_shadowDx, 1);
  EXPECT_EQ(text.m_shadowDy, 1);
  EXPECT_EQ(text.m_align, 2);

  // An undefined row changes nothing, before and after the definition ends.
  CQ2DText untouched;
  // The three numbers cover an undefined row, one below the table and one far beyond it.
  screen.ApplyFont(&untouched, 7);
  screen.ApplyFont(&untouched, -1);
  screen.ApplyFont(&untouched, 400);
  EXPECT_EQ(untouched.m_bkMode, Q2D_BK_TRANSPARENT);
  screen.EndDefinition(tree);
  CQ2DText later;
  screen.ApplyFont(&later, 1);  // the row keeps its own face name
  EXPECT_EQ(later.m_bkMode, Q2D_BK_OPAQUE);
}

TEST_F(ScreenDefinitionTest, MissingFileAndMissingSection) {
  CQ2DScreen screen;
  // A file that cannot be read gives a null tree and leaves the screen without elements.
  EXPECT_EQ(screen.LoadDefinition("nothing.qrd", "TESTSCREEN", 0), nullptr);
  EXPECT_EQ(screen.m_head, nullptr);

  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "NO_SUCH_SECTION", 0);
  // The tree is not null when only the section is missing, so callers still have to end the
  // definition. Binding from it does nothing.
  ASSERT_NE(tree, nullptr);
  CQ2DButton button;
  CQ2DText text;
  screen.BindControl(tree, &button, "PLAIN");
  screen.BindPrimitive(tree, &text, "HEADING");
  screen.EndDefinition(tree);
  EXPECT_EQ(screen.m_head, nullptr);
  // The button did not even get its screen, so a failed bind leaves the control as it was built.
  EXPECT_EQ(button.m_screen, nullptr);

  // Now the section exists and only the names are wrong. The screen has its background elements
  // this time, so the two controls are looked up in the list and an empty list is not expected.
  tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 1);
  screen.BindControl(tree, &button, "NO_SUCH_BUTTON");
  screen.BindPrimitive(tree, &text, "NO_SUCH_PRIMITIVE");
  screen.EndDefinition(tree);
  EXPECT_FALSE(InList(screen, &button));
  EXPECT_FALSE(InList(screen, &text));
}

TEST_F(ScreenDefinitionTest, BackgroundIsCapturedOverThePriorScreenWhichComesBack) {
  // Stands for the screen that was visible before; 0x0303 is not the colour of any test picture.
  FillBack(0x0303);
  CQ2DScreen screen;
  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 0);
  ASSERT_NE(tree, nullptr);
  screen.EndDefinition(tree);
  // The back buffer shows the prior screen again.
  EXPECT_EQ(BackPixel(0, 0), 0x0303);
  EXPECT_EQ(BackPixel(25, 35), 0x0303);
  ASSERT_NE(screen.m_priorCapture, nullptr);
  ASSERT_NE(screen.m_backgroundCapture, nullptr);
  // A capture is read as rows of 16-bit pixels that follow each other without padding, so the
  // index is y * width + x.
  auto pixel = [](ImageRecord* image, int x, int y) {
    return static_cast<uint16_t*>(image->pixels)[y * image->width + x];
  };
  EXPECT_EQ(pixel(screen.m_priorCapture, 25, 35), 0x0303);
  EXPECT_EQ(pixel(screen.m_backgroundCapture, 0, 0), PictureColour("bg_corner"));
  // The point (25, 35) lies in the second picture, which starts at (20, 30) and is 40 by 30
  // pixels.
  EXPECT_EQ(pixel(screen.m_backgroundCapture, 25, 35), PictureColour("bg_small"));
  // No background picture reaches this point, so the capture keeps what the prior screen showed
  // there.
  EXPECT_EQ(pixel(screen.m_backgroundCapture, 300, 300), 0x0303);
  // The background text is shown as written, not used as a format.
  EXPECT_STREQ(screen.m_bgTexts[0]->GetText(), "50% of %s");
  EXPECT_EQ(screen.m_bgTexts[0]->m_x, 10);
  EXPECT_EQ(screen.m_bgTexts[0]->m_y, 400);
  // The pointer of the definition is the screen's pointer.
  EXPECT_EQ(screen.m_cursorElement, &screen.m_cursor);
  EXPECT_EQ(screen.m_cursor.GetImage()->width, 8);
  // Taking the captures must not leave the screen active; that is up to the caller.
  EXPECT_EQ(screen.m_active, 0);

  // Activated, the background elements draw over whatever is there.
  FillBack(0);
  screen.SetActive(1);
  // The pointer is an 8 pixel picture drawn last and would hide the pixels read below.
  SetMouse(600, 470, 0);  // the pointer away from the pictures
  screen.Update(0.0f);
  EXPECT_EQ(BackPixel(0, 0), PictureColour("bg_corner"));
  EXPECT_EQ(BackPixel(25, 35), PictureColour("bg_small"));
  screen.SetActive(0);
  // On the inactive screen this puts the prior picture back: the pixel turns to 0x0303, neither
  // the 0 filled in above nor the colour of bg_small.
  screen.DrawBackground();
  EXPECT_EQ(BackPixel(25, 35), 0x0303);
}

TEST_F(ScreenDefinitionTest, KeepPriorLeavesTheCapturesAlone) {
  CQ2DScreen screen;
  // The last argument 1 keeps the prior captures, here none. DrawBackground then has nothing to
  // draw and returns 0.
  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 1);
  ASSERT_NE(tree, nullptr);
  screen.EndDefinition(tree);
  EXPECT_EQ(screen.m_priorCapture, nullptr);
  EXPECT_EQ(screen.m_backgroundCapture, nullptr);
  EXPECT_EQ(screen.DrawBackground(), 0);
}

TEST_F(ScreenDefinitionTest, CurrentCdTrackFirstKeepsTheSoundSilent) {
  OpenSounds();
  CQ2DScreen cdFirst;
  cdFirst.EndDefinition(cdFirst.LoadDefinition("screens.qrd", "CDFIRST", 0));
  ASSERT_EQ(cdFirst.m_soundCount, 2);
  EXPECT_EQ(cdFirst.m_sounds[0].isCd, 1);
  // Track -1 is how an entry for the current CD track is stored.
  EXPECT_EQ(cdFirst.m_sounds[0].track, -1);
  EXPECT_EQ(cdFirst.m_sounds[1].sound, qSndFind("snd_click"));
  EXPECT_FLOAT_EQ(cdFirst.m_sounds[1].volume, 0.5f);
  cdFirst.SetActive(1);
  // The sound was found and has its volume, but the CD entry in front of it keeps it from
  // starting.
  EXPECT_EQ(cdFirst.m_sounds[1].voice, nullptr);
  cdFirst.SetActive(0);

  CQ2DScreen plain;
  plain.EndDefinition(plain.LoadDefinition("screens.qrd", "PLAINSOUND", 0));
  plain.SetActive(1);
  // The voice is kept in a local because deactivating clears the field, and the test still has to
  // ask whether the voice stopped.
  qSndVoice* voice = plain.m_sounds[0].voice;
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(qSndIsPlaying(voice), 1);
  plain.SetActive(1);  // already active: nothing starts again
  EXPECT_EQ(plain.m_sounds[0].voice, voice);
  plain.SetActive(0);
  EXPECT_EQ(plain.m_sounds[0].voice, nullptr);
  EXPECT_EQ(qSndIsPlaying(voice), 0);
  // Deactivating a screen that is already inactive changes nothing and returns 0.
  EXPECT_EQ(plain.SetActive(0), 0);
}

TEST_F(ScreenDefinitionTest, DrawingTheBackgroundCaptureStartsNoSound) {
  OpenSounds();
  CQ2DScreen screen;
  screen.EndDefinition(screen.LoadDefinition("screens.qrd", "PLAINSOUND", 0));
  EXPECT_EQ(screen.m_sounds[0].voice, nullptr);
  // Sounds are held back while the capture is drawn. The mark must be cleared afterwards, or the
  // screen would stay silent when it is activated later.
  EXPECT_EQ(screen.m_soundsSuppressed, 0);
}

TEST_F(ScreenDefinitionTest, PrimitivesTakeTheirKeys) {
  // Mode 6 is used because its offset is not zero: a coordinate that missed the offset would be 80
  // or 60 too small.
  SetVMode(6);
  CQ2DScreen screen;
  qRdrNode* tree = screen.LoadDefinition("screens.qrd", "TESTSCREEN", 0);
  ASSERT_NE(tree, nullptr);
  CQ2DText heading;
  // Hidden before binding, to show that taking the keys does not make an element visible.
  heading.SetVisible(0);
  CQ2DLine rule, ruleAbs;
  CQ2DBitmap picture;
  CQ2DMouseTrap area;
  screen.BindPrimitive(tree, &heading, "HEADING");
  screen.BindPrimitive(tree, &rule, "RULE");
  screen.BindPrimitive(tree, &ruleAbs, "RULE_ABS");
  screen.BindPrimitive(tree, &picture, "PICTURE");
  screen.BindPrimitive(tree, &area, "AREA");
  screen.EndDefinition(tree);

  // The place in the definition is moved by the offset: 10 + 80 and 20 + 60.
  EXPECT_EQ(heading.m_x, 90);
  EXPECT_EQ(heading.m_y, 80);
  EXPECT_STREQ(heading.m_text, "100% %s %n");  // shown as written
  EXPECT_EQ(heading.m_wrap, 1);
  EXPECT_EQ(heading.m_wrapRect.right, 200);
  EXPECT_EQ(heading.m_wrapRect.bottom, 50);
  EXPECT_EQ(heading.m_bkMode, Q2D_BK_OPAQUE);  // font row 1
  // Binding turns on the dirty redraw, keeps the element hidden and does not make it timed.
  EXPECT_EQ(heading.m_flags & (Q2D_REDRAW_DIRTY | Q2D_HIDDEN | Q2D_TIMED), Q2D_REDRAW_DIRTY | Q2D_HIDDEN);
  EXPECT_EQ(heading.m_background, screen.BackgroundCapture());

  // The line holds its colour already packed for the display, unlike the text colours, which stay
  // in q2DRGB form.
  EXPECT_EQ(rule.m_colour, qVidPackRGB(255, 0, 0));
  EXPECT_EQ(rule.m_x, 90);
  EXPECT_EQ(rule.m_endX, 140);
  EXPECT_EQ(rule.m_endY, 165);
  EXPECT_EQ(ruleAbs.m_endX, 300);  // without the offset
  EXPECT_EQ(ruleAbs.m_endY, 120);

  EXPECT_EQ(picture.GetImage()->width, 100);
  EXPECT_EQ(picture.m_x, 85);
  EXPECT_EQ(picture.m_y, 65);
  EXPECT_EQ(picture.m_restore.left, 85);
  // Left and right are equal, which is an empty area: the picture has not been drawn yet, so there
  // is nothing to erase.
  EXPECT_EQ(picture.m_restore.right, 85);
  EXPECT_EQ(picture.m_flags & Q2D_REDRAW_DIRTY, Q2D_REDRAW_DIRTY);

  EXPECT_EQ(area.m_trap.left, 90);
  EXPECT_EQ(area.m_trap.top, 70);
  EXPECT_EQ(area.m_trap.right, 140);
  EXPECT_EQ(area.m_trap.bottom, 100);
  // The corner at the right and bottom edges still belongs to the area.
  EXPECT_EQ(area.HitTest(140, 100), 1);

  for (CQ2DElement* e : {static_cast<CQ2DElement*>(&heading), static_cast<CQ2DElement*>(&rule),
                         static_cast<CQ2DElement*>(&picture), static_cast<CQ2DElement*>(&area)})
    EXPECT_TRUE(InList(screen, e));
  // The primitives are declared after the screen and so are destroyed before it; they are taken
  // out of the list first.
  screen.RemoveAll();
}

TEST_F(ScreenDefinitionTest, InvalidateAllMarksEveryElement) {
  CQ2DScreen screen;
  screen.EndDefinition(screen.LoadDefinition("screens.qrd", "TESTSCREEN", 0));
  // The page bits are cleared first, so that finding them set below can come only from
  // InvalidateAll.
  for (CQ2DElement* e : Elements(screen)) e->m_flags &= ~(Q2D_DIRTY_PAGE1 | Q2D_DIRTY_PAGE2);
  screen.InvalidateAll();
  // 12 is 4 + 8, a bit for each of the two pages; with just one of them set an element would stay
  // stale on the other page.
  for (CQ2DElement* e : Elements(screen)) EXPECT_EQ(e->m_flags & 12u, 12u);
}

}  // namespace
