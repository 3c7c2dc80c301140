// The ladder's gun cross and its fixed lines where the aim ray points, the
// current-weapons readout, and the radar altitude with its descent warning.
#include <cmath>

#include "hud_fixture.h"

namespace hudtest {
namespace {

CHudView& V1() { return HudObject().view1; }

const qMtx3x4 kLevel{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

TEST_F(HudTest, TheGunCrossStandsWhereTheAimRayPointsAndBrightensOnAHit) {
  Init();
  CHudPitchLadder& l = V1().m_ladder;
  ASSERT_NE(l.m_aimImages[0][0], nullptr) << "the no-hit image of BITMAP";
  ASSERT_NE(l.m_aimImages[0][1], nullptr) << "the hit image of BITMAP";
  ASSERT_EQ(l.m_fixedCount, 3);
  // The eye at the origin looks north; the rounds go a little right and down.
  const qVec3 aim{500, -300, -10000}, origin{2.5f, -1.5f, -5};
  HudPitchLadderControl(2, 0, &kLevel, &aim, &origin);
  HudTick();
  int x = 0, y = 0;
  ASSERT_EQ(CamProjectPoint(&aim, &x, &y), 1);
  EXPECT_GT(x, 320);
  EXPECT_GT(y, 240);
  EXPECT_EQ(l.m_aim.GetX(), x);
  EXPECT_EQ(l.m_aim.GetY(), y);
  EXPECT_FALSE(l.m_aim.IsHidden());
  EXPECT_EQ(l.m_aim.GetImage(), l.m_aimImages[0][0]);
  int cx = 0, cy = 0;
  ASSERT_EQ(HudGetAimCursor(&cx, &cy), 1);
  EXPECT_EQ(cx, x);
  EXPECT_EQ(cy, y);
  // The left wing runs from 420 to 220 units left of the aim point, level.
  const CQ2DLine& wing = l.m_fixedLines[0];
  EXPECT_FALSE(wing.IsHidden());
  EXPECT_LT(wing.m_x, wing.m_endX);
  EXPECT_LT(wing.m_endX, x);
  EXPECT_NEAR(wing.m_y, y, 1);
  EXPECT_NEAR(wing.m_endY, y, 1);
  EXPECT_EQ(wing.m_colour, l.m_normal);

  // A hit swaps the image and brightens the lines; the dark scheme has its own.
  HudPitchLadderControl(2, 1, &kLevel, &aim, &origin);
  HudTick();
  EXPECT_EQ(l.m_aim.GetImage(), l.m_aimImages[0][1]);
  EXPECT_EQ(wing.m_colour, l.m_bright);
  HudUseDarkColors();
  HudPitchLadderControl(2, 1, &kLevel, &aim, &origin);
  HudTick();
  EXPECT_EQ(l.m_aim.GetImage(), l.m_aimImages[1][1]);

  // Behind the eye nothing is shown and no cursor is published.
  const qVec3 behind{0, 0, 10000};
  HudPitchLadderControl(2, 0, &kLevel, &behind, &origin);
  HudTick();
  EXPECT_TRUE(l.m_aim.IsHidden());
  EXPECT_TRUE(wing.IsHidden());
  EXPECT_EQ(HudGetAimCursor(&cx, &cy), 0);
}

TEST_F(HudTest, TheCurrentWeaponsShowNamesAndCountsInTheirColumns) {
  Init();
  CHudCurrentWeapons* w = V1().CurrentWeapons();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->IsBuilt());
  w->SetGun("GUN", 570);
  w->SetMissile("AIM9", -1);
  EXPECT_STREQ(w->m_gun[0].GetString(), "GUN");
  EXPECT_STREQ(w->m_gun[1].GetString(), "570");
  EXPECT_STREQ(w->m_missile[0].GetString(), "AIM9");
  EXPECT_STREQ(w->m_missile[1].GetString(), "");
  // Names end at the first column, counts start at the second; the missile line is below the gun's.
  EXPECT_EQ(w->m_gun[0].GetX(), w->m_pos[0] + w->m_columns[0]);
  EXPECT_EQ(w->m_gun[1].GetX(), w->m_pos[0] + w->m_columns[1]);
  EXPECT_GT(w->m_missile[0].GetY(), w->m_gun[0].GetY());
}

TEST_F(HudTest, ADescentOfFewerThanFiveSecondsToTheGroundSoundsTheWarning) {
  Init();
  CHudAltitude& a = V1().m_altitude;
  const struct {
    float from, to;
    bool landed, warns;
  } kCases[] = {
      {500, 400, false, true},    // 100 ft/s at 400 ft: 4 s to go
      {700, 600, false, false},   // 6 s to go
      {500, 400, true, false},    // on the ground nothing warns
      {400, 500, false, false},   // climbing
  };
  for (const auto& c : kCases) {
    a.m_warning = a.m_evaluated = 0;
    a.m_descentTimer = 0.0f;
    a.m_lastBaro = c.from;
    a.CheckDescent(c.to, c.landed, 0.5f);
    EXPECT_EQ(a.m_evaluated, 0) << "the check waits for its second";
    a.CheckDescent(c.to, c.landed, 0.51f);
    EXPECT_EQ(a.m_warning != 0, c.warns) << c.from << " to " << c.to;
    EXPECT_EQ(V1().m_lights.m_lights[HUD_LIGHT_ALTITUDE].m_state != 0, c.warns) << c.from << " to " << c.to;
  }
}

}  // namespace
}  // namespace hudtest
