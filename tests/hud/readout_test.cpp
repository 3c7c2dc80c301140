// What each instrument shows for the state it is fed.
#include <cstring>
#include <string>

#include "hud_fixture.h"
#include "hud_objlist.h"
#include "mission_load.h"
#include "objectives.h"
#include "qClass.h"
#include "qModel.h"
#include "qWeapon.h"
#include "vehicle.h"

namespace hudtest {
namespace {

// Feeds the HUD one state at a time and reads back the texts, positions, colours and flags its
// instruments end up with. State goes in through the HUD's feed functions or an instrument's own
// setter, with HudTick where a frame has to pass, and the checks then look straight into the
// shared HUD object, with V1 as the shortcut to its first view. The cases of a table run one after
// another on the same objects, so they also show that an earlier state leaves no trace. Camera,
// clock, vehicle counts and objective list are shared as well.
CHudView& V1() { return HudObject().view1; }

// The expected texts fit a reading lowered by 8, capped at 50000 and split into thousands and a
// three-digit rest. 12345 gives 12337, shown as "12" and "337"; 50010 gives 50002, which the cap
// turns into "50" and "000". With radar at 4999, 130 or 8 the radar value is the one shown and its
// mark is visible; at 9000 and above the barometric value is used and the mark is hidden.
TEST_F(HudTest, AltitudeTexts) {
  Init();
  const struct {
    float baro, radar;
    const char *large, *small;
    bool radarMark;
  } kCases[] = {
      {9000, 4999, " 4", "991", true},   {9000, 8, "", "  0", true},      {60000, 60000, "50", "000", false},
      {50010, 50010, "50", "000", false}, {-20, 130, "", "122", true},    {12345, 9000, "12", "337", false},
  };
  for (const auto& c : kCases) {
    V1().m_altitude.SetAltitudes(c.baro, c.radar);
    EXPECT_STREQ(V1().m_altitude.m_large.GetString(), c.large) << c.baro << "/" << c.radar;
    EXPECT_STREQ(V1().m_altitude.m_small.GetString(), c.small) << c.baro << "/" << c.radar;
    EXPECT_EQ(!V1().m_altitude.m_radar.IsHidden(), c.radarMark) << c.baro << "/" << c.radar;
  }
}

TEST_F(HudTest, SpeedThrottleAndLoadTexts) {
  Init();
  CHudSpeed& s = V1().m_speed;
  // 539 matches 1000 km/h in knots, 1000 / 1.852 = 539.96, cut off rather than rounded. A throttle
  // of exactly 100 still counts as normal.
  HudSetSpeedThrottle(1000, 100, 0.9f);
  EXPECT_STREQ(s.m_speed.GetString(), " 539");
  EXPECT_STREQ(s.m_throttle.GetString(), "THR:100");
  EXPECT_EQ(s.m_throttle.m_flashActive, 0);
  // One step past 100 replaces the number by AB and makes the text flash in red.
  HudSetSpeedThrottle(1000, 101, 0.9f);
  EXPECT_STREQ(s.m_throttle.GetString(), "THR: AB");
  EXPECT_NE(s.m_throttle.m_flashActive, 0);
  EXPECT_EQ(s.m_throttle.m_topColour, HudObject().colourRed);
  // Coming back below 100 has to undo all three effects: the text, the flashing and the red
  // colour.
  HudSetSpeedThrottle(300, 40, 0.3f);
  EXPECT_STREQ(s.m_throttle.GetString(), "THR: 40");
  EXPECT_EQ(s.m_throttle.m_flashActive, 0);
  EXPECT_EQ(s.m_throttle.m_topColour, HudObject().norm);
  // One decimal is kept, so 12.34 shows as 12.3, and a negative load keeps its sign.
  const struct {
    float g;
    const char* text;
  } kLoads[] = {{0.5f, "G  0.5"}, {12.34f, "G  12.3"}, {-2.0f, "G  -2.0"}};
  for (const auto& c : kLoads) {
    HudSetGForce(c.g);
    EXPECT_STREQ(s.m_g.GetString(), c.text);
  }
  // The box hugs the measured speed text.
  EXPECT_EQ(s.m_box.m_count, 5);
  // The left edge is compared with the text position less the measured width, so a box of fixed
  // size fails here once the text is wide enough.
  EXPECT_LT(s.m_box.m_points[0][0], s.m_pos[0] - s.m_speed.m_renderedWidth + 1);
}

// Low fuel outranks bingo: low gives light 2 whatever bingo says, bingo alone gives 1, neither
// gives 0. The steps share one HUD, so they also prove that the light falls back from 2 to 1 and
// from 1 to 0.
TEST_F(HudTest, FuelLightFollowsLowAndBingo) {
  Init();
  const struct {
    int low, bingo, light;
  } kSteps[] = {{0, 1, 1}, {1, 1, 2}, {0, 1, 1}, {0, 0, 0}, {1, 0, 2}};
  for (const auto& c : kSteps) {
    HudSetFuel(0.3f, c.low, c.bingo);
    EXPECT_EQ(HudObject().lights[HUD_LIGHT_FUEL], c.light) << c.low << c.bingo;
  }
  // The fraction is shown as a rounded percentage: 0.456 becomes 45.6 and then "46".
  HudSetFuel(0.456f, 0, 0);
  EXPECT_STREQ(V1().m_armorFuel.m_value.GetString(), "46");
}

TEST_F(HudTest, HeadingTapeLabelsAndLayout) {
  Init();
  CHudHeadingTape& t = V1().m_tape;
  // The tape spans 30 degrees to each side, here -25 to 35. The major ticks are the multiples of
  // 10 in between, -20 to 30; negative values wrap, so -20 is labelled 340, and 0 is written as N.
  t.SetHeading(5.0f);
  std::string labels;
  for (int i = 0; i < t.m_labelCount; ++i) labels += std::string(t.m_labels[i].GetString()) + " ";
  EXPECT_EQ(labels, "340 350 N 010 020 030 ");
  // Major ticks at 320 + (v - 5) * 4, minor ticks half as high.
  EXPECT_EQ(t.m_ticks[2].m_x, 300);
  EXPECT_EQ(t.m_ticks[2].m_endY, t.m_pos[1] - t.m_majorHeight);
  int minor = 0;
  // Minor ticks are stored behind the major ones, and each major tick has one label, so counting
  // starts at m_labelCount.
  for (int i = t.m_labelCount; i < t.m_tickCount; ++i) minor += t.m_ticks[i].m_endY == t.m_pos[1] - t.m_minorHeight;
  EXPECT_EQ(minor, 7);  // -25 .. 35 step 5 without the multiples of 10
  // Less than a pixel of change keeps the layout.
  t.m_labels[0].Printf("%s", "x");
  // At 4 pixels a degree, 0.2 degrees is 0.8 of a pixel. The "x" planted in the first label
  // survives if the layout was skipped and would be overwritten by a new one.
  t.SetHeading(5.2f);
  EXPECT_STREQ(t.m_labels[0].GetString(), "x");
  // The range is now 170 to 230, and a tick lying exactly on its edge is included.
  t.SetHeading(200.0f);
  EXPECT_STREQ(t.m_labels[0].GetString(), "170");
  char text[8];
  CHudHeadingTape::TickLabel(90, text);
  EXPECT_STREQ(text, "E");
  CHudHeadingTape::TickLabel(315, text);
  EXPECT_STREQ(text, "NW");
}

TEST_F(HudTest, HeadingTapeMarksTheCurrentObjective) {
  Init();
  CHudHeadingTape& t = V1().m_tape;
  t.PlaceWaypoint();
  EXPECT_TRUE(t.m_marker.IsHidden()) << "no objective, no marker";
  MissionMarker wp;
  wp.desc = "Runway";
  HudObjListClear();
  HudObjListAdd(OBJE_WAYPOINT, &wp, 0, nullptr);
  CObjectiveEntry* e = HudObjListGet(0);
  // The range is shown with two decimals, so 3.456 reads "3.46".
  e->range = 3.456f;
  // Heading 350, WIDTH 60, 4 pixels a degree around x 320; 170 degrees to the
  // right (bearing 160) is the right end, 170 to the left (bearing 180) the left.
  t.SetHeading(350.0f);
  struct Case {
    float bearing;
    int x;
  } cases[] = {{350, 320}, {0, 360}, {340, 280}, {160, 320 + 120 + 3}, {180, 320 - 120 - 3}, {100, 443}, {250, 197}};
  for (const Case& c : cases) {
    // The marker sits 4 pixels from the middle for each degree between bearing and heading, taken
    // the short way across north: bearing 0 at heading 350 is 10 degrees right, x 360. Beyond 30
    // degrees it stops 3 pixels outside the tape's end, so bearing 100, 110 degrees to the right,
    // gives 443.
    e->bearing = c.bearing;
    t.PlaceWaypoint();
    EXPECT_FALSE(t.m_marker.IsHidden());
    // The box's corners: x - w / 2 to x + w / 2 + 1 for WAYMARKER (4 6).
    EXPECT_FLOAT_EQ(t.m_marker.m_vertices[0][0], c.x - 2.0f) << c.bearing;
    EXPECT_FLOAT_EQ(t.m_marker.m_vertices[2][0], c.x + 3.0f) << c.bearing;
  }
  EXPECT_STREQ(t.m_wayTop.GetString(), "3.46 WPNT");
  EXPECT_STREQ(t.m_wayBottom.GetString(), "WP Runway");
  HudObjListClear();
}

// Without a major tick step Build adds no children, and SetHeading must then leave the tape empty
// instead of laying out ticks.
TEST_F(HudTest, HeadingTapeWithoutMajorTickIsNotBuilt) {
  qRdrNode* tree = Parse("( POSITION (320 40) WIDTH (60) MINOR_TICK (5) )");
  CHudHeadingTape t;
  t.ReadConfig(tree);
  t.Build();
  EXPECT_EQ(t.m_children.m_head, nullptr);
  t.SetHeading(90.0f);
  EXPECT_EQ(t.m_tickCount, 0);
  qRdrFree(tree);
}

// A text that fits the width stays whole. A longer one breaks at a blank inside the width and
// loses that blank, but a blank at the very start is no place to break, and a text without a
// usable blank goes into the first line uncut. The second line is cut to the width: "much longer
// than the line" has 25 characters and loses its last.
TEST_F(HudTest, MessageBreaking) {
  const struct {
    const char* text;
    int width;
    const char *first, *second;
  } kCases[] = {
      {"exactly twenty-four char", 24, "exactly twenty-four char", ""},
      {"abcdefghi jklmnopqrstuvwxyz", 24, "abcdefghi", "jklmnopqrstuvwxyz"},
      {"abcdefghijklmnopqrstuvwxyz0123", 24, "abcdefghijklmnopqrstuvwxyz0123", ""},
      {" abcdefghijklmnopqrstuvwxyz", 24, " abcdefghijklmnopqrstuvwxyz", ""},
      {"short start then a tail much longer than the line", 24, "short start then a tail",
       "much longer than the lin"},
  };
  for (const auto& c : kCases) {
    char first[64], second[64];
    HudBreakMessage(c.text, c.width, first, second);
    EXPECT_STREQ(first, c.first) << c.text;
    EXPECT_STREQ(second, c.second) << c.text;
  }
}

TEST_F(HudTest, MessageLinesNewestOnTopAndRepeatsOnlyLiveOn) {
  Init();
  CHudMessageArea& m = HudObject().messages;
  HudMessage("ONE", 2.0f);
  HudMessage("TWO", 2.0f);
  EXPECT_STREQ(m.m_lines[0].GetString(), "TWO");
  EXPECT_STREQ(m.m_lines[1].GetString(), "ONE");
  // The lifetime is shortened first so that the repeat has something to renew. Repeating the top
  // text sets it to 3.0 and shifts nothing; only a different text moves the lines down.
  m.m_lines[0].SetLifetime(0.5f);
  HudMessage("TWO", 3.0f);
  EXPECT_STREQ(m.m_lines[1].GetString(), "ONE");
  EXPECT_FLOAT_EQ(m.m_lines[0].m_lifetime, 3.0f);
  HudMessage("THREE", 2.0f);
  EXPECT_STREQ(m.m_lines[0].GetString(), "THREE");
  EXPECT_STREQ(m.m_lines[1].GetString(), "TWO");
}

TEST_F(HudTest, TextSlots) {
  Init();
  HudSetTextSlot(2, 3, "slot three");
  // Control 1 with a null text keeps the text written by control 2, and control 0 hides the slot.
  HudSetTextSlot(1, 3, nullptr);
  EXPECT_STREQ(HudObject().slots[3].GetString(), "slot three");
  EXPECT_FALSE(HudObject().slots[3].IsHidden());
  EXPECT_EQ(HudObject().slots[3].GetY(), 75 + 45);
  HudSetTextSlot(2, 25, "ignored");
  HudSetTextSlot(0, 3, nullptr);
  EXPECT_TRUE(HudObject().slots[3].IsHidden());
}

TEST_F(HudTest, TimerTextsAndCountdown) {
  Init();
  HudTimerControl(1, 0.0f);
  CHudTimer& t = V1().m_timer;
  // Seconds are cut, not rounded, and split into hours, minutes and seconds: 3725 is 3600 + 2 * 60
  // + 5, and 119.2 becomes 1:59. The text is steady at 3725 and flashes from 119.2 down to and
  // including 0.
  const struct {
    float remaining;
    const char* text;
    int flashing;
  } kCases[] = {{3725.0f, "01:02:05", 0}, {119.2f, "00:01:59", 1}, {60.0f, "00:01:00", 1}, {10.0f, "00:00:10", 1},
                {0.0f, "00:00:00", 1}};
  for (const auto& c : kCases) {
    HudTimerControl(2, c.remaining);
    EXPECT_STREQ(t.m_text.GetString(), c.text);
    EXPECT_EQ(t.m_text.m_flashActive != 0, c.flashing != 0) << c.text;
  }
  // The countdown announces in the red text colour.
  HudTimerControl(2, 59.0f);
  EXPECT_EQ(HudObject().messages.m_lines[0].m_topColour, HudObject().colourRed);
}

TEST_F(HudTest, LadderLineCountsAndLabels) {
  // An odd number of lines is raised to the next even one, since each rung has two halves, and 20
  // is the limit. Labels are absolute angles folded back past the vertical: 95 becomes 180 - 95 =
  // 85, and -100 becomes 80.
  EXPECT_EQ(CHudPitchLadder::LineCount(7), 8);
  EXPECT_EQ(CHudPitchLadder::LineCount(30), 20);
  EXPECT_EQ(CHudPitchLadder::LadderLabel(95), 85);
  EXPECT_EQ(CHudPitchLadder::LadderLabel(90), 90);
  EXPECT_EQ(CHudPitchLadder::LadderLabel(-100), 80);
  EXPECT_EQ(CHudPitchLadder::LadderLabel(-10), 10);
  Init();
  CHudPitchLadder& l = V1().m_ladder;
  const float p = 12.0f * 3.14159265f / 180.0f;
  // Nose 12 degrees up: forward = -row 2; the eye looks along the nose.
  const qMtx3x4 m{{1, 0, 0}, {0, std::cos(p), std::sin(p)}, {0, -std::sin(p), std::cos(p)}, {0, 0, 0}};
  qEuler e;
  qAngFromMatrix(&m, &e);
  // The eye gets its rotation from the same matrix as the nose, so both look the same way and the
  // marker can be expected in the middle of the screen.
  qQuatFromEuler(&g_cam.placedQ, e.yaw, e.pitch, e.roll);
  HudPitchLadderControl(2, 0, &m, nullptr, nullptr);
  const qVec3 v{0, 0, 0};
  HudSetFlightPath(&v);
  HudTick();
  // 12 rounds to 10; ten half-lines above make the first rung 35.
  EXPECT_EQ(l.m_labelValues[0], 35);
  // Rungs are 5 degrees apart, so index 9 stands for 35 - 45 = -10, labelled without its sign. Its
  // half-lines are 18 and 19, which is why index 19 serves as the sample below the horizon.
  EXPECT_EQ(l.m_labelValues[9], 10);
  // Below the horizon the half-lines are dashed and bright in the light colours.
  EXPECT_EQ(l.m_lines[0].m_dash, 0);
  EXPECT_EQ(l.m_lines[0].m_colour, q2DColourPixel(HudObject().norm));
  EXPECT_EQ(l.m_lines[19].m_dash, 11);
  EXPECT_EQ(l.m_ticks[19].m_dash, 3);
  EXPECT_EQ(l.m_lines[19].m_colour, q2DColourPixel(HudObject().bright));
  // No velocity puts the marker on the nose.
  EXPECT_EQ(l.m_fpm[0], 320);
  EXPECT_EQ(l.m_fpm[1], 240 + l.m_circleRadius);
  HudUseDarkColors();
  // The ladder is fed again after the change of colours, because a tick without a feed would leave
  // the old lines standing.
  HudPitchLadderControl(2, 0, &m, nullptr, nullptr);
  HudTick();
  EXPECT_EQ(l.m_lines[19].m_colour, q2DColourPixel(HudObject().darkNorm));
  // A frame without a feed changes nothing.
  l.m_labelValues[0] = 99;
  HudTick();
  EXPECT_EQ(l.m_labelValues[0], 99);
}

// The eye looks down over a level nose: the horizon rung and the marker of
// level flight move up to where the camera shows the horizon, not to the
// middle of the view.
TEST_F(HudTest, LadderHorizonLiesOnTheHorizonTheEyeSees) {
  Init();
  CHudPitchLadder& l = V1().m_ladder;
  const qMtx3x4 level{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  const float down = -0.082f;
  // A rotation of -0.082 radians, about 4.7 degrees, around the x axis; a quaternion takes half
  // the angle.
  g_cam.placedQ = qQuat{std::cos(down / 2), std::sin(down / 2), 0, 0};
  g_cam.position = qVec3{0, 5, 0};
  HudPitchLadderControl(2, 0, &level, nullptr, nullptr);
  const qVec3 ahead{0, 0, -150};
  HudSetFlightPath(&ahead);
  HudTick();
  // A point very far ahead at the eye's own height projects onto the horizon, which gives an
  // expected height that does not depend on the ladder's code.
  const qVec3 far{0, 5, -100000};
  int hx = 0, hy = 0;
  ASSERT_EQ(CamProjectPoint(&far, &hx, &hy), 1);
  ASSERT_LT(hy, 230) << "the eye looks down, so the horizon stands above the middle";
  int rung = -1;
  for (int k = 0; k < l.m_lineCount / 2; ++k)
    if (l.m_labelValues[k] == 0) rung = k;
  ASSERT_GE(rung, 0);
  for (int half = 0; half < 2; ++half) {
    const CQ2DLine& line = l.m_lines[rung * 2 + half];
    EXPECT_NEAR(line.m_y, hy, 1) << half;
    EXPECT_NEAR(line.m_endY, hy, 1) << half;
  }
  // The right half-line starts right of the middle, the left one left of it.
  EXPECT_GT(l.m_lines[rung * 2].m_x, 320);
  EXPECT_LT(l.m_lines[rung * 2 + 1].m_x, 320);
  EXPECT_NEAR(l.m_fpm[0], 320, 1);
  // As with a marker on the nose, the stored height lies one circle radius below the point that is
  // marked.
  EXPECT_NEAR(l.m_fpm[1], hy + l.m_circleRadius, 1);
}

TEST_F(HudTest, FrameRateLineAveragesOverASecond) {
  Init();
  HudShowStats(1);
  // Nine frames of 0.1 seconds stay short of a second, so the line is not yet written. The tenth
  // completes it, and ten frames in one second give 10.0.
  g_qUtlClock.gameDelta = 0.1f;
  for (int i = 0; i < 9; ++i) HudTick();
  EXPECT_STRNE(HudObject().fpsLine.GetString(), "fps 10.0");
  HudTick();
  EXPECT_STREQ(HudObject().fpsLine.GetString(), "fps 10.0");
  HudShowStats(0);
  EXPECT_TRUE(HudObject().fpsLine.IsHidden());
}

TEST_F(HudTest, DebugStatisticsFillTheFirstSlotsUntilSwitchedOff) {
  Init();
  CHud& hud = HudObject();
  g_veh.activeCount = 3;
  g_veh.visitedCount = 7;
  HudTick();
  EXPECT_STREQ(hud.slots[1].GetString(), "") << "off until switched on";
  // Both shifts with the look to the right switch them on, to the left off.
  CamResetState();
  CamHeadLookInput(9000, 0, 0, 0, 1, 2);
  HudTick();
  EXPECT_STREQ(hud.slots[1].GetString(), "Active AI: 3/7");
  char nodes[96];
  // The expected texts are built from the live counters, so the test does not depend on how full
  // the pools are.
  std::snprintf(nodes, sizeof nodes, "node/m3d/matl: %d/%d, %d/%d, %d/%d", dwNodesUsed(), dwNodeArraySize(),
                dModModelsUsed(), dModModel3DArraySize(), dModMaterialArraySize(), dModMaterialsUsed());
  EXPECT_STREQ(hud.slots[2].GetString(), nodes);
  const uint8_t* z = dwGetRenderZoneSet();
  char zones[64];
  std::snprintf(zones, sizeof zones, "Last Camera zones  %4d %4d %4d", z[1], z[2], z[3]);
  EXPECT_STREQ(hud.slots[0].GetString(), zones);
  qWepStats w{};
  qWepGetStats(&w);
  char weapons[64];
  std::snprintf(weapons, sizeof weapons, "weapons: %u/%u (%u free) 0 owners", w.live, w.poolSize, w.free);
  EXPECT_STREQ(hud.slots[3].GetString(), weapons);
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(hud.slots[k].IsHidden()) << k;
  g_veh.activeCount = 4;
  HudTick();
  EXPECT_STREQ(hud.slots[1].GetString(), "Active AI: 4/7") << "every frame";
  CamHeadLookInput(27000, 0, 0, 0, 1, 2);
  // Switching off empties these slots at once, before another tick; the tick after it must not
  // fill them again.
  for (int k = 0; k < 3; ++k) {
    EXPECT_STREQ(hud.slots[k].GetString(), "") << k;
    EXPECT_FALSE(hud.slots[k].IsHidden()) << "emptied, still shown: " << k;
  }
  HudTick();
  EXPECT_STREQ(hud.slots[1].GetString(), "");
  // The counts are shared with other tests and are put back to zero.
  g_veh.activeCount = g_veh.visitedCount = 0;
}

TEST_F(HudTest, TheIconRowCountsTheLivesBeyondItsIcons) {
  CHudIconRow& row = HudObject().iconRow;
  struct Case {
    int icons, count;
    const char* text;   // null: the count text is hidden
    bool shown[CHudIconRow::ICONS];
  } cases[] = {
      {0, 2, "3", {true, true, true, true}},
      {4, 2, nullptr, {true, true, false, false}},
      {2, 3, "2", {true, true, true, true}},
      {0, 0, nullptr, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    // The cases fit one rule. A count above m_inUse shows all the icons and the text count -
    // m_inUse + 1: 2 over 0 gives "3", 3 over 2 gives "2". Otherwise the text is hidden and as
    // many icons show as the count says.
    row.m_inUse = c.icons;
    HudSetIconCount(c.count);
    EXPECT_EQ(row.m_count.IsHidden(), c.text == nullptr) << c.icons << " icons, " << c.count;
    if (c.text) {
      EXPECT_STREQ(row.m_count.GetString(), c.text);
    }
    for (int i = 0; i < CHudIconRow::ICONS; ++i)
      EXPECT_EQ(!row.m_icons[i].IsHidden(), c.shown[i]) << c.icons << " icons, " << c.count << ", icon " << i;
  }
  row.m_inUse = 0;
  // The mission load passes the player's spare lives on.
  CMissionLoadPort().SetLives(2);
  EXPECT_EQ(row.m_lastCount, 2);
}

}  // namespace
}  // namespace hudtest
