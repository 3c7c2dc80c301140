// The mission load's order, the restart on the kept world, the next mission
// with and without a new world, and the bounded world restore; the calls into
// the other modules are recorded instead of made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Vexlan2App.h"
#include "fe_newgame.h"
#include "config.h"
#include "fe_options.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_load.h"
#include "qCfg.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qReader.h"
#include "qrdtext.h"
#include "temp_folder.h"

namespace {

const char kMissionFile[] =
    "( MISSION_TIMER ( 300 ) PLAYER_LIVES 3"
    "  OBJECTIVE1 ( \"a\" \"Reach\" \"the point\" \"Reached\" PRIMARY 1 )"
    "  OBJECTIVE2 ( \"b\" \"Wait\" \"a while\" \"Waited\" BEGIN_DORMANT ( 10.0 -1.0 -1.0 -1.0 ) ) )";

// Every call by name; the gauge by value. The world's three nodes are
// stand-ins the mission only hands back to the recorder.
class RecordingPort : public CMissionLoadPort {
public:
  std::vector<std::string> calls;
  int worldScripts = 0;
  int animsRead = 1;
  dwNode* nodes[3] = {reinterpret_cast<dwNode*>(0x1000), reinterpret_cast<dwNode*>(0x2000),
                      reinterpret_cast<dwNode*>(0x3000)};

  void Progress(float v) override { calls.push_back("gauge " + std::to_string(static_cast<int>(v * 10.0f + 0.5f))); }
  void BriefingMessage(unsigned text) override { calls.push_back("message " + std::to_string(text)); }
  int RunWorldScript(const char* file, int) override {
    calls.push_back(std::string("world script ") + file);
    ++worldScripts;
    return 1;
  }
  dwNode* FindNode(const char* name) override {
    const std::string n = name;
    return n == "world1" ? nodes[0] : n == "camera1" ? nodes[1] : n == "camera2" ? nodes[2] : nullptr;
  }
  void LoadSoundSet(const char* name) override { calls.push_back(std::string("sound set ") + name); }
  void PlayMovie(const char* sequence) override { calls.push_back(std::string("movie ") + sequence); }
  void SetSearchPaths(int c, int m) override { calls.push_back("paths " + std::to_string(c * 100 + m)); }
  qRdrNode* ReadMissionFile() override {
    calls.push_back("mission file");
    std::string error;
    return qrdtParse(kMissionFile, "objectives.qrd", &error);
  }
  int SetupVehicles(dwNode*, dwNode*) override {
    calls.push_back("vehicles");
    return 1;
  }
  void SetLives(int spare) override { calls.push_back("lives " + std::to_string(spare)); }

#define RECORD(method, text) \
  void method() override { calls.push_back(text); }
#define RECORD_NODE(method, text) \
  void method(dwNode*) override { calls.push_back(text); }
  void AddTexturePaths() override { calls.push_back("textures"); }
  void BindViews() override { calls.push_back("views bound"); }
  void LoadEffects(dwNode*, dwNode*) override { calls.push_back("effects"); }
  RECORD(RegisterLobbyHandlers, "lobby")
  RECORD(ResetWeaponShots, "shot counter")
  RECORD(StopClock, "clock stopped")
  RECORD_NODE(StartTerrainClient, "terrain client")
  int LoadAnims(dwNode*, int, int) override {
    calls.push_back("anims");
    return animsRead;
  }
  void LoadWeather(int) override { calls.push_back("weather"); }
  RECORD_NODE(LoadWeapons, "weapons")
  RECORD(LoadTurrets, "turrets")
  RECORD(ReadIls, "ils")
  void LoadEditorData(int) override { calls.push_back("editor data"); }
  RECORD(ResetCues, "cues")
  RECORD(CollectTargets, "targets collected")
  void BuildTargets(int) override { calls.push_back("targets built"); }
  RECORD(LoadGenerators, "generators")
  RECORD(SetupReinforcements, "reinforcements")
  RECORD(FreezeAi, "freeze ai")
  RECORD(DetachTurrets, "freeze turrets")
  RECORD(DisableGenerators, "freeze generators")
  RECORD(DisableReinforcements, "freeze reinforcements")
  RECORD(InitDecoys, "decoys")
  RECORD(ResetKills, "kills")
  RECORD(SetupNetworkMission, "network mission")
  void BuildHud(dwNode*, dwNode*) override { calls.push_back("hud"); }
  void LimitNearClip(dwNode*, dwNode*) override { calls.push_back("near clip"); }
  RECORD(RestoreWorld, "restore")
  void ShowLoadingScreen(unsigned) override { calls.push_back("loading screen"); }
  RECORD(WeatherOff, "weather off")
  RECORD(StopSounds, "sounds stopped")
  RECORD(ClearGlows, "glows")
  void ResetAnims(int restart) override { calls.push_back("anims reset " + std::to_string(restart)); }
  RECORD(ClearProjectiles, "projectiles")
  RECORD(FreeTurrets, "free turrets")
  RECORD(FreeReinforcements, "free reinforcements")
  RECORD(FreeEditorData, "free editor data")
  RECORD(FreeDecoys, "free decoys")
  RECORD(FreeTargets, "free targets")
  RECORD(FreeVehicles, "free vehicles")
  RECORD(ResetCamera, "camera")
  RECORD(ResetGenerators, "generators reset")
  RECORD(HudOff, "hud off")
  RECORD(HoldPlayer, "hold player")
  void UnloadMission(const char* set) override { calls.push_back(std::string("unload ") + set); }
  RECORD(UnloadWorld, "unload world")
  RECORD(ReopenSounds, "sounds reopened")
  RECORD(FlushInput, "input flushed")
#undef RECORD
#undef RECORD_NODE

  // The calls from the first of `from` on.
  std::vector<std::string> From(const std::string& from) const {
    auto it = std::find(calls.begin(), calls.end(), from);
    return {it, calls.end()};
  }
  bool Has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

class MissionLoad : public ::testing::Test {
protected:
  void SetUp() override { m.SetLoadPort(&port); }
  void TearDown() override { m.SetLoadPort(nullptr); }
  RecordingPort port;
  CMission m;
};

TEST_F(MissionLoad, TheWorldThenTheEighteenStepsInTheirOrder) {
  m.SelectMission(1, 2);
  ASSERT_EQ(m.Start(0), 1);
  const std::vector<std::string> kWorld = {
      "textures", "gauge 1", "world script support\\c1\\load_m02.dw", "gauge 3", "views bound", "gauge 4", "paths 102", "effects"};
  const std::vector<std::string> kLoad = {
      "shot counter",                                                    // the start's own reset
      "lobby", "shot counter", "clock stopped",                          // 1, 2
      "sound set C1M2", "gauge 5", "paths 102", "gauge 6",               // 3, 4
      "terrain client", "anims", "mission file", "weather", "weapons",   // 5 to 8
      "turrets", "gauge 7",                                              // 9
      "ils", "editor data", "cues", "vehicles",                          // 10
      "targets collected", "targets built",                              // 11
      "generators", "reinforcements",                                    // 12
      "freeze ai", "freeze turrets", "freeze generators", "freeze reinforcements", "decoys", "kills",   // 13
      "lives 2", "hold player",                                          // 15
      "hud", "near clip", "restore", "gauge 8",                          // 16 to 18
      "input flushed"};
  std::vector<std::string> expected = kWorld;
  expected.insert(expected.end(), kLoad.begin(), kLoad.end());
  EXPECT_EQ(port.calls, expected);
  EXPECT_EQ(m.IsLoaded(), 1);
  EXPECT_EQ(m.LoadCount(), 1);
  EXPECT_EQ(m.SpareLives(), 2);
  EXPECT_EQ(m.World(), port.nodes[0]);
  EXPECT_EQ(m.InsetCamera(), port.nodes[2]);
  EXPECT_FALSE(port.Has("network mission")) << "outside a network game";
  int c = 0, mission = 0;
  EXPECT_EQ(m.GetLoadedMission(&c, &mission), 1);
  EXPECT_EQ(c * 100 + mission, 102);
}

// Without a player, or with animations that cannot be read (which would
// never start it), the mission is not loaded and nothing after the fault runs.
TEST_F(MissionLoad, AMissionWithoutAPlayerOrItsAnimationsIsNotLoaded) {
  struct NoPlayer : RecordingPort {
    int SetupVehicles(dwNode*, dwNode*) override { return 0; }
  } noPlayer;
  RecordingPort noAnims;
  noAnims.animsRead = 0;
  for (RecordingPort* p : {static_cast<RecordingPort*>(&noPlayer), &noAnims}) {
    CMission mission;
    mission.SetLoadPort(p);
    mission.SelectMission(1, 1);
    EXPECT_EQ(mission.Start(0), 0);
    EXPECT_EQ(mission.IsLoaded(), 0);
    int c = 0, n = 0;
    EXPECT_EQ(mission.GetLoadedMission(&c, &n), 0);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(p->Has("hud"));
    mission.SetLoadPort(nullptr);
  }
  EXPECT_FALSE(noAnims.Has("mission file")) << "the load went on past the animations";
}

TEST_F(MissionLoad, TheFirstMissionOfACampaignOpensWithItsMovie) {
  m.SelectMission(2, 1);
  m.Start(1);
  EXPECT_TRUE(port.Has("movie CAMPAIGN_2_START"));
  EXPECT_TRUE(port.Has("message 8215"));
  RecordingPort second;
  CMission other;
  other.SetLoadPort(&second);
  other.SelectMission(2, 2);
  other.Start(1);
  EXPECT_FALSE(second.Has("movie CAMPAIGN_2_START"));
}

TEST_F(MissionLoad, RestartKeepsTheWorldAndPutsTheMissionBackAtItsStart) {
  m.SelectMission(1, 1);
  ASSERT_EQ(m.Start(0), 1);
  m.OnPlayerStart();
  ASSERT_EQ(m.Objectives().Count(), 2);
  m.ForceObjective(0);
  for (int i = 0; i < 30; ++i) m.UpdateObjectives(0.5f);   // 15 s: the second awake
  EXPECT_EQ(m.Objectives().At(0).state, OBJ_DONE);
  EXPECT_EQ(m.Objectives().At(1).state, OBJ_AWAKE);
  m.EndMission(2, 0.0f);
  m.UpdateObjectives(0.5f);
  EXPECT_EQ(m.IsOver(), 1);
  EXPECT_LT(MissionClock().GetRemaining(), 290.0f);

  port.calls.clear();
  ASSERT_EQ(m.Restart(), 1);
  EXPECT_EQ(port.worldScripts, 1) << "the world is kept";
  EXPECT_FALSE(port.Has("textures"));
  EXPECT_EQ(m.Objectives().At(0).state, OBJ_AWAKE);
  EXPECT_EQ(m.Objectives().At(1).state, OBJ_DORMANT);
  EXPECT_EQ(m.Result(), 0);
  EXPECT_EQ(m.IsOver(), 0);
  EXPECT_EQ(MissionClock().GetRemaining(), 300.0f);
  EXPECT_EQ(MissionClock().IsRunning(), 0) << "the clock waits for the start event";
  // The vehicles are freed and placed again, then held until the start.
  const std::vector<std::string> after = port.From("free vehicles");
  ASSERT_FALSE(after.empty());
  EXPECT_NE(std::find(after.begin(), after.end(), "vehicles"), after.end());
  const std::vector<std::string> held = port.From("vehicles");
  const std::vector<std::string> kHeld = {"freeze ai", "freeze turrets", "freeze generators", "freeze reinforcements",
                                          "hold player", "restore", "hud"};
  for (const std::string& call : kHeld) EXPECT_NE(std::find(held.begin(), held.end(), call), held.end()) << call;
  EXPECT_EQ(port.calls.front(), "loading screen");
  EXPECT_EQ(port.calls.back(), "hud");
}

// The player's loss outside a network game ends the mission lost at once;
// with no loss anim to play the debriefing follows in the next frame.
TEST_F(MissionLoad, ThePlayersLossGoesToTheDebriefing) {
  m.SelectMission(1, 1);
  ASSERT_EQ(m.Start(0), 1);
  m.OnPlayerStart();
  EXPECT_EQ(m.Finish(), FINISH_WAIT) << "not over";
  m.PlayerLost();
  EXPECT_EQ(m.Result(), 2);
  EXPECT_EQ(m.IsOver(), 1);
  EXPECT_EQ(m.Finish(), FINISH_DEBRIEF);
  m.PlayerLost();   // a second report changes nothing
  EXPECT_EQ(m.Result(), 2);
  CMission idle;
  idle.PlayerLost();   // no mission loaded
  EXPECT_EQ(idle.Result(), 0);
}

// The options stored in the settings are the mission's at every load, also
// when the options screen was never opened in this run.
TEST_F(MissionLoad, TheStoredOptionsAreTheMissionsAtItsLoad) {
  const TempFolder temp("mission-options");
  const std::filesystem::path dir = temp.Path();
  setenv("VXA_REGISTRY_DIR", dir.c_str(), 1);
  qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
  ASSERT_EQ(CfgInit(), 1);
  // Each differs from the record's default.
  CfgSetEnemySkill(2);
  CfgSetFuel(1);
  CfgSetBRS(0);
  CfgSetDefaultView(1);
  CfgSetAutoGear(1);
  CMissionOptions& o = MissionOptions();
  o.mpArmour = 3;   // a network session's, gone at the next load
  m.SelectMission(1, 1);
  ASSERT_EQ(m.Start(0), 1);
  EXPECT_EQ(o.enemySkill, 2);
  EXPECT_EQ(o.fuel, 1);
  EXPECT_EQ(o.brs, 0);
  EXPECT_EQ(o.defaultView, 0);
  EXPECT_EQ(o.autoGear, 1);
  EXPECT_EQ(o.mpArmour, 0);
  o.Reset();
  qRdrDropArchives(1);
  qRdrTerm();
  CfgTerm();
  unsetenv("VXA_REGISTRY_DIR");
}

TEST_F(MissionLoad, NextMissionKeepsTheWorldInsideACampaignAndReloadsItAcross) {
  struct Case {
    int from, advance, mission, won, ok, to, worlds;
    const char* movie;
  } const kCases[] = {
      {103, 1, -1, 1, 1, 104, 1, nullptr},                   // same world
      {103, 1, -1, 0, 0, 103, 1, nullptr},                   // advancing needs a win
      {103, 0, 7, 0, 1, 107, 1, nullptr},                    // another mission of the campaign
      {110, 1, -1, 1, 1, 201, 2, "movie CAMPAIGN_2_TRANSFER"},   // the next campaign's world
      {310, 1, -1, 1, 0, 310, 1, nullptr},                   // nothing after the last
  };
  for (const Case& c : kCases) {
    RecordingPort p;
    CMission mission;
    mission.SetLoadPort(&p);
    mission.SelectMission(c.from / 100, c.from % 100);
    ASSERT_EQ(mission.Start(0), 1) << c.from;
    if (c.won) mission.EndMission(1, 0.0f);
    EXPECT_EQ(mission.Continue(c.advance, c.mission), c.ok) << c.from;
    EXPECT_EQ(mission.GetMissionNumber(), c.to) << c.from;
    EXPECT_EQ(p.worldScripts, c.worlds) << c.from;
    if (c.movie) {
      EXPECT_TRUE(p.Has(c.movie)) << c.from;
    }
    if (c.ok) {
      EXPECT_EQ(mission.IsLoaded(), 1) << c.from;
    }
  }
}

TEST(NewGameStart, ChoiceTable) {
  struct Case {
    int loaded, campaign, mission, c, m;
    NewGameStart choice;
  } const kCases[] = {
      {1, 1, 3, 1, 3, NEWGAME_RESTART}, {1, 1, 3, 1, 4, NEWGAME_CONTINUE},
      {1, 1, 3, 2, 3, NEWGAME_RELOAD},  {0, -1, -1, 1, 1, NEWGAME_RELOAD},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(NewGameStartChoice(c.loaded, c.campaign, c.mission, c.c, c.m), c.choice) << c.c * 100 + c.m;
}

class Standing : public CQGameState {
public:
  Standing() : CQGameState("Standing") {}
};

void Settle(CQGameApp& app) {
  while (app.PerformNextRequest()) {
  }
}

// START on the new-game screen over a paused flight, as the stack walks it:
// the flight below the menus, then each branch pops back to it flying.
TEST(NewGameStart, EachBranchPopsBackToTheFlight) {
  RecordingPort port;
  Mission().SetLoadPort(&port);
  Vexlan2App app;
  app.m_fastStart = 1;
  Mission().SelectMission(1, 3);
  app.RequestSwitch(&app.m_core, 0);
  Settle(app);
  ASSERT_EQ(app.m_missionStarted, 1);
  ASSERT_EQ(Mission().IsLoaded(), 1);
  struct Step {
    int campaign, mission;
    const char* call;   // what shows the branch taken
    int number, worlds;
  } const kSteps[] = {
      {1, 3, "anims reset 1", 103, 1},   // the same mission: restarted
      {1, 5, "anims reset 0", 105, 1},   // the same campaign: on the same world
      {2, 1, "movie CAMPAIGN_2_START", 201, 2},   // another campaign: a new world
  };
  for (const Step& s : kSteps) {
    Standing menu, newGame;
    app.RequestPush(&menu, 0);
    app.RequestPush(&newGame, 0);
    Settle(app);
    ASSERT_EQ(app.TopIndex(), 2);
    port.calls.clear();
    NewGameStartOverFlight(s.campaign, s.mission);
    Settle(app);
    EXPECT_TRUE(port.Has(s.call)) << s.number;
    EXPECT_EQ(Mission().GetMissionNumber(), s.number);
    EXPECT_EQ(port.worldScripts, s.worlds) << s.number;
    EXPECT_EQ(app.TopIndex(), 0) << s.number;
    EXPECT_EQ(app.TopState(), &app.m_core) << s.number;
    EXPECT_EQ(app.m_core.m_active, 1) << s.number;
  }
  Mission().Stop();
  Mission().SetLoadPort(nullptr);
}

class WorldRestore : public ::testing::Test {
protected:
  void SetUp() override {
    dwNodePoolFree();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  }
  void TearDown() override { dwNodePoolFree(); }
};

int g_runs = 0;

TEST_F(WorldRestore, PassesEndAfterOneWithNothingNewAndNeverExceedTheBound) {
  // What stood before the restore does not keep it going.
  dwNode* old = dwObject3DNew();
  dwNodeSetActionCallback(old, [](dwNode*) {});
  const MissionActionSnapshot before = MissionSnapshotActions();
  EXPECT_EQ(MissionSettleWorld(before, 480), 1);

  // An anim that runs three frames and leaves its list: three passes run it,
  // the fourth finds it gone from the list and the fifth finds nothing.
  g_runs = 0;
  dwNode* brief = dwObject3DNew();
  dwNodeSetActionCallback(brief, [](dwNode* self) {
    if (++g_runs == 3) self->actionCallback = nullptr;
  });
  EXPECT_EQ(MissionSettleWorld(before, 480), 5);
  EXPECT_EQ(g_runs, 3);

  // One that never ends is cut off at the bound.
  g_runs = 0;
  dwNode* endless = dwObject3DNew();
  dwNodeSetActionCallback(endless, [](dwNode*) { ++g_runs; });
  EXPECT_EQ(MissionSettleWorld(before, 480), 480);
  EXPECT_EQ(g_runs, 480);
}

}  // namespace

// A world of one hangar, a target in missions 5 and 6, flown with the real
// target lists; the one objective wants the hangar switched off.
class KeptWorld : public ::testing::Test {
protected:
  struct WorldPort : RecordingPort {
    qRdrNode* ReadMissionFile() override {
      std::string error;
      return qrdtParse("( OBJECTIVE1 ( \"h\" \"Destroy\" \"the hangar\" \"Hangar destroyed\" PRIMARY 1 WON 1 INACTIVE1 \"hangar1\" ) )",
                       "objectives.qrd", &error);
    }
    void CollectTargets() override { CMissionLoadPort::CollectTargets(); }
    void BuildTargets(int number) override { CMissionLoadPort::BuildTargets(number); }
    void FreeTargets() override { CMissionLoadPort::FreeTargets(); }
  };
  void SetUp() override {
    dwNodePoolFree();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    hangar = dwObject3DNew();
    dwNodeSetDescription(hangar, "hangar1");
    hangar->updateFlags = 0x80000A00u;   // side 2 in missions 5 and 6
    m.SetLoadPort(&port);
    m.SelectMission(1, 5);
    ASSERT_EQ(m.Start(0), 1);
  }
  void TearDown() override {
    m.Stop();
    m.SetLoadPort(nullptr);
    dwNodePoolFree();
  }
  // Frames of the flight until the mission is over, at most a minute.
  void FlyUntilOver() {
    for (int i = 0; i < 120 && !m.IsOver(); ++i) m.UpdateObjectives(0.5f);
  }
  bool HangarStands() const { return (hangar->flags & dwFlag::active) != 0; }
  WorldPort port;
  CMission m;
  dwNode* hangar = nullptr;
};

TEST_F(KeptWorld, ARestartBuildsTheSameTargetsAndBringsBackWhatTheConsoleDestroyed) {
  ASSERT_EQ(Targets().size(), 1u);
  m.OnPlayerStart();
  ASSERT_EQ(m.ForceObjective(0), 1);
  FlyUntilOver();
  ASSERT_EQ(m.Result(), 1);
  EXPECT_FALSE(HangarStands());

  ASSERT_EQ(m.Restart(), 1);
  EXPECT_TRUE(HangarStands());
  ASSERT_EQ(Targets().size(), 1u) << "the restart lost the mission's targets";
  EXPECT_EQ(Targets()[0].node, hangar);
  EXPECT_EQ(Targets()[0].side, 2);
}

TEST_F(KeptWorld, TheNextMissionStartsOnTheWorldAsBuiltAndAWinBeforeTheStartWaitsForIt) {
  m.OnPlayerStart();
  m.ForceObjective(0);
  FlyUntilOver();
  ASSERT_EQ(m.Result(), 1);
  ASSERT_EQ(m.Continue(1, -1), 1);
  ASSERT_EQ(m.GetMissionNumber(), 106);
  EXPECT_TRUE(HangarStands()) << "mission 5's destruction carried into mission 6";
  EXPECT_EQ(Targets().size(), 1u);

  // The hangar falls before the player's start: nothing is decided until the
  // start, which would clear it; then the win runs on to the debriefing.
  dwNodeSetActive(hangar, 0);
  for (int i = 0; i < 10; ++i) m.UpdateObjectives(0.5f);
  EXPECT_EQ(m.Result(), 0);
  EXPECT_EQ(m.Objectives().At(0).state, OBJ_AWAKE);
  m.OnPlayerStart();
  FlyUntilOver();
  EXPECT_EQ(m.Result(), 1);
  EXPECT_EQ(m.Finish(), FINISH_DEBRIEF);
}
