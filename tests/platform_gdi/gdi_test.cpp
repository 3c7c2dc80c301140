// The host's TrueType text: face mapping, sizes and metrics, description round
// trips, extents, the layout of platTextDraw (rectangles, word breaks, lines,
// prefixes, alignment) and what it writes into 16-bit pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat_gdi.h"

namespace {

// Makes fonts from descriptions, then compares what the library measures with what it draws into
// pictures held in memory. A test builds a description, hands it to a FontHolder, points a text
// context at that font and at a Picture's surface, draws, and searches the pixels by colour.
// Expected positions come mostly from the font's own widths and metrics, so they hold for whatever
// glyph shapes are installed; the face mapping test is the exception and needs the DejaVu files.
// Font and picture must outlive the context, which only points at them.
PlatFontDesc Desc(const char* face, int height, int weight = 400, int width = 0, int italic = 0,
                  uint8_t pitch = PLAT_PITCH_VARIABLE) {
  PlatFontDesc d{};
  d.height = height;
  d.width = width;
  d.weight = weight;
  d.italic = static_cast<uint8_t>(italic);
  d.outPrecision = PLAT_OUT_TT_PRECIS;
  d.quality = PLAT_DRAFT_QUALITY;
  d.pitchAndFamily = pitch;
  std::snprintf(d.faceName, sizeof d.faceName, "%s", face);
  return d;
}

// Owns one font for a scope. The font may be null when the description was refused, so tests that
// depend on it check first. A holder must not be copied, as both copies would delete the same
// font.
struct FontHolder {
  PlatFont* font;
  explicit FontHolder(const PlatFontDesc& d) : font(platFontCreate(d)) {}
  ~FontHolder() { platFontDelete(font); }
};

// A length of -1 measures up to the terminating zero. The starting value of -1 keeps a failed call
// from looking like an empty text, whose width is 0.
int Width(const PlatFont* f, const char* text) {
  int w = -1, h = -1;
  EXPECT_TRUE(platTextExtent(f, text, -1, &w, &h));
  return w;
}

// A 16-bit picture with its own pixels.
struct Picture {
  int width, height;
  std::vector<uint16_t> px;
  // Points into px, so px must keep its size, and a copied Picture would still draw into the
  // original's pixels.
  PlatTextSurface surface;
  // All pixels start at 0, which the tests read as untouched; ink and background colours must
  // therefore differ from 0.
  Picture(int w, int h, bool is555 = false) : width(w), height(h), px(static_cast<size_t>(w) * h, 0) {
    // The pitch is in bytes, two for each pixel. The masks follow in the order red, green, blue,
    // and only red and green differ between the two formats.
    surface = {px.data(), w, h, w * 2, is555 ? 0x7C00u : 0xF800u, is555 ? 0x03E0u : 0x07E0u, 0x001Fu};
  }
  uint16_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  // The bounding box of pixels equal to v: left, top, right, bottom (exclusive); all -1 when none.
  PlatTextRect Box(uint16_t v) const {
    PlatTextRect r{-1, -1, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) == v) {
          // Rows are scanned from the top, so the first hit fixes the top and the latest one sets
          // the bottom, while left and right need comparing in every row. Hits at (5, 2) and (3,
          // 4) give 3, 2, 6, 5.
          if (r.left < 0 || x < r.left) r.left = x;
          if (r.top < 0) r.top = y;
          r.right = std::max(r.right, x + 1);
          r.bottom = y + 1;
        }
    return r;
  }
  int Count(uint16_t v) const {
    int n = 0;
    for (uint16_t p : px) n += p == v;
    return n;
  }
};

TEST(PlatGdiFonts, FaceNamesMapOntoInstalledFamiliesAndStyles) {
  // The dot that ends some names matters: "DejaVuSans." matches neither the bold file nor
  // "DejaVuSansMono.". Weight 580 still gets the regular file and 700 the bold one; an unknown
  // face is chosen by pitch and family alone.
  struct Case {
    const char* face;
    int weight;
    int italic;
    uint8_t pitch;
    const char* fileStart;  // the start of the chosen file's base name
  } cases[] = {
      {"Arial", 400, 0, PLAT_PITCH_VARIABLE, "DejaVuSans."},
      {"arial", 700, 0, PLAT_PITCH_VARIABLE, "DejaVuSans-Bold."},
      {"Verdana", 580, 0, PLAT_PITCH_VARIABLE, "DejaVuSans."},
      {"Times New Roman", 400, 0, PLAT_PITCH_VARIABLE, "DejaVuSerif."},
      {"Times New Roman", 700, 0, PLAT_PITCH_VARIABLE, "DejaVuSerif-Bold."},
      {"Courier New", 400, 0, PLAT_PITCH_VARIABLE, "DejaVuSansMono."},
      {"No Such Face", 400, 0, PLAT_PITCH_VARIABLE, "DejaVuSans."},
      {"No Such Face", 400, 0, PLAT_PITCH_FIXED, "DejaVuSansMono."},
      {"No Such Face", 400, 0, PLAT_FAMILY_ROMAN, "DejaVuSerif."},
  };
  for (const Case& c : cases) {
    FontHolder f(Desc(c.face, -12, c.weight, 0, c.italic, c.pitch));
    ASSERT_NE(f.font, nullptr) << c.face;
    std::string file = platFontFile(f.font);
    // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string base = file.substr(file.rfind('/') + 1);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(base.rfind(c.fileStart, 0), 0u) << c.face << " " << c.weight << " -> " << base;
  }
}

TEST(PlatGdiFonts, ItalicDrawsSlantedWhetherOrNotAnItalicFileIsInstalled) {
  FontHolder upright(Desc("Arial", -20));
  FontHolder italic(Desc("Arial", -20, 400, 0, 1));
  ASSERT_TRUE(upright.font && italic.font);
  Picture a(40, 30), b(40, 30);
  PlatTextContext dc;
  dc.textColour = 0xFFFFFF;
  dc.backMode = PLAT_BK_TRANSPARENT;
  // Both letters are drawn at the same place in pictures of the same size, so only the slant can
  // change the width of the box.
  PlatTextRect r{2, 0, 40, 30};
  dc.surface = &a.surface;
  dc.font = upright.font;
  platTextDraw(dc, "l", -1, &r, PLAT_DT_SINGLELINE);
  dc.surface = &b.surface;
  dc.font = italic.font;
  platTextDraw(dc, "l", -1, &r, PLAT_DT_SINGLELINE);
  // An upright 'l' is one column band; a slanted one is wider across its rows.
  PlatTextRect ba = a.Box(0xFFFF), bb = b.Box(0xFFFF);
  EXPECT_GT(bb.right - bb.left, ba.right - ba.left);
}

TEST(PlatGdiFonts, NegativeHeightIsCharacterHeightPositiveIsCellHeight) {
  for (int h : {8, 10, 12, 16, 24}) {
    FontHolder ch(Desc("Arial", -h));
    FontHolder cell(Desc("Arial", h));
    PlatTextMetrics m{}, c{};
    ASSERT_TRUE(platTextMetrics(ch.font, &m));
    ASSERT_TRUE(platTextMetrics(cell.font, &c));
    // For h = 12 the font made with -12 has 12 pixels left once the internal leading is taken off,
    // so its cell is taller than 12; the font made with +12 has a cell of exactly 12.
    EXPECT_EQ(m.height - m.internalLeading, h);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GT(m.internalLeading, 0);
    EXPECT_EQ(c.height, h);
    EXPECT_EQ(c.ascent + c.descent, h);
    EXPECT_GE(m.externalLeading, 0);
  }
}

TEST(PlatGdiFonts, WidthScalesTheAverageAdvance) {
  // Width 0 asks for the font's natural proportions, the yardstick for the narrow and wide fonts.
  FontHolder natural(Desc("Arial", -10));
  FontHolder narrow(Desc("Arial", -10, 500, 3));
  FontHolder wide(Desc("Arial", -10, 500, 12));
  PlatTextMetrics m{};
  ASSERT_TRUE(platTextMetrics(wide.font, &m));
  EXPECT_EQ(m.aveCharWidth, 12);
  const char* text = "abcdefghijklmnopqrstuvwxyz";
  const int wn = Width(natural.font, text), ws = Width(narrow.font, text), ww = Width(wide.font, text);
  EXPECT_LT(ws, wn);
  EXPECT_GT(ww, wn);
  // The average over the alphabet follows the requested width within a few pixels a letter.
  EXPECT_NEAR(ww / 26.0, 12.0, 3.0);
  PlatTextMetrics a{}, b{};
  platTextMetrics(natural.font, &a);
  platTextMetrics(wide.font, &b);
  // The requested width stretches sideways only; the line height must not move.
  EXPECT_EQ(a.height, b.height);
}

TEST(PlatGdiFonts, DescriptionReadBackMakesAnEqualFont) {
  PlatFontDesc d = Desc("Times New Roman", -14, 700, 7, 1);
  d.underline = 1;
  FontHolder f(d);
  ASSERT_NE(f.font, nullptr);
  PlatFontDesc back{};
  ASSERT_TRUE(platFontDescribe(f.font, &back));
  // Compares every byte, including the tail of faceName after its zero, which Desc leaves cleared.
  // A description read back with stray bytes there would fail.
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  FontHolder copy(back);
  ASSERT_NE(copy.font, nullptr);
  PlatTextMetrics a{}, b{};
  platTextMetrics(f.font, &a);
  platTextMetrics(copy.font, &b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(Width(f.font, "Duplicate me"), Width(copy.font, "Duplicate me"));
  EXPECT_FALSE(platFontDescribe(nullptr, &back));
}

TEST(PlatGdiFonts, StockOemFixedIsFixedPitchAndNeverDeleted) {
  PlatFont* oem = platFontStock(PLAT_STOCK_OEM_FIXED);
  ASSERT_NE(oem, nullptr);
  EXPECT_EQ(platFontStock(PLAT_STOCK_OEM_FIXED), oem);
  EXPECT_EQ(Width(oem, "iiii"), Width(oem, "WWWW"));
  PlatTextMetrics m{};
  ASSERT_TRUE(platTextMetrics(oem, &m));
  EXPECT_EQ(m.height, 12);
  // Deleting a stock font must do nothing: the same pointer is measured again on the next line and
  // described after that.
  platFontDelete(oem);
  EXPECT_EQ(Width(platFontStock(PLAT_STOCK_OEM_FIXED), "ab"), Width(oem, "ab"));
  PlatFontDesc d{};
  ASSERT_TRUE(platFontDescribe(oem, &d));
  FontHolder again(d);
  EXPECT_EQ(Width(again.font, "iiii"), Width(again.font, "WWWW"));
}

TEST(PlatGdiFonts, AbsurdSizesAreRefusedWithAReason) {
  EXPECT_EQ(platFontCreate(Desc("Arial", -100000)), nullptr);
  // Creation itself returns only null; the reason is fetched separately, and the successful
  // creation below sets it back to OK.
  EXPECT_EQ(platTextLastError(), PLAT_TEXT_BAD_DESCRIPTION);
  EXPECT_EQ(platFontCreate(Desc("Arial", -10, 400, 1 << 20)), nullptr);
  FontHolder ok(Desc("Arial", -10));
  EXPECT_NE(ok.font, nullptr);
  EXPECT_EQ(platTextLastError(), PLAT_TEXT_OK);
}

TEST(PlatGdiMeasure, ExtentAddsAdvancesAndTakesTheLineHeight) {
  FontHolder f(Desc("Arial", -12));
  int w = 0, h = 0;
  ASSERT_TRUE(platTextExtent(f.font, "AB", -1, &w, &h));
  // The extent is the plain sum of the advances, so no kerning is applied between letters.
  EXPECT_EQ(w, Width(f.font, "A") + Width(f.font, "B"));
  PlatTextMetrics m{};
  platTextMetrics(f.font, &m);
  EXPECT_EQ(h, m.height);
  // An explicit count stops the measuring after "AB", although the text goes on.
  ASSERT_TRUE(platTextExtent(f.font, "ABCDEF", 2, &w, &h));
  EXPECT_EQ(w, Width(f.font, "AB"));
  EXPECT_EQ(Width(f.font, ""), 0);
  EXPECT_GT(Width(f.font, "\x80"), 0);  // the euro sign of code page 1252
  EXPECT_FALSE(platTextExtent(f.font, nullptr, -1, &w, &h));
}

// The widest line is measured with platTextExtent, which takes '&' literally, so it is written as
// it looks after prefixes are removed: "File" for "&File".
struct CalcCase {
  const char* text;
  unsigned format;
  int width;           // of the rectangle given
  int lines;           // expected lines
  const char* widest;  // the line whose width the rectangle gets (no prefix rule)
};

TEST(PlatGdiMeasure, CalcRectGivesWidestLineAndHeightOfAllLines) {
  FontHolder f(Desc("Arial", -12));
  PlatTextMetrics m{};
  platTextMetrics(f.font, &m);
  // The exact width of two words probes the break: at wTwo "one two" still fits and two lines
  // result; one pixel less puts each word on its own line, and "three" is the widest.
  const int wTwo = Width(f.font, "one two");
  const CalcCase cases[] = {
      {"hello world", PLAT_DT_SINGLELINE, 0, 1, "hello world"},
      {"a\nlonger line", PLAT_DT_SINGLELINE, 0, 1, "alonger line"},
      {"a\nlonger line", 0, 0, 2, "longer line"},
      {"a\r\nb\rccc", 0, 0, 3, "ccc"},
      {"one two three", PLAT_DT_WORDBREAK, wTwo, 2, "one two"},
      {"one two three", PLAT_DT_WORDBREAK, wTwo - 1, 3, "three"},
      {"extraordinarily long", PLAT_DT_WORDBREAK, 5, 2, "extraordinarily"},
      {"a&&b", 0, 0, 1, "a&b"},
      {"&File", 0, 0, 1, "File"},
      {"&File", PLAT_DT_NOPREFIX, 0, 1, "&File"},
  };
  for (const CalcCase& c : cases) {
    // Bottom starts equal to top, so the height found below must come from the call. Left and top
    // stay put, while right may grow past the given width: a word too long for 5 pixels is kept
    // whole.
    PlatTextRect r{10, 20, 10 + c.width, 20};
    // No surface is set, as measuring draws nothing.
    PlatTextContext dc;
    dc.font = f.font;
    const int h = platTextDraw(dc, c.text, -1, &r, c.format | PLAT_DT_CALCRECT);
    EXPECT_EQ(h, c.lines * m.height) << c.text;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.bottom, 20 + c.lines * m.height) << c.text;
    EXPECT_EQ(r.right - r.left, Width(f.font, c.widest)) << c.text;
  }
}

TEST(PlatGdiMeasure, EmptyTextMeasuresNothing) {
  PlatTextRect r{3, 4, 50, 60};
  PlatTextContext dc;
  // Right and bottom shrink onto left and top, 50 to 3 and 60 to 4, leaving an empty rectangle.
  EXPECT_EQ(platTextDraw(dc, "", -1, &r, PLAT_DT_CALCRECT), 0);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
  EXPECT_EQ(platTextDraw(dc, nullptr, -1, &r, PLAT_DT_CALCRECT), 0);
}

// The parameter picks the pixel format: true for five bits of green, false for six.
class PlatGdiDraw : public ::testing::TestWithParam<bool> {};

TEST_P(PlatGdiDraw, PixelsAreTheTextColourPackedByTruncation) {
  const bool is555 = GetParam();
  FontHolder f(Desc("Arial", -14));
  Picture pic(80, 24, is555);
  PlatTextContext dc;
  dc.surface = &pic.surface;
  dc.font = f.font;
  dc.textColour = 0x00957FFF;  // red 255, green 127, blue 149 as 0x00BBGGRR
  dc.backMode = PLAT_BK_TRANSPARENT;
  PlatTextRect r{0, 0, 80, 24};
  EXPECT_GT(platTextDraw(dc, "Wx", -1, &r, PLAT_DT_SINGLELINE), 0);
  // Low bits are cut off, not rounded. With six bits of green this gives 31, 31 and 18, packed as
  // 0xFBF2; with five, 31, 15 and 18, packed as 0x7DF2.
  const uint16_t ink = is555 ? ((255 >> 3) << 10) | ((127 >> 3) << 5) | (149 >> 3)
                             : ((255 >> 3) << 11) | ((127 >> 2) << 5) | (149 >> 3);
  int inked = 0;
  for (uint16_t p : pic.px) {
    EXPECT_TRUE(p == 0 || p == ink);  // no anti-aliased edge pixels
    inked += p == ink;
  }
  // A picture left blank would pass the loop above, so some ink is demanded as well.
  EXPECT_GT(inked, 20);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlatGdiDraw, ::testing::Values(false, true));

TEST(PlatGdiDrawing, OpaqueFillsTheCellsOfEachLineTransparentLeavesThem) {
  FontHolder f(Desc("Arial", -12));
  PlatTextMetrics m{};
  platTextMetrics(f.font, &m);
  Picture pic(100, 60);
  PlatTextContext dc;
  dc.surface = &pic.surface;
  dc.font = f.font;
  dc.textColour = 0xFFFFFF;
  dc.backColour = 0x000020;  // red 32
  dc.backMode = PLAT_BK_OPAQUE;
  PlatTextRect r{5, 5, 95, 55};
  platTextDraw(dc, "ab\nlonger", -1, &r, 0);
  // Red 32 becomes 32 >> 3 = 4 in the top five bits, 0x2000, a value that neither ink nor
  // untouched pixels have.
  const uint16_t back = (32 >> 3) << 11;
  const PlatTextRect box = pic.Box(back);
  // The box covers both lines together: its right edge comes from "longer", its bottom from two
  // line heights.
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 5 + Width(f.font, "longer"));
  EXPECT_EQ(box.bottom, 5 + 2 * m.height);
  // The first line's cells end at its own width.
  EXPECT_EQ(pic.At(5 + Width(f.font, "ab") + 1, 6), 0);
  // The three colours must account for every pixel, so no blended shade can hide among them.
  EXPECT_EQ(pic.Count(back) + pic.Count(0xFFFF) + pic.Count(0),
            static_cast<int>(pic.px.size()));

  Picture clear(100, 60);
  dc.surface = &clear.surface;
  dc.backMode = PLAT_BK_TRANSPARENT;
  platTextDraw(dc, "ab\nlonger", -1, &r, 0);
  EXPECT_EQ(clear.Count(back), 0);
  EXPECT_GT(clear.Count(0xFFFF), 0);
}

TEST(PlatGdiDrawing, AlignmentPlacesEachLineInTheRectangle) {
  FontHolder f(Desc("Arial", -12));
  const int w = Width(f.font, "Mid");
  struct Case {
    unsigned format;
    // The rectangle runs from 10 to 100, 90 wide. A text 20 wide would start at 10, at 10 + 70 / 2
    // = 45, or at 80.
    int left;  // where the line's cells start
  } cases[] = {{PLAT_DT_LEFT, 10}, {PLAT_DT_CENTER, 10 + (90 - w) / 2}, {PLAT_DT_RIGHT, 100 - w}};
  for (const Case& c : cases) {
    Picture pic(110, 20);
    PlatTextContext dc;
    dc.surface = &pic.surface;
    dc.font = f.font;
    dc.textColour = 0xFFFFFF;
    // Colours are 0x00BBGGRR, so this is red, 0xF800 in the picture. The context's default back
    // mode must be opaque for these cells to appear.
    dc.backColour = 0x0000FF;
    PlatTextRect r{10, 0, 100, 20};
    platTextDraw(dc, "Mid", -1, &r, PLAT_DT_SINGLELINE | c.format);
    const PlatTextRect box = pic.Box(0xF800);  // the red cells around the glyphs
    EXPECT_EQ(box.left, c.left) << c.format;
    EXPECT_EQ(box.right, c.left + w) << c.format;
  }
}

TEST(PlatGdiDrawing, DrawingIsClippedToTheRectangleAndTheSurface) {
  FontHolder f(Desc("Arial", -16));
  // The picture sits between two runs of 32 marked pixels, which show any write before its first
  // row or after its last.
  std::vector<uint16_t> guarded(40 * 30 + 64, 0x1234);
  PlatTextSurface s{guarded.data() + 32, 40, 30, 40 * 2, 0xF800, 0x07E0, 0x001F};
  for (int i = 32; i < 32 + 40 * 30; ++i) guarded[i] = 0;
  PlatTextContext dc;
  dc.surface = &s;
  dc.font = f.font;
  dc.textColour = 0xFFFFFF;
  dc.backColour = 0xFF0000;
  // Reaches past the surface on all four sides, so here the surface's own edges have to stop the
  // drawing.
  PlatTextRect outside{-30, -8, 200, 100};
  platTextDraw(dc, "WWWWWWWWWWWW\nWWWW\nWWW", -1, &outside, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(guarded[i], 0x1234);
  for (size_t i = 32 + 40 * 30; i < guarded.size(); ++i) EXPECT_EQ(guarded[i], 0x1234);

  // The first drawing left pixels behind; they are cleared so that anything found from column 10
  // on comes from the narrow one.
  std::fill(guarded.begin() + 32, guarded.begin() + 32 + 40 * 30, 0);
  PlatTextRect narrow{0, 0, 10, 30};
  platTextDraw(dc, "WWWW", -1, &narrow, PLAT_DT_SINGLELINE);
  for (int y = 0; y < 30; ++y)
    for (int x = 10; x < 40; ++x) EXPECT_EQ(guarded[32 + y * 40 + x], 0) << x << "," << y;
}

TEST(PlatGdiDrawing, PrefixUnderlinesTheMarkedCharacter) {
  FontHolder f(Desc("Arial", -14));
  PlatTextMetrics m{};
  platTextMetrics(f.font, &m);
  auto inkBelowBaseline = [&](const char* text, unsigned format) {
    Picture pic(60, 24);
    PlatTextContext dc;
    dc.surface = &pic.surface;
    dc.font = f.font;
    dc.textColour = 0xFFFFFF;
    dc.backMode = PLAT_BK_TRANSPARENT;
    PlatTextRect r{0, 0, 60, 24};
    platTextDraw(dc, text, -1, &r, PLAT_DT_SINGLELINE | format);
    int n = 0;
    // Reads one row just under the baseline. The letter 'o' does not reach that far down, so ink
    // there means an underline.
    for (int x = 0; x < 60; ++x) n += pic.At(x, m.ascent + 1) != 0;
    return n;
  };
  EXPECT_EQ(inkBelowBaseline("ooo", 0), 0);
  EXPECT_GT(inkBelowBaseline("&ooo", 0), 0);
  // A doubled '&' draws one plain '&' with no underline, the same picture as a single '&' with
  // prefixes turned off.
  EXPECT_EQ(inkBelowBaseline("&&oo", 0), inkBelowBaseline("&oo", PLAT_DT_NOPREFIX));
}

TEST(PlatGdiThreads, TwoThreadsMeasureAndDrawAtOnce) {
  FontHolder shared(Desc("Arial", -12));
  // Each thread has its own picture and context and shares only the font, so the drawing calls
  // meet inside the library.
  auto work = [&](int seed) {
    Picture pic(120, 40);
    PlatTextContext dc;
    dc.surface = &pic.surface;
    dc.font = shared.font;
    dc.textColour = 0xFFFFFF;
    for (int i = 0; i < 200; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "line %d of %d", i, seed);
      PlatTextRect r{0, 0, 120, 40};
      platTextDraw(dc, text, -1, &r, PLAT_DT_WORDBREAK);
      // Creates and deletes a font on every pass, in heights 10 to 14, while the other thread may
      // be drawing.
      FontHolder own(Desc(seed ? "Courier New" : "Times New Roman", -10 - i % 5));
      Width(own.font, text);
    }
  };
  std::thread a(work, 0), b(work, 1);
  // Both threads use the shared font by reference, so they must end before it is destroyed.
  a.join();
  b.join();
  EXPECT_GT(Width(shared.font, "still fine"), 0);
}

}  // namespace
