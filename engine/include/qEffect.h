// Scripted animations and effects.
#pragma once

int qEffInit();
int qEffShutdown();
void qEffEnableAnimSave(int on);
void qEffSetRecordActivations(int on);
void qEffSetForwardActivations(int on);
void qEffSetEffectsLevel(int level);

// Animations by name: what the game starts and waits for.
struct dwNode;
struct qVec3;
struct qEffAnim;
struct qEffActivation;
using qEffAnimDoneFn = void (*)(qEffAnim* anim, void* data);
// The anim with this exact name; null when the name is null or not found.
qEffAnim* qEffAnimFind(const char* name);
// Starts an anim on a node (or its own); the running instance or null.
qEffActivation* qEffAnimStart(qEffAnim* anim, dwNode* node, const qVec3* velocity);
void qEffAnimSetDoneCallback(qEffAnim* anim, qEffAnimDoneFn callback, void* data);
