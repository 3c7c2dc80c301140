// Sound device start and stop.
#include "qSound.h"

namespace {
int s_banksEnabled = 1;
qSndScriptHook s_scriptHook = nullptr;
qSndGateHook s_gateHook = nullptr;
}  // namespace

qSndScriptHook qSndSetScriptHook(qSndScriptHook hook) {
  qSndScriptHook old = s_scriptHook;
  s_scriptHook = hook;
  return old;
}

qSndGateHook qSndSetGateHook(qSndGateHook hook) {
  qSndGateHook old = s_gateHook;
  s_gateHook = hook;
  return old;
}

int qSndInit(PlatWindow*) { return 1; }
int qSndClose() { return 1; }
int qSndShutdown() { return 1; }
void qSndSetBanksEnabled(int on) { s_banksEnabled = on ? 1 : 0; }
int qSndBanksEnabled() { return s_banksEnabled; }
int qSndCdNotify(uint64_t, int64_t) { return 0; }
void qSndCdStop() {}
