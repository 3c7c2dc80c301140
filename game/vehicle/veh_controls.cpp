// Player controls: the game's command list with its default keys, the
// once-per-press handlers, and the per-frame reading of stick, rudder,
// throttle, catapult and trigger.
#include "veh_controls.h"

#include <iterator>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai.h"
#include "config.h"
#include "hud.h"
#include "hud_objlist.h"
#include "qClass.h"
#include "qInput.h"
#include "qSound.h"
#include "qUtil.h"
#include "screens.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Turns keyboard, mouse and joystick input into changes to the player's aircraft, its weapons, the
// cameras and the HUD. CmdDefineAll registers the command tables with the input layer and files
// them in named groups, while CmdBindHandlers ties single-press commands to handlers. Sticks,
// throttle, stations, gun lines and triggers have no handler: CVehicle::ReadPlayerControls and
// HandleTrigger poll them. s_ctl carries the padlock, time-compression and joystick-throttle state
// from one frame to the next.
struct CCommandGroup {
  std::string name;
  std::vector<int> commands;
};
std::vector<CCommandGroup> s_groups;
// Message id of each command's name, indexed by command id; CmdDefine fills it and CmdCommandName
// and CmdCommandHelp read it.
int s_textOf[CMD_COUNT] = {};

// At most one padlock flag is set at a time, because the handler that sets one clears the other.
struct ControlState {
  int padlockTarget = 0, padlockObject = 0;
  float lastJoyThrottle = 0.0f;
  // False until the lever has been read once; that first reading only fills lastJoyThrottle and
  // moves nothing.
  bool joyThrottleRead = false;
  bool timeCompression = false;
} s_ctl;

// Scan codes of the default keys.
enum : int {
  K_1 = 0x02, K_2 = 0x03, K_3 = 0x04, K_4 = 0x05, K_5 = 0x06, K_6 = 0x07, K_7 = 0x08, K_8 = 0x09, K_9 = 0x0A,
  K_0 = 0x0B, K_MINUS = 0x0C, K_EQUALS = 0x0D, K_BACK = 0x0E, K_TAB = 0x0F, K_Q = 0x10, K_W = 0x11, K_E = 0x12,
  K_R = 0x13, K_T = 0x14, K_Y = 0x15, K_U = 0x16, K_I = 0x17, K_O = 0x18, K_P = 0x19, K_LBRACKET = 0x1A, K_RBRACKET = 0x1B,
  K_LCTRL = 0x1D, K_LSHIFT = 0x2A, K_RSHIFT = 0x36, K_A = 0x1E, K_S = 0x1F, K_D = 0x20, K_F = 0x21, K_G = 0x22, K_H = 0x23, K_J = 0x24, K_K = 0x25,
  K_L = 0x26, K_GRAVE = 0x29, K_BACKSLASH = 0x2B, K_Z = 0x2C, K_X = 0x2D, K_C = 0x2E, K_V = 0x2F, K_B = 0x30,
  K_N = 0x31, K_M = 0x32, K_COMMA = 0x33, K_PERIOD = 0x34, K_SPACE = 0x39, K_F1 = 0x3B, K_F6 = 0x40,
  K_F7 = 0x41, K_F8 = 0x42, K_F9 = 0x43, K_F10 = 0x44, K_NUM7 = 0x47, K_NUM8 = 0x48, K_NUM9 = 0x49,
  K_NUMMINUS = 0x4A, K_NUM4 = 0x4B, K_NUM5 = 0x4C, K_NUM6 = 0x4D, K_NUMPLUS = 0x4E, K_NUM1 = 0x4F,
  K_NUM2 = 0x50, K_NUM3 = 0x51, K_NUM0 = 0x52, K_DECIMAL = 0x53, K_F11 = 0x57, K_F12 = 0x58, K_RCTRL = 0x9D,
  // These keys carry the matching numeric pad code plus 0x80, which keeps the two apart: K_HOME is
  // 0x47 + 0x80 = 0xC7, while K_NUM7 is 0x47.
  K_HOME = 0xC7, K_UP = 0xC8, K_DOWN = 0xD0, K_LEFT = 0xCB, K_RIGHT = 0xCD, K_END = 0xCF, K_PGDN = 0xD1,
  K_INSERT = 0xD2, K_DELETE = 0xD3,
};

// The text field is a message id, and the four bindings go to qInCmdDefine unchanged.
struct CommandDef {
  int id, text, key, key2, joy, mouse;
};

// The command list in its groups, in definition order.
const CommandDef kFlight[] = {
    {CMD_PITCH_DOWN, 2154, K_UP, 0, 0, 0},       {CMD_PITCH_UP, 2155, K_DOWN, 0, 0, 0},
    {CMD_ROLL_LEFT, 2156, K_LEFT, 0, 0, 0},      {CMD_ROLL_RIGHT, 2157, K_RIGHT, 0, 0, 0},
    {CMD_RUDDER_LEFT, 2191, K_COMMA, K_NUM0, 0, 0}, {CMD_RUDDER_RIGHT, 2192, K_PERIOD, K_DECIMAL, 0, 0},
    {CMD_AUTO_LEVEL, 2187, K_M, 0, 0, 0},        {CMD_SPEED_BRAKE, 2158, K_B, K_DELETE, 0, 0},
    {CMD_THROTTLE_UP, 2159, K_D, K_EQUALS, 0, 0}, {CMD_THROTTLE_DOWN, 2160, K_S, K_MINUS, 0, 0},
    {CMD_THROTTLE_0, 2161, K_GRAVE, 0, 0, 0},    {11, 2162, K_1, 0, 0, 0}, {12, 2163, K_2, 0, 0, 0},
    {13, 2164, K_3, 0, 0, 0}, {14, 2165, K_4, 0, 0, 0}, {15, 2166, K_5, 0, 0, 0}, {16, 2167, K_6, 0, 0, 0},
    {CMD_AFTERBURNER, 2171, K_A, K_END, 0, 0},   {CMD_FLAPS, 2172, K_F, 0, 0, 0},
    {CMD_GEAR, 2173, K_G, 0, 0, 0},              {CMD_CHAFF, 2193, K_C, 0, 0, 0},
    {CMD_FLARE, 2194, K_V, 0, 0, 0},             {CMD_CHAFF_FLARE, 2241, K_PGDN, 0, 0, 0},
    {CMD_TIME_COMPRESSION, 2218, K_BACK, 0, 0, 0}, {CMD_MENU, 2251, K_P, 0, 0, 0},
    {CMD_APPROACH, 2253, K_I, 0, 0, 0},
};
// K_F1 + 4 is 0x3F, one below K_F6, so the five station keys do not run into the gun line keys.
// Q_IN_SHIFT is combined with the scan code so that F and Z can each serve a second command.
const CommandDef kWeapons[] = {
    {CMD_STATION_0, 2179, K_F1, 0, 0, 0},     {CMD_STATION_0 + 1, 2180, K_F1 + 1, 0, 0, 0},
    {CMD_STATION_0 + 2, 2181, K_F1 + 2, 0, 0, 0}, {CMD_STATION_0 + 3, 2182, K_F1 + 3, 0, 0, 0},
    {CMD_STATION_0 + 4, 2183, K_F1 + 4, 0, 0, 0}, {CMD_GUN_LINE_0, 2177, K_F6, 0, 0, 0},
    {CMD_GUN_LINE_0 + 1, 2178, K_F7, 0, 0, 0}, {CMD_SWITCH_CLASS, 2212, K_TAB, 0, 0, 0},
    {CMD_NEXT_WEAPON, 2242, K_X, 0, 4, 0},   {CMD_FIRE, 2184, K_LCTRL, K_RCTRL, 2, 2},
    {CMD_FIRE_SLOT18, 2219, int{K_F} | Q_IN_SHIFT, 0, 0, 0}, {CMD_CATAPULT_GUN, 2135, K_SPACE, 0, 1, 1},
    {CMD_TARGET_PREVIOUS, 2185, int{K_Z} | Q_IN_SHIFT, 0, 0, 0}, {CMD_TARGET_NEXT, 2186, K_Z, 0, 3, 0},
    {CMD_TARGET_NEAREST, 2243, K_N, 0, 0, 0},
};
// CmdBindHandlers and the handlers themselves repeat these bare ids, so a renumbering here has to
// be made there too. Command 75 has no default key.
const CommandDef kViews[] = {
    {70, 2196, K_R, 0, 0, 0},   {74, 2211, K_T, 0, 0, 0},   {75, 2244, 0, 0, 0, 0},    {76, 2245, K_W, 0, 0, 0},
    {77, 2246, K_Q, 0, 0, 0},   {43, 2188, K_E, 0, 0, 0},   {44, 2247, K_H, 0, 0, 0},  {45, 2217, K_F8, 0, 0, 0},
    {46, 2213, K_F9, 0, 0, 0},  {47, 2214, K_F10, 0, 0, 0}, {48, 2215, K_F11, 0, 0, 0}, {49, 2216, K_F12, 0, 0, 0},
    {50, 28679, K_BACKSLASH, 0, 0, 0}, {51, 2200, K_K, 0, 0, 0}, {53, 2252, K_J, 0, 0, 0},
    {52, 2201, K_L, 0, 0, 0},   {54, 2202, K_NUM1, 0, 0, 0}, {55, 2203, K_NUM2, 0, 0, 0},
    {56, 2204, K_NUM3, 0, 0, 0}, {57, 2205, K_NUM4, 0, 0, 0}, {58, 2206, K_NUM5, 0, 0, 0},
    {59, 2207, K_NUM6, 0, 0, 0}, {60, 2208, K_NUM7, 0, 0, 0}, {61, 2209, K_NUM8, 0, 0, 0},
    {62, 2210, K_NUM9, 0, 0, 0}, {63, 2512, K_NUMPLUS, 0, 0, 0}, {64, 2513, K_NUMMINUS, 0, 0, 0},
    {78, 2133, K_Y, 0, 0, 0},   {80, 36920, K_LBRACKET, 0, 0, 0}, {81, 36921, K_RBRACKET, 0, 0, 0},
    // The mission's view keys: the review of its targets and the map page.
    {65, 2248, K_O, 0, 0, 0},   {68, 2249, K_U, 0, 0, 0},
};
// Commands 39 to 42 go to AiWingmanCommand. 82 and 83 have the same ids, texts and keys as the
// chat commands that the multiplayer review defines for itself.
const CommandDef kWingman[] = {
    {39, 2220, K_8, 0, 0, 0}, {40, 2221, K_7, 0, 0, 0}, {41, 2222, K_9, 0, 0, 0},
    {42, 2223, K_0, 0, 0, 0}, {82, 2254, K_INSERT, 0, 0, 0}, {83, 2255, K_HOME, 0, 0, 0},
};

// The group is created first because its index is needed to file each command; table order becomes
// the order within the group.
void DefineGroup(int nameText, const CommandDef* defs, size_t count) {
  const int group = CmdAddGroup(qUtlLocMessage(nameText));
  for (size_t i = 0; i < count; ++i) {
    const CommandDef& d = defs[i];
    CmdDefine(d.id, d.text, d.key, d.key2, d.joy, d.mouse);
    CmdGroupAddCommand(group, d.id);
  }
}

// Down: a press or hold that has not been released since the last reading.
bool Down(int state) { return (state & 3) != 0 && (state & Q_IN_RELEASED) == 0; }
// A key that went down and up again between two readings was still pressed:
// a command that sets a value takes it, where a held one has nothing to hold.
bool PressedSinceRead(int state) { return (state & 3) != 0; }

// Null both without a player and once the player is dead, so handlers that start from this do
// nothing in either case.
CVehicle* Player() { return g_veh.player && g_veh.player->state != VEH_STATE_DEAD ? g_veh.player : nullptr; }

// Keeps the stored light value and the HUD in step; 2 is lit and 0 is dark.
void SetBrakeLight(int on) {
  g_veh.brakeLight = on ? 2 : 0;
  HudSetBrakeLight(g_veh.brakeLight);
}

// Refused on the carrier. On the runway or ground it works only at zero throttle demand and
// practically at rest: the squared speed must be below 0.0001, which is a speed below 0.01.
// ReadThrottleKeys lets the brake go again when the demand changes there.
void CmdToggleSpeedBrake(int) {
  CVehicle* p = Player();
  if (!p) return;
  if (p->flightPhase == PHASE_CARRIER) return;
  if (p->flightPhase == PHASE_RUNWAY || p->flightPhase == PHASE_GROUND) {
    const qVec3& v = p->velocity;
    if (qVecDot(v, v) >= 0.0001f || p->throttleDemand != 0.0f) return;
  }
  p->speedBrake = !p->speedBrake;
  SetBrakeLight(p->speedBrake);
}

// A stalled aircraft cannot switch this unless it flies with fakeDynamics; ReadPlayerControls
// clears it again on stick input.
void CmdToggleAutoLevel(int) {
  CVehicle* p = Player();
  if (p && (p->fakeDynamics || !p->stalled)) p->autoLevel = !p->autoLevel;
}

// Flaps move only while flapsIntact is exactly 1, so any lower value locks them where they are.
void CmdToggleFlaps(int) {
  CVehicle* p = Player();
  if (p && p->flapsIntact == 1.0f) VehToggleFlaps(p);
}

void CmdToggleGear(int) {
  CVehicle* p = Player();
  if (!p) return;
  // Only raising the gear needs a check: a segment one unit straight down looks for ground under
  // the aircraft. Lowering it, or flying with fakeDynamics, skips the query.
  if (p->gearDownCommanded && !p->fakeDynamics) {
    dClsDIResult r;
    const qVec3 below{p->position.x, p->position.y - 1.0f, p->position.z};
    if (VehSegmentQuery(p, p->position, below, &r) == 0) return;   // the wheels carry the aircraft
  }
  VehToggleGear(p);
}

// A name that is not found stays silent.
void PlaySound(const char* name) {
  if (qSndEntry* s = qSndFind(name)) qSndPlay(s, 1.0f);
}

// One handler serves three commands. The combined command passes both tests, and each store is
// checked by its own count, so running out of flares does not hold back the chaff.
void CmdRelease(int command) {
  CVehicle* p = Player();
  if (!p) return;
  if ((command == CMD_FLARE || command == CMD_CHAFF_FLARE) && p->flareCount > 0) VehReleaseCountermeasure(p, DECOY_FLARE);
  if ((command == CMD_CHAFF || command == CMD_CHAFF_FLARE) && p->chaffCount > 0) VehReleaseCountermeasure(p, DECOY_CHAFF);
}

// View id 0 means that the HUD is hidden.
bool HudShown() { return HudGetViewId() != 0; }

// The choice is written to the configuration as well as applied to the current view.
void CmdToggleHud(int) {
  if (!Player()) return;
  if (HudShown()) {
    CfgSetHUDFlag(0);
    HudSelectView(0);
  } else {
    CfgSetHUDFlag(1);
    VehChooseView();
  }
}

// In a network game the key belongs to the network's message box, which the
// flight does not pause for.
void CmdInFlightMenu(int) {
  if (CfgGetNetwork() || !Player()) return;
  Screens().pushMainMenu(1);
}

// Bind this only to commands 46 to 50, since the id minus 46 indexes kTypes without a check.
// Command 50 gives index 4 and so camera type 10.
void CmdSelectView(int command) {
  if (!Player()) return;
  static const int kTypes[] = {1, 2, 3, 4, 10};
  CamSetViewType(kTypes[command - 46]);
  // A hidden HUD stays hidden through a camera change; only a visible one has its view chosen
  // again.
  if (HudShown()) VehChooseView();
}

// The chase view, the head-up view and the cockpit in turn.
void CmdCycleView(int) {
  if (!Player()) return;
  const int t = CamGetViewType();
  // The last branch also catches view types outside the cycle, so the key leads back into it from
  // any camera.
  CamSetViewType(t == CAM_OUTSIDE ? CAM_HEADUP : t == CAM_COCKPIT ? CAM_OUTSIDE : CAM_COCKPIT);
  if (HudShown()) VehChooseView();
}

void CmdToggleInset(int) { CamToggleInset(); }

void CmdStartApproach(int) {
  if (VehPlayerRogueState() != 2) IlsStartApproach();
}

void CmdObjective(int command) {
  if (!Player()) return;
  // The list moves before the inset camera is told to show an objective, so that the inset follows
  // the new selection.
  if (command == 76) HudObjListNext();
  else HudObjListPrevious();
  CamInsetShowObjective();
}

void CmdHudColours(int command) {
  if (command == 80) HudUseDarkColors();
  else HudUseLightColors();
}

void CmdPadlockOff(int) {
  s_ctl.padlockTarget = s_ctl.padlockObject = 0;
  if (HudShown()) VehChooseView();
}

void CmdPadlockTarget(int) {
  s_ctl.padlockTarget = 1;
  s_ctl.padlockObject = 0;
  if (HudShown()) VehChooseView();
}

void CmdPadlockObject(int) {
  // Switching on needs a designated object, and a second press switches off. With nothing
  // designated the flag stays 0 and a target padlock is left alone.
  s_ctl.padlockObject = !s_ctl.padlockObject && HudDesignatedObject() != nullptr;
  if (s_ctl.padlockObject) s_ctl.padlockTarget = 0;
  if (HudShown()) VehChooseView();
}

// One axis from its two commands: +1, -1 or 0 (both held: `both`).
float AxisInput(int plusCmd, int minusCmd, float both) {
  const bool plus = Down(qInCmdState(plusCmd)), minus = Down(qInCmdState(minusCmd));
  if (plus && minus) return both;
  return plus ? 1.0f : (minus ? -1.0f : 0.0f);
}

// Without a joystick on the axis, the stick jumps to centre when the keys are let go or reversed,
// then grows by 2.5 a second, reaching full deflection in 0.4 seconds. From 0.6 with input -1 and
// dt 0.02 it goes to 0, then to -0.05. The caller clamps the result.
void StepStick(float* stick, float input, bool joystick, float dt) {
  if (!joystick && (input == 0.0f || input * *stick < 0.0f)) *stick = 0.0f;
  if (input != 0.0f) *stick += 2.5f * dt * input;
}

// The joystick: stick, throttle and rudder axes; true per axis that it drove.
void ReadJoystick(CVehicle* p, bool* rollTaken, bool* pitchTaken, bool* rudderTaken) {
  *rollTaken = *pitchTaken = *rudderTaken = false;
  // Returning with all three flags false leaves the axes to the keys, which then centre them by
  // themselves.
  if (!CfgGetJoystick() || !qInJoyPresent()) return;
  const PlatJoyState* js = qInJoyRead(1);
  const qInJoyConfig* cfg = qInJoyAxisConfig();
  if (!js || !cfg) return;
  auto axis = [&](int i, int32_t raw) { return (raw - cfg->axis[i].centre) * cfg->axis[i].scale; };
  const float x = axis(Q_IN_JOY_X, js->x), y = axis(Q_IN_JOY_Y, js->y);
  // An axis at exactly zero does not count as taken, so StepStick may centre it. The sign is
  // turned because a positive rollStick rolls left.
  if (x != 0.0f) p->rollStick = -x, *rollTaken = true;
  if (y != 0.0f) p->pitchStick = y, *pitchTaken = true;
  const int axes = qInJoyNumAxes();
  if (axes > 2) {
    // Turns the axis round into a 0 to 1 lever: -0.5 gives 0.75 and 1 gives 0. The last 3 percent
    // at each end snaps to the limit, so that full and idle can be reached on an imprecise stick.
    float t = 0.5f - axis(Q_IN_JOY_Z, js->z) * 0.5f;
    if (t <= 0.03f) t = 0.0f;
    if (t >= 0.97f) t = 1.0f;
    // The lever's resting position must not override the current demand, so the throttle follows
    // it only after it has moved by more than 0.03.
    if (!s_ctl.joyThrottleRead) {
      s_ctl.joyThrottleRead = true;
      s_ctl.lastJoyThrottle = t;
    } else if (std::fabs(t - s_ctl.lastJoyThrottle) > 0.03f) {
      // Remembered even while the aircraft waits on the carrier, so a movement made there is used
      // up and does not take effect at launch.
      s_ctl.lastJoyThrottle = t;
      const bool waiting = p->flightPhase == PHASE_CARRIER && !p->onCatapult;
      if (!waiting) {
        p->afterburner = t > 0.9f;
        // The factor is 1 / 0.9, which spreads full dry thrust over the first 90 percent of
        // travel: 0.45 gives 0.5 and 0.9 gives 1. Beyond that the demand is 1.75, the same value
        // the afterburner key sets.
        p->throttleDemand = t > 0.9f ? 1.75f : t * 1.1111112f;
      }
    }
  }
  // The rudder is read only when the stick reports a fourth axis.
  if (axes > 3) {
    const float r = axis(Q_IN_JOY_RZ, js->rz);
    if (r != 0.0f) p->rudderStick = -r, *rudderTaken = true;
  }
}

// Runs after ReadJoystick, so a key pressed in the same frame has the last word over the lever.
void ReadThrottleKeys(CVehicle* p, float dt) {
  // On the carrier the throttle is locked until the catapult launch sets it.
  if (p->flightPhase == PHASE_CARRIER && !p->onCatapult && !p->fakeDynamics) return;
  const float before = p->throttleDemand;
  // Normal flight steps between 0 and 1; fakeDynamics allows -5 to 5, so the demand can also be
  // negative.
  const float lo = p->fakeDynamics ? -5.0f : 0.0f, hi = p->fakeDynamics ? 5.0f : 1.0f;
  // The demand moves by 0.5 a second, two seconds from idle to full; holding both keys cancels
  // out.
  const float step = (Down(qInCmdState(CMD_THROTTLE_UP)) ? 0.5f * dt : 0.0f) -
                     (Down(qInCmdState(CMD_THROTTLE_DOWN)) ? 0.5f * dt : 0.0f);
  if (step != 0.0f) {
    // An afterburner demand of 1.75 is cut to 1 before the step, so throttle down at dt 0.02 gives
    // 0.99 at once. Throttle up from there gives 1, which also ends the afterburner.
    p->throttleDemand = std::clamp(std::min(p->throttleDemand, hi) + step, lo, hi);
    p->afterburner = 0;
  }
  // Entry i belongs to command CMD_THROTTLE_0 + i, so these seven ids must stay consecutive. If
  // several are pressed in one frame, the highest preset wins.
  static const float kPresets[] = {0.0f, 0.3f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
  for (int i = 0; i < 7; ++i)
    if (PressedSinceRead(qInCmdState(CMD_THROTTLE_0 + i))) p->throttleDemand = kPresets[i], p->afterburner = 0;
  // Tested last, so it overrides a step or preset from the same frame.
  if (PressedSinceRead(qInCmdState(CMD_AFTERBURNER))) p->throttleDemand = 1.75f, p->afterburner = 1;
  // Touching the throttle on the ground releases the brake, as CmdToggleSpeedBrake allows it there
  // only at zero demand.
  if (p->throttleDemand != before && (p->flightPhase == PHASE_RUNWAY || p->flightPhase == PHASE_GROUND)) {
    p->speedBrake = 0;
    SetBrakeLight(0);
  }
}

// The gun line and station keys act on every frame they are down.
void ReadWeaponKeys(CVehicle* p) {
  for (int line = 0; line < 2; ++line) {
    if (!qInCmdState(CMD_GUN_LINE_0 + line)) continue;
    // The first two table entries are the slots of the gun lines. gunLine changes only when the
    // slot could be selected, so after a refusal HandleTrigger stays with the earlier gun.
    if (VehSelectSlot(p, p->stations.table[line])) {
      p->stations.gunLine = line;
      HudStoresSetCount(line, static_cast<int>(p->slots[p->currentSlot].ammunition));
      PlaySound("sg_select_weapon");
    } else {
      PlaySound("sg_empty_weapon");
    }
  }
  for (int station = 0; station < VEH_STATIONS; ++station)
    if (qInCmdState(CMD_STATION_0 + station)) VehSelectStationByKey(p, station);
}

void CmdSwitchWeaponClass(int) {
  CVehicle* p = Player();
  if (!p) return;
  CStations& st = p->stations;
  // Each class remembers its last station; a negative number means it has none, and then only the
  // sound is played and the class stays.
  const int next = st.airToGround ? st.lastAirToAir : st.lastAirToGround;
  if (next < 0) {
    PlaySound("sg_empty_weapon");
    return;
  }
  st.airToGround = !st.airToGround;
  if (VehSelectStation(p, next, 0)) {
    // The HUD counts the two gun lines as rows 0 and 1, so station 1 is row 3.
    HudStoresSetCount(next + 2, VehStationCount(p, next));
    PlaySound("sg_select_weapon");
  } else {
    PlaySound("sg_empty_weapon");
  }
  HudSetWeaponModeLight(st.airToGround ? 2 : 0);
}

void CmdNextWeapon(int) {
  if (CVehicle* p = Player()) VehNextWeapon(p);
}

void CmdTarget(int command) {
  if (!Player()) return;
  // Nearest starts from the cursor, while next and previous step from the current target.
  const CTargetRef* t = command == CMD_TARGET_NEAREST
                            ? WpnPickNearestToCursor()
                            : WpnCycleTarget(WpnCurrentTarget(), command == CMD_TARGET_NEXT ? 1 : -1);
  WpnSetCurrentTarget(t);
  PlaySound("sg_switchtarget");
}

}  // namespace

// ---------------------------------------------------------------------------
// The command list.

int CmdAddGroup(const char* name) {
  // A null name is stored as an empty one. The returned index holds until CmdDefineAll clears the
  // list.
  s_groups.push_back({name ? name : "", {}});
  return static_cast<int>(s_groups.size()) - 1;
}

void CmdGroupAddCommand(int group, int command) {
  if (group >= 0 && group < CmdGroupCount()) s_groups[group].commands.push_back(command);
}

int CmdDefine(int id, int text, int key, int key2, int joyButton, int mouseButton) {
  // An id outside the table gets no stored text but is still passed on to the input layer. Id 0 is
  // left out because CmdGroupCommand returns 0 for no command.
  if (id > 0 && id < CMD_COUNT) s_textOf[id] = text;
  return qInCmdDefine(id, qUtlLocMessage(text), key, key2, joyButton, mouseButton);
}

int CmdDefineAll() {
  // Starting from an empty list lets a repeated call rebuild the groups instead of doubling them.
  s_groups.clear();
  DefineGroup(2544, kFlight, std::size(kFlight));
  DefineGroup(2545, kWeapons, std::size(kWeapons));
  DefineGroup(2546, kViews, std::size(kViews));
  DefineGroup(2547, kWingman, std::size(kWingman));
  return 1;
}

int CmdGroupCount() { return static_cast<int>(s_groups.size()); }
// The pointer refers to the stored string, so do not keep it across a change to the group list.
const char* CmdGroupName(int group) {
  return group >= 0 && group < CmdGroupCount() ? s_groups[group].name.c_str() : "";
}
int CmdGroupCommandCount(int group) {
  return group >= 0 && group < CmdGroupCount() ? static_cast<int>(s_groups[group].commands.size()) : 0;
}
int CmdGroupCommand(int group, int index) {
  // A bad group is caught here too, because its command count is 0 and no index is below that.
  if (index < 0 || index >= CmdGroupCommandCount(group)) return 0;
  return s_groups[group].commands[index];
}
const char* CmdCommandName(int id) { return id > 0 && id < CMD_COUNT ? qUtlLocMessage(s_textOf[id]) : ""; }
// Help texts lie 256 above the names: the pitch-down name is 2154 and its help is 2410.
const char* CmdCommandHelp(int id) {
  return id > 0 && id < CMD_COUNT ? qUtlLocMessage(s_textOf[id] + 256) : "";
}

// Commands missing from this list because they are polled each frame, such as CMD_FIRE and the
// throttle presets, need no handler.
void CmdBindHandlers() {
  qInCmdSetHandler(CMD_SPEED_BRAKE, CmdToggleSpeedBrake);
  qInCmdSetHandler(CMD_AUTO_LEVEL, CmdToggleAutoLevel);
  qInCmdSetHandler(CMD_FLAPS, CmdToggleFlaps);
  qInCmdSetHandler(CMD_GEAR, CmdToggleGear);
  qInCmdSetHandler(CMD_CHAFF, CmdRelease);
  qInCmdSetHandler(CMD_FLARE, CmdRelease);
  qInCmdSetHandler(CMD_CHAFF_FLARE, CmdRelease);
  qInCmdSetHandler(78, CmdToggleHud);
  qInCmdSetHandler(CMD_MENU, CmdInFlightMenu);
  for (int c = 46; c <= 50; ++c) qInCmdSetHandler(c, CmdSelectView);
  qInCmdSetHandler(45, CmdCycleView);
  qInCmdSetHandler(44, CmdToggleInset);
  qInCmdSetHandler(43, [](int) { CamToggleInsetTargetView(); });
  qInCmdSetHandler(70, CmdRadarRange);
  qInCmdSetHandler(74, CmdMfdNextPage);
  qInCmdSetHandler(75, CmdMfdFirstPage);
  qInCmdSetHandler(CMD_APPROACH, CmdStartApproach);
  qInCmdSetHandler(76, CmdObjective);
  qInCmdSetHandler(77, CmdObjective);
  qInCmdSetHandler(80, CmdHudColours);
  qInCmdSetHandler(81, CmdHudColours);
  qInCmdSetHandler(51, CmdPadlockOff);
  qInCmdSetHandler(53, CmdPadlockTarget);
  qInCmdSetHandler(52, CmdPadlockObject);
  qInCmdSetHandler(CMD_SWITCH_CLASS, CmdSwitchWeaponClass);
  qInCmdSetHandler(CMD_NEXT_WEAPON, CmdNextWeapon);
  // Relies on the previous, next and nearest target commands having consecutive ids in that order.
  for (int c = CMD_TARGET_PREVIOUS; c <= CMD_TARGET_NEAREST; ++c) qInCmdSetHandler(c, CmdTarget);
  for (int c = 39; c <= 42; ++c) qInCmdSetHandler(c, AiWingmanCommand);
}

// The response is linear: the value comes back unchanged whatever the two shape arguments are.
float VehControlCurve(float value, float, float) { return value; }

// Gives 0 when the joystick is turned off in the configuration, even if one is attached.
int VehJoystickAxes() { return CfgGetJoystick() && qInJoyPresent() ? qInJoyNumAxes() : 0; }

// Besides ending padlock and time compression, this makes the next lever reading a mere starting
// point again.
void VehControlsReset() { s_ctl = ControlState{}; }

int VehPadlockOn() { return s_ctl.padlockTarget || s_ctl.padlockObject; }

// ---------------------------------------------------------------------------
// Per frame.

void CVehicle::ReadPlayerControls() {
  if (state == VEH_STATE_DEAD) return;
  const float dt = g_veh.step;
  bool rollJoy, pitchJoy, rudderJoy;
  // Comes before the StepStick calls, which need these flags to know whether they may centre an
  // axis.
  ReadJoystick(this, &rollJoy, &pitchJoy, &rudderJoy);
  StepStick(&pitchStick, AxisInput(CMD_PITCH_UP, CMD_PITCH_DOWN, 0.0f), pitchJoy, dt);
  // Positive stick values roll and yaw to the left, as the joystick's axes give them.
  StepStick(&rollStick, AxisInput(CMD_ROLL_LEFT, CMD_ROLL_RIGHT, 0.0f), rollJoy, dt);
  // Both rudder keys together give -1, a yaw to the right, whereas opposing pitch or roll keys
  // give 0.
  StepStick(&rudderStick, AxisInput(CMD_RUDDER_LEFT, CMD_RUDDER_RIGHT, -1.0f), rudderJoy, dt);
  ReadThrottleKeys(this, dt);
  // Needed because the keys add to whatever the joystick set: 0.9 plus a key step could pass 1.
  for (float* s : {&pitchStick, &rollStick, &rudderStick}) *s = std::clamp(*s, -1.0f, 1.0f);
  // Any deflection takes control back from the automatic levelling, and so does a stall in normal
  // flight.
  if (pitchStick != 0.0f || rollStick != 0.0f || rudderStick != 0.0f || (stalled && !fakeDynamics)) autoLevel = 0;
  rollInput = std::clamp(VehControlCurve(rollStick, 0.5f, 1.0f), -1.0f, 1.0f);
  pitchInput = std::clamp(VehControlCurve(pitchStick, 0.5f, 1.0f), -1.0f, 1.0f);
  yawInput = std::clamp(VehControlCurve(rudderStick, 0.5f, 1.0f), -1.0f, 1.0f);

  // The gun command doubles as the launch command on the carrier. HandleTrigger does not fire on
  // it there, because it waits for PHASE_AIRBORNE or fakeDynamics.
  if (flightPhase == PHASE_CARRIER && !fakeDynamics && !onCatapult && Down(qInCmdState(CMD_CATAPULT_GUN))) {
    onCatapult = 1;
    // Setting the actual throttle along with the demand gives full power at once instead of
    // leaving it to catch up.
    throttleDemand = throttle = 1.0f;
    afterburner = 0;
    // Sets the gear retraction time to ten seconds of game time after the launch.
    gearRetractTime = g_veh.time + 10.0f;
    VehStartAnim("carrier_launch");
  }
  if (CfgGetAutoChaffFlares()) VehAutoCountermeasures(this);
  if (!g_veh.multiplayer) {
    const int state = qInCmdState(CMD_TIME_COMPRESSION);
    // Only bit 1 counts here, where Down also accepts bit 2, so the mode flips on the press and
    // not throughout a hold.
    if ((state & 1) && !(state & Q_IN_RELEASED)) s_ctl.timeCompression = !s_ctl.timeCompression;
    if (s_ctl.timeCompression) qUtlClockSetScale(2.0f);
  }
  ReadWeaponKeys(this);
  // The aim point is the position minus matrix row r2, so it has to be worked out again as the
  // aircraft moves and turns.
  gunMounts[0].targetPoint = qVecSub(position, matrix.r2);
}

void CVehicle::HandleTrigger() {
  // Weapons stay locked on the carrier, runway and ground unless fakeDynamics is on.
  const bool canFire = flightPhase == PHASE_AIRBORNE || fakeDynamics;
  const bool unguided = Down(qInKeyGet(K_LSHIFT)) || Down(qInKeyGet(K_RSHIFT));
  // The comparison with exactly 1 takes a fresh press only, so holding the key does not release
  // one store after another.
  if (canFire && qInCmdState(CMD_FIRE_SLOT18) == 1) {
    // The slot-18 store fires from its own station, then the selection returns.
    const int own = stations.table[6] == 18 ? 4 : (stations.table[4] == 18 ? 2 : -1);
    // Saved before the selection below changes it. The table index is the station plus 2, so entry
    // 6 is station 4 and entry 4 is station 2; -1 means that neither holds slot 18.
    const int remembered = stations.selected;
    if (own >= 0 && VehSelectStation(this, own, 1)) {
      VehFireSelected(this, unguided);
      if (remembered >= 0 && remembered != own) VehSelectStationByKey(this, remembered);
    }
  }
  if (canFire && qInCmdState(CMD_FIRE) == 1) VehFireSelected(this, unguided);
  // Unlike the stores, the gun keeps firing while its command is held.
  if (!canFire || !Down(qInCmdState(CMD_CATAPULT_GUN))) return;
  const int gun = stations.table[stations.gunLine];
  // The slot's nextFireTime limits the rate of fire: before that moment the trigger is not set,
  // even with the key down.
  if (VehSelectSlot(this, gun) && g_veh.time >= slots[gun].nextFireTime) trigger = 1;
}
