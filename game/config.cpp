// The game's configuration. The settings start from their built-in values;
// the hardware rules of "detail.qrd" must be readable for the game to start.
#include "config.h"

#include "qReader.h"

namespace {
struct Config {
  int vmode = 5;
  int joystick = 0;
  int hudFlag = 1;
  int d3dFlag = 0;
  int fullScreen = 0;
  int cdAudio = 0;
};
Config s_cfg;
}  // namespace

int CfgInit() {
  qRdrNode* rules = qRdrLoad("detail.qrd");
  if (!rules) return 0;
  qRdrFree(rules);
  return 1;
}

int CfgSave() { return 1; }
int CfgGetVMode() { return s_cfg.vmode; }
void CfgSetVMode(int mode) { s_cfg.vmode = mode; }
int CfgGetJoystick() { return s_cfg.joystick; }
void CfgSetJoystick(int on) { s_cfg.joystick = on ? 1 : 0; }
int CfgGetHUDFlag() { return s_cfg.hudFlag; }
void CfgSetHUDFlag(int on) { s_cfg.hudFlag = on; }
int CfgGetD3DFlag() { return s_cfg.d3dFlag; }
int CfgGetFullScreen() { return s_cfg.fullScreen; }
int CfgGetCDAudio() { return s_cfg.cdAudio; }
