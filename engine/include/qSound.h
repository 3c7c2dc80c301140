// Sound device, sound sets, voices and CD audio.
#pragma once
#include <cstdint>

struct PlatWindow;
struct qRdrNode;
struct qVec3;

// Game hooks for sound-script records: the script hook gives an entry's game
// value from its script node; the gate hook refuses a play by returning 0.
using qSndScriptHook = uint32_t (*)(const qRdrNode* scriptNode);
using qSndGateHook = int (*)(uint32_t gameValue, const qVec3* position);
qSndScriptHook qSndSetScriptHook(qSndScriptHook hook);
qSndGateHook qSndSetGateHook(qSndGateHook hook);

int qSndInit(PlatWindow* window);      // nonzero on success
int qSndClose();
int qSndShutdown();
void qSndSetBanksEnabled(int on);
int qSndBanksEnabled();
// CD audio: the end-of-track notification from the window's message queue.
int qSndCdNotify(uint64_t wparam, int64_t lparam);
void qSndCdStop();
