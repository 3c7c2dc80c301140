// Sound device start and stop.
#include "qSound.h"

namespace {
int s_banksEnabled = 1;
}

int qSndInit(PlatWindow*) { return 1; }
int qSndClose() { return 1; }
int qSndShutdown() { return 1; }
void qSndSetBanksEnabled(int on) { s_banksEnabled = on ? 1 : 0; }
int qSndBanksEnabled() { return s_banksEnabled; }
int qSndCdNotify(uint64_t, int64_t) { return 0; }
void qSndCdStop() {}
