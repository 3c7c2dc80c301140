// The game's configuration: its settings and the accessors other code uses.
#pragma once

int CfgInit();
int CfgSave();
int CfgGetVMode();
void CfgSetVMode(int mode);
int CfgGetJoystick();
void CfgSetJoystick(int on);
int CfgGetHUDFlag();
void CfgSetHUDFlag(int on);
int CfgGetD3DFlag();
int CfgGetFullScreen();
int CfgGetCDAudio();
