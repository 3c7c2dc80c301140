// The joystick through the input service, on a virtual flight stick of the
// host: axes scaled to the configured ranges with their dead zones, button
// edge codes, hats, command dispatch and a stick pulled out and plugged back.
#include <cmath>
#include <vector>

#include "input_fixture.h"
#include "plat_input_axes.h"
#include "qCfg.h"

namespace {

// Host axis order of a stick whose axis codes are unknown: X, Y, Z, Rz, Rx, Ry.
enum { kX = 0, kY = 1, kZ = 2, kRz = 3 };

// Each test drives its own virtual stick through m_stick, while the input service opens and reads
// the same device on its side. TwoAxisStick and JoystickCommands build on this.
class Joystick : public InputTest {
protected:
  void SetUp() override {
    // The order matters: the host's joystick support must run before a stick can be attached, and
    // the stick must be there before the base SetUp starts the service, since the tests expect it
    // to be found at once.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    Attach();
    InputTest::SetUp();
  }
  void TearDown() override {
    // The service ends first, so it no longer reads the stick when that is detached.
    InputTest::TearDown();
    Detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Attach calls this from SetUp, not from a constructor, so a derived fixture's override takes
  // effect.
  virtual int Axes() const { return 6; }

  void Attach() {
    // Twelve buttons and two hats; the tests of button 11 and of hats 1 and 3 depend on these
    // numbers.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, Axes(), 12, 2);
    ASSERT_GE(index, 0) << SDL_GetError();
    // A device index can shift when devices come or go, but the instance id stays with the stick,
    // so Detach searches by id.
    m_instance = SDL_JoystickGetDeviceInstanceID(index);
    m_stick = SDL_JoystickOpen(index);
    ASSERT_NE(m_stick, nullptr);
  }
  void Detach() {
    // Makes a second call, or one after a failed Attach, do nothing.
    if (!m_stick) return;
    SDL_JoystickClose(m_stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) SDL_JoystickDetachVirtual(i);
    m_stick = nullptr;
  }

  void SetAxis(int axis, int value) { SDL_JoystickSetVirtualAxis(m_stick, axis, static_cast<Sint16>(value)); }
  void SetButton(int index, bool down) { SDL_JoystickSetVirtualButton(m_stick, index, down ? 1 : 0); }
  void SetHat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(m_stick, hat, value); }

  // Takes one reading and returns a reference to the service's state, not a copy. A nonzero
  // dispatch also runs the handlers of newly pressed buttons.
  const PlatJoyState& Read(int dispatch = 0) {
    const PlatJoyState* s = qInJoyRead(dispatch);
    EXPECT_NE(s, nullptr);
    return *qInJoyState();
  }

  SDL_Joystick* m_stick = nullptr;
  SDL_JoystickID m_instance = -1;
};

TEST_F(Joystick, FirstStickIsSetUpWithTheFlightRanges) {
  EXPECT_EQ(qInJoyPresent(), 1);
  EXPECT_EQ(qInJoyNumAxes(), 6);
  const qInJoyConfig* c = qInJoyAxisConfig();
  // Dead zones count in ten-thousandths of the travel from the centre: 1000 is 10 percent, 2500 is
  // 25 percent.
  const int deadZones[] = {1000, 1000, 0, 2500};
  for (int i = 0; i < Q_IN_JOY_CONFIG_AXES; ++i) {
    EXPECT_EQ(c->axis[i].min, -1000);
    EXPECT_EQ(c->axis[i].max, 1000);
    EXPECT_FLOAT_EQ(c->axis[i].centre, 0.0f);
    // Scale is 2 / (max - min), here 2 / 2000.
    EXPECT_FLOAT_EQ(c->axis[i].scale, 0.001f);
    EXPECT_EQ(c->axis[i].deadZone, deadZones[i]);
  }
}

// Positions as fractions of the travel. Inside its dead zone an axis reads
// the centre; past it, the rest of the travel spreads over the whole range.
TEST_F(Joystick, AxesAreScaledWithTheirDeadZones) {
  // X at 0.55 with a dead zone of 0.10 gives (0.55 - 0.10) / 0.90 = 0.5, so 500. Rz at 0.625 gives
  // (0.625 - 0.25) / 0.75 = 0.5, also 500.
  const struct {
    const char* name;
    int axis;
    double position;
    int expected;
  } cases[] = {
      {"X centre", kX, 0.0, 0},          {"X full right", kX, 1.0, 1000},   {"X full left", kX, -1.0, -1000},
      {"X in dead zone", kX, 0.09, 0},   {"X halfway out", kX, 0.55, 500},  {"X halfway left", kX, -0.55, -500},
      {"Y forward", kY, -1.0, -1000},    {"Y in dead zone", kY, -0.08, 0},  {"Z no dead zone", kZ, 0.5, 500},
      {"Z small", kZ, 0.05, 50},         {"Z back", kZ, -0.25, -250},       {"Rz wide dead zone", kRz, 0.24, 0},
      {"Rz halfway out", kRz, 0.625, 500}, {"Rz full", kRz, -1.0, -1000},
  };
  for (const auto& c : cases) {
    // The signed 16-bit range has one more step below zero, so each side gets its own factor and
    // both ends reach full travel.
    int raw = static_cast<int>(std::lround(c.position >= 0 ? c.position * 32767 : c.position * 32768));
    SetAxis(c.axis, raw);
    const PlatJoyState& s = Read();
    const int32_t values[] = {s.x, s.y, s.z, s.rz};
    EXPECT_NEAR(values[c.axis], c.expected, 1) << c.name;
    SetAxis(c.axis, 0);
  }
}

TEST_F(Joystick, RefusedRangeIsReadBackAndRefusedDeadZoneReported) {
  qInJoyConfig c = *qInJoyAxisConfig();
  // An empty range is refused without failing the call: the axis keeps -1000 to 1000, and the
  // caller learns of it by reading the configuration back.
  c.axis[0].min = c.axis[0].max = 500;
  c.axis[2].min = 0;
  c.axis[2].max = 255;
  EXPECT_EQ(qInJoyConfigure(&c), 1);
  EXPECT_EQ(qInJoyAxisConfig()->axis[0].min, -1000);
  EXPECT_EQ(qInJoyAxisConfig()->axis[0].max, 1000);
  // The centre is (0 + 255) / 2 and the scale 2 / (255 - 0).
  EXPECT_FLOAT_EQ(qInJoyAxisConfig()->axis[2].centre, 127.5f);
  EXPECT_FLOAT_EQ(qInJoyAxisConfig()->axis[2].scale, 2.0f / 255.0f);
  SetAxis(kZ, 32767);
  EXPECT_EQ(Read().z, 255);
  // One past 10000, the whole travel. Unlike a refused range, this makes the call return 0.
  c.axis[3].deadZone = 10001;
  EXPECT_EQ(qInJoyConfigure(&c), 0);
}

class TwoAxisStick : public Joystick {
protected:
  int Axes() const override { return 2; }
};

TEST_F(TwoAxisStick, MissingAxesAreRefusedAndReadCentred) {
  EXPECT_EQ(qInJoyNumAxes(), 2);
  qInJoyConfig c = *qInJoyAxisConfig();
  // Even the unchanged configuration fails, because it also covers Z and Rz, which this stick
  // lacks. X is still scaled.
  EXPECT_EQ(qInJoyConfigure(&c), 0);
  SetAxis(kX, 32767);
  const PlatJoyState& s = Read();
  EXPECT_EQ(s.x, 1000);
  EXPECT_EQ(s.z, 0);
  EXPECT_EQ(s.rz, 0);
}

// SetButton counts from 0 but qInJoyButtonState from 1, so index 0 is button 1. Each read moves
// the code one step: pressed, held, released, up.
TEST_F(Joystick, ButtonsReadAsEdgeCodes) {
  SetButton(0, true);
  Read();
  EXPECT_EQ(qInJoyButtonState(1), Q_IN_PRESSED);
  Read();
  EXPECT_EQ(qInJoyButtonState(1), Q_IN_HELD);
  SetButton(0, false);
  Read();
  EXPECT_EQ(qInJoyButtonState(1), Q_IN_RELEASED);
  Read();
  EXPECT_EQ(qInJoyButtonState(1), Q_IN_UP);
  SetButton(10, true);   // button 11 has no edge code, but the raw state has it
  EXPECT_EQ(Read().buttons[10], 0x80);
  EXPECT_EQ(qInJoyButtonState(11), Q_IN_UP);
  EXPECT_EQ(qInJoyButtonState(0), Q_IN_UP);
}

TEST_F(Joystick, TriggerPulledBetweenTwoReadsIsNotLost) {
  SetButton(1, true);
  // Without this pump the release would overwrite the press before the host had noticed it.
  Pump();   // the loop pumps the host's events between frames
  SetButton(1, false);
  Read();
  // The button is already up here; the release is held back until the next read so that the press
  // is seen.
  EXPECT_EQ(qInJoyButtonState(2), Q_IN_PRESSED);
  Read();
  EXPECT_EQ(qInJoyButtonState(2), Q_IN_RELEASED);
}

TEST_F(Joystick, HatsReadInHundredthsOfADegree) {
  const struct {
    Uint8 hat;
    int angle;
  } cases[] = {
      {SDL_HAT_CENTERED, 0xffff}, {SDL_HAT_UP, 0},        {SDL_HAT_RIGHTUP, 4500},    {SDL_HAT_RIGHT, 9000},
      {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000},  {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000},
      {SDL_HAT_LEFTUP, 31500},
  };
  for (const auto& c : cases) {
    SetHat(0, c.hat);
    Read();
    EXPECT_EQ(qInJoyPOV(0), c.angle) << int(c.hat);
  }
  EXPECT_EQ(qInJoyPOV(1), 0xffff);   // the second hat is centred
  EXPECT_EQ(qInJoyPOV(3), 0xffff);   // a hat the stick lacks
  EXPECT_EQ(qInJoyPOV(4), 0xffff);
  EXPECT_EQ(qInJoyPOV(-1), 0xffff);
  // Hat 0 still points up-left from the last case, so the centred value below comes from the
  // suspension, not from the hat.
  qInSuspend();
  EXPECT_EQ(qInJoyPOV(0), 0xffff);
  qInResume();
}

TEST_F(Joystick, FlushCentresHatsAndForgetsButtons) {
  SetHat(0, SDL_HAT_RIGHT);
  SetButton(2, true);
  Read();
  ASSERT_EQ(qInJoyPOV(0), 9000);
  // The hat and the button stay physically pushed; only the stored state is cleared, and no read
  // follows to refill it.
  qInJoyFlush();
  EXPECT_EQ(qInJoyPOV(0), 0xffff);
  EXPECT_EQ(qInJoyButtonState(3), Q_IN_UP);
}

TEST_F(Joystick, WaitButtonReportsANewPress) {
  EXPECT_EQ(qInJoyWaitButton(0), 0);
  SetButton(4, true);
  EXPECT_EQ(qInJoyWaitButton(0), 5);
  // The wait uses up the press, so it does not show again as a button state.
  EXPECT_EQ(qInJoyButtonState(5), Q_IN_UP);
}

TEST_F(Joystick, StickPulledOutAndPluggedBackIsReadAgain) {
  Detach();
  EXPECT_EQ(qInJoyRead(0), nullptr);
  EXPECT_EQ(qInJoyRead(0), nullptr);
  Attach();
  SetAxis(kX, 32767);
  // The result is left unchecked, because this call is there to take up the new stick; the next
  // read must succeed.
  qInJoyRead(0);   // acquires the stick again
  EXPECT_EQ(Read().x, 1000);
}

std::vector<int> g_commands;
void RecordCommand(int command) { g_commands.push_back(command); }

class JoystickCommands : public Joystick {
protected:
  void SetUp() override {
    Joystick::SetUp();
    ASSERT_EQ(qInCmdMapInit(600), 0);
    g_commands.clear();
  }
  void TearDown() override {
    // Ends in the reverse order of SetUp: the map goes before the input service.
    qInCmdMapTerm();
    qCfgTerm();
    Joystick::TearDown();
  }
};

TEST_F(JoystickCommands, NewPressRunsTheBoundCommand) {
  qInCmdDefine(32, "next weapon", 0x2D, 0, 4, 0);
  ASSERT_EQ(qInCmdSetHandler(32, RecordCommand), 1);
  SetButton(3, true);
  // A press read without dispatch is not saved for later: the handler runs only for a press that
  // is new in a dispatching read.
  Read(0);
  EXPECT_TRUE(g_commands.empty());
  SetButton(3, false);
  // The release has to be read too, or the next press would count as the same one still held.
  Read(0);
  SetButton(3, true);
  Read(1);
  EXPECT_EQ(g_commands, std::vector<int>({32}));
  Read(1);
  EXPECT_EQ(g_commands.size(), 1u);
}

TEST_F(JoystickCommands, CommandWithOnlyAButtonGetsNoHandler) {
  qInCmdDefine(40, "padlock", 0, 0, 6, 0);
  // A handler needs a key binding: command 32 above has key 0x2D and is accepted, while this one
  // has only joystick button 6.
  EXPECT_EQ(qInCmdSetHandler(40, RecordCommand), 0);
  SetButton(5, true);
  Read(1);
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(qInCmdState(40), Q_IN_PRESSED);   // its state is still read
}

// Axis roles from the device's own axis codes (X 0, Y 1, Z 2, Rx 3, Ry 4,
// Rz 5, throttle 6, rudder 7, wheel 8, gas 9).
TEST(JoystickAxisRoles, FlightControlsLandOnXYZAndRz) {
  // Each role stands at the position of its axis code. Throttle (6) becomes Z and rudder (7)
  // becomes Rz only where no axis reports that code itself; otherwise they fill the two sliders,
  // and further extras get -1.
  const struct {
    const char* name;
    std::vector<int> codes, roles;
  } cases[] = {
      {"stick with twist and throttle", {0, 1, 5, 6}, {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_RZ, PLAT_JOY_Z}},
      {"stick with Z throttle and twist", {0, 1, 2, 5}, {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RZ}},
      {"rudder pedals", {0, 1, 7}, {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_RZ}},
      {"full set", {0, 1, 2, 3, 4, 5, 6, 7},
       {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RX, PLAT_JOY_RY, PLAT_JOY_RZ, PLAT_JOY_SLIDER0,
        PLAT_JOY_SLIDER1}},
      {"more than two extras", {0, 1, 2, 5, 6, 7, 8, 9},
       {PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RZ, PLAT_JOY_SLIDER0, PLAT_JOY_SLIDER1, -1, -1}},
      {"no axes", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platJoyRolesFromCodes(c.codes), c.roles) << c.name;
  // With no codes known, roles go by position; the last of nine axes is left without one.
  EXPECT_EQ(platJoyRolesByIndex(4), (std::vector<int>{PLAT_JOY_X, PLAT_JOY_Y, PLAT_JOY_Z, PLAT_JOY_RZ}));
  EXPECT_EQ(platJoyRolesByIndex(9).back(), -1);
}

}  // namespace
