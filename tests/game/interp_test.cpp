// The game's interpreter hook and console commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <string>

#include "gameinterp.h"
#include "hud.h"
#include "plat_audio.h"
#include "reinforcements.h"
#include "qClass.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "vehicle.h"

namespace {

// Runs console lines through the global interpreter and compares both the text they print and what
// they change in the game. The interpreter's output callback appends to one shared string, which
// is cleared before each line, so a result holds the text of one command. A plain callback cannot
// reach the fixture, hence the static behind a function. The console flag, the callback and the
// interpreter's own state outlive a test, so TearDown puts them back.
std::string& Output() {
  static std::string s;
  return s;
}

// Appends rather than assigns, since a command may print in several calls. One call adds at most
// 1023 characters; vsnprintf cuts the rest.
void Collect(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  Output() += text;
}

class GameConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    dModInit();
    dModArraysAlloc();
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    Output().clear();
    GameInterp().SetOutput(Collect);
    GameInterp().SetConsoleFlag(1);
  }
  void TearDown() override {
    GameInterp().SetConsoleFlag(0);
    GameInterp().SetOutput(nullptr);
    GameInterp().Reset();
    dwNodePoolFree();
    dModTerm();
  }
  // Returns a copy, so several results can be joined in one expression although each call clears
  // the shared string.
  static std::string Run(const char* line) {
    Output().clear();
    GameInterp().Execute(line);
    return Output();
  }
};

struct CommandCase {
  const char* line;
  const char* output;
};

// A known command with the wrong number of arguments prints no complaint of its own: the line goes
// on to the engine, which answers BadCommand with the first word and the whole line. Names are
// case-sensitive, so "Clock" is unknown. A command that takes its line but cannot act says why.
TEST_F(GameConsole, CommandsTakeTheirArgumentsExactlyOrPassTheLineOn) {
  const CommandCase cases[] = {
      {"invincible on", "invincible: no vehicle to act on\n"},
      {"invincible", "BadCommand (invincible): invincible\n"},
      {"invincible on off", "BadCommand (invincible): invincible on off\n"},
      {"die", "die: no vehicle to act on\n"},
      {"clock 30", "clock: not available until the missions exist\n"},
      {"freeze", "freeze: not available until the missions exist\n"},
      {"ai sleep", ""},   // neither kill nor revive: handled, nothing done
      {"ai", "BadCommand (ai): ai\n"},
      {"weapons", ""},    // handled: without a jet there is no deck to show
      {"pity 1", "pity: not available until the cockpit side views exist\n"},
      {"whereis", "BadCommand (whereis): whereis\n"},
      {"whereis nothing", "nothing: can't find node.\n"},
      {"Clock 30", "BadCommand (Clock): Clock 30\n"},
      {"land", "BadCommand (land): land\n"},   // acts, then goes on to the engine's commands
      {"cocky", "BadCommand (cocky): cocky\n"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(Run(c.line), c.output) << c.line;
  GameInterp().SetConsoleFlag(0);
  EXPECT_EQ(Run("clock 30"), "BadCommand (clock): clock 30\n") << "console commands need the console";
}

// "vehicle" freezes and wakes the computer's vehicles, "turret" only its
// turrets, "ai" both and the generators and reinforcements too.
TEST_F(GameConsole, AiCommandsFreezeAndWakeTheComputersSide) {
  CVehicle* v = VehAddLive(nullptr);
  v->state = VEH_STATE_AI;
  // The lines run in order on the same vehicle, so each row is the state left behind, not a fresh
  // start. The vehicle is no turret, so "turret kill" leaves it awake, and "ai killer" freezes
  // just as a plain "kill" would.
  struct Step {
    const char* line;
    int held, reinforcements;
  } const steps[] = {
      {"vehicle kill", 1, 1}, {"vehicle revive", 0, 1}, {"turret kill", 0, 1},
      {"ai killer", 1, 0},    {"ai revive", 0, 1},      {"generator_reset", 0, 1},
  };
  // Starts enabled, so that the rows before "ai killer" prove the vehicle and turret commands
  // leave reinforcements alone.
  Reinforcements().SetEnabled(1);
  for (const Step& s : steps) {
    EXPECT_EQ(Run(s.line), "") << s.line;
    EXPECT_EQ(v->holdFlag, s.held) << s.line;
    EXPECT_EQ(Reinforcements().Enabled(), s.reinforcements) << s.line;
  }
  Reinforcements().SetEnabled(0);
  VehFreeLive();
}

// The vehicle commands act on the player's or the viewed vehicle; a word that
// is neither on nor off changes nothing but is still a console command.
TEST_F(GameConsole, VehicleCommandsActOnThePlayerAndTheViewedVehicle) {
  // Health and fuel start low, so that both the drop to zero and the refill to the maximum show.
  CVehicle player, viewed;
  player.state = VEH_STATE_PLAYER;
  player.maxHealth = 100.0f, player.health = 15.0f;
  player.fuelCapacity = 500.0f, player.fuel = 20.0f;
  viewed.state = VEH_STATE_AI;
  g_veh.player = &player;
  g_veh.viewed = &viewed;
  const qVec3 eye = *CamCockpitOffset();
  // Each row gives the values after its line, carried over from the row before. "damage" takes 10
  // health and stops at zero: 15, 5, 0. "fuel" and "health" fill up to the player's capacity and
  // maximum. "invincible" acts on the player and "fd" on the viewed vehicle, while "ifon" gives
  // the player both invulnerability and fake dynamics.
  struct Step {
    const char* line;
    float health, fuel;
    int invulnerable, playerFake, viewedFake, viewedState;
  } const steps[] = {
      {"damage", 5.0f, 20.0f, 0, 0, 0, VEH_STATE_AI},
      {"damage", 0.0f, 20.0f, 0, 0, 0, VEH_STATE_AI},
      {"fuel", 0.0f, 500.0f, 0, 0, 0, VEH_STATE_AI},
      {"health", 100.0f, 500.0f, 0, 0, 0, VEH_STATE_AI},
      {"invincible on", 100.0f, 500.0f, 1, 0, 0, VEH_STATE_AI},
      {"invincible maybe", 100.0f, 500.0f, 1, 0, 0, VEH_STATE_AI},
      {"invincible off", 100.0f, 500.0f, 0, 0, 0, VEH_STATE_AI},
      {"fd on", 100.0f, 500.0f, 0, 0, 1, VEH_STATE_AI},
      {"fake_dynamics off", 100.0f, 500.0f, 0, 0, 0, VEH_STATE_AI},
      {"ifon", 100.0f, 500.0f, 1, 1, 0, VEH_STATE_AI},
      {"die", 100.0f, 500.0f, 1, 1, 0, VEH_STATE_DEAD},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Run(s.line), "") << s.line;
    EXPECT_FLOAT_EQ(player.health, s.health) << s.line;
    EXPECT_FLOAT_EQ(player.fuel, s.fuel) << s.line;
    EXPECT_EQ(player.invulnerable, s.invulnerable) << s.line;
    EXPECT_EQ(player.fakeDynamics, s.playerFake) << s.line;
    EXPECT_EQ(viewed.fakeDynamics, s.viewedFake) << s.line;
    EXPECT_EQ(viewed.state, s.viewedState) << s.line;
  }
  EXPECT_EQ(player.state, VEH_STATE_PLAYER) << "die takes the viewed vehicle";
  EXPECT_EQ(Run("wingman"), "wingman: no vehicle type wingman\n");
  // Joins four results that should each be empty, so a message from any one of them fails the
  // check.
  EXPECT_EQ(Run("fall_off 0.2") + Run("bank_off 0.5") + Run("cocky 2") + Run("cockz -1"), "");
  EXPECT_FLOAT_EQ(g_jetTuning.fallOff, 0.2f);
  EXPECT_FLOAT_EQ(g_jetTuning.bankOff, 0.5f);
  EXPECT_FLOAT_EQ(CamCockpitOffset()->y, 2.0f);
  EXPECT_FLOAT_EQ(CamCockpitOffset()->z, -1.0f);
  *CamCockpitOffset() = eye;
  g_jetTuning = CJetTuning();
  // Both vehicles are locals, so the global pointers must be emptied before they go out of scope.
  // The test uses only EXPECT checks, so a failure cannot skip this.
  g_veh.player = g_veh.viewed = nullptr;
}

TEST_F(GameConsole, WhereIsAndPerspectiveToleranceAct) {
  EXPECT_EQ(Run("persp_iz_tol 0.25"), "");
  EXPECT_FLOAT_EQ(g_qRndrPersp.tolerance, 0.25f);
  dwNode* n = dwObject3DNew();
  dwNodeSetDescription(n, "tower");
  dwObject3DTranslate(n, 10, 20, 30);
  EXPECT_EQ(Run("whereis tower"),
            "Translation   :     10.000     20.000     30.000\n"
            "Rotation      :      0.000      0.000      0.000\n"
            "World position:     10.000     20.000     30.000\n"
            "World rotation:      0.000      0.000      0.000\n"
            "World centroid:     10.000     20.000     30.000\n");
  // With two names the second is the node reported on, and the error names it rather than the
  // tower, which exists.
  EXPECT_EQ(Run("whereis tower door"), "door: can't find node.\n");
  dwNode* door = dwObject3DNew();
  dwNodeSetDescription(door, "door");
  // The door's own offset is printed as its translation, while its world position adds the
  // tower's: 10 + 1, 20 + 2, 30 + 3.
  dwObject3DTranslate(door, 1, 2, 3);
  dwObject3DAddChild(n, door);
  const std::string out = Run("whereis tower door");
  EXPECT_EQ(out.substr(0, out.find('\n')), "Translation   :      1.000      2.000      3.000");
  EXPECT_NE(out.find("World position:     11.000     22.000     33.000"), std::string::npos) << out;
}

// The first two lines have valid arguments and reach their commands, which find nothing to act on.
// The third is turned away for its argument count, before the world matters.
TEST_F(GameConsole, CratersAndEffectsNeedTheMissionsWorldAndEffects) {
  EXPECT_EQ(Run("crater 100 -200"), "crater: no world takes craters (no mission is loaded)\n");
  EXPECT_EQ(Run("effect explosion 1 2 3"), "effect: no effect called explosion\n");
  EXPECT_EQ(Run("crater 100"), "BadCommand (crater): crater 100\n") << "a crater needs x and z";
}

TEST_F(GameConsole, PrintTreeDumpsTheNamedNodeAndItsChildren) {
  dwNode* root = dwObject3DNew();
  dwNodeSetDescription(root, "root");
  dwNode* lod = dwLODNew();
  dwNodeSetDescription(lod, "band");
  auto* l = static_cast<dwLOD*>(lod->classData);
  // The band keeps its distances squared, but the dump prints their roots: 4 and 100 appear as
  // 2.00 and 10.00.
  l->nearSquared = 4, l->farSquared = 100;
  dwObject3DAddChild(root, lod);
  // The tree goes to standard output, not through the interpreter's callback, so Run returns an
  // empty string and the text has to be captured here. A child is indented by four spaces. The
  // message for a missing node does come through the callback.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run("PrintTree root"), "");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Printing tree of node "), std::string::npos) << out;
  EXPECT_NE(out.find("\nroot (active) (pos [0.00 0.00 0.00])\n    band (active) (lod) (near far [2.00 10.00] ) (calculate_range)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Run("PrintTree nothing"), "nothing: can't find node.\n");
}

}  // namespace
