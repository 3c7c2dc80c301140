// A node's tint is one more light of its colour and amount: it reaches a
// model that no light reaches, and one that is not lit at all, in both paths
// (the loadout's glow on the stores is such a tint).
#include "pipe_fixture.h"

using namespace ptest;

namespace {

class TintTest : public PipelineTest {
 protected:
  // A grey quad across the middle of the view, of an unlit model.
  void DrawGreyQuad(int hardware, float level) {
    Start(hardware);
    LookDownZ(1.0f, 1000.0f);
    Model3D* m = dModModelNew();
    ASSERT_EQ(Quad(m, Flat(128, 128, 128), -5, -5, 5, 5, -10), 0);
    Finish(m);
    m->flags &= ~M3D_LIT;
    const float red[3] = {1.0f, 0.2f, 0.2f};
    dModSetTint(red, level);
    Draw(m, 0);
    dModSetTint(nullptr, 0.0f);
  }
  // The 565 channels of the view's middle pixel.
  int Red() const { return At(kWidth / 2, kHeight / 2) >> 11; }
  int Green() const { return (At(kWidth / 2, kHeight / 2) >> 5) & 63; }
};

TEST_F(TintTest, TheTintLightsAnUnlitFlatModelInSoftware) {
  struct Case {
    float level;
    int redMin, redMax, greenMin, greenMax;
  };
  // Grey 128 is 16 of 31 red and 32 of 63 green; the tint pulls it towards
  // (1.0, 0.2, 0.2) by its level.
  const Case cases[] = {{0.0f, 16, 16, 32, 32}, {0.5f, 22, 25, 20, 24}, {1.0f, 29, 31, 11, 14}};
  for (const Case& c : cases) {
    DrawGreyQuad(0, c.level);
    EXPECT_GE(Red(), c.redMin) << c.level;
    EXPECT_LE(Red(), c.redMax) << c.level;
    EXPECT_GE(Green(), c.greenMin) << c.level;
    EXPECT_LE(Green(), c.greenMax) << c.level;
  }
}

TEST_F(TintTest, TheTintLightsAnUnlitFlatModelInHardware) {
  for (float level : {0.0f, 0.5f, 1.0f}) {
    DrawGreyQuad(1, level);
    ASSERT_EQ(Polys().size(), 1u) << level;
    const DriverPoly& p = Polys()[0];
    if (level == 0.0f) {
      EXPECT_EQ(p.slot, 0) << "no tint: a flat polygon";
      continue;
    }
    EXPECT_EQ(p.slot, 1) << level << ": a lit polygon";
    ASSERT_TRUE(p.hasFogs) << level;
    for (float f : p.fogs) EXPECT_FLOAT_EQ(f, level) << "the tint rides on the saturated light";
  }
}

}  // namespace
