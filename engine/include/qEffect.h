// Scripted animations and effects.
#pragma once

int qEffInit();
int qEffShutdown();
void qEffEnableAnimSave(int on);
void qEffSetRecordActivations(int on);
void qEffSetForwardActivations(int on);
void qEffSetEffectsLevel(int level);
