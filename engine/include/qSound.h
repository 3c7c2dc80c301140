// Sound device, sound sets, voices and CD audio.
#pragma once
#include <cstdint>

struct PlatWindow;

int qSndInit(PlatWindow* window);      // nonzero on success
int qSndClose();
int qSndShutdown();
void qSndSetBanksEnabled(int on);
int qSndBanksEnabled();
// CD audio: the end-of-track notification from the window's message queue.
int qSndCdNotify(uint64_t wparam, int64_t lparam);
void qSndCdStop();
