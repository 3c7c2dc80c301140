// Screen effects on the effect target: the tint formula on both formats, waves
// and blurs at the buffer's edges, noise at and below strength 0, the green
// filter, the ripple's bounds and the thick fading lines; and a tinted
// picture compared with its stored reference (VXA_UPDATE_REFERENCE rewrites it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "png_file.h"
#include "qUtil.h"
#include "render_fixture.h"

namespace {

constexpr int kW = 64, kH = 48;

struct Channels {
  uint32_t r, g, b;
};

Channels Split(uint32_t p, bool is565) {
  return is565 ? Channels{p >> 11, (p >> 5) & 63, p & 31} : Channels{(p >> 10) & 31, (p >> 5) & 31, p & 31};
}

uint16_t Join(Channels c, bool is565) {
  return static_cast<uint16_t>(is565 ? (c.r << 11 | c.g << 5 | c.b) : (c.r << 10 | c.g << 5 | c.b));
}

// A picture whose every pixel differs from its neighbours.
uint16_t Pattern(int x, int y, bool is565) {
  return Join(Channels{static_cast<uint32_t>((x * 7 + y) & 31), static_cast<uint32_t>((x * 3 + y * 5) & (is565 ? 63 : 31)),
                       static_cast<uint32_t>((x + y * 11) & 31)},
              is565);
}

class EffectsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    qUtlSRand(7);
    qVidSetModeSize(QVID_640x480x16);
    target.Open(kW, kH, Is565());
    Fill();
    qRndrSetEffectTarget(target.pixels.data(), kW, kH, kW * 2);
  }
  void TearDown() override {
    qRndrClearTint();
    qRndrTerm();
  }
  bool Is565() const { return GetParam(); }
  void Fill() {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) target.pixels[y * kW + x] = Pattern(x, y, Is565());
  }
  uint16_t Original(int x, int y) const { return Pattern(x, y, Is565()); }
  rtest::Target target;
};

TEST_P(EffectsTest, TintMixesEveryChannelByItsThirtySeconds) {
  const uint16_t tint = Join(Channels{31, Is565() ? 50u : 25u, 4}, Is565());
  for (double amount : {0.0, 0.25, 0.5, 0.8, 1.0}) {
    Fill();
    qRndrSetTint(tint, nullptr, amount);
    qRndrApplyTint();
    EXPECT_TRUE(qRndrPendingTint()->pending) << "applying leaves the tint pending";
    const uint32_t h = static_cast<uint32_t>(amount * 32), w = static_cast<uint32_t>((1 - amount) * 32);
    const Channels t = Split(tint, Is565());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Channels p = Split(Original(x, y), Is565());
        const Channels want{(h * t.r >> 5) + (w * p.r >> 5), (h * t.g >> 5) + (w * p.g >> 5),
                            (h * t.b >> 5) + (w * p.b >> 5)};
        ASSERT_EQ(target.At(x, y), Join(want, Is565())) << "amount " << amount << " at " << x << "," << y;
      }
  }
  qRndrClearTint();
  Fill();
  qRndrApplyTint();
  EXPECT_EQ(target.At(5, 5), Original(5, 5)) << "a cancelled tint is not applied";
}

// Columns left..right inclusive, rows top..bottom - 1: the stored rectangle's own convention.
TEST_P(EffectsTest, TintCoversItsRectangleClampedToTheTarget) {
  const RenderRect r{-5, 10, 20, 12};
  qRndrSetTint(0, &r, 1.0);
  qRndrApplyTint();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x <= 20 && y >= 10 && y < 12;
      ASSERT_EQ(target.At(x, y), inside ? 0 : Original(x, y)) << x << "," << y;
    }
}

TEST_P(EffectsTest, WavesShiftColumnAndRowGroupsAndKeepInsideTheBuffer) {
  // Amplitude below 1 moves nothing; a period of 0 does nothing.
  qRndrWaveV(0.9f, 4, 1.5f, nullptr);
  qRndrWaveH(0.9f, 4, 1.5f, nullptr);
  qRndrWaveV(10.0f, 0, 1.5f, nullptr);
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(target.pixels[i], Original(i % kW, i / kW));

  // Period 1 at phase pi/2: every column moves up by trunc(3 x sin(pi/2)) = 3,
  // the bottom rows keep their pixels.
  qRndrWaveV(3.0f, 1, 1.5707964f, nullptr);
  for (int x = 0; x < kW; ++x) {
    for (int y = 0; y < kH - 3; ++y) ASSERT_EQ(target.At(x, y), Original(x, y + 3)) << x << "," << y;
    for (int y = kH - 3; y < kH; ++y) ASSERT_EQ(target.At(x, y), Original(x, y));
  }
  Fill();
  // Negative amplitude moves right; a rectangle reaching past the edge is clamped.
  const RenderRect r{40, 0, kW + 30, kH};
  qRndrWaveH(-2.0f, 1, 1.5707964f, &r);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(target.At(x, y), Original(x, y));
    for (int x = 42; x < kW; ++x) ASSERT_EQ(target.At(x, y), Original(x - 2, y)) << x << "," << y;
  }
}

TEST_P(EffectsTest, WaveGroupsShiftByTheirOwnPhase) {
  // Period 2: group 0 at phase 0 stays, group 1 shifts by trunc(4 sin(0.5)) = 1.
  qRndrWaveH(4.0f, 2, 0.0f, nullptr);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW - 1; ++x)
      ASSERT_EQ(target.At(x, y), (y % 2) ? Original(x + 1, y) : Original(x, y)) << x << "," << y;
}

TEST_P(EffectsTest, BlursFilterInsideAndKeepTheBordersAtTheBufferEdges) {
  struct Case {
    int type;
    bool rows, columns;  // filtered along
  } cases[] = {{Q_RNDR_BLUR_H, false, true}, {Q_RNDR_BLUR_V, true, false}, {0, true, true}};
  for (const Case& c : cases) {
    Fill();
    qRndrRectEffect(nullptr, c.type);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool border = x == 0 || x == kW - 1 || y == 0 || y == kH - 1;
        const bool hBorder = x == 0 || x == kW - 1, vBorder = y == 0 || y == kH - 1;
        if ((c.columns && hBorder) || (c.rows && vBorder) || (c.type == 0 && border)) {
          ASSERT_EQ(target.At(x, y), Original(x, y)) << "type " << c.type << " edge " << x << "," << y;
          continue;
        }
        auto at = [&](int dx, int dy) { return Split(Original(x + dx, y + dy), Is565()); };
        auto f = [](uint32_t a, uint32_t b, uint32_t cc) { return (a + 2 * b + cc) >> 2; };
        Channels want;
        if (c.type == Q_RNDR_BLUR_H) {
          want = {f(at(-1, 0).r, at(0, 0).r, at(1, 0).r), f(at(-1, 0).g, at(0, 0).g, at(1, 0).g),
                  f(at(-1, 0).b, at(0, 0).b, at(1, 0).b)};
        } else if (c.type == Q_RNDR_BLUR_V) {
          want = {f(at(0, -1).r, at(0, 0).r, at(0, 1).r), f(at(0, -1).g, at(0, 0).g, at(0, 1).g),
                  f(at(0, -1).b, at(0, 0).b, at(0, 1).b)};
        } else {
          auto v = [&](int dx) {
            return Channels{f(at(dx, -1).r, at(dx, 0).r, at(dx, 1).r), f(at(dx, -1).g, at(dx, 0).g, at(dx, 1).g),
                            f(at(dx, -1).b, at(dx, 0).b, at(dx, 1).b)};
          };
          const Channels l = v(-1), m = v(0), r = v(1);
          want = {f(l.r, m.r, r.r), f(l.g, m.g, r.g), f(l.b, m.b, r.b)};
        }
        ASSERT_EQ(target.At(x, y), Join(want, Is565())) << "type " << c.type << " at " << x << "," << y;
      }
  }
}

TEST_P(EffectsTest, NoiseWritesNothingAtStrengthZeroOrBelowAndEveryPixelAtOne) {
  const uint16_t c1 = 0x0001, c2 = 0x0002, c3 = 0x0003;
  for (float density : {0.0f, -0.5f}) {
    qRndrNoise(nullptr, c1, density, c2, c3);
    for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(target.pixels[i], Original(i % kW, i / kW)) << density;
  }
  qRndrNoise(nullptr, c1, 1.0f, c2, c3);
  std::set<uint16_t> seen;
  for (uint16_t p : target.pixels) {
    ASSERT_TRUE(p == c1 || p == c2 || p == c3) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 3u);
  Fill();
  const RenderRect r{kW - 10, kH - 4, kW + 50, kH + 50};
  qRndrNoise(&r, c1, 0.5f, c2, c3);
  int written = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool changed = target.At(x, y) != Original(x, y);
      if (x < kW - 10 || y < kH - 4) {
        ASSERT_FALSE(changed) << x << "," << y;
      }
      written += changed;
    }
  EXPECT_GT(written, 5);
  EXPECT_LT(written, 35);
}

TEST_P(EffectsTest, DarkenKeepsOnlyGreen) {
  const uint16_t green = Is565() ? 0x07E0 : 0x03E0;
  const RenderRect r{10, 10, 20, 30};
  qRndrDarken(&r);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= 10 && x < 20 && y >= 10 && y < 30;
      ASSERT_EQ(target.At(x, y), inside ? (Original(x, y) & green) : Original(x, y));
    }
}

TEST_P(EffectsTest, RippleInsideItsBoundsIsTheSameWithAndWithoutTesting) {
  qRndrRipple(30, 24, 4, 14, 3.0f, 2.0f, 0.7f, nullptr);
  const std::vector<uint16_t> unbounded = target.pixels;
  EXPECT_NE(unbounded, std::vector<uint16_t>(target.pixels.size()));
  int changed = 0;
  for (int i = 0; i < kW * kH; ++i) changed += unbounded[i] != Original(i % kW, i / kW);
  EXPECT_GT(changed, 50) << "the ring moved pixels";
  Fill();
  const RenderRect bounds{2, 2, kW - 2, kH - 2};
  qRndrRipple(30, 24, 4, 14, 3.0f, 2.0f, 0.7f, &bounds);
  EXPECT_EQ(target.pixels, unbounded);
  // Outside the ring's square nothing moves; a ring past the edge stays in the buffer.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (std::abs(x - 30) > 14 || std::abs(y - 24) > 14) {
        ASSERT_EQ(unbounded[y * kW + x], Original(x, y));
      }
  Fill();
  qRndrRipple(2, 2, 3, 20, 40.0f, 1.0f, 0.0f, nullptr);
  qRndrRipple(30, 24, 10, 10, 3.0f, 2.0f, 0.7f, nullptr);  // inner at least outer: nothing
}

TEST_P(EffectsTest, FadeLinesBlendFromTailToHeadInsideTheShrunkClip) {
  target.pixels.assign(target.pixels.size(), 0);
  const uint16_t white = Is565() ? 0xFFFF : 0x7FFF;
  // Head at (40, 10) fully bright, tail 20 pixels left fully dark, 2 thick.
  const RenderLineRecord lines[] = {{40, 10, -20, 0, white, 1.0f, 0.0f, 2},
                                    {5, 40, 60, 0, white, 1.0f, 1.0f, 3}};  // reaches past the edges
  qRndrDrawLineList(lines, 2, nullptr);
  EXPECT_EQ(target.At(40, 10), white);
  EXPECT_EQ(target.At(40, 11), white) << "mostly horizontal lines grow downward";
  EXPECT_EQ(target.At(40, 12), 0);
  EXPECT_EQ(target.At(20, 10), 0) << "the tail's alpha 0 leaves the pixel";
  const Channels mid = Split(target.At(30, 10), Is565());
  EXPECT_GT(mid.r, 8u);
  EXPECT_LT(mid.r, 24u);
  for (int x = 0; x < kW; ++x) {
    const bool drawn = x >= 5 + 0 && x < kW - 3;
    ASSERT_EQ(target.At(x, 40) == white, drawn) << x;
  }
  EXPECT_EQ(target.At(10, 43), 0);
}

// Over a picture whose channels lie both below and above the line's colour,
// each covered pixel moves toward it by the weight, rounded down per channel
// (the difference shifted arithmetically), on both lines' orientations.
TEST_P(EffectsTest, FadeLinesBlendEachChannelTowardTheColour) {
  const bool is565 = Is565();
  const Channels c{20, is565 ? 40u : 20u, 9};
  const uint16_t colour = Join(c, is565);
  // Constant alphas: 0.5 weighs 127, 0.3 weighs 76.
  const RenderLineRecord lines[] = {{50, 6, -40, 0, colour, 0.5f, 0.5f, 3},
                                    {8, 40, 0, -30, colour, 0.3f, 0.3f, 2}};
  qRndrDrawLineList(lines, 2, nullptr);
  auto blend = [](uint32_t s, uint32_t d, int a) {
    return static_cast<uint32_t>(static_cast<int>(d) + ((static_cast<int>(s) - static_cast<int>(d)) * a >> 8));
  };
  auto expect = [&](int x, int y, int a) {
    const Channels d = Split(Original(x, y), is565);
    const Channels e{blend(c.r, d.r, a), blend(c.g, d.g, a), blend(c.b, d.b, a)};
    ASSERT_EQ(target.At(x, y), Join(e, is565)) << x << "," << y;
  };
  for (int x = 10; x <= 50; ++x)
    for (int k = 0; k < 3; ++k) expect(x, 6 + k, 127);
  for (int y = 10; y <= 40; ++y)
    for (int k = 0; k < 2; ++k) expect(8 + k, y, 76);
  EXPECT_EQ(target.At(9, 5), Original(9, 5)) << "nothing outside the lines";
}

// Lines in every direction, crossing each edge of a clip and fading through
// the weights that leave a pixel, compared with a walk that tests each of its
// steps: a line draws exactly the steps inside the clip shrunk by its
// thickness whose weight is above the format's least.
TEST_P(EffectsTest, FadeLinesDrawEveryStepInsideTheClipAndNoOther) {
  const bool is565 = Is565();
  const int low = is565 ? 3 : 7;
  const RenderRect clip{6, 5, 57, 41};
  std::vector<uint16_t> want(target.pixels);
  auto blend = [](uint32_t s, uint32_t d, int a) {
    return static_cast<uint32_t>(static_cast<int>(d) + ((static_cast<int>(s) - static_cast<int>(d)) * a >> 8));
  };
  auto walk = [&](const RenderLineRecord& l) {
    const int t = l.thickness, steps = std::max(std::abs(l.dx), std::abs(l.dy));
    const bool horizontal = std::abs(l.dx) >= std::abs(l.dy);
    const int32_t a0 = static_cast<int32_t>(l.alpha1 * 255.0f * 65536.0f);
    const int32_t a1 = static_cast<int32_t>(l.alpha0 * 255.0f * 65536.0f);
    for (int i = 0; i <= steps; ++i) {
      const int32_t fx = (l.x + l.dx) * 65536 + 32768 + i * (steps ? -l.dx * 65536 / steps : 0);
      const int32_t fy = (l.y + l.dy) * 65536 + 32768 + i * (steps ? -l.dy * 65536 / steps : 0);
      const int a = (a0 + i * (steps ? (a1 - a0) / steps : 0)) >> 16;
      const int px = fx >> 16, py = fy >> 16;
      if (px < clip.left + t || px >= clip.right - t || py < clip.top + t || py >= clip.bottom - t || a <= low)
        continue;
      for (int k = 0; k < t; ++k) {
        uint16_t& d = want[static_cast<size_t>((py + (horizontal ? k : 0)) * kW + px + (horizontal ? 0 : k))];
        const Channels c = Split(l.colour, is565), o = Split(d, is565);
        d = a >= 252 ? static_cast<uint16_t>(l.colour)
                     : Join(Channels{blend(c.r, o.r, a), blend(c.g, o.g, a), blend(c.b, o.b, a)}, is565);
      }
    }
  };
  std::vector<RenderLineRecord> lines;
  uint32_t seed = 99;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 400; ++i) {
    const float head = static_cast<float>(next(130)) / 100.0f, tail = static_cast<float>(next(130)) / 100.0f;
    lines.push_back(RenderLineRecord{next(kW + 20) - 10, next(kH + 20) - 10, next(81) - 40, next(61) - 30,
                                     Pattern(next(kW), next(kH), is565), head, tail, 1 + next(3)});
  }
  lines.push_back(RenderLineRecord{30, 20, 0, 0, 0, 1.0f, 1.0f, 2});  // a point
  // Weighing the least that still leaves the pixel, and one more.
  for (int w : {low, low + 1}) {
    const float a = (static_cast<float>(w) + 0.5f) / 255.0f;
    lines.push_back(RenderLineRecord{12 + 4 * w, 30, 0, -20, 0, a, a, 1});
  }
  for (const RenderLineRecord& l : lines) walk(l);
  qRndrDrawLineList(lines.data(), static_cast<int>(lines.size()), &clip);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(target.At(x, y), want[static_cast<size_t>(y * kW + x)]) << x << "," << y;
}

TEST_P(EffectsTest, RotatedCopyTurnsItsSquareAndLeavesTheRest) {
  // Half a turn about (20, 20): a pixel at +d from the centre shows the one at -d.
  qRndrRotateCopy(20, 20, 0, 8, 0, 16.0f, 8.0f, nullptr);
  for (int y = 16; y < 24; ++y)
    for (int x = 16; x < 24; ++x) EXPECT_EQ(target.pixels[y * kW + x], Original(39 - x, 39 - y)) << x << "," << y;
  EXPECT_EQ(target.pixels[15 * kW + 15], Original(15, 15)) << "outside the square nothing changes";
  EXPECT_EQ(target.pixels[24 * kW + 24], Original(24, 24));
  // No turn and no swell copies the square onto itself; a square at the edge is cut.
  Fill();
  qRndrRotateCopy(20, 20, 0, 8, 0, 0.0f, 0.0f, nullptr);
  for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(target.pixels[i], Original(i % kW, i / kW));
  qRndrRotateCopy(0, 0, 45, 16, 4, 0.0f, 0.0f, nullptr);
  qRndrRotateCopy(kW - 1, kH - 1, 30, 64, 8, 16.0f, 3.0f, nullptr);
  qRndrRotateCopy(10, 10, 0, 0, 0, 0.0f, 0.0f, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, EffectsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "565" : "555"; });

// A half-strength orange tint over a colour gradient, pixel for pixel.
TEST(EffectsFrame, TintedPictureMatchesItsReference) {
  constexpr int w = 96, h = 64;
  rtest::Target t;
  qVidSetModeSize(QVID_640x480x16);
  t.Open(w, h, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t.pixels[y * w + x] = static_cast<uint16_t>(qVidPackRGB(x * 255 / w, y * 255 / h, 128));
  qRndrSetEffectTarget(t.pixels.data(), w, h, w * 2);
  const RenderRect r{16, 8, 79, 56};
  qRndrSetTint(qVidPackRGB(255, 120, 0), &r, 0.5);
  qRndrApplyTint();
  qRndrClearTint();
  const rtest::RgbImage got = rtest::FromPixels(t.pixels, w, h, true);
  const std::string path = std::string(DRAXIL_TEST_SOURCE_DIR) + "/reference/tint_565.png";
  if (std::getenv("VXA_UPDATE_REFERENCE")) {
    ASSERT_TRUE(rtest::PngWrite(path, got));
  }
  rtest::RgbImage stored;
  ASSERT_TRUE(rtest::PngRead(path, &stored)) << "missing reference image " << path;
  EXPECT_EQ(rtest::ToPixels(stored, true), t.pixels);
  qRndrTerm();
}

}  // namespace
