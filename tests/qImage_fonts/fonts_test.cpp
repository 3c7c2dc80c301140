// Fonts: glyphs cut at empty columns, the font table of a fonts file (missing
// images, incomplete fonts, bad ids), text extents, the GDI font records and
// their shared fonts, and the demo fonts of the run folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../qImage/img_fixture.h"
#include "qArchive.h"
#include "qReader.h"
#include "qUtil.h"
#include "qrdtext.h"

namespace {

using imgtest::Reported;
using imgtest::TestImage;
using imgtest::Traces;

// The ink starts at column 1 of a cell and is at most 3 columns wide, so columns 0, 4 and 5 stay
// empty and neighbouring glyphs cannot touch.
constexpr int kCell = 6;    // columns per glyph cell of the test fonts
constexpr int kHeight = 9;  // rows of the test fonts

// Glyph i is 1 + i % 3 columns wide at the start of cell i; cells continue up to
// `cells`, so 95 cells hold 94 glyphs and the space's room.
TestImage FontImage(int glyphs, int cells = 95) {
  TestImage t = TestImage::TrueColour(cells * kCell, kHeight);
  // TrueColour fills the picture with rising values. Cutting looks for empty columns, so all
  // pixels are set to 0 before the ink is drawn.
  std::fill(t.pixels16.begin(), t.pixels16.end(), 0);
  // The ink of a glyph lies in a single row, g % 9, so a cut that looked at one fixed row would
  // miss most glyphs.
  for (int g = 0; g < glyphs; ++g)
    for (int c = 0; c < 1 + g % 3; ++c)
      t.pixels16[static_cast<size_t>(g % kHeight) * t.record.width + g * kCell + 1 + c] = 0xFFFF;
  return t;
}

// Owns the parsed nodes and frees them at the end of the scope; a copy would free the same root
// twice, so it is not passed by value.
struct Tree {
  qRdrNode* root;
  explicit Tree(const char* text) {
    std::string error;
    root = qrdtParse(text, "test", &error);
    EXPECT_NE(root, nullptr) << error;
  }
  ~Tree() { qRdrFree(root); }
};

// Fonts need two modules, the reader for the fonts file and the image library for the pictures, so
// this fixture starts and stops both itself instead of building on ImageTest.
class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imgtest::Screen565();
    Traces().clear();
    qTraceSetHook(imgtest::Collect);
    m_folder = std::make_unique<imgtest::ArchiveFolder>();
    // Registered while the folder is still empty. A set that finds no files is not tried again, so
    // a test must write rimage.qbd before the first image lookup.
    qImgRegisterImageSet(1);
    qRdrInit(nullptr);
  }
  void TearDown() override {
    qImgTerm();
    // The archives are dropped before their files are removed, and the folder goes last because
    // the files lie in it.
    qRdrDropArchives(1);
    qRdrTerm();
    for (const std::string& f : m_readerFiles) std::remove(f.c_str());
    m_folder.reset();
    qTraceSetHook(nullptr);
  }

  // A reader archive holding the fonts file given as text.
  void FontsFile(const char* text, const char* name = "fonts.qrd") {
    // The text is parsed, encoded to the reader's binary form and stored as one entry of
    // reader.qbd, so tests load fonts through the same archive path as the engine.
    Tree t(text);
    std::vector<uint8_t> bytes;
    // In a helper a failed ASSERT returns from the helper alone, and the test that called it runs
    // on.
    ASSERT_TRUE(qRdrEncode(t.root, &bytes));
    const std::string path = m_folder->Path("reader.qbd");
    CQarArchive a;
    ASSERT_EQ(a.Create(path.c_str()), 1);
    ASSERT_EQ(a.AddEntry(name, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    // Closed before it is added below, so that the reader opens a finished archive.
    ASSERT_EQ(a.Close(), 1);
    // Noted before the archive is added, so the file is removed even if adding fails.
    m_readerFiles.push_back(path);
    ASSERT_EQ(qRdrAddArchive(path.c_str(), 1), 1);
  }

  // The image archive with two test fonts: complete, and one of 90 glyphs.
  void FontImages() {
    m_full = FontImage(94);
    m_short = FontImage(90);
    m_folder->Write("rimage.qbd", {{"full", &m_full}, {"short", &m_short}});
  }

  std::unique_ptr<imgtest::ArchiveFolder> m_folder;
  std::vector<std::string> m_readerFiles;
  TestImage m_full, m_short;
};

TEST_F(FontsTest, EvenlySpacedGlyphsCutIntoRectanglesEndingAfterTheirInk) {
  TestImage t = FontImage(94);
  BitmapFont font{};
  font.image = &t.record;
  // The result is one more than the number of glyphs: 94 glyphs give 95, and the 90 of the next
  // test give 91.
  EXPECT_EQ(qImgFontCutGlyphs(&font), 95);
  EXPECT_EQ(font.spaceWidth, kCell - 1);
  for (int g = 0; g < 94; ++g) {
    EXPECT_EQ(font.glyphs[g][0], g * kCell + 1) << g;
    EXPECT_EQ(font.glyphs[g][1], 0);
    // The right edge is exclusive. Glyph 1 has ink in columns 7 and 8, column 9 is its blank one,
    // and the edge is 6 + 1 + 2 + 1 = 10.
    EXPECT_EQ(font.glyphs[g][2], g * kCell + 1 + (1 + g % 3) + 1) << g;  // one blank column included
    EXPECT_EQ(font.glyphs[g][3], kHeight - 1);
  }
}

TEST_F(FontsTest, CuttingStopsAtTheRightEdge) {
  TestImage t = FontImage(90);
  BitmapFont font{};
  font.image = &t.record;
  EXPECT_EQ(qImgFontCutGlyphs(&font), 91);

  // A glyph that reaches the last column gets no column beyond the image.
  TestImage edge = FontImage(3, 1);
  // The drawn glyphs are wiped and replaced by one full-height line in the last column. Assigning
  // the same size keeps the buffer, so the record's pixel pointer stays valid.
  edge.pixels16.assign(edge.pixels16.size(), 0);
  for (int y = 0; y < kHeight; ++y) edge.pixels16[static_cast<size_t>(y) * kCell + kCell - 1] = 0xFFFF;
  BitmapFont e{};
  e.image = &edge.record;
  EXPECT_EQ(qImgFontCutGlyphs(&e), 2);
  EXPECT_EQ(e.glyphs[0][0], kCell - 1);
  // The usual blank column would put the edge at 7; it is held at the image width of 6.
  EXPECT_EQ(e.glyphs[0][2], kCell);
}

TEST_F(FontsTest, LoadFillsTheTableAndAMissingImageShowsTheNextFont) {
  FontImages();
  FontsFile(R"((FONTS ("full" "nosuch" "short") ))");
  ASSERT_EQ(qImgFontsLoad("fonts.qrd"), 0);
  BitmapFont* f0 = qImgFontGet(0);
  ASSERT_NE(f0, nullptr);
  EXPECT_EQ(f0->image->width, 95 * kCell);
  EXPECT_TRUE(f0->image->flags & Q_IMG_TRANSPARENT);
  BitmapFont* f1 = qImgFontGet(1);
  BitmapFont* f2 = qImgFontGet(2);
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1, f2) << "the slot of a missing image takes the next font";
  EXPECT_NE(f1, f0);
  // The 90 glyphs count as 91, short of the 95 of a complete font, which is why the complete one
  // is not reported.
  EXPECT_TRUE(Reported("Only found 91 characters in font short"));
  EXPECT_FALSE(Reported("characters in font full"));

  Traces().clear();
  // Id 3 is within the table but its slot is empty, so font 0 stands in. Ids outside the table,
  // such as -1 and 20 below, give null instead.
  EXPECT_EQ(qImgFontGet(3), f0);
  EXPECT_TRUE(Reported("FontID (3) not found, trying default "));
  for (int bad : {-1, 20}) {
    Traces().clear();
    EXPECT_EQ(qImgFontGet(bad), nullptr);
    EXPECT_TRUE(Reported("FontID out of range (" + std::to_string(bad) + ")"));
  }

  qImgFontsFree();
  EXPECT_EQ(qImgFontGet(0), nullptr);
}

TEST_F(FontsTest, AMissingFileIsReported) {
  EXPECT_EQ(qImgFontsLoad("nofonts.qrd"), -1);
  EXPECT_TRUE(Reported("Failed to read nofonts.qrd"));
  EXPECT_EQ(qImgFontGet(0), nullptr);
  // Preset to odd values to show that without a font the extent leaves both outputs untouched.
  int w = 7, h = 8;
  qImgTextExtent("abc", 0, &w, &h);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 8);
}

TEST_F(FontsTest, TextExtentMeasuresTheWidestLineAndAllLines) {
  FontImages();
  FontsFile(R"((FONTS ("full")))");
  ASSERT_EQ(qImgFontsLoad("fonts.qrd"), 0);
  const BitmapFont* f = qImgFontGet(0);
  ASSERT_NE(f, nullptr);
  // Glyph 0 is the character 33, an exclamation mark. A is glyph 32, with 3 columns of ink and a
  // blank one, so 4 wide; B is glyph 33 and 2 wide, which makes AB 6.
  auto width = [&](unsigned char c) { return f->glyphs[c - 33][2] - f->glyphs[c - 33][0]; };
  struct Case {
    const char* text;
    int width, lines;
  } cases[] = {
      {"", 0, 1},
      {"!", width('!'), 1},
      {"AB\nA", width('A') + width('B'), 2},
      {"A\nABC", width('A') + width('B') + width('C'), 2},
      {"   ", 3 * f->spaceWidth, 1},
      {"A\r\rB", width('A') + width('B'), 1},
      {"\xC8~", width('!') + width('~'), 1},
      {"\n\n", 0, 3},
  };
  for (const Case& c : cases) {
    int w = -1, h = -1;
    qImgTextExtent(c.text, 0, &w, &h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.lines * kHeight) << c.text;
  }
}

TEST_F(FontsTest, GdiFontRecordsReadTheirKeysWithDefaults) {
  FontsFile(R"((WINDOWS (
      "plain" ()
      "full" (face "Times New Roman" height -14 width 6 weight 700 italic 1 underline 1 strikeout 1
              charset 2 precision 3 clip 2 quality 0 pitchfamily 0x12 escapement 900 orientation 450
              color (10 20 30) gradient (40 50 60) align RIGHT shadow 1)
      "colour only" (color (1 2 3) align Center)
      "gradient only" (gradient (4 5 6) align middle)
      "long face" (face "A face name longer than thirty-one characters")
      "bytes" (italic 257)
      42 "stray"
  )))");
  ASSERT_EQ(qImgFontsLoad("fonts.qrd"), 0);
  // The entry keyed by the number 42 makes no record, so six are left of the seven.
  EXPECT_EQ(qImgGdiFontCount(), 6);

  const GdiFontDef* plain = qImgGdiFontFind("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->logFont.faceName, "");
  // A record without keys still gets output precision 4 and quality 1; the numbers checked after
  // these stay 0.
  EXPECT_EQ(plain->logFont.outPrecision, 4);
  EXPECT_EQ(plain->logFont.quality, 1);
  EXPECT_EQ(plain->logFont.height, 0);
  EXPECT_EQ(plain->colour, 0u);
  EXPECT_EQ(plain->align, 0);
  EXPECT_EQ(plain->useCount, 0);
  EXPECT_EQ(plain->font, nullptr);

  const GdiFontDef* full = qImgGdiFontFind("full");
  ASSERT_NE(full, nullptr);
  const PlatFontDesc& lf = full->logFont;
  EXPECT_STREQ(lf.faceName, "Times New Roman");
  EXPECT_EQ(lf.height, -14);
  EXPECT_EQ(lf.width, 6);
  EXPECT_EQ(lf.weight, 700);
  EXPECT_EQ(lf.escapement, 900);
  EXPECT_EQ(lf.orientation, 450);
  EXPECT_EQ(lf.italic + lf.underline + lf.strikeOut, 3);
  EXPECT_EQ(lf.charSet, 2);
  EXPECT_EQ(lf.outPrecision, 3);
  EXPECT_EQ(lf.clipPrecision, 2);
  EXPECT_EQ(lf.quality, 0);
  EXPECT_EQ(lf.pitchAndFamily, 0x12);
  // Red goes into the highest of the three bytes: 10, 20, 30 are 0x0A, 0x14, 0x1E.
  EXPECT_EQ(full->colour, 0x0A141Eu);
  EXPECT_EQ(full->gradient, 0x28323Cu);
  EXPECT_EQ(full->align, 2);
  EXPECT_EQ(full->shadow, 1);

  const GdiFontDef* colourOnly = qImgGdiFontFind("colour only");
  ASSERT_NE(colourOnly, nullptr);
  EXPECT_EQ(colourOnly->colour, 0x010203u);
  // Without a gradient of its own a record takes its colour for both, which draws as a plain fill.
  EXPECT_EQ(colourOnly->gradient, 0x010203u);
  EXPECT_EQ(colourOnly->align, 1);
  const GdiFontDef* gradientOnly = qImgGdiFontFind("gradient only");
  ASSERT_NE(gradientOnly, nullptr);
  // A gradient without a colour is dropped, and both stay 0. The unknown alignment word gives 0 as
  // well.
  EXPECT_EQ(gradientOnly->colour, 0u);
  EXPECT_EQ(gradientOnly->gradient, 0u);
  EXPECT_EQ(gradientOnly->align, 0);
  // The face name field holds 31 characters and the closing zero; a longer name is cut, not
  // refused.
  EXPECT_EQ(std::string(qImgGdiFontFind("long face")->logFont.faceName), "A face name longer than thirty-");
  // The value 257 is 0x101, and its low byte is 1.
  EXPECT_EQ(qImgGdiFontFind("bytes")->logFont.italic, 1);
  EXPECT_EQ(qImgGdiFontFind("stray"), nullptr);
  // Record names must match in letter case, though alignment words such as RIGHT and Center need
  // not.
  EXPECT_EQ(qImgGdiFontFind("Plain"), nullptr);
}

TEST_F(FontsTest, OnlyTheFirstWindowsSectionMakesRecords) {
  Tree first(R"((WINDOWS ("a" (height -10))))");
  Tree second(R"((WINDOWS ("b" (height -12))))");
  EXPECT_EQ(qImgGdiFontsLoad(qRdrFind(first.root, "WINDOWS")), 1);
  // The second section is ignored as a whole: it returns 0 and the records of the first stay in
  // place.
  EXPECT_EQ(qImgGdiFontsLoad(qRdrFind(second.root, "WINDOWS")), 0);
  EXPECT_NE(qImgGdiFontFind("a"), nullptr);
  EXPECT_EQ(qImgGdiFontFind("b"), nullptr);
}

TEST_F(FontsTest, AcquiringTwiceAndReleasingTwiceMakesAndDeletesTheFontOnce) {
  Tree t(R"((WINDOWS ("f" (face "Arial" height -12))))");
  ASSERT_EQ(qImgGdiFontsLoad(qRdrFind(t.root, "WINDOWS")), 1);
  GdiFontDef* def = qImgGdiFontFind("f");
  ASSERT_EQ(qImgGdiFontAcquire(def), def);
  PlatFont* made = def->font;
  ASSERT_NE(made, nullptr);
  PlatFontDesc back{};
  // Reading the description back from the platform font shows that it was made from this record.
  ASSERT_TRUE(platFontDescribe(made, &back));
  EXPECT_EQ(back.height, -12);
  EXPECT_EQ(qImgGdiFontAcquire(def), def);
  EXPECT_EQ(def->font, made);
  EXPECT_EQ(def->useCount, 2);
  // Release returns null whether or not the font is deleted, so a caller can assign the result to
  // its own pointer.
  EXPECT_EQ(qImgGdiFontRelease(def), nullptr);
  EXPECT_EQ(def->font, made);
  EXPECT_EQ(qImgGdiFontRelease(def), nullptr);
  EXPECT_EQ(def->font, nullptr);
  EXPECT_EQ(def->useCount, 0);
  // One release too many leaves the count at 0. A count of -1 would make the next acquire and
  // release go out of step.
  EXPECT_EQ(qImgGdiFontRelease(def), nullptr);
  EXPECT_EQ(def->useCount, 0);
  EXPECT_EQ(qImgGdiFontAcquire(nullptr), nullptr);
}

TEST(DemoFonts, TheRunFolderFontsAreCompleteAndItsRecordsMakeFonts) {
  const auto old = std::filesystem::current_path();
  // The archive and folder names below are relative, so the run folder has to be the working
  // directory until the old one is put back at the end.
  std::filesystem::current_path(DRAXIL_RUN_DIR);
  Traces().clear();
  qTraceSetHook(imgtest::Collect);
  imgtest::Screen565();
  qRdrInit(nullptr);
  // The reader archive and the search path come before qImgInit, which reads fonts.qrd and the
  // font pictures through them.
  ASSERT_TRUE(qRdrAddArchive("qbd\\qrdr.qbd", 1));
  qUtlPathAdd(nullptr, "qbd");
  ASSERT_EQ(qImgInit("fonts.qrd", 1), 0);
  for (int id = 0; id < 3; ++id) {
    const BitmapFont* f = qImgFontGet(id);
    ASSERT_NE(f, nullptr) << id;
    EXPECT_GT(f->spaceWidth, 1);
    // A width of 1 would be the blank column alone, so more than 1 means that the glyph has ink.
    for (int g = 0; g < 94; ++g) EXPECT_GT(f->glyphs[g][2] - f->glyphs[g][0], 1) << id << " " << g;
  }
  EXPECT_NE(qImgFontGet(0), qImgFontGet(1));
  EXPECT_FALSE(Reported("Only found"));
  EXPECT_FALSE(Reported("FontID"));
  EXPECT_GE(qImgGdiFontCount(), 3);
  GdiFontDef* ticker = qImgGdiFontFind("TICKER");
  ASSERT_NE(ticker, nullptr);
  EXPECT_EQ(ticker->colour, 0x006A99u);
  EXPECT_EQ(ticker->gradient, 0xFFC795u);
  EXPECT_EQ(ticker->align, 1);
  ASSERT_NE(qImgGdiFontAcquire(ticker)->font, nullptr);
  qImgGdiFontRelease(ticker);
  // A plain TEST has no fixture to clean up after it, so both modules and the trace hook are shut
  // down here by hand.
  qImgTerm();
  qRdrDropArchives(1);
  qRdrTerm();
  qTraceSetHook(nullptr);
  std::filesystem::current_path(old);
}

}  // namespace
