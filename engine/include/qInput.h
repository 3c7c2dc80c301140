// Input devices and the command key map.
#pragma once

struct PlatWindow;

int qInInit(PlatWindow* window, void* instance);
int qInTerm();
void qInSuspend();
void qInResume();
void qInMouseTerm();
void qInSetMouseRange(int width, int height);

int qInCmdMapInit(int commands);
int qInCmdMapTerm();
