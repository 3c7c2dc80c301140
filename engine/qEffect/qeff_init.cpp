// Effects module start and stop, and the switches set before it starts.
#include "qEffect.h"

namespace {
int s_animSave = 0;
int s_recordActivations = 0;
int s_forwardActivations = 0;
int s_effectsLevel = 0;
}

int qEffInit() { return 0; }
int qEffShutdown() { return 0; }
void qEffEnableAnimSave(int on) { s_animSave = on; }
void qEffSetRecordActivations(int on) { s_recordActivations = on; }
void qEffSetForwardActivations(int on) { s_forwardActivations = on; }
void qEffSetEffectsLevel(int level) { s_effectsLevel = level; }
