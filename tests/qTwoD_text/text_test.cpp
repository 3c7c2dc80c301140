// Bitmap-font strings and GDI texts: drawing and hit tests, lazy rendering,
// the gradient, shadow placement, maximum width, fonts (own, engine records,
// failures, copies), measuring, and the text lock.
#include <atomic>
#include <set>
#include <thread>
#include <utility>

#include "text_fixture.h"

namespace {

using texttest::BackInk;
using texttest::GdiCalls;
using texttest::Pixel;
using texttest::Reported;
using texttest::SurfaceAt;
using texttest::TextTest;
using texttest::Traces;

using StringTest = TextTest;
using GdiTextTest = TextTest;

// The ink of a rendered surface: positions of non-zero pixels within the rendered size.
std::set<std::pair<int, int>> Ink(const CQ2DText& t) {
  // The loops stop at the rendered size, not at the surface's, since the surface may be larger
  // than the text. A text that rendered nothing has a size of 0 and gives an empty set without its
  // surface being read.
  std::set<std::pair<int, int>> ink;
  for (int y = 0; y < t.m_renderedHeight; ++y)
    for (int x = 0; x < t.m_renderedWidth; ++x)
      if (SurfaceAt(t.m_surface, x, y)) ink.insert({x, y});
  return ink;
}

TEST_F(StringTest, DrawsInTheBitmapFontAlignedAtX) {
  CQ2DString s("AB", 200, 30, 0);
  int w = 0, h = 0;
  s.TextExtent(&w, &h);
  ASSERT_GT(w, 0);
  struct Case {
    int align;
    // With a width of 30, for example, a text at x 200 starts at 200, 185 or 170.
    int left;  // where the text starts
  } cases[] = {{Q2D_ALIGN_LEFT, 200}, {Q2D_ALIGN_CENTRE, 200 - w / 2}, {Q2D_ALIGN_RIGHT, 200 - w}};
  for (const Case& c : cases) {
    ClearBack();
    s.SetAlignment(c.align);
    s.Draw();
    const RenderRect ink = BackInk();
    EXPECT_GE(ink.left, c.left) << c.align;
    EXPECT_LE(ink.right, c.left + w) << c.align;
    // The ink may end a few pixels short of the extent, because the last glyph can have empty
    // columns on its right.
    EXPECT_GT(ink.right, c.left + w - 4) << c.align;
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.bottom, 30 + h);
  }
}

TEST_F(StringTest, HitTestTakesTheExtentWithItsEdges) {
  CQ2DString s("Hit", 20, 30, 0);
  int w = 0, h = 0;
  s.TextExtent(&w, &h);
  EXPECT_TRUE(s.HitTest(20, 30));
  // The far edges count as hits here, unlike in CQ2DText, whose right and bottom edges are
  // exclusive.
  EXPECT_TRUE(s.HitTest(20 + w, 30 + h));
  EXPECT_FALSE(s.HitTest(21 + w, 30));
  EXPECT_FALSE(s.HitTest(20, 29));
  s.SetVisible(0);
  EXPECT_FALSE(s.HitTest(25, 35));
}

TEST_F(StringTest, PrintfInvalidatesEveryTimeButANullFormatOnlyClears) {
  CQ2DString s("old", 0, 0, 0);
  s.m_flags = Q2D_REDRAW_DIRTY;
  // A null format empties the text but sets no dirty bits, so the flags stay as they were just
  // set.
  s.Printf(nullptr);
  EXPECT_STREQ(s.m_text, "");
  EXPECT_EQ(s.m_flags, Q2D_REDRAW_DIRTY);
  s.Printf("%d", 7);
  EXPECT_STREQ(s.m_text, "7");
  EXPECT_EQ(s.m_flags, Q2D_REDRAW_DIRTY | uint32_t(q2DDirtyMask));
  s.m_flags = Q2D_REDRAW_DIRTY;
  s.Printf("%d", 7);
  EXPECT_NE(s.m_flags, Q2D_REDRAW_DIRTY) << "the same text invalidates again";
  std::string longText(700, 'x');
  s.Printf("%s", longText.c_str());
  // The text is cut to 511 characters, which leaves room for the terminator in 512 bytes.
  EXPECT_EQ(std::strlen(s.m_text), 511u);
}

TEST_F(StringTest, CentringPlacesEachNewTextInTheRange) {
  CQ2DString s(nullptr, 0, 40, 0);
  s.m_centre = 1;
  s.m_centreLeft = 100;
  s.m_centreRight = 300;
  s.Printf("%s", "ABC");
  int w = 0, h = 0;
  s.TextExtent(&w, &h);
  // The text is centred in the 200 pixels between the two limits: a width of 40 would give x = 100
  // + 80 = 180.
  EXPECT_EQ(s.m_x, 100 + (200 - w) / 2);
  ImageRecord* back = qImgNew();
  // Once there is a background, each Printf must also move the restore rectangle to the newly
  // centred text, or Erase would work on the place of the old one.
  s.SetBackground(back, nullptr);
  s.Printf("%s", "ABCDEF");
  s.TextExtent(&w, &h);
  EXPECT_EQ(s.m_restore.left, s.m_x);
  EXPECT_EQ(s.m_restore.right, s.m_x + w);
  EXPECT_EQ(s.m_restore.bottom - s.m_restore.top, h);
  qImgFree(back);
}

// GdiCalls counts the renders that reach the video driver. Printing an unchanged text or setting
// the colours it already has must not add one; a new text or a new colour adds exactly one at the
// next Update.
TEST_F(GdiTextTest, TheSameTextEveryFrameRendersOnce) {
  CQ2DText t(nullptr, 10, 10);
  t.SetFont("Arial", 12, 400);
  for (int frame = 0; frame < 10; ++frame) {
    t.Printf("%d", 42);
    t.Update(0.016f);
  }
  EXPECT_EQ(GdiCalls(), 1);
  t.Printf("%d", 43);
  t.Update(0.016f);
  EXPECT_EQ(GdiCalls(), 2);
  t.SetColors(t.m_topColour, t.m_bottomColour);
  t.Update(0.016f);
  EXPECT_EQ(GdiCalls(), 2);
  t.SetColors(q2DRGB(255, 0, 0), q2DRGB(255, 0, 0));
  t.Update(0.016f);
  EXPECT_EQ(GdiCalls(), 3);
  EXPECT_STREQ(t.GetText(), "43");
}

TEST_F(GdiTextTest, AClearedTextShowsTheSameTextAgain) {
  CQ2DText t("same", 0, 0);
  t.Render();
  t.SetText(nullptr);
  EXPECT_STREQ(t.m_text, "");
  // The flags are reset by hand so that the dirty bit seen below can only come from the SetText
  // that follows. The text has to be drawn again although it equals the one rendered before the
  // clear.
  t.m_flags = Q2D_REDRAW_DIRTY;
  t.SetText("same");
  EXPECT_TRUE(t.m_flags & Q2D_DIRTY_PAGE1);
  EXPECT_STREQ(t.GetText(), "same");
  EXPECT_GT(t.m_renderedWidth, 0);
}

TEST_F(GdiTextTest, GradientRunsFromTheTopColourToTheBottomColourInEachLine) {
  const uint32_t top = q2DRGB(0, 106, 153), bottom = q2DRGB(255, 199, 149);
  // The string is chosen to put ink in all three zones of the line: \xC9 is a capital E with an
  // acute accent in Latin-1, which reaches into the internal leading, and g and p go below the
  // baseline.
  CQ2DText t("\xC9Hgp\xC9", 0, 0);
  t.SetFont("Arial", 16, 400);
  t.SetColors(top, bottom);
  t.Render();
  PlatTextMetrics m{};
  ASSERT_TRUE(platTextMetrics(t.GetFont(), &m));
  ASSERT_GT(m.internalLeading, 0);
  int topRows = 0, bottomRows = 0, blendRows = 0, lastRed = -1;
  for (int y = 0; y < t.m_renderedHeight; ++y) {
    std::set<uint16_t> colours;
    for (int x = 0; x < t.m_renderedWidth; ++x)
      if (uint16_t p = SurfaceAt(t.m_surface, x, y)) colours.insert(p);
    if (colours.empty()) continue;
    ASSERT_EQ(colours.size(), 1u) << "one colour a row, row " << y;
    const uint16_t c = *colours.begin();
    EXPECT_NE(c, Pixel(q2DRGB(255, 255, 255))) << y;
    // Rows above the internal leading take the pure top colour, rows from the ascent down the pure
    // bottom colour, and only the rows between them are blended.
    if (y < m.internalLeading) {
      EXPECT_EQ(c, Pixel(top)) << y;
      ++topRows;
    } else if (y >= m.ascent) {
      EXPECT_EQ(c, Pixel(bottom)) << y;
      ++bottomRows;
    } else if (c != Pixel(top) && c != Pixel(bottom)) {
      // The top five bits of the 16-bit pixel hold red. Red goes from 0 at the top to 255 at the
      // bottom here, so it may stay level from row to row but not fall.
      const int red = c >> 11;
      EXPECT_GE(red, lastRed) << "red grows toward the baseline, row " << y;
      lastRed = red;
      ++blendRows;
    }
  }
  EXPECT_GT(topRows, 0);
  EXPECT_GT(bottomRows, 0);
  // More than two blended rows rule out a plain switch from one colour to the other.
  EXPECT_GT(blendRows, 2);
}

// A surface has no negative coordinates, so for a negative offset the shadow stays at 0 and the
// text moves instead. With an offset of (2, -1) the text lies at (0, 1) and the shadow at (2, 0).
// The surface grows by the absolute offset on each axis.
TEST_F(GdiTextTest, ShadowLiesAtItsOffsetAndTheTextMovesForANegativeOne) {
  CQ2DText plain("Ab", 0, 0);
  plain.SetFont("Arial", 14, 400);
  plain.Render();
  // The ink of a text without a shadow serves as the mask: shifted by the expected offsets, it
  // must be found once in white and once in the shadow colour.
  const auto ink = Ink(plain);
  ASSERT_FALSE(ink.empty());
  const uint16_t white = Pixel(q2DRGB(255, 255, 255)), shadow = Pixel(q2DRGB(20, 20, 20));
  struct Case {
    int dx, dy;
    int textX, textY, shadowX, shadowY;
  } cases[] = {{1, 1, 0, 0, 1, 1}, {-1, -1, 1, 1, 0, 0}, {2, -1, 0, 1, 2, 0}};
  for (const Case& c : cases) {
    CQ2DText t("Ab", 0, 0);
    t.SetFont("Arial", 14, 400);
    t.m_shadow = 1;
    t.m_shadowDx = c.dx;
    t.m_shadowDy = c.dy;
    t.Render();
    EXPECT_EQ(t.m_renderedWidth, plain.m_renderedWidth + std::abs(c.dx));
    EXPECT_EQ(t.m_renderedHeight, plain.m_renderedHeight + std::abs(c.dy));
    int shadowPixels = 0;
    for (const auto& [x, y] : ink) {
      EXPECT_EQ(SurfaceAt(t.m_surface, x + c.textX, y + c.textY), white) << c.dx << "," << c.dy;
      const uint16_t s = SurfaceAt(t.m_surface, x + c.shadowX, y + c.shadowY);
      // The text is drawn over its shadow, so a shadow position may show white where the two
      // overlap.
      EXPECT_TRUE(s == white || s == shadow);
      shadowPixels += s == shadow;
    }
    // Without this check a shadow wholly covered by white would pass.
    EXPECT_GT(shadowPixels, 0);
    for (int y = 0; y < t.m_renderedHeight; ++y)
      for (int x = 0; x < t.m_renderedWidth; ++x) {
        const uint16_t p = SurfaceAt(t.m_surface, x, y);
        EXPECT_TRUE(p == 0 || p == white || p == shadow);
      }
  }
}

TEST_F(GdiTextTest, OpaqueBackgroundFillsBehindTheTextAndItsShadow) {
  CQ2DText t("Ab", 0, 0);
  t.SetFont("Arial", 14, 400);
  t.m_bkMode = Q2D_BK_OPAQUE;
  t.m_bkColour = q2DRGB(0, 0, 200);
  t.m_shadow = 1;
  t.Render();
  // The whole rendered area is collected, gaps between the glyphs included, since the fill shows
  // only where there is no ink.
  std::set<uint16_t> colours;
  for (int y = 0; y < t.m_renderedHeight; ++y)
    for (int x = 0; x < t.m_renderedWidth; ++x) colours.insert(SurfaceAt(t.m_surface, x, y));
  EXPECT_TRUE(colours.count(Pixel(q2DRGB(0, 0, 200))));
  EXPECT_TRUE(colours.count(Pixel(q2DRGB(32, 0, 0))));
  EXPECT_TRUE(colours.count(Pixel(q2DRGB(255, 255, 255))));
}

TEST_F(GdiTextTest, MaximumWidthShowsOnlyTheLeftPart) {
  CQ2DText t("WWWWWWWWWWWW", 10, 10);
  t.SetFont("Arial", 14, 400);
  t.Render();
  ASSERT_GE(t.m_renderedWidth, 120);
  t.m_maxWidth = 50;
  // m_maxWidth is written directly, which does not mark the text for rendering; without Invalidate
  // the full-width picture would be kept.
  t.Invalidate();
  t.Draw();
  EXPECT_EQ(t.m_renderedWidth, 50);
  const RenderRect ink = BackInk();
  // The text starts at 10 and is cut to 50 pixels, so ink ends at 60 at the latest. Reaching at
  // least 55 shows that the text was cut there and not squeezed or dropped.
  EXPECT_LE(ink.right, 60);
  EXPECT_GE(ink.right, 55);
  EXPECT_EQ(ink.left >= 10, true);
}

TEST_F(GdiTextTest, DrawBlitsByAlignmentAndLeavesBlackTransparent) {
  for (int align : {Q2D_ALIGN_LEFT, Q2D_ALIGN_CENTRE, Q2D_ALIGN_RIGHT}) {
    ClearBack();
    CQ2DText t("Mid", 300, 100);
    t.SetFont("Arial", 14, 400);
    t.SetAlignment(align);
    t.Render();
    const int w = t.m_renderedWidth;
    const int left = align == Q2D_ALIGN_LEFT ? 300 : align == Q2D_ALIGN_CENTRE ? 300 - w / 2 : 300 - w;
    // The marker below only proves something if the text's own pixel at that spot is black.
    ASSERT_EQ(SurfaceAt(t.m_surface, 0, 0), 0);
    // The pitch counts bytes, so the row is added on a byte pointer and the column only after the
    // cast to 16-bit pixels. The marker is cleared again after the draw, or BackInk would take it
    // for ink.
    auto* marker = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) + 100 * qVidBackPitch()) + left;
    *marker = 0x1234;
    t.Draw();
    EXPECT_EQ(*marker, 0x1234) << "black pixels of the text leave the target";
    *marker = 0;
    const RenderRect ink = BackInk();
    EXPECT_GE(ink.left, left) << align;
    EXPECT_LE(ink.right, left + w) << align;
    EXPECT_GT(ink.right, left + w - 3) << align;
    // Alignment shifts only the blit; the stored position stays the anchor.
    EXPECT_EQ(t.m_x, 300);
  }
}

TEST_F(GdiTextTest, RectAndHitTestUseTheRenderedWidthAndLineHeight) {
  CQ2DText t("Hit", 100, 50);
  t.SetFont("Arial", 12, 400);
  RenderRect r{};
  t.GetRect(&r);
  const int lh = t.GetLineHeight();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 100 + t.m_renderedWidth);
  EXPECT_EQ(r.bottom, 50 + lh);
  EXPECT_TRUE(t.HitTest(100, 50));
  // The rectangle is half-open: the last pixel inside it hits, while r.right and r.bottom
  // themselves miss.
  EXPECT_TRUE(t.HitTest(r.right - 1, r.bottom - 1));
  EXPECT_FALSE(t.HitTest(r.right, 50));
  EXPECT_FALSE(t.HitTest(100, r.bottom));
  EXPECT_FALSE(t.HitTest(99, 50));
  t.SetVisible(0);
  EXPECT_FALSE(t.HitTest(101, 51));
}

TEST_F(GdiTextTest, MeasurePrefixMeasuresTheFirstCharacters) {
  CQ2DText t("Hello", 0, 0);
  t.SetFont("Arial", 12, 400);
  PlatTextMetrics m{};
  ASSERT_TRUE(platTextMetrics(t.GetFont(), &m));
  // The expected widths come straight from the platform layer; a length of -1 measures the whole
  // string.
  auto extent = [&](const char* s) {
    int w = 0;
    platTextExtent(t.GetFont(), s, -1, &w, nullptr);
    return w;
  };
  RenderRect r{};
  ASSERT_TRUE(t.MeasurePrefix(0, &r));
  // An empty prefix has no width but keeps the full height of the font.
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, m.height);
  ASSERT_TRUE(t.MeasurePrefix(3, &r));
  EXPECT_EQ(r.right - r.left, extent("Hel"));
  // A count past the end is cut to the five characters of the text.
  ASSERT_TRUE(t.MeasurePrefix(99, &r));
  EXPECT_EQ(r.right - r.left, extent("Hello"));
}

TEST_F(GdiTextTest, UpdateExtentFollowsWrapAlignmentAndShadow) {
  CQ2DText t("Wide text", 200, 40);
  t.SetFont("Arial", 12, 400);
  int w = 0;
  platTextExtent(t.GetFont(), "Wide text", -1, &w, nullptr);
  // The extent is placed inside the old restore rectangle. Aligned right, the text ends at 140, so
  // a width of 30 would start it at 110, and a shadow of one pixel moves the right edge to 141.
  t.m_restore = {100, 40, 140, 60};
  t.SetAlignment(Q2D_ALIGN_RIGHT);
  t.m_shadow = 1;
  t.UpdateExtent();
  EXPECT_EQ(t.m_restore.left, 140 - w);
  EXPECT_EQ(t.m_restore.right, 141);
  t.m_restore = {100, 40, 140, 60};
  t.SetAlignment(Q2D_ALIGN_CENTRE);
  t.m_shadow = 0;
  t.UpdateExtent();
  // Centred, the text is laid around the middle of the rectangle, (100 + 140) / 2 = 120.
  EXPECT_EQ(t.m_restore.left, 120 - w / 2);
  const RenderRect wrap{0, 0, 150, 70};
  t.SetWrapRect(&wrap);
  t.UpdateExtent();
  // A wrap rectangle takes over from the alignment: its size of 150 x 70 is placed at the text's
  // own position (200, 40), which gives 350 and 110.
  EXPECT_EQ(t.m_restore.left, 200);
  EXPECT_EQ(t.m_restore.right, 350);
  EXPECT_EQ(t.m_restore.bottom, 110);
}

TEST_F(GdiTextTest, WrappedTextBreaksInsideTheWrapRectangle) {
  CQ2DText t("one two three four five six seven", 0, 0);
  t.SetFont("Arial", 12, 400);
  const RenderRect wrap{0, 0, 60, 80};
  t.SetWrapRect(&wrap);
  t.Render();
  // The rendered size is that of the wrap rectangle, whatever room the broken lines take up in it.
  EXPECT_EQ(t.m_renderedWidth, 60);
  EXPECT_EQ(t.m_renderedHeight, 80);
  // Counts the rows that have any ink. A single line cannot fill more rows than the font is high,
  // so a larger count proves that the text was broken.
  int inkRows = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 60; ++x)
      if (SurfaceAt(t.m_surface, x, y)) {
        ++inkRows;
        break;
      }
  PlatTextMetrics m{};
  platTextMetrics(t.GetFont(), &m);
  EXPECT_GT(inkRows, m.height) << "more than one line";
}

TEST_F(GdiTextTest, AFailedFontIsReportedAndTheTextStillRenders) {
  CQ2DText t("still", 0, 0);
  t.SetFont("Arial", 100000, 400);
  EXPECT_TRUE(Reported("Cannot get requested font (WinErrCode: 0x00000057)"));
  EXPECT_EQ(t.GetFont(), nullptr);
  t.Render();
  EXPECT_GT(t.m_renderedWidth, 0);
  // The first report also contains the shorter wording checked below, so it has to go before the
  // second failure is tested.
  Traces().clear();
  t.SetFontFromHandle(nullptr);
  EXPECT_TRUE(Reported("Cannot get requested font"));
}

// Each text that uses an engine font record holds one use of it. The count rises with a copy and
// falls when a text is destroyed or takes another font, and at zero the record's font is released
// and its pointer becomes null.
TEST_F(GdiTextTest, EngineFontRecordsAreSharedAndGiveColoursShadowAndAlignment) {
  GdiFontDef* ticker = qImgGdiFontFind("TICKER");
  ASSERT_NE(ticker, nullptr);
  {
    CQ2DText t("Ticker", 0, 0);
    t.SetEngineFont(ticker);
    EXPECT_EQ(ticker->useCount, 1);
    EXPECT_EQ(t.GetFont(), ticker->font);
    EXPECT_EQ(t.m_topColour, q2DRGB(0, 106, 153));
    EXPECT_EQ(t.m_bottomColour, q2DRGB(255, 199, 149));
    EXPECT_EQ(t.m_align, Q2D_ALIGN_CENTRE);
    EXPECT_EQ(t.m_shadow, 1);
    {
      CQ2DText copy(t);
      EXPECT_EQ(ticker->useCount, 2);
      EXPECT_EQ(copy.GetFont(), ticker->font);
      // A copy shares the font but not the picture, which it has to render for itself.
      EXPECT_EQ(copy.m_surface, nullptr);
    }
    EXPECT_EQ(ticker->useCount, 1);
    // A null record is ignored, so the text keeps the font and the use it has.
    t.SetEngineFont(nullptr);
    EXPECT_EQ(ticker->useCount, 1);
    t.SetFont("Arial", 10, 400);
    EXPECT_EQ(ticker->useCount, 0);
    EXPECT_EQ(ticker->font, nullptr);
    // The record is taken up again after its font was released, so that the end of the scope also
    // tests the destructor giving the use back.
    t.SetEngineFont(ticker);
  }
  EXPECT_EQ(ticker->useCount, 0);
}

TEST_F(GdiTextTest, CopiesDuplicateAnOwnFontAndKeepTheSettings) {
  CQ2DText t("Copy me", 5, 6);
  t.SetFont("Times New Roman", 12, 700);
  t.m_shadow = 1;
  t.m_maxWidth = 30;
  t.SetColors(q2DRGB(1, 2, 3), q2DRGB(4, 5, 6));
  t.Render();
  CQ2DText c(t);
  // A font made by SetFont belongs to its text, so a copy needs a handle of its own; the two must
  // still describe the same font.
  EXPECT_NE(c.GetFont(), t.GetFont());
  PlatFontDesc a{}, b{};
  ASSERT_TRUE(platFontDescribe(t.GetFont(), &a));
  ASSERT_TRUE(platFontDescribe(c.GetFont(), &b));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(c.m_surface, nullptr);
  EXPECT_EQ(c.m_shadow, 1);
  EXPECT_EQ(c.m_maxWidth, 30);
  EXPECT_EQ(c.m_bottomColour, q2DRGB(4, 5, 6));
  EXPECT_STREQ(c.GetText(), "Copy me");
  // The rendered size is carried over even though the surface is not.
  EXPECT_EQ(c.m_renderedWidth, t.m_renderedWidth);
  EXPECT_EQ(c.m_list, nullptr);
  CQ2DText assigned;
  assigned = t;
  EXPECT_NE(assigned.GetFont(), t.GetFont());
  EXPECT_STREQ(assigned.GetText(), "Copy me");
}

TEST_F(GdiTextTest, AnEmptyTextRendersNothingAndLeavesTheLockFree) {
  CQ2DText t("", 0, 0);
  t.Render();
  EXPECT_EQ(t.m_renderedWidth, 0);
  EXPECT_EQ(t.m_reRender, 0);
  bool locked = false;
  // The lock has to be tried from another thread. On the thread that may still hold it, try_lock
  // would succeed for a recursive mutex and be undefined for a plain one, so it could not show a
  // lock left behind.
  std::thread other([&] {
    locked = q2DTextMutex().try_lock();
    if (locked) q2DTextMutex().unlock();
  });
  other.join();
  EXPECT_TRUE(locked);
}

TEST_F(GdiTextTest, ATextWiderThanTheDisplayIsCutToIt) {
  std::string wide(511, 'W');
  CQ2DText t(wide.c_str(), 0, 0);
  t.SetFont("Arial", 14, 400);
  t.Render();
  EXPECT_LE(t.m_renderedWidth, int(Q_RNDR_MAX_BLIT));
  ASSERT_NE(t.m_surface, nullptr);
  // The surface may be wider than the display; what lies beyond the display's width must stay
  // black.
  for (int y = 0; y < t.m_renderedHeight; ++y)
    for (int x = qVidBackWidth(); x < t.m_surface->width; ++x) ASSERT_EQ(SurfaceAt(t.m_surface, x, y), 0);
}

TEST_F(GdiTextTest, TwoThreadsRenderTextsThroughTheSharedPictureAtOnce) {
  // Renders one text with no other thread at work and copies its entire surface, to be compared
  // pixel by pixel with what the threads produce.
  auto reference = [](const char* text, int height) {
    CQ2DText t(text, 0, 0);
    t.SetFont("Arial", height, 400);
    t.Render();
    return std::vector<uint16_t>(static_cast<uint16_t*>(t.m_surface->pixels),
                                 static_cast<uint16_t*>(t.m_surface->pixels) + t.m_surface->pixelCount);
  };
  const auto a = reference("first thread's text", 12);
  const auto b = reference("THE OTHER ONE", 16);
  std::atomic<int> mismatches{0};
  auto work = [&](const char* text, int height, const std::vector<uint16_t>* expected) {
    for (int i = 0; i < 40; ++i) {
      // A new text in each round forces a real render; a kept one would render only the first
      // time.
      CQ2DText t(text, 0, 0);
      t.SetFont("Arial", height, 400);
      t.Render();
      std::vector<uint16_t> got(static_cast<uint16_t*>(t.m_surface->pixels),
                                static_cast<uint16_t*>(t.m_surface->pixels) + t.m_surface->pixelCount);
      // The threads only count differences in an atomic, and the check itself waits until both
      // have been joined.
      if (got != *expected) ++mismatches;
    }
  };
  // Each render now sleeps 200 microseconds after it gets the shared picture, so that without the
  // text lock the other thread would very likely draw into it. The pause is a global, so it is set
  // back to 0 for the tests that follow.
  texttest::GdiPauseMicroseconds() = 200;
  std::thread one(work, "first thread's text", 12, &a);
  std::thread two(work, "THE OTHER ONE", 16, &b);
  one.join();
  two.join();
  texttest::GdiPauseMicroseconds() = 0;
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
