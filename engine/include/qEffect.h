// Scripted animations and effects.
#pragma once

int qEffInit();
int qEffShutdown();
void qEffEnableAnimSave(int on);
void qEffSetRecordActivations(int on);
void qEffSetForwardActivations(int on);
void qEffSetEffectsLevel(int level);

// Scripted animations. Until a mission's animation file is loaded there are no
// anims: a search finds none and a start starts nothing.
struct qEffAnim;
struct dwNode;
qEffAnim* qEffAnimFind(const char* name);
qEffAnim* qEffAnimStartAt(qEffAnim* anim, dwNode* root, const float position[3], const float rotation[3],
                          const float velocity[3]);
