// The game's commands: the default keys, the groups, and the keyboard driving
// the player's jet through the real input service.
#include <SDL.h>
#include <stdlib.h>

#include "fe_commands.h"
#include "hud.h"
#include "frontend.h"
#include "gameinterp.h"
#include "config.h"
#include "plat_window.h"
#include "qCfg.h"
#include "plat_audio.h"
#include "qSound.h"
#include <filesystem>
#include <map>
#include "qInput.h"
#include "veh_controls.h"
#include "world_fixture.h"
#include "temp_folder.h"

namespace {
using namespace vehtest;

// Each test gets a fresh world, input service and command map. Keys go in as SDL events through
// Key, and the aircraft reacts only when Run advances frames, so what a test sees depends on how
// its Key and Run calls are interleaved.
class Controls : public VehWorld {
protected:
  static void SetUpTestSuite() {
    VehWorld::SetUpTestSuite();
    // Set before the window is created, because SDL reads the driver when video starts. The last
    // argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The suites derived from this fixture run this set-up again, so the null check lets them all
    // share one window.
    if (!s_window) s_window = platWindowCreate("VehTestClass", "vehicle controls", 640, 480, nullptr, nullptr);
    ASSERT_EQ(qUtlLocLoad("VehicleTestMessages.dll"), 1);
  }
  static void TearDownTestSuite() {
    qUtlLocFree();
    VehWorld::TearDownTestSuite();
  }
  void SetUp() override {
    VehWorld::SetUp();
    // Drains what the window or an earlier test left in the queue before the input service starts.
    Pump();
    ASSERT_EQ(qInInit(s_window, nullptr), 0);
    // The map needs the running input service, and the definitions and handlers need the map, so
    // this order matters.
    ASSERT_EQ(qInCmdMapInit(200), 0);
    CmdDefineAll();
    CmdBindHandlers();
    VehControlsReset();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the map before the input service, the world last.
    qInCmdMapTerm();
    qInTerm();
    Pump();
    VehWorld::TearDown();
  }
  // Empties the queue and drops each message. Key relies on it to have its event dealt with before
  // it returns.
  static void Pump() {
    PlatMsg m{};
    while (platMsgPeek(&m, true)) {
    }
  }
  // Only the scancode is filled in, so a key is named by its position and not by its character. No
  // frame runs in here: a press and a release in a row both arrive between two frames.
  static void Key(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
    Pump();
  }
  static inline PlatWindow* s_window = nullptr;
};

TEST_F(Controls, DefaultKeysOfTheCommandList) {
  // Zero means that nothing is bound in that column, so command 75 has no default at all. 0x421 is
  // 0x21 with 0x400 added and counts as a different key from the plain 0x21 of command 18; 0x42C
  // and 0x2C differ in the same way.
  struct Case {
    int command, key, key2, joy, mouse;
  } cases[] = {
      {1, 0xC8, 0, 0, 0},      {2, 0xD0, 0, 0, 0},   {3, 0xCB, 0, 0, 0},      {4, 0xCD, 0, 0, 0},
      {5, 0x33, 0x52, 0, 0},   {6, 0x34, 0x53, 0, 0}, {7, 0x30, 0xD3, 0, 0},  {8, 0x20, 0x0D, 0, 0},
      {9, 0x1F, 0x0C, 0, 0},   {10, 0x29, 0, 0, 0},  {16, 0x07, 0, 0, 0},     {17, 0x1E, 0xCF, 0, 0},
      {18, 0x21, 0, 0, 0},     {19, 0x22, 0, 0, 0},  {33, 0x1D, 0x9D, 2, 2},  {34, 0x421, 0, 0, 0},
      {69, 0x39, 0, 1, 1},     {35, 0x42C, 0, 0, 0}, {36, 0x2C, 0, 3, 0},     {32, 0x2D, 0, 4, 0},
      {25, 0x3B, 0, 0, 0},     {29, 0x3F, 0, 0, 0},  {48, 0x57, 0, 0, 0},     {49, 0x58, 0, 0, 0},
      {75, 0, 0, 0, 0},        {83, 0xC7, 0, 0, 0},  {66, 0x0E, 0, 0, 0},     {38, 0x32, 0, 0, 0},
      {65, 0x18, 0, 0, 0},     {68, 0x16, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qInCmdGetKey(c.command), c.key) << "command " << c.command;
    EXPECT_EQ(qInCmdGetKey2(c.command), c.key2) << "command " << c.command;
    EXPECT_EQ(qInCmdGetJoyButton(c.command), c.joy) << "command " << c.command;
    EXPECT_EQ(qInCmdGetMouseButton(c.command), c.mouse) << "command " << c.command;
  }
  ASSERT_EQ(CmdGroupCount(), 4);
  EXPECT_EQ(CmdGroupCommandCount(0), 26);
  EXPECT_EQ(CmdGroupCommandCount(1), 15);
  EXPECT_EQ(CmdGroupCommandCount(2), 32);
  // The group has 32 commands, so indexes 30 and 31 are its last two.
  EXPECT_EQ(CmdGroupCommand(2, 30), 65) << "the mission's view keys close the views group";
  EXPECT_EQ(CmdGroupCommand(2, 31), 68);
  EXPECT_STREQ(CmdCommandName(65), "MISSION TARGETS");
  EXPECT_STREQ(CmdCommandName(68), "MAP PAGE");
  EXPECT_EQ(CmdGroupCommandCount(3), 6);
  EXPECT_EQ(CmdGroupCommand(0, 6), 38) << "auto-level follows the rudder keys";
  EXPECT_EQ(CmdGroupCommand(3, 5), 83);
  EXPECT_EQ(CmdGroupCommand(3, 6), 0) << "past the group's end";
  // The key-binding tests call this again to get the defaults back, so it must replace the groups;
  // appending would give eight.
  CmdDefineAll();
  EXPECT_EQ(CmdGroupCount(), 4) << "a second definition starts the groups afresh";
  EXPECT_EQ(qInCmdMapCurrent()->CommandBoundToKey(INTERP_CONSOLE_KEY), 0) << "the console's key runs a command too";
}

// A key of the list runs one command only: no default is given twice, and
// none is the console's key.
TEST_F(Controls, NoTwoCommandsShareADefaultKey) {
  // Maps each key to the first command found with it, over both key columns of all groups.
  std::map<int, int> owner;
  for (int g = 0; g < CmdGroupCount(); ++g)
    for (int i = 0; i < CmdGroupCommandCount(g); ++i) {
      const int c = CmdGroupCommand(g, i);
      for (int key : {qInCmdGetKey(c), qInCmdGetKey2(c)}) {
        // Zero is no key; without this the unbound columns would clash with one another.
        if (!key) continue;
        EXPECT_NE(key, INTERP_CONSOLE_KEY) << "command " << c;
        // emplace leaves an existing entry alone and returns it, so on a clash the message can
        // name the first owner. A command with the same key in both columns fails too.
        const auto [at, fresh] = owner.emplace(key, c);
        EXPECT_TRUE(fresh) << "key " << key << " of command " << c << " is command " << at->second << "'s";
      }
    }
  // The plain 0x18 belongs to command 65; only its combination with Alt has to stay free.
  EXPECT_EQ(owner.count(0x18 | Q_IN_ALT), 0u) << "Alt+O stays the simple-flight key";
}

TEST_F(Controls, KeysDriveStickRudderAndThrottleThroughTheFrame) {
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // Starting at half leaves room to see the lever move: 0.2 s with the key held takes it from 0.5
  // to about 0.6, which is 0.5 per second.
  v->throttleDemand = 0.5f;
  Key(SDL_SCANCODE_DOWN, true);   // pitch up
  Key(SDL_SCANCODE_LEFT, true);   // roll left
  Key(SDL_SCANCODE_D, true);      // throttle up
  Run(0.2f);
  EXPECT_NEAR(v->pitchStick, 2.5f * 0.2f, 0.03f) << "the stick moves 2.5 per second";
  EXPECT_NEAR(v->rollStick, 2.5f * 0.2f, 0.03f) << "left is positive, as from the joystick";
  EXPECT_EQ(v->pitchInput, v->pitchStick);
  EXPECT_NEAR(v->throttleDemand, 0.6f, 0.02f);
  Key(SDL_SCANCODE_LEFT, false);
  // The roll stick stands near 0.5 here. Unwinding that at 2.5 per second would take 0.2 s, so a
  // negative value after one frame shows that the stick jumps to the centre when the direction
  // changes.
  Key(SDL_SCANCODE_RIGHT, true);
  Run(kFrameStep);
  EXPECT_LT(v->rollStick, 0.0f) << "the other way starts from the centre";
  Key(SDL_SCANCODE_DOWN, false);
  Key(SDL_SCANCODE_RIGHT, false);
  Key(SDL_SCANCODE_D, false);
  Run(kFrameStep);
  EXPECT_EQ(v->pitchStick, 0.0f) << "released keys centre the stick";
  EXPECT_EQ(v->rollStick, 0.0f);
  // Both keys are down in the same frame; they do not cancel out, one direction wins.
  Key(SDL_SCANCODE_COMMA, true);
  Key(SDL_SCANCODE_PERIOD, true);
  Run(kFrameStep);
  EXPECT_LT(v->rudderStick, 0.0f) << "both rudder keys give -1";
  Key(SDL_SCANCODE_COMMA, false);
  Key(SDL_SCANCODE_PERIOD, false);
  Key(SDL_SCANCODE_4, true);
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->throttleDemand, 0.8f) << "key 4: the fifth of 0, 0.3, 0.6, 0.7, 0.8";
  Key(SDL_SCANCODE_4, false);
  // The afterburner's demand of 1.75 lies above the 1.0 of full throttle and comes together with
  // its flag.
  Key(SDL_SCANCODE_A, true);
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->throttleDemand, 1.75f);
  EXPECT_EQ(v->afterburner, 1);
  Key(SDL_SCANCODE_A, false);
  Run(kFrameStep);
  Key(SDL_SCANCODE_LEFT, true);
  Run(1.0f);
  Key(SDL_SCANCODE_LEFT, false);
  EXPECT_GT(v->matrix.r0.y, 0.2f) << "the left key rolls left: the right wing comes up";
}

// A key pressed and let go within one frame (a quick tap at a low frame rate,
// or a scripted key) still sets its throttle.
TEST_F(Controls, AThrottleKeyTappedBetweenTwoFramesSetsItsDemand) {
  const struct {
    SDL_Scancode key;
    float demand;
    int afterburner;
  } kTaps[] = {{SDL_SCANCODE_GRAVE, 0.0f, 0}, {SDL_SCANCODE_1, 0.3f, 0}, {SDL_SCANCODE_2, 0.6f, 0},
               {SDL_SCANCODE_3, 0.7f, 0},     {SDL_SCANCODE_4, 0.8f, 0}, {SDL_SCANCODE_5, 0.9f, 0},
               {SDL_SCANCODE_6, 1.0f, 0},     {SDL_SCANCODE_A, 1.75f, 1}};
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  for (const auto& tap : kTaps) {
    // 0.5 is none of the demands in the table, and the afterburner starts as the opposite of what
    // is expected, so each tap has to write both values to pass.
    v->throttleDemand = 0.5f;
    v->afterburner = 1 - tap.afterburner;
    Key(tap.key, true);
    // The key is up again before the frame runs, so looking at its current state would miss it;
    // the press itself has to be remembered.
    Key(tap.key, false);
    Run(kFrameStep);
    EXPECT_FLOAT_EQ(v->throttleDemand, tap.demand) << SDL_GetScancodeName(tap.key);
    EXPECT_EQ(v->afterburner, tap.afterburner) << SDL_GetScancodeName(tap.key);
    // One more frame without the key: the demand must hold once the remembered press is used up.
    Run(kFrameStep);
    EXPECT_FLOAT_EQ(v->throttleDemand, tap.demand) << SDL_GetScancodeName(tap.key) << ": the tap is taken once";
  }
}

TEST_F(Controls, OncePerPressHandlers) {
  CVehicle* v = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 5}, 0.0f, 0);
  // Lever and engine start equal, so the jet taxis with steady throttle instead of spooling up
  // first.
  v->throttleDemand = v->throttle = 0.5f;
  Run(kFrameStep);
  ASSERT_EQ(v->flightPhase, PHASE_RUNWAY);
  Key(SDL_SCANCODE_B, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_B, false);
  EXPECT_EQ(v->speedBrake, 0) << "no speed brake while taxiing with throttle";
  // This key closes the throttle. The two seconds that follow let the jet come to a stop, which
  // the brake needs on the ground.
  Key(SDL_SCANCODE_GRAVE, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_GRAVE, false);
  Run(2.0f);
  Key(SDL_SCANCODE_B, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_B, false);
  EXPECT_EQ(v->speedBrake, 1) << "stopped with the throttle closed";
  EXPECT_EQ(g_veh.brakeLight, 2);
  Key(SDL_SCANCODE_G, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_G, false);
  EXPECT_EQ(v->gearDownCommanded, 1) << "the wheels carry the aircraft: the gear stays down";
  Key(SDL_SCANCODE_F, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_F, false);
  EXPECT_EQ(v->flapsDownCommanded, 1);
  // At a quarter per second the flaps need four seconds for the whole way, so one second gives
  // 0.25.
  Run(1.0f);
  EXPECT_NEAR(v->flapsFraction, 0.25f, 0.02f) << "flaps run a quarter per second";
  // The count is compared with its starting value, and a frame runs after the release as well, so
  // a second release of chaff from the same press would show.
  const int chaff = v->chaffCount;
  Key(SDL_SCANCODE_C, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_C, false);
  Run(kFrameStep);
  EXPECT_EQ(v->chaffCount, chaff - 1);
}

TEST_F(Controls, PadlockKeys) {
  Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  // One frame with the key down and one with it up, so that the next press counts as a new one.
  auto Press = [](SDL_Scancode key) {
    Key(key, true);
    Run(kFrameStep);
    Key(key, false);
    Run(kFrameStep);
  };
  Press(SDL_SCANCODE_J);
  EXPECT_EQ(VehPadlockOn(), 1) << "J: padlock the target";
  Press(SDL_SCANCODE_K);
  EXPECT_EQ(VehPadlockOn(), 0) << "K: off";
  Press(SDL_SCANCODE_L);
  EXPECT_EQ(VehPadlockOn(), 0) << "L with no designated object stays off";
}

TEST_F(Controls, BackspaceTogglesTimeCompression) {
  Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  g_qUtlClock.timeScale = 1.0f;
  Key(SDL_SCANCODE_BACKSPACE, true);
  Run(kFrameStep);
  EXPECT_EQ(g_qUtlClock.timeScale, 2.0f);
  // The key stays down for half a second more; holding it must not toggle again.
  Run(0.5f);
  Key(SDL_SCANCODE_BACKSPACE, false);
  // Overwrites the clock by hand. The next frame puts 2 back, which shows that the switch is kept
  // apart from the clock.
  g_qUtlClock.timeScale = 1.0f;
  Run(kFrameStep);
  EXPECT_EQ(g_qUtlClock.timeScale, 2.0f) << "still on: set again every frame";
  // Back to 1 before the second press, so the 1 checked afterwards means that no frame writes the
  // doubled scale any more.
  g_qUtlClock.timeScale = 1.0f;
  Key(SDL_SCANCODE_BACKSPACE, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_BACKSPACE, false);
  Run(kFrameStep);
  EXPECT_EQ(g_qUtlClock.timeScale, 1.0f) << "a second press turns it off";
  g_veh.multiplayer = 1;
  Key(SDL_SCANCODE_BACKSPACE, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_BACKSPACE, false);
  EXPECT_EQ(g_qUtlClock.timeScale, 1.0f) << "not in a network game";
  g_veh.multiplayer = 0;
}

TEST_F(Controls, TheCatapultKeyLaunches) {
  // Loaded before the launch, because the test looks for the carrier_launch sequence among the
  // running animations.
  LoadMissionAnims();
  CVehicle* v = PlayerJet({kDeckX, kDeckY, kDeckZ0 - 1}, 0.0f, 1);
  Run(0.5f);
  ASSERT_EQ(v->flightPhase, PHASE_CARRIER);
  // In the air 0.3 s of this key would add about 0.15 to the demand; on the deck it has to stay at
  // 0.
  Key(SDL_SCANCODE_D, true);
  Run(0.3f);
  Key(SDL_SCANCODE_D, false);
  EXPECT_EQ(v->throttleDemand, 0.0f) << "the throttle waits for the launch";
  Key(SDL_SCANCODE_SPACE, true);
  Run(kFrameStep);
  Key(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(v->onCatapult, 1);
  EXPECT_EQ(v->throttleDemand, 1.0f);
  EXPECT_TRUE(AnimRunning("carrier_launch")) << "the catapult's sequence";
  Run(3.0f);
  EXPECT_EQ(v->flightPhase, PHASE_AIRBORNE);
}

// A flight stick with throttle and rudder axes on the host.
class StickControls : public Controls {
 protected:
  // The virtual stick and the setting that turns the joystick on must exist before Controls::SetUp
  // starts the input service, so the base set-up comes last.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Four axes, twelve buttons and no hats.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 12, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Device indexes shift when devices come and go, while the instance id stays, so TearDown
    // finds the stick again by the id.
    m_instance = SDL_JoystickGetDeviceInstanceID(index);
    m_stick = SDL_JoystickOpen(index);
    // Points the settings at this test's own folder, before qCfgInit, so the joystick choice is
    // kept apart from the user's configuration.
    setenv("VXA_REGISTRY_DIR", m_registry.Path().c_str(), 1);
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    ASSERT_EQ(CfgInit(), 1);
    CfgSetJoystick(1);
    Controls::SetUp();
  }
  void TearDown() override {
    // The input service stops first, while the stick it reads is still open and attached.
    Controls::TearDown();
    CfgTerm();
    SDL_JoystickClose(m_stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) SDL_JoystickDetachVirtual(i);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // An axis at a fraction of its travel (host order X, Y, Z, Rz).
  void SetAxis(int axis, float fraction) {
    // -1 to 1 becomes -32767 to 32767. SDL applies the value at its next joystick update, so a
    // frame has to run before the jet reacts.
    SDL_JoystickSetVirtualAxis(m_stick, axis, static_cast<Sint16>(fraction * 32767.0f));
  }
  TempFolder m_registry{"stick-registry"};
  SDL_Joystick* m_stick = nullptr;
  SDL_JoystickID m_instance = -1;
};

TEST_F(StickControls, StickThrottleAndRudderAxesDriveTheJet) {
  ASSERT_EQ(qInJoyNumAxes(), 4);
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  v->throttleDemand = 0.5f;
  // The signs differ by axis: a negative X gives a positive roll stick, while a positive Y gives a
  // positive pitch stick.
  SetAxis(0, -1.0f);   // full left
  SetAxis(1, 1.0f);    // pulled back
  SetAxis(2, 0.0f);    // throttle lever in the middle: remembered only
  SetAxis(3, 0.0f);
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->rollStick, 1.0f) << "left is a positive roll stick";
  EXPECT_FLOAT_EQ(v->pitchStick, 1.0f);
  EXPECT_FLOAT_EQ(v->throttleDemand, 0.5f) << "the first reading of the lever sets nothing";
  SetAxis(2, -0.02f);   // moved by 0.01 of its range: ignored
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->throttleDemand, 0.5f);
  // The lever runs from 1 (closed) to -1 (open), so -0.6 is (1 + 0.6) / 2 = 0.8 of its way. Times
  // 1.1111 that is a demand of about 0.89; by this scale 1.0 is reached at 0.9 of the travel.
  SetAxis(2, -0.6f);    // forward: 0.8 of the throttle
  Run(kFrameStep);
  EXPECT_NEAR(v->throttleDemand, 0.8f * 1.1111112f, 0.01f);
  EXPECT_EQ(v->afterburner, 0);
  SetAxis(2, -1.0f);    // all the way: the afterburner
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->throttleDemand, 1.75f);
  EXPECT_EQ(v->afterburner, 1);
  SetAxis(3, 1.0f);
  Run(kFrameStep);
  EXPECT_FLOAT_EQ(v->rudderStick, -1.0f);
  // With both axes at rest the key moves the roll by 2.5 x 0.2 = 0.5, well past the 0.3 asked for.
  // No frame runs between the release and the check, so the stick has not centred yet.
  SetAxis(0, 0.0f);
  SetAxis(1, 0.0f);
  Key(SDL_SCANCODE_RIGHT, true);
  Run(0.2f);
  Key(SDL_SCANCODE_RIGHT, false);
  EXPECT_LT(v->rollStick, -0.3f) << "a centred stick leaves the roll to the keys";
}

// The sound script of the run folder, its common set loaded.
class EngineSound : public Controls {
 protected:
  void SetUp() override {
    // The sound script is opened by a relative name, so the run folder becomes the current one;
    // TearDown goes back to the old folder.
    m_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
    Controls::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platSoundHoldOutput(true);
    ASSERT_EQ(qSndInit(nullptr), 1);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
    qSndLoadSet("COMMON");
  }
  void TearDown() override {
    // Vehicles hold pointers to their voices, so they go while the sound service is still running.
    VehFreeLive();
    qSndShutdown();
    Controls::TearDown();
    std::filesystem::current_path(m_oldDir);
  }
  std::filesystem::path m_oldDir;
};

TEST_F(EngineSound, AircraftNearThePlayerAreHeard) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  ASSERT_NE(p->soundSlots[0], nullptr) << "the type's engine_sound";
  CVehicle* far = Flying("fencer", {1101, 300, -2000}, 0.0f, 20.0f, VEH_STATE_AI);
  CVehicle* near = Flying("fencer", {1099, 300, -2000}, 0.0f, 20.0f, VEH_STATE_AI);
  // All three fly at the same velocity, so the distances of 101 and 99 units hold while the frame
  // runs and only the limit between them decides.
  for (CVehicle* v : {far, near}) v->defaultAiState = 4, v->velocity = p->velocity;
  g_veh.controlled = nullptr;
  Run(kFrameStep);
  EXPECT_NE(p->voices[0], nullptr);
  EXPECT_NE(p->voices[1], nullptr) << "wind";
  EXPECT_EQ(far->voices[0], nullptr) << "101 units away: silent";
  EXPECT_NE(near->voices[0], nullptr) << "99 units: both voices";
  EXPECT_NE(near->voices[1], nullptr);
  // Full afterburner at the jets' volume scale 0.9: e = 0.9 x 1.1 is limited to 1.
  p->throttleDemand = 1.75f;
  Run(kFrameStep);
  EXPECT_NEAR(p->engineVolume, 1.0f, 0.02f);
  // The volume curve is 0.582 x (exp(e) - 1), where 0.582 is 1 / (exp(1) - 1), so e = 0 gives
  // silence and e = 1 gives full volume. At idle e = 0.36 gives 0.582 x 0.433, about 0.25.
  p->throttleDemand = 0.0f;
  Run(kFrameStep);
  EXPECT_NEAR(p->engineVolume, 0.5819767f * (std::exp(0.36f) - 1.0f), 0.02f) << "idle: e = 0.9 x 0.4";
  near->position.x = 1500;
  Run(kFrameStep);
  EXPECT_EQ(near->voices[0], nullptr) << "out of hearing: the voices stop";
}

TEST_F(EngineSound, ADrivenTankSoundsItsHitsAndItsLanding) {
  // The tank starts near the end of a ledge five units high and drives over the edge, which gives
  // a real fall and landing.
  Slab("ledge", 400, 5.0f, -400, 600, -600, 0);
  CVehicle* tank = Place("tank", {500, 5.0f, -590}, 0.0f, VEH_STATE_PLAYER);
  g_veh.controlled = nullptr;
  // Slot 2 is for wall hits and slot 3 for landings. Both get the same sound, so the test tells
  // them apart by the voice's slot alone.
  VehSetSound(tank, 2, "snd_veh_collide1");
  VehSetSound(tank, 3, "snd_veh_collide1");
  tank->speedDemand = tank->shapedSpeed = 1.0f;
  bool landed = false;
  // Stops at the first frame that turns airborne into landed, or gives up after 600 frames. The
  // state is read before each frame because the change would otherwise be gone by the time it is
  // checked.
  for (int i = 0; i < 30 * 20 && !landed; ++i) {
    const int wasAirborne = tank->airborne;
    Run(kFrameStep);
    landed = wasAirborne && !tank->airborne;
  }
  ASSERT_TRUE(landed);
  EXPECT_NE(tank->voices[3], nullptr) << "the landing is heard";
  EXPECT_EQ(tank->voices[2], nullptr) << "no wall was hit";
  // Called directly with a wall facing +z and a step of 0.2 units towards -z, straight into it.
  VehSlideAlongWall(tank, {0, 0, 1}, {tank->position.x, 0.5f, -620}, {tank->position.x, 0.5f, -620.2f});
  EXPECT_NE(tank->voices[2], nullptr) << "a wall hit is heard";
}

TEST_F(EngineSound, TheGearRunsFromEndToEndAndSoundsOnce) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 10.0f, VEH_STATE_PLAYER);
  g_veh.controlled = nullptr;
  ASSERT_EQ(p->gearFraction, 0.0f);
  // The gear takes four seconds from end to end. From here on the checks fall at 0.4 s (0.1 of the
  // way, below the eighth), 0.6 s (0.15), 2.0 s (0.5) and 4.1 s (the end).
  VehToggleGear(p);
  EXPECT_EQ(p->gearDownCommanded, 1);
  Run(0.4f);
  EXPECT_EQ(p->gearVoice, nullptr) << "not yet an eighth of the way";
  VehToggleGear(p);
  EXPECT_EQ(p->gearDownCommanded, 1) << "toggling mid-travel does nothing";
  Run(0.2f);
  ASSERT_NE(p->gearVoice, nullptr) << "the sound at an eighth, after half a second";
  // Kept so that the later check can tell the same voice from one started anew.
  qSndVoice* first = p->gearVoice;
  EXPECT_EQ(g_veh.gearLight, 1);
  Run(1.4f);
  EXPECT_NEAR(p->gearFraction, 0.5f, 0.01f);
  EXPECT_EQ(p->gearVoice, first) << "once";
  Run(2.1f);
  EXPECT_EQ(p->gearFraction, 1.0f);
  EXPECT_EQ(g_veh.gearLight, 2);
}

TEST_F(EngineSound, GearDownTooFastWarnsInRedWithTheHornOnceUntilSlower) {
  // 21.5 units/s is 418 knots: above the gear's 400.
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 21.5f, VEH_STATE_PLAYER);
  g_veh.controlled = nullptr;
  HudObject().messages.Reset();
  // Set directly instead of through VehToggleGear; the warning looks at the commanded gear and the
  // speed.
  p->gearDownCommanded = 1;
  Run(kFrameStep);
  EXPECT_EQ(p->gearWarned, 1);
  const CQ2DText& line = HudObject().messages.m_lines[0];
  EXPECT_STREQ(line.GetString(), "Gear down: slow down!");
  EXPECT_EQ(line.m_topColour, 0x2020FFu);
  // The group starts on one sound tick and sounds its first horn on the next.
  qSndUpdate(0, 1);
  qSndUpdate(0, 1);
  qSndEntry* horn = qSndFind("snd_gear_horn");
  ASSERT_NE(horn, nullptr);
  EXPECT_TRUE(qSndIsPlaying(&horn->voice));
  // Cleared so that a repeated warning would show up in the first line again.
  HudObject().messages.Reset();
  Run(kFrameStep);
  EXPECT_STRNE(HudObject().messages.m_lines[0].GetString(), "Gear down: slow down!") << "once while the speed stays high";
  // Below the 400 knot limit, which clears the flag and arms the warning for the next time.
  p->velocity = {0.0f, 0.0f, -300 * VEH_KNOT};
  Run(kFrameStep);
  EXPECT_EQ(p->gearWarned, 0) << "at 300 knots it may come again";
}

TEST_F(EngineSound, OnlyTheWingmanFlyingWithThePlayerIsReportedLost) {
  CVehicle* p = Flying("f18", {1000, 300, -2000}, 0.0f, 15.0f, VEH_STATE_PLAYER);
  struct Case {
    const char* what;
    bool followsPlayer;
    bool reported;
  } cases[] = {{"the player's wingman", true, true}, {"a wingman with another target", false, false}};
  for (const Case& c : cases) {
    HudObject().messages.Reset();
    CVehicle* w = Flying("wingman", {1100, 300, -2000}, 0.0f, 15.0f, VEH_STATE_AI);
    ASSERT_EQ(w->mode, VEH_WINGMAN);
    // In the second case the wingman has itself as its target, which is simply a target other than
    // the player.
    w->primaryTarget = c.followsPlayer ? CTargetRef::Vehicle(p) : CTargetRef::Vehicle(w);
    w->OnDestroyed();
    EXPECT_EQ(std::strcmp(HudObject().messages.m_lines[0].GetString(), "Your wingman is down.") == 0, c.reported)
        << c.what;
    // Removed so that the next case starts without this wingman.
    VehRemove(w);
  }
}

// The key-binding screen's rules, on the real command map.
class KeyBinding : public Controls {
 protected:
  // Selects the row of a command in its group.
  void SelectCommand(int group, int command) {
    // The row is looked up by its command, so the tests do not depend on the order within a group.
    b.Fill(group);
    for (size_t i = 0; i < b.Rows().size(); ++i)
      if (b.Rows()[i].command == command) b.Select(static_cast<int>(i));
    // A fatal check in a helper leaves only the helper; the calling test goes on.
    ASSERT_EQ(b.SelectedCommand(), command);
  }
  CCommandBindings b;
};

TEST_F(KeyBinding, BindingMovesAKeyFromWhereverItWas) {
  // Zero in other skips the second command's checks. In the fourth case 0x30 goes from the first
  // column of command 7 to the second column of 19: command 7 keeps 0xD3 where it was, with its
  // first column empty, and 19 keeps its own first key 0x22.
  struct Case {
    const char* what;
    int column, command, input;
    int key, key2;           // the command's keys afterwards
    int other, otherKey, otherKey2;   // another command's keys afterwards
  } cases[] = {
      {"a free key", CCommandBindings::KEY_A, 19, 0x16, 0x16, 0, 0, 0, 0},
      {"another's first key moves", CCommandBindings::KEY_A, 19, 0x21, 0x21, 0, 18, 0, 0},
      {"another's second key moves", CCommandBindings::KEY_A, 19, 0xD3, 0xD3, 0, 7, 0x30, 0},
      {"as second key", CCommandBindings::KEY_B, 19, 0x30, 0x22, 0x30, 7, 0, 0xD3},
      {"Escape binds nothing", CCommandBindings::KEY_A, 19, 0x01, 0x22, 0, 18, 0x21, 0},
      {"clearing the first key only", CCommandBindings::KEY_A, 5, 0, 0, 0x52, 6, 0x34, 0x53},
  };
  for (const Case& c : cases) {
    // Earlier cases have moved keys about, and the expected values count from the defaults.
    CmdDefineAll();
    SelectCommand(0, c.command);
    b.Bind(c.column, c.input);
    EXPECT_EQ(qInCmdGetKey(c.command), c.key) << c.what;
    EXPECT_EQ(qInCmdGetKey2(c.command), c.key2) << c.what;
    if (c.other) {
      EXPECT_EQ(qInCmdGetKey(c.other), c.otherKey) << c.what;
      EXPECT_EQ(qInCmdGetKey2(c.other), c.otherKey2) << c.what;
    }
    EXPECT_EQ(b.SelectedCommand(), c.command) << "the row stays selected: " << c.what;
    EXPECT_EQ(b.Capture(), 0);
  }
}

TEST_F(KeyBinding, ACapturedKeyIsBoundAndTheRowShowsIt) {
  qInKbdPausePoll();   // as the screen does: the keys go to the capture
  SelectCommand(0, CMD_GEAR);
  b.StartCapture(CCommandBindings::KEY_A);
  EXPECT_EQ(b.Capture(), CCommandBindings::KEY_A);
  b.Poll();
  EXPECT_EQ(b.Capture(), CCommandBindings::KEY_A) << "armed until a key comes";
  Key(SDL_SCANCODE_U, true);
  // Pressed and released before Poll looks, so the capture has to take the key from the presses
  // that came in, not from what is held down now.
  Key(SDL_SCANCODE_U, false);
  b.Poll();
  qInKbdResumePoll();
  EXPECT_EQ(b.Capture(), 0);
  EXPECT_EQ(qInCmdGetKey(CMD_GEAR), 0x16);
  EXPECT_FALSE(b.Rows()[b.Selected()].text[CCommandBindings::KEY_A].empty());
  EXPECT_TRUE(b.Rows()[b.Selected()].text[CCommandBindings::KEY_B].empty()) << "the gear has no second key";
}

TEST_F(KeyBinding, TheMouseColumnCoolsDownAfterABinding) {
  SelectCommand(1, CMD_FIRE);
  b.StartCapture(CCommandBindings::MOUSE);
  ASSERT_EQ(b.Capture(), CCommandBindings::MOUSE);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  // SDL numbers the middle button 2, while the command map stores it as 3, the value checked
  // below.
  e.button.button = SDL_BUTTON_MIDDLE;
  e.button.state = SDL_PRESSED;
  SDL_PushEvent(&e);
  Pump();
  // The limit of five rounds makes a click that never arrives fail the check below instead of
  // looping for ever.
  for (int i = 0; i < 5 && b.Capture(); ++i) {
    qInMouseRead(0);
    b.Poll();
  }
  ASSERT_EQ(b.Capture(), 0);
  EXPECT_EQ(qInCmdGetMouseButton(CMD_FIRE), 3);
  EXPECT_EQ(b.CoolDown(), CCommandBindings::MOUSE_COOL_DOWN);
  b.StartCapture(CCommandBindings::MOUSE);
  EXPECT_EQ(b.Capture(), 0) << "the binding click starts no new capture";
  b.Clear(CCommandBindings::MOUSE);
  EXPECT_EQ(qInCmdGetMouseButton(CMD_FIRE), 3) << "nor a clear";
  // Each Poll takes one off the cool-down; only after the last one do StartCapture and Clear work
  // on the mouse column again.
  for (int i = 0; i < CCommandBindings::MOUSE_COOL_DOWN; ++i) b.Poll();
  b.StartCapture(CCommandBindings::MOUSE);
  EXPECT_EQ(b.Capture(), CCommandBindings::MOUSE) << "ten updates later";
  b.Clear(CCommandBindings::MOUSE);
  EXPECT_EQ(qInCmdGetMouseButton(CMD_FIRE), 0);
}

TEST_F(KeyBinding, GroupButtonsWrapAndCommandButtonsStop) {
  b.Fill(0);
  b.NextGroup(-1);
  EXPECT_EQ(b.Group(), 3) << "before the first: the last group";
  b.NextGroup(1);
  EXPECT_EQ(b.Group(), 0) << "past the last: the first";
  b.NextCommand(-1);
  EXPECT_EQ(b.Selected(), 0);
  const int last = static_cast<int>(b.Rows().size()) - 1;
  // Five steps more than there are rows to cross, so the selection would leave the list if it did
  // not stop at the end.
  for (int i = 0; i < last + 5; ++i) b.NextCommand(1);
  EXPECT_EQ(b.Selected(), last);
  // Moves the gear to another key first, so that the reset has something to undo.
  qInCmdSetKey(0x16, CMD_GEAR);
  b.ResetDefaults();
  EXPECT_EQ(qInCmdGetKey(CMD_GEAR), 0x22) << "defaults restored";
  EXPECT_EQ(b.Group(), 0);
}

TEST_F(KeyBinding, AReboundKeyDrivesTheAircraft) {
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  SelectCommand(0, CMD_PITCH_UP);
  b.Bind(CCommandBindings::KEY_A, 0x1F);   // S: was throttle down
  // The other binding tests only read the bindings back; this one presses the key, so the map is
  // rebuilt before the press.
  qInCmdMapRebuild();
  Key(SDL_SCANCODE_S, true);
  Run(0.2f);
  Key(SDL_SCANCODE_S, false);
  EXPECT_GT(v->pitchStick, 0.3f) << "S pulls the stick now";
  EXPECT_EQ(qInCmdGetKey(CMD_THROTTLE_DOWN), 0) << "and no longer closes the throttle";
  EXPECT_EQ(qInCmdGetKey2(CMD_THROTTLE_DOWN), 0x0C);
}

// The menu key P opens the in-flight menu over the flight, but not for a
// dead pilot.
TEST_F(Controls, TheMenuKeyOpensTheInFlightMenu) {
  // The least an application needs here: it creates no main window. Nothing hands it to the game,
  // so constructing it is what lets the menu key reach it.
  struct App : CQGameApp {
    CWnd* CreateMainWindow() override { return nullptr; }
  } app;
  CVehicle* v = Flying("f18", {1000, 300, -2000}, 0.0f, 20.0f, VEH_STATE_PLAYER);
  const auto PressP = [] {
    Key(SDL_SCANCODE_P, true);
    Run(kFrameStep);
    Key(SDL_SCANCODE_P, false);
    Run(kFrameStep);
  };
  PressP();
  EXPECT_EQ(app.PendingRequests(), 1u);
  EXPECT_EQ(MainMenuVariant(), 1);
  // Nothing takes the first request, so the count stays at 1; a second one from the dead pilot's
  // key press would change it.
  v->state = VEH_STATE_DEAD;
  PressP();
  EXPECT_EQ(app.PendingRequests(), 1u) << "a dead pilot";
}

}  // namespace
