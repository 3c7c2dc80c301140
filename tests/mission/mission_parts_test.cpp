// The mission clock, the statistics, the target side codes and the developer
// jump to a mission.
#include <gtest/gtest.h>

#include "hud.h"
#include "hud_combat.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "qClass.h"
#include "states.h"
#include "vehicle.h"

namespace {

// Each row sets the time left, starts the clock or not, applies one adjustment and ticks once. A
// clock that was never started still counts elapsed time but keeps its time left: 20 s ticked
// leaves 10.
TEST(MissionClock, Table) {
  struct Case {
    const char* what;
    float remaining;
    int start, noLoss;
    float add, tick;
    int up;
    float elapsed, left;
  } const kCases[] = {
      {"never started", 10.0f, 0, 0, 0.0f, 20.0f, 0, 20.0f, 10.0f},
      {"running, time left", 10.0f, 1, 0, 0.0f, 4.0f, 0, 4.0f, 6.0f},
      {"running out", 10.0f, 1, 0, 0.0f, 10.0f, 1, 10.0f, 0.0f},
      {"no loss holds at 0", 10.0f, 1, 1, 0.0f, 15.0f, 0, 15.0f, 0.0f},
      {"negative adjustment", 10.0f, 1, 0, -12.0f, 0.0f, 1, 0.0f, -2.0f},
  };
  for (const Case& c : kCases) {
    CMissionClock clock;
    clock.SetRemaining(c.remaining);
    clock.SetNoLoss(c.noLoss);
    if (c.start) clock.Start();
    // The adjustment is not held at 0: 10 - 12 gives -2, and then even a tick of 0 s reports time
    // up.
    clock.AddTime(c.add);
    // With no loss set, 10 - 15 stops at 0 instead of -5 and time up stays 0.
    clock.Tick(c.tick);
    EXPECT_EQ(clock.IsTimeUp(), c.up) << c.what;
    EXPECT_FLOAT_EQ(clock.GetElapsed(), c.elapsed) << c.what;
    EXPECT_FLOAT_EQ(clock.GetRemaining(), c.left) << c.what;
  }
  CMissionClock stopped;
  stopped.Start();
  stopped.Tick(5.0f);
  stopped.Stop();
  EXPECT_EQ(stopped.IsTimeUp(), 0);
}

TEST(MissionStats, HitRatesSummaryAndReset) {
  // The statistics are shared by the whole program, so both resets are needed for a clean start:
  // StatsReset alone leaves kills and shots standing.
  StatsResetKills();
  StatsReset();
  struct Rate {
    // The rate is a whole percentage, cut and not rounded: 3 * 100 / 7 = 42.86 gives 42. No shots
    // fired gives 0, and more hits than shots stops at 100.
    int fired, hit, rate;
  } const kRates[] = {{7, 3, 42}, {0, 0, 0}, {5, 7, 100}};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < kRates[k].fired; ++i) StatsCountShotFired(k);
    for (int i = 0; i < kRates[k].hit; ++i) StatsCountShotHit(k);
    EXPECT_EQ(StatsHitRate(k), kRates[k].rate) << k;
  }
  // The arguments are the class, whether the victim was an enemy, and whether the player made the
  // kill.
  StatsCountKill(STATS_GROUND, 1, 1);
  StatsCountKill(STATS_GROUND, 1, 0);
  StatsCountKill(STATS_GROUND, 1, 1);
  StatsCountKill(STATS_AIRCRAFT, 0, 1);
  StatsCountKill(9, 1, 1);   // no such class
  StatsSummaryLine lines[STATS_CLASSES * 2];
  ASSERT_EQ(StatsSummarize(lines), 8);
  // Enemy rows first, each side aircraft, ships, ground, sites.
  const int kClasses[8] = {STATS_AIRCRAFT, STATS_SHIP, STATS_GROUND, STATS_SITE,
                           STATS_AIRCRAFT, STATS_SHIP, STATS_GROUND, STATS_SITE};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(lines[i].vehicleClass, kClasses[i]) << i;
    EXPECT_EQ(lines[i].enemy, i < 4 ? 1 : 0) << i;
  }
  // Row 2 is enemy ground: three lost, two of them to the player. Row 4 is the player's own side's
  // aircraft, with the one loss counted above.
  EXPECT_EQ(lines[2].byPlayer, 2);
  EXPECT_EQ(lines[2].lost, 3);
  EXPECT_EQ(lines[4].lost, 1);
  EXPECT_EQ(lines[4].byPlayer, 1);
  // Values unlike the defaults, so that the reset has something to undo. The pilot status must
  // come back as 1, not 0.
  StatsSetPilotStatus(0);
  StatsSetSpecialInfo("special");
  StatsSetDebrief(3, 9);
  StatsReset();
  EXPECT_EQ(StatsGetKills(STATS_GROUND, 1, 1), 2);   // the reset keeps the counters
  EXPECT_EQ(StatsHitRate(0), 42);
  EXPECT_EQ(StatsGetPilotStatus(), 1);
  EXPECT_STREQ(Stats().specialInfo, "");
  EXPECT_EQ(Stats().debrief[3], 0);
  StatsResetKills();   // the mission load's: kills and shots
  EXPECT_EQ(StatsGetKills(STATS_GROUND, 1, 1), 0);
  EXPECT_EQ(StatsHitRate(0), 0);
}

TEST(MissionTargets, SideCodesAndAliveChains) {
  struct Case {
    uint32_t word;
    int mission, side;
  } const kCases[] = {
      {0x80000008u, 102, 2}, {0x80000004u, 102, 1}, {0x80000002u, 101, 2},
      {0x80030000u, 189, 3},  // the network map reads the mission-9 bits
      {0x80000030u, 199, 3},  // instant action the mission-3 bits
  };
  // Each mission has two bits of the word, mission 1 the lowest pair. For mission 102, 0x8 >> 2
  // leaves 2 and 0x4 >> 2 leaves 1; 0x30000 >> 16 is mission 9's pair and gives 3.
  for (const Case& c : kCases) EXPECT_EQ(TargetsSideCode(c.word, c.mission), c.side) << std::hex << c.word;

  dwNodePoolFree();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dwNode* parent = dwObject3DNew();
  dwNode* a = dwObject3DNew();
  dwNode* off = dwObject3DNew();
  dwNode* plain = dwObject3DNew();
  // The top bit marks a node as a target, and the low 2 is side 2 in mission 101. The third node
  // has the side but not the mark, so it is not even collected.
  a->updateFlags = 0xC0000002u;
  off->updateFlags = 0x80000002u;
  plain->updateFlags = 0x00000002u;
  dwObject3DAddChild(parent, a);
  // Must come before the build, which leaves out a node that is off. Collecting still counts it,
  // hence 2 collected and 1 listed.
  dwNodeSetActive(off, 0);
  ASSERT_EQ(TargetsCollect(), 2);      // every marked node
  ASSERT_EQ(TargetsBuild(101), 1);     // switched off at load, or no target bit: not listed
  EXPECT_EQ(Targets()[0].aircraft, 1);
  EXPECT_EQ(Targets()[0].alive, 0);    // until the first refresh
  TargetsUpdateAlive();
  EXPECT_EQ(Targets()[0].alive, 1);
  // Only the parent goes off here. The target counts as dead all the same, because alive depends
  // on the chain above it and not on the node alone.
  dwNodeSetActive(parent, 0);
  TargetsUpdateAlive();
  EXPECT_EQ(Targets()[0].alive, 0);
  // Starts at -1 so that the 0 below is known to have been written. A dead target is still found;
  // a node that is not listed returns 0.
  int alive = -1;
  EXPECT_EQ(MissionTargetEntry(a, &alive, nullptr), 1);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(MissionTargetEntry(plain, &alive, nullptr), 0);
  // A restart frees the mission's list and builds it again from the collected nodes.
  TargetsFree();
  EXPECT_TRUE(Targets().empty());
  // The parent is still off, which does not keep its child out of the new list.
  EXPECT_EQ(TargetsBuild(101), 1);
  EXPECT_EQ(TargetsBuild(102), 0) << "no side in mission 2";
  // This drops the collected nodes too, so the build that gave 1 before now finds nothing.
  TargetsFreeAll();
  EXPECT_EQ(TargetsBuild(101), 0);
  dwNodePoolFree();
}

// A number is campaign * 100 + mission, so 210 is campaign 2, mission 10. 189 is accepted although
// a campaign's own missions end at 10, while 311, a campaign 4 and a number without a campaign are
// refused.
TEST(MissionSelect, DebugJumpAndNames) {
  CMission m;
  struct Case {
    int number, ok, campaign, mission;
  } const kCases[] = {{101, 1, 1, 1}, {210, 1, 2, 10}, {189, 1, 1, 89}, {311, 0, 0, 0}, {5, 0, 0, 0}, {400, 0, 0, 0}};
  for (const Case& c : kCases) {
    CMission fresh;
    EXPECT_EQ(fresh.DebugJump(c.number), c.ok) << c.number;
    if (!c.ok) continue;
    EXPECT_EQ(fresh.Campaign(), c.campaign);
    EXPECT_EQ(fresh.MissionIndex(), c.mission);
    EXPECT_EQ(fresh.GetMissionNumber(), c.number);
  }
  m.SelectMission(1, 2);
  EXPECT_EQ(m.LoadFile(), "support\\c1\\load_m02.dw");
}

// Mission 10 closes a campaign and leads to mission 1 of the next, as 110 to 201. After 310 there
// is no next, so Advance returns 0 and the number stays.
TEST(MissionSelect, AdvanceTable) {
  struct Case {
    int from, ok, to, last, complete;
  } const kCases[] = {
      {103, 1, 104, 0, 0}, {110, 1, 201, 1, 0}, {210, 1, 301, 1, 0}, {309, 1, 310, 0, 0}, {310, 0, 310, 1, 1},
  };
  for (const Case& c : kCases) {
    CMission m;
    m.SelectMission(c.from / 100, c.from % 100);
    // Both questions are about the mission just flown, so they come before Advance: asked after
    // it, 110 would already be 201 and no longer the last.
    EXPECT_EQ(m.IsLastOfCampaign(), c.last) << c.from;
    EXPECT_EQ(m.IsCampaignComplete(), c.complete) << c.from;
    EXPECT_EQ(m.Advance(), c.ok) << c.from;
    EXPECT_EQ(m.GetMissionNumber(), c.to) << c.from;
  }
}

}  // namespace

namespace {

// The facts are given by position: result (1 won, 2 lost), mission number, network, on the runway,
// then three exceptions. A loss on the runway gives animation kind 0, and each exception alone
// brings back kind 2. The screen does not follow the animation: the runway rows still go to the
// debriefing.
TEST(MissionFinish, RuleTable) {
  struct Case {
    const char* what;
    MissionFinishFacts f;
    int anim;
    MissionFinish screen;
  } const kCases[] = {
      {"won", {1, 101, 0, 0, 0, 0, 0}, 1, FINISH_DEBRIEF},
      {"lost in the air", {2, 101, 0, 0, 0, 0, 0}, 2, FINISH_DEBRIEF},
      {"lost on the runway", {2, 101, 0, 1, 0, 0, 0}, 0, FINISH_DEBRIEF},
      {"runway, the file asks", {2, 101, 0, 1, 1, 0, 0}, 2, FINISH_DEBRIEF},
      {"runway, faked flight", {2, 101, 0, 1, 0, 1, 0}, 2, FINISH_DEBRIEF},
      {"204 by its fourth objective", {2, 204, 0, 1, 0, 0, 1}, 2, FINISH_DEBRIEF},
      {"instant action", {1, 199, 0, 0, 0, 0, 0}, 1, FINISH_IA_DEBRIEF},
      {"network", {2, 189, 1, 0, 0, 0, 0}, 2, FINISH_REVIEW},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MissionEndAnimKind(c.f), c.anim) << c.what;
    EXPECT_EQ(MissionFinishScreen(c.f), c.screen) << c.what;
  }
}

TEST(MissionFinish, NothingBeforeTheEndDelayRunsOut) {
  CMission m;
  EXPECT_EQ(m.Finish(), FINISH_WAIT);   // not over
}

}  // namespace

namespace {

TEST(FlightTint, Table) {
  struct Case {
    const char* what;
    float glare, blackout, redout;
    int vmode;
    bool tinted;
    FlightTint t;
  } const kCases[] = {
      {"nothing", 0, 0, 0, 5, false, {}},
      {"full blackout", 0, 1.0f, 0, 5, true, {0, 0, 0, 1.0f}},
      {"half blackout", 0, 0.5f, 0, 5, true, {64, 64, 64, 0.5f}},
      {"redout", 0, 0, 0.4f, 5, true, {255, 0, 0, 0.4f}},
      {"glare alone", 0.5f, 0, 0, 5, true, {255, 255, 255, 0.5f}},
      {"glare and blackout", 0.5f, 0.5f, 0, 5, true, {127, 127, 127, 0.75f}},   // (255*0.25 + 32) / 0.75
      {"video mode 3", 0, 1.0f, 0, 3, false, {}},
  };
  for (const Case& c : kCases) {
    // Values no tint can have: full blackout expects 0, 0, 0, so a start at zero would hide a
    // colour that was never written.
    FlightTint t{-1, -1, -1, -1.0f};
    // Glare lies under blackout: its weight is 0.5 * (1 - 0.5) = 0.25, which with the blackout's
    // 0.5 makes alpha 0.75. The colour is divided by that alpha and cut, 127.67 to 127. Video mode
    // 3 refuses even a full blackout.
    ASSERT_EQ(MissionTint(c.glare, c.blackout, c.redout, c.vmode, &t), c.tinted) << c.what;
    if (!c.tinted) continue;
    EXPECT_EQ(t.red, c.t.red) << c.what;
    EXPECT_EQ(t.green, c.t.green) << c.what;
    EXPECT_EQ(t.blue, c.t.blue) << c.what;
    EXPECT_FLOAT_EQ(t.alpha, c.t.alpha) << c.what;
  }
}

}  // namespace

namespace {

TEST(ShellText, FiveLinesForTenSeconds) {
  ShellTextClear();
  // One line more than is kept, so a line has to drop out.
  for (int i = 0; i < 6; ++i) ShellPrintf("line %d", i);
  EXPECT_EQ(ShellTextLineCount(), 5);
  ShellTextFrame(4.0f);
  // Takes the place of an older line, as five are already held, and starts its own ten seconds.
  ShellPrintf("late");
  EXPECT_EQ(ShellTextLineCount(), 5);
  ShellTextFrame(6.0f);   // the first five are 10 s old
  EXPECT_EQ(ShellTextLineCount(), 1);
  // The late line was 6 s old and is now 10.5 s.
  ShellTextFrame(4.5f);
  EXPECT_EQ(ShellTextLineCount(), 0);
}

}  // namespace

// The mission's view keys: the map-page key shows the map page, and from it
// the page shown before; the review key does nothing without a live player.
TEST(MissionViewKeys, TheMapPageKeyAndTheReviewKeyWithoutAPlayer) {
  // Two starting pages show that the second press returns to the remembered page and not to a
  // fixed one.
  for (int from : {0, 2}) {
    HudMfdSetPage(from);
    MissionViewKey(68);
    EXPECT_EQ(HudMfdGetPage(), 3) << "from page " << from;
    MissionViewKey(68);
    EXPECT_EQ(HudMfdGetPage(), from);
  }
  // With the inset camera there, a live player's key would close the inset:
  // the mission has no open target.
  dwNodePoolFree();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  dwNodeSetDescription(dwCameraNew(), "camera2");
  // The player is global, so it is put back below for the tests that follow. The check in between
  // is an EXPECT, which does not leave the test early.
  CVehicle* const player = g_veh.player;
  g_veh.player = nullptr;
  CamSetInsetMode(7);
  MissionViewKey(65);
  EXPECT_EQ(CamGetInsetMode(), 7);
  g_veh.player = player;
  dwNodePoolFree();
}
