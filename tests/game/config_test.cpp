// The game's configuration: the rules of "detail.qrd", the two variants of the
// hardware settings, the video modes and the view rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "config.h"
#include "qClass.h"
#include "qCfg.h"
#include "qReader.h"
#include "qSys.h"
#include "qrdtext.h"
#include "reader_archive.h"

namespace {

using testdata::Parse;

// Checks the configuration from the bottom up: single comparisons, whole conditions, the choice
// among rules, then the settings themselves. The rule tests run without set-up, while the later
// ones run between the fixture's CfgInit and CfgTerm and work on the module's global settings.
// Info builds a system record by hand, so conditions meet known values; fields that are not passed
// stay zero.
qSysInfo Info(int cpuClass, int mhz, int ramKB, int flags = 0) {
  qSysInfo i{};
  i.cpuClass = cpuClass;
  i.cpuMHz = mhz;
  i.ramKB = ramKB;
  i.flags = flags;
  return i;
}

// For 200 the lower edge of "~=" lies between 196 and 197, and zero does not match even zero. "=>"
// gives 0 although the two sides are equal.
TEST(ConfigRules, ComparisonOperators) {
  struct Case {
    int s;
    const char* op;
    int v;
    int holds;
  } cases[] = {
      {197, "~=", 200, 1}, {196, "~=", 200, 0}, {5, "==", 5, 1}, {5, "!=", 5, 0}, {4, "<", 5, 1},
      {5, "<=", 5, 1},     {6, ">", 5, 1},      {5, ">=", 6, 0}, {5, "=>", 5, 0}, {0, "~=", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CfgCompare(c.s, c.op, c.v), c.holds) << c.s << c.op << c.v;
}

// An unknown key on the left reads as 0 and can still match, but an unknown symbol or a missing
// value on the right makes the condition false. VIDEO_KB is 0 because Info leaves it unset. With
// class 5, the operand 4.9 counts as 4, so "==" fails and ">" holds.
TEST(ConfigRules, ConditionsOnSystemValues) {
  qSysInfo info = Info(5, 197, 65536, Q_SYS_3D_HARDWARE);
  struct Case {
    const char* condition;
    int holds;
  } cases[] = {
      {"DEFAULT", 1},
      {"(CPU_MHZ ~= 200)", 1},
      {"(CPU_CLASS == CPU_CLASS_PENTIUM)", 1},
      {"(CPU_CLASS == 4.9)", 0},
      {"(CPU_CLASS > 4.9)", 1},       // a float operand compares truncated
      {"(RAM_KB >= 65536)", 1},
      {"(HW_ACCEL == TRUE)", 1},
      {"(VIDEO_KB == 0)", 1},
      {"(NO_SUCH_KEY == 0)", 1},      // unknown keys read 0
      {"(CPU_CLASS == NO_SYMBOL)", 0},
      {"(CPU_CLASS ==)", 0},
      {"OTHERWISE", 0},
  };
  for (const Case& c : cases) {
    qRdrNode* cond = Parse(c.condition);
    EXPECT_EQ(CfgRuleHolds(cond, info), c.holds) << c.condition;
    qRdrFree(cond);
  }
}

TEST(ConfigRules, FirstHoldingRuleOrFallback) {
  // The rules read the module's copy of the system information, which is
  // zero until CfgInit: a zero clock is below 200 MHz.
  qRdrNode* tree = Parse(
      "( VMode ( ((CPU_MHZ > 500) QVID_1024x768x16) ((CPU_MHZ < 200) 4.9) (DEFAULT 7) )"
      "  SoundLOD ( ((CPU_MHZ > 500) LOW) ) )");
  // 0 > 500 fails, 0 < 200 holds, and its value 4.9 is cut to 4; the DEFAULT rule behind it is not
  // used.
  EXPECT_EQ(CfgDefaultFromRules(tree, "VMode", 5), 4);
  EXPECT_EQ(CfgDefaultFromRules(tree, "SoundLOD", 9), 9);   // no rule holds
  EXPECT_EQ(CfgDefaultFromRules(tree, "Missing", 3), 3);
  EXPECT_EQ(CfgDefaultFromRules(nullptr, "VMode", 5), 5);
  qRdrFree(tree);
}

// The archive is mounted before CfgInit. A failed ASSERT in SetUp skips the test body, but
// TearDown still runs.
class Config : public ::testing::Test {
protected:
  void SetUp() override {
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
  }
  void TearDown() override {
    qRdrDropArchives(1);
    qRdrTerm();
    CfgTerm();
  }
};

// Ended settings read as unset, not from the freed records: a program or a
// test that ends them and reads one afterwards gets the default.
TEST_F(Config, EndedSettingsReadAsUnset) {
  CfgSetSoundVolume(0.75f);
  CfgSetVMode(5);
  ASSERT_FLOAT_EQ(CfgGetSoundVolume(), 0.75f);
  CfgTerm();
  EXPECT_FLOAT_EQ(CfgGetSoundVolume(), 0.0f);
  EXPECT_EQ(CfgGetVMode(), 0);
  EXPECT_EQ(CfgGetRender(), nullptr);
  // Starts the settings again so that TearDown ends a running set; the reader and its archive are
  // still up.
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  ASSERT_EQ(CfgInit(), 1);
}

// The graphics flags are kept once per hardware variant, and the card flag picks the copy that
// both setter and getter use. Writing 0x22 under flag 1 must leave 0x11 under flag 0.
TEST_F(Config, VariantFollowsTheCardFlag) {
  CfgSetHWCardFlag(0);
  CfgSetGfxFlags(0x11);
  CfgSetHWCardFlag(1);
  CfgSetGfxFlags(0x22);
  EXPECT_EQ(CfgGetGfxFlags(), 0x22u);
  CfgSetHWCardFlag(0);
  EXPECT_EQ(CfgGetGfxFlags(), 0x11u);
}

TEST_F(Config, VideoModesSetTheRectangles) {
  CfgSetVMode(3);
  EXPECT_EQ(CfgGetRender()->width, 320);
  EXPECT_EQ(CfgGetRender()->lastY, 239);
  EXPECT_EQ(CfgGetDisplayWidth(), 640);
  EXPECT_EQ(CfgGetDisplayDepth(), 16);
  EXPECT_EQ(CfgGetReplicate(), 1);

  // The last display pixel must land on the last render pixel; plain halving would give 319.5 and
  // 239.5.
  CfgPoint p{639.0f, 479.0f};
  CfgMapDisplayPointToRender(&p);
  EXPECT_FLOAT_EQ(p.x, 319.0f);
  EXPECT_FLOAT_EQ(p.y, 239.0f);

  // The mode number reads 0 afterwards, not the earlier 3, although the render width is still that
  // of mode 3.
  CfgSetVMode(4);   // not a mode: the rectangles stay
  EXPECT_EQ(CfgGetVMode(), 0);
  EXPECT_EQ(CfgGetRender()->width, 320);

  CfgSetVMode(7);
  EXPECT_EQ(CfgGetWindowWidth(), 1024);
  EXPECT_EQ(CfgGetReplicate(), 0);
  p = {639.0f, 479.0f};
  CfgMapDisplayPointToRender(&p);
  EXPECT_FLOAT_EQ(p.x, 639.0f);
}

TEST_F(Config, DefaultsAndPlainValues) {
  EXPECT_EQ(CfgGetHWCardDev(), 999);
  EXPECT_EQ(CfgGetGameCtlOptions(), 8);
  EXPECT_FLOAT_EQ(CfgGetSoundVolume(), 1.0f);
  EXPECT_EQ(CfgGetVStride(), 1);
  EXPECT_EQ(CfgGetCameraNode(), nullptr);
  // Fuel has two stored values, and the network flag decides which one CfgGetFuel returns: 1
  // without a network, 2 with it.
  CfgSetFuel(1);
  CfgSetMPFuel(2);
  EXPECT_EQ(CfgGetFuel(), 1);
  CfgSetNetwork(1);
  EXPECT_EQ(CfgGetFuel(), 2);
  CfgSetNetwork(0);
}

// Twenty bytes hold nineteen characters and the terminator, and the "h" of "much" is the
// nineteenth.
TEST_F(Config, PlayerNameStaysTerminated) {
  CfgSetPlayerName("A name that is much longer than twenty bytes");
  EXPECT_EQ(std::string(CfgGetPlayerName()), "A name that is much");
}

}  // namespace

namespace {

// The window is found by its description, so it must exist and be named before the binding. After
// that, CfgSetVMode alone has to resize it.
TEST_F(Config, BoundWindowNodeFollowsTheRenderRectangle) {
  ASSERT_EQ(dwNodePoolInit(64), 0);
  dwNode* window = dwWindowNew();
  ASSERT_NE(window, nullptr);
  dwNodeSetDescription(window, "mainwin");
  CfgSetVMode(5);
  CfgBindRenderWindow("mainwin");
  ASSERT_EQ(CfgGetRender()->node, window);
  int w = 0, h = 0, x = -1, y = -1;
  dwWindowGetResolution(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  CfgSetVMode(7);
  dwWindowGetResolution(window, &w, &h);
  dwWindowGetOrigin(window, &x, &y);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(x, 0);

  // This also drops the pointer to the window before the pool that holds it is freed.
  CfgBindRenderWindow("nowhere");   // a missing node leaves the binding empty
  EXPECT_EQ(CfgGetRender()->node, nullptr);
  dwNodePoolFree();
}

}  // namespace

namespace {

// Mode and detail level are set before the binding, so the binding itself must apply them. With
// the vertical field at 0.6, the horizontal one changes from 1.0 to 2 * atan(4/3 * tan(0.3)),
// about 0.78.
TEST_F(Config, BoundCameraTakesTheRenderShapeTheListenerAndTheDetailLevel) {
  ASSERT_EQ(dwNodePoolInit(64), 0);
  dwNode* camera = dwCameraNew();
  ASSERT_NE(camera, nullptr);
  dwNodeSetDescription(camera, "camera1");
  dwCameraSetFOV(camera, 1.0f, 0.6f);
  CfgSetVMode(6);   // 800 x 600
  CfgSetObjectLOD(2);
  CfgBindCameraNode("camera1");
  ASSERT_EQ(CfgGetCameraNode(), camera);
  float h = 0.0f, v = 0.0f, lod = 0.0f;
  dwCameraGetFOV(camera, &h, &v);
  EXPECT_FLOAT_EQ(v, 0.6f) << "the vertical field is kept";
  EXPECT_FLOAT_EQ(h, 2.0f * std::atan(800.0f / 600.0f * std::tan(0.3f))) << "square pixels";
  EXPECT_NE(static_cast<dwCamera*>(camera->classData)->flags & dwCameraFlag::sound_listener, 0u);
  dwCameraGetLODMultiplier(camera, &lod);
  EXPECT_FLOAT_EQ(lod, 0.5f) << "the detail level reaches the bound camera";
  // Now the camera is already bound, so each CfgSetObjectLOD must pass its multiplier on at once.
  // Level 3 lies past the last reduced level and gives full detail, 1.0, like level 0.
  const float multipliers[][2] = {{0, 1.0f}, {1, 0.75f}, {2, 0.5f}, {3, 1.0f}};
  for (const auto& m : multipliers) {
    CfgSetObjectLOD(static_cast<int>(m[0]));
    dwCameraGetLODMultiplier(camera, &lod);
    EXPECT_FLOAT_EQ(lod, m[1]) << "level " << m[0];
  }
  CfgBindCameraNode("nowhere");
  EXPECT_EQ(CfgGetCameraNode(), nullptr) << "a missing camera leaves the binding empty";
  dwNodePoolFree();
}

}  // namespace
