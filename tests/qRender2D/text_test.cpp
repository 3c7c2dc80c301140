// Bitmap text: glyphs blitted keyed from a font loaded through the fonts file,
// spaces, carriage returns and new lines, the bottom-of-target refusal, the
// signed glyph mapping and the fall-back to font 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "reader_bytes.h"
#include "target_fixture.h"
#include "temp_folder.h"

namespace {

using namespace rdrbytes;

void Quiet(int, const char*, int, const char*) {}

constexpr int kLine = 6;       // the font image's height
constexpr uint16_t kFill = 0x0841;

// A font image of 94 glyphs 1 to 3 columns wide, one empty column apart, each
// pixel a distinct non-zero value except a hole in every glyph's first column.
std::vector<uint16_t> FontPixels(int* width) {
  std::vector<int> starts;
  int w = 1;
  for (int g = 0; g < 94; ++g) {
    starts.push_back(w);
    w += 1 + g % 3 + 1;
  }
  w += 200;  // room at the right edge for a sensible space width
  std::vector<uint16_t> px(static_cast<size_t>(w) * kLine, 0);
  for (int g = 0; g < 94; ++g)
    for (int c = 0; c < 1 + g % 3; ++c)
      for (int y = 0; y < kLine; ++y)
        if (c != 0 || y != 2) px[static_cast<size_t>(y) * w + starts[g] + c] = static_cast<uint16_t>(0x1000 + g * 8 + c);
  *width = w;
  return px;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qTraceSetHook(Quiet);
    m_dir = m_temp.Path();
    target.Open(160, 40, true, kFill);
    pixels = FontPixels(&width);
    ImageRecord image{};
    image.width = static_cast<int16_t>(width);
    image.height = kLine;
    image.pixelCount = width * kLine;
    image.rowStride = width;
    image.flags = Q_IMG_16BIT;
    image.pixels = pixels.data();
    const TextureArchiveItem item = {"testfont", &image, -1};
    FILE* f = std::fopen((m_dir + "/texture.qbd").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qImgArchiveWrite(f, &item, 1, nullptr, 0), 0);
    std::fclose(f);
    qImgSetArchivesEnabled(1);
    qImgAddTexturePath(m_dir.c_str());
    qImgTextureSetAdd("texture", 0, 0);

    const Bytes tree = L({S("FONTS"), L({S("testfont")})});
    CQarArchive a;
    ASSERT_EQ(a.Create((m_dir + "/fonts.qbd").c_str()), 1);
    ASSERT_EQ(a.AddEntry("fonts.qrd", tree.data(), static_cast<uint32_t>(tree.size())), 1);
    ASSERT_EQ(a.Close(), 1);
    qRdrInit("");
    ASSERT_EQ(qRdrAddArchive((m_dir + "/fonts.qbd").c_str(), 1), 1);
    qImgFontsLoad("fonts.qrd");
    font = qImgFontGet(0);
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override {
    qImgTerm();
    qRdrTerm();
    qTraceSetHook(nullptr);
  }

  // The target as the glyph of character c would leave it at (x, y), over an
  // expected picture; returns the advance.
  int ExpectGlyph(std::vector<uint16_t>* picture, int glyph, int x, int y) const {
    const int32_t* r = font->glyphs[glyph];
    for (int row = r[1]; row < r[3]; ++row)
      for (int col = r[0]; col < r[2]; ++col) {
        const uint16_t v = pixels[static_cast<size_t>(row) * width + col];
        const int tx = x + col - r[0], ty = y + row - r[1];
        if (v && tx >= 0 && ty >= 0 && tx < target.width && ty < target.height)
          (*picture)[static_cast<size_t>(ty) * target.width + tx] = v;
      }
    return r[2] - r[0];
  }
  std::vector<uint16_t> Blank() const { return std::vector<uint16_t>(target.pixels.size(), kFill); }

  TempFolder m_temp{"qrndr-text"};
  std::string m_dir;
  r2d::Target target;
  std::vector<uint16_t> pixels;
  int width = 0;
  const BitmapFont* font = nullptr;
};

TEST_F(TextTest, GlyphsSideBySideKeyedOnZero) {
  qRndrDrawText("A!~", 3, 4, 0);
  std::vector<uint16_t> expected = Blank();
  int x = 3;
  x += ExpectGlyph(&expected, 'A' - 33, x, 4);
  x += ExpectGlyph(&expected, 0, x, 4);
  ExpectGlyph(&expected, '~' - 33, x, 4);
  EXPECT_EQ(target.pixels, expected);
  EXPECT_EQ(target.At(3, 6), kFill);  // the hole in the first column leaves the target
}

TEST_F(TextTest, SpacesCarriageReturnsAndNewLines) {
  qRndrDrawText("B C\r\nD", 10, 2, 0);
  std::vector<uint16_t> expected = Blank();
  int x = 10;
  x += ExpectGlyph(&expected, 'B' - 33, x, 2);
  x += font->spaceWidth;
  ExpectGlyph(&expected, 'C' - 33, x, 2);
  ExpectGlyph(&expected, 'D' - 33, 10, 2 + kLine);
  EXPECT_EQ(target.pixels, expected);
  EXPECT_GT(font->spaceWidth, 0);
}

TEST_F(TextTest, NothingWithinOneLineOfTheBottom) {
  qRndrDrawText("AB\nCD", 0, target.height - kLine, 0);
  EXPECT_EQ(target.CountNot(kFill), 0);
  qRndrDrawText("A", 0, target.height - kLine - 1, 0);
  EXPECT_GT(target.CountNot(kFill), 0);
}

TEST_F(TextTest, CharactersOutsideThePrintableRange) {
  struct Case {
    char c;
    int glyph;
  } cases[] = {
      {'\t', 0}, {'\x01', 0}, {'\x80', 0}, {'\xff', 0}, {'~', 93}, {'\x7f', 94},
  };
  for (const Case& c : cases) {
    target.Open(160, 40, true, kFill);
    const char text[] = {c.c, 'A', '\0'};
    qRndrDrawText(text, 5, 5, 0);
    std::vector<uint16_t> expected = Blank();
    const int advance = ExpectGlyph(&expected, c.glyph, 5, 5);
    ExpectGlyph(&expected, 'A' - 33, 5 + advance, 5);
    EXPECT_EQ(target.pixels, expected) << int(static_cast<unsigned char>(c.c));
  }
}

TEST_F(TextTest, FontIdsWithoutAFontUseFontZero) {
  std::vector<uint16_t> expected = Blank();
  ExpectGlyph(&expected, 'Q' - 33, 7, 3);
  for (int id : {0, 7, 19, 20, -1}) {
    target.Open(160, 40, true, kFill);
    qRndrDrawText("Q", 7, 3, id);
    EXPECT_EQ(target.pixels, expected) << id;
  }
}

TEST_F(TextTest, NoFontsDrawNothing) {
  qImgFontsFree();
  qRndrDrawText("ABC", 0, 0, 0);
  qRndrDrawText(nullptr, 0, 0, 0);
  EXPECT_EQ(target.CountNot(kFill), 0);
}

}  // namespace
