// Model-system start-up and settings: start values, the mode-dependent ones,
// the GfxFlags binding and the fog colour handed to the rasteriser.
#include "model_fixture.h"
#include "qCfg.h"
#include "qRender.h"

using namespace modtest;

namespace {

// Checks the model system's settings through the values its setters and start-up calls leave in
// g_dMod, g_videoDriver and the rasteriser's colour table. Some values depend on the video mode,
// so the tests switch the mode first and then run dModInit or dModArraysAlloc again to have them
// worked out anew. The mode is global, so the teardown goes back to software mode before the base
// fixture's own teardown runs.
class SettingsTest : public ModelTest {
 protected:
  void TearDown() override {
    qVidSetHardware(0);
    ModelTest::TearDown();
  }
};

TEST_F(SettingsTest, StartValues) {
  EXPECT_FLOAT_EQ(g_dMod.smallPolyLimit[0], 4.0f);
  EXPECT_FLOAT_EQ(g_dMod.smallPolyLimit[1], 40.0f);
  EXPECT_EQ(g_dMod.paletteShading, 1);
  EXPECT_EQ(g_dMod.vertexShading, 0);
  EXPECT_FLOAT_EQ(g_dMod.opacity, 1.0f);
  EXPECT_FLOAT_EQ(g_dMod.priorityFactor, 0.01f);
  EXPECT_FLOAT_EQ(dModGetBFETolerance(), 0.005f);
  EXPECT_DOUBLE_EQ(g_dMod.coplanarTolerance, 0.005);
  EXPECT_DOUBLE_EQ(g_dMod.colinearTolerance, 0.001);
  EXPECT_FLOAT_EQ(dModGetVertexMergeTolerance(), 0.001f);
  EXPECT_FLOAT_EQ(g_dMod.texturesPerMeter[1], 0.2f);
  EXPECT_EQ(dModMaterialArraySize(), 64);
  EXPECT_EQ(dModModel3DArraySize(), 32);
}

TEST_F(SettingsTest, SettersStoreTheirValues) {
  dModSetSmallPolygonReject(3.0f);
  // One argument sets both limits, at 2 and 20 times its value: 3.0 gives 6 and 60.
  EXPECT_FLOAT_EQ(g_dMod.smallPolyLimit[0], 6.0f);
  EXPECT_FLOAT_EQ(g_dMod.smallPolyLimit[1], 60.0f);
  const float red[3] = {1, 0, 0};
  dModSetTint(red, 0.5f);
  EXPECT_EQ(g_dMod.tintOn, 1);
  dModSetTint(nullptr, 0.001f);  // below one step: off, colour kept
  EXPECT_EQ(g_dMod.tintOn, 0);
  EXPECT_FLOAT_EQ(g_dMod.tintColor[0], 1.0f);
  dModSetVertexMergeTolerance(0.01f);
  EXPECT_FLOAT_EQ(dModGetVertexMergeTolerance(), 0.01f);
}

TEST_F(SettingsTest, HardwareModeDecidesShadingAndDepthTolerance) {
  qVidSetHardware(1);
  dModInit();
  EXPECT_EQ(g_dMod.paletteShading, 0);
  EXPECT_FLOAT_EQ(g_dMod.priorityFactor, 0.02f);
  EXPECT_FLOAT_EQ(g_videoDriver.depthTolerance, 0.02f);
  dModSetPaletteShading(1);  // ignored in hardware mode
  EXPECT_EQ(g_dMod.paletteShading, 0);
  dModSetInverseZTolerance(0.03f);
  EXPECT_FLOAT_EQ(g_videoDriver.depthTolerance, 0.03f);

  qVidSetHardware(0);
  dModSetPaletteShading(0);
  EXPECT_EQ(g_dMod.paletteShading, 0);
  dModArraysAlloc();  // the start-up sets it by mode, over earlier calls
  EXPECT_EQ(g_dMod.paletteShading, 1);
}

TEST_F(SettingsTest, GfxFlagsFollowTheLiveSetting) {
  EXPECT_EQ(*g_dMod.gfxFlags, -1);  // no setting: every bit
  qCfgSetting* s = qCfgRegister("GfxFlags_SW", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
  ASSERT_NE(s, nullptr);
  s->value.i = 5;
  dModInit();
  EXPECT_EQ(*g_dMod.gfxFlags, 5);
  // Written without another dModInit: the new value shows at once because gfxFlags points at the
  // setting's own storage.
  s->value.i = 1;
  EXPECT_EQ(*g_dMod.gfxFlags, 1);
  qCfgTerm();
  // qCfgTerm ends the registered setting, so start-up has to run again to bind the pointer to the
  // every-bit default.
  dModInit();
  EXPECT_EQ(*g_dMod.gfxFlags, -1);
}

TEST_F(SettingsTest, FogColourReachesTheRasteriserOnlyWhenItMoves) {
  qRndrInit();
  auto current = [] {
    qRndrUseFogColor();
    return qRndrCurrentColorTable()->red;
  };
  dModSetFogColor(0.0f, 0.5f, 0.5f);
  EXPECT_EQ(dModApplyFogColor(), 1);
  EXPECT_FLOAT_EQ(current(), 0.0f);
  dModSetFogColor(0.005f, 0.505f, 0.505f);
  EXPECT_EQ(dModApplyFogColor(), 0);
  EXPECT_FLOAT_EQ(current(), 0.0f);
  // The comparison is with the colour last applied, not the one last set. Red is 0.01 from the
  // applied 0.0 and counts as moved; from the skipped 0.005 it would be only 0.005, a step just
  // shown to be too small.
  dModSetFogColor(0.01f, 0.5f, 0.5f);
  EXPECT_EQ(dModApplyFogColor(), 1);
  EXPECT_FLOAT_EQ(current(), 0.01f);
  dModSetFogColor(2.0f, 0.5f, 0.5f);  // clamped
  dModApplyFogColor();
  EXPECT_FLOAT_EQ(current(), 1.0f);
  qRndrTerm();
}

TEST_F(SettingsTest, StartAndStopAreSafeTwice) {
  dModArraysAlloc();
  EXPECT_EQ(dModMaterialArraySize(), 64);
  dModTerm();
  // The second stop finds the arrays already gone and must leave both sizes at 0, from which a new
  // allocation starts with the defaults.
  dModTerm();
  EXPECT_EQ(dModModel3DArraySize(), 0);
  EXPECT_EQ(dModMaterialArraySize(), 0);
  dModArraysAlloc();
  EXPECT_EQ(dModModel3DArraySize(), M3D_ARRAY_DEFAULT);
  EXPECT_EQ(dModMaterialArraySize(), MATL_ARRAY_DEFAULT);
}

}  // namespace
