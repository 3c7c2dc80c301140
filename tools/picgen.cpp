// picgen: paints a picture script into a BMP file, the form of the program's
// bitmap resources, or into a PNG file (an output name ending in .png), the
// form the image packer qimg reads.
//
//   picgen <script> <out.bmp|out.png> [--palette]
//
// --palette writes an 8-bit file with a 3-3-2 colour cube, ordered-dithered, for
// displays of 256 colours. The script has one command a line ("#" comments):
//   size W H                             first; at most 2048 x 2048
//   fill R G B
//   vgradient Y0 Y1 R0 G0 B0 R1 G1 B1    rows Y0..Y1-1 from the first colour to the second
//   rect X Y W H R G B
//   disc CX CY RADIUS R G B
//   polygon R G B X1 Y1 X2 Y2 X3 Y3 ...  filled, even-odd, at most 64 points
//   text X Y SCALE R G B WORDS...        capitals, digits, ':' and '-' in a 5 x 7 font
//   alpha A                              coverage 0..255 of what is drawn next; a PNG
//                                        painted with it keeps its alpha (the mask plane)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_bitmap.h"

namespace {

// Reads a drawing script line by line, paints it into one in-memory bitmap and saves that in the
// form the output name asks for. Run cuts each line into words and Command checks the arguments
// and paints; rectangles, fills, gradients and letters all go through Rect, and every shape ends
// in Put, which clips and stores colour and alpha. The bitmap and the current alpha are the only
// state carried from line to line, so "size" has to come before any drawing. The palette step runs
// last, on the finished picture. A bad line ends the run before any file is written.
struct Glyph {
  char c;
  // Top row first, each a string of exactly five characters; '#' marks a painted cell. Text reads
  // columns 0 to 4 without looking at the length, so a shorter string would be read past its end.
  const char* rows[7];
};

// Text searches the table from front to back, so the order is free, but a character listed twice
// would be drawn twice.
const Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {':', {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
};

// Also bounds a disc's radius, which keeps the squared distances within an int: 2 * 2048 * 2048 is
// 8388608.
const int kMaxSide = 2048;
const size_t kMaxPoints = 64;

class Painter {
public:
  // Stops at the first bad line and reports its number. The bitmap is then left partly painted, so
  // the caller must not use it after false.
  bool Run(std::istream& in, std::string* error) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // The cut comes before the words are split, so a '#' can't be drawn by "text" either.
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string command;
      // Blank and comment lines are skipped after they were counted, which keeps the reported
      // numbers equal to those in an editor.
      if (!(words >> command)) continue;
      std::string why;
      if (!Command(command, words, &why)) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
      }
    }
    // A width of 0 stands for "no size seen yet", here and in Command. This catches a script that
    // is empty or holds only comments.
    if (m_bmp.width == 0) {
      *error = "no size given";
      return false;
    }
    return true;
  }

  const PlatBitmap& Bitmap() const { return m_bmp; }

private:
  // Reads exactly count whole numbers and leaves later words unread. On failure part of out may
  // already be overwritten, so callers use the values only after true.
  static bool Ints(std::istream& in, int* out, int count) {
    for (int i = 0; i < count; ++i)
      if (!(in >> out[i])) return false;
    return true;
  }

  // Packs three components into 0xRRGGBB, so 255 128 0 becomes 0xFF8000. Values outside 0..255 are
  // refused because they would spill into the neighbouring component.
  static bool Colour(const int* v, uint32_t* out) {
    for (int i = 0; i < 3; ++i)
      if (v[i] < 0 || v[i] > 255) return false;
    *out = (static_cast<uint32_t>(v[0]) << 16) | (v[1] << 8) | v[2];
    return true;
  }

  // Points outside the picture are dropped, so shapes may hang over any edge. Colour and alpha
  // replace what was there; nothing is blended.
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < m_bmp.width && y < m_bmp.height) {
      size_t at = static_cast<size_t>(y) * m_bmp.width + x;
      m_bmp.pixels[at] = c;
      if (!m_bmp.alpha.empty()) m_bmp.alpha[at] = m_alpha;
    }
  }

  // The ranges are clipped before the loops, so a huge rectangle costs no more than the picture
  // itself. With x = -3 and w = 5 only columns 0 and 1 are painted; a width or height of zero or
  // less paints nothing.
  void Rect(int x, int y, int w, int h, uint32_t c) {
    for (int j = std::max(y, 0); j < std::min(y + h, m_bmp.height); ++j)
      for (int i = std::max(x, 0); i < std::min(x + w, m_bmp.width); ++i) Put(i, j, c);
  }

  // Scanline fill: for each row it collects where the outline crosses the row's centre line, sorts
  // the crossings and paints between them in pairs. Points alternate x and y, and the last one is
  // joined back to the first.
  void Polygon(const std::vector<int>& xy, uint32_t c) {
    size_t n = xy.size() / 2;
    for (int y = 0; y < m_bmp.height; ++y) {
      double cy = y + 0.5;
      std::vector<double> xs;
      for (size_t i = 0; i < n; ++i) {
        double x0 = xy[2 * i], y0 = xy[2 * i + 1];
        double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
        // An edge counts when its ends lie on different sides of the centre line. As points are
        // whole numbers and centres end in .5, no point lies on the line, horizontal edges drop
        // out and the division never meets zero. An edge from y = 0 to y = 2 crosses rows 0 and 1.
        if ((y0 <= cy) != (y1 <= cy)) xs.push_back(x0 + (cy - y0) * (x1 - x0) / (y1 - y0));
      }
      std::sort(xs.begin(), xs.end());
      // A pixel belongs to the span when its centre is at or right of the first crossing and left
      // of the second. Crossings at 1.0 and 3.0 paint pixels 1 and 2.
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int x = static_cast<int>(std::ceil(xs[k] - 0.5)); x < static_cast<int>(std::ceil(xs[k + 1] - 0.5)); ++x)
          Put(x, y, c);
    }
  }

  // Draws each '#' cell as a square of scale pixels, with x, y as the top left corner of the first
  // letter.
  void Text(int x, int y, int scale, uint32_t c, const std::string& text) {
    for (char ch : text) {
      for (const Glyph& g : kFont) {
        if (g.c != ch) continue;
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (g.rows[row][col] == '#') Rect(x + col * scale, y + row * scale, scale, scale, c);
      }
      // Five columns and one blank: at scale 2 a letter is 10 pixels wide and the next starts 12
      // further on. Characters without a glyph, such as the space, still advance and so leave a
      // gap.
      x += 6 * scale;
    }
  }

  // Each branch checks all its arguments before it paints, so a refused line changes no pixel. The
  // longest fixed argument list is the gradient's, with 8 numbers, and v must stay large enough
  // for it.
  bool Command(const std::string& cmd, std::istream& in, std::string* why) {
    int v[16];
    uint32_t c, c2;
    if (cmd == "size") {
      if (!Ints(in, v, 2) || v[0] <= 0 || v[1] <= 0 || v[0] > kMaxSide || v[1] > kMaxSide) return Bad(why, "bad size");
      m_bmp.width = v[0];
      m_bmp.height = v[1];
      m_bmp.pixels.assign(static_cast<size_t>(v[0]) * v[1], 0);
      return true;
    }
    if (m_bmp.width == 0) return Bad(why, "\"size\" must come first");
    if (cmd == "alpha") {
      if (!Ints(in, v, 1) || v[0] < 0 || v[0] > 255) return Bad(why, "bad alpha");
      // The alpha plane appears with the first "alpha" line. It starts at 255, so all that was
      // painted earlier stays opaque.
      if (m_bmp.alpha.empty()) m_bmp.alpha.assign(m_bmp.pixels.size(), 255);
      m_alpha = static_cast<uint8_t>(v[0]);
    } else if (cmd == "fill") {
      if (!Ints(in, v, 3) || !Colour(v, &c)) return Bad(why, "bad colour");
      Rect(0, 0, m_bmp.width, m_bmp.height, c);
    } else if (cmd == "vgradient") {
      // v holds the two rows, then the first colour from v[2] and the second from v[5]. Requiring
      // Y1 above Y0 also keeps the divisor below from being zero.
      if (!Ints(in, v, 8) || !Colour(v + 2, &c) || !Colour(v + 5, &c2) || v[1] <= v[0]) return Bad(why, "bad gradient");
      for (int y = std::max(v[0], 0); y < std::min(v[1], m_bmp.height); ++y) {
        // Measured from the unclipped Y0, so a gradient that starts above the picture keeps its
        // slope. The second colour itself is not reached: from 0 to 200 over rows 0 to 3 the
        // values are 0, 50, 100, 150.
        double t = static_cast<double>(y - v[0]) / (v[1] - v[0]);
        uint32_t mix = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          double a = (c >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
          mix |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
        }
        Rect(0, y, m_bmp.width, 1, mix);
      }
    } else if (cmd == "rect") {
      if (!Ints(in, v, 7) || !Colour(v + 4, &c)) return Bad(why, "bad rect");
      Rect(v[0], v[1], v[2], v[3], c);
    } else if (cmd == "disc") {
      if (!Ints(in, v, 6) || !Colour(v + 3, &c) || v[2] < 0 || v[2] > kMaxSide) return Bad(why, "bad disc");
      // Tests each pixel of the enclosing square by squared distance. Radius 0 paints one pixel,
      // radius 1 the centre and its four direct neighbours.
      for (int y = v[1] - v[2]; y <= v[1] + v[2]; ++y)
        for (int x = v[0] - v[2]; x <= v[0] + v[2]; ++x)
          if ((x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]) <= v[2] * v[2]) Put(x, y, c);
    } else if (cmd == "polygon") {
      if (!Ints(in, v, 3) || !Colour(v, &c)) return Bad(why, "bad colour");
      std::vector<int> xy;
      int n;
      while (in >> n) xy.push_back(n);
      // Six numbers make the smallest polygon, three points; an odd count would leave an x without
      // its y.
      if (xy.size() < 6 || xy.size() % 2 || xy.size() / 2 > kMaxPoints) return Bad(why, "bad points");
      Polygon(xy, c);
    } else if (cmd == "text") {
      if (!Ints(in, v, 6) || !Colour(v + 3, &c) || v[2] < 1 || v[2] > 64) return Bad(why, "bad text");
      // The words are joined with single spaces, so wider gaps in the script shrink to one.
      std::string word, text;
      while (in >> word) text += (text.empty() ? "" : " ") + word;
      Text(v[0], v[1], v[2], c, text);
    } else {
      return Bad(why, "unknown command \"" + cmd + "\"");
    }
    return true;
  }

  static bool Bad(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  PlatBitmap m_bmp;
  // Has no effect until an "alpha" line has created the plane.
  uint8_t m_alpha = 255;
};

// The 3-3-2 colour cube with a 4 x 4 ordered dither.
void ToPalette(PlatBitmap* bmp) {
  // Holds each threshold from 0 to 15 once, so a flat area mixes its two nearest levels in
  // sixteenths.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  bmp->palette.resize(256);
  for (int i = 0; i < 256; ++i) {
    // An index is laid out as rrrgggbb; 255 gives white and 0xE0 pure red.
    int r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
    bmp->palette[i] = (static_cast<uint32_t>(r * 255 / 7) << 16) | ((g * 255 / 7) << 8) | (b * 255 / 3);
  }
  bmp->indices.resize(bmp->pixels.size());
  for (int y = 0; y < bmp->height; ++y) {
    for (int x = 0; x < bmp->width; ++x) {
      size_t at = static_cast<size_t>(y) * bmp->width + x;
      uint32_t p = bmp->pixels[at];
      // Runs from -0.46875 to 0.46875, always less than half a level, so black and full brightness
      // are never dithered away.
      double d = (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
      // Scales a component to 0..steps, shifts it by the threshold and rounds. Red 128 gives 128 /
      // 255 * 7 = 3.51, which becomes 3 in eight of the sixteen cells and 4 in the other eight.
      auto level = [&](int channel, int steps) {
        double v = ((p >> channel) & 0xFF) / 255.0 * steps + d;
        return std::clamp(static_cast<int>(std::lround(v)), 0, steps);
      };
      int index = (level(16, 7) << 5) | (level(8, 7) << 2) | level(0, 3);
      bmp->indices[at] = static_cast<uint8_t>(index);
      // The true-colour pixels are replaced too, so both forms show the same picture. No neighbour
      // is read, which lets this happen in place.
      bmp->pixels[at] = bmp->palette[index];
    }
  }
}

}  // namespace

// Returns 2 for wrong arguments and 1 when reading, painting or saving fails.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--palette") != 0)) {
    std::fprintf(stderr, "usage: picgen <script> <out.bmp|out.png> [--palette]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "picgen: cannot read %s\n", argv[1]);
    return 1;
  }
  Painter painter;
  std::string error;
  if (!painter.Run(in, &error)) {
    std::fprintf(stderr, "picgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  PlatBitmap bmp = painter.Bitmap();
  // A fourth argument can only be --palette here, as the check at the top refused anything else.
  if (argc == 4) ToPalette(&bmp);
  const size_t n = std::strlen(argv[2]);
  // The length test keeps the pointer inside the name and demands at least one character before
  // the ending; letter case is ignored.
  const bool png = n > 4 && strcasecmp(argv[2] + n - 4, ".png") == 0;
  if (!(png ? platBitmapSavePng(argv[2], bmp, &error) : platBitmapSaveBmp(argv[2], bmp, &error))) {
    std::fprintf(stderr, "picgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
