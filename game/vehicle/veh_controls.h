// The game's commands: ids, groups for the key-binding screen, handlers.
#pragma once

enum GameCommandId : int {
  CMD_PITCH_DOWN = 1,
  CMD_PITCH_UP = 2,
  CMD_ROLL_LEFT = 3,
  CMD_ROLL_RIGHT = 4,
  CMD_RUDDER_LEFT = 5,
  CMD_RUDDER_RIGHT = 6,
  CMD_SPEED_BRAKE = 7,
  CMD_THROTTLE_UP = 8,
  CMD_THROTTLE_DOWN = 9,
  CMD_THROTTLE_0 = 10,   // 11 to 16: the presets 0.3 to 1.0
  CMD_AFTERBURNER = 17,
  CMD_FLAPS = 18,
  CMD_GEAR = 19,
  CMD_CHAFF = 20,
  CMD_FLARE = 21,
  CMD_CHAFF_FLARE = 22,
  CMD_GUN_LINE_0 = 23,   // and 24
  CMD_STATION_0 = 25,    // to 29: stations 0 to 4
  CMD_SWITCH_CLASS = 31,
  CMD_NEXT_WEAPON = 32,
  CMD_FIRE = 33,
  CMD_FIRE_SLOT18 = 34,
  CMD_TARGET_PREVIOUS = 35,
  CMD_TARGET_NEXT = 36,
  CMD_TARGET_NEAREST = 37,
  CMD_AUTO_LEVEL = 38,
  CMD_TIME_COMPRESSION = 66,
  CMD_MENU = 67,
  CMD_CATAPULT_GUN = 69,
  CMD_APPROACH = 79,
  CMD_COUNT = 84,
};

// Empties the groups and defines every command with its default keys; 1.
int CmdDefineAll();
int CmdAddGroup(const char* name);
void CmdGroupAddCommand(int group, int command);
int CmdDefine(int id, int text, int key, int key2, int joyButton, int mouseButton);
int CmdGroupCount();
const char* CmdGroupName(int group);
int CmdGroupCommandCount(int group);
int CmdGroupCommand(int group, int index);
const char* CmdCommandName(int id);
const char* CmdCommandHelp(int id);
// Installs the handlers of the commands that act once per press.
void CmdBindHandlers();
void VehControlsReset();
