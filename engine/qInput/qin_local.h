// What the input module's files share with each other and no one else.
#pragma once

struct PlatWindow;

PlatWindow* qInBoundWindow();
// One device's part of qInPoll: a read when present, not suspended and enabled.
void qInKbdFramePoll(int dispatch);
void qInMouseFramePoll(int dispatch);
// Pause between two tries of a wait for input.
void qInWaitStep();
