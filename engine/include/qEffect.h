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

// Effects: billboards copied from the template nodes that effects.qrd names,
// spawned at world points, grown for 0.3 s and gone after 1 s.
struct Model3D;
struct qVec3;
// 0, or -1 when the file cannot be read; 0 and nothing done when loaded.
int qEffLoadEffects(dwNode* parent, dwNode* viewer, const char* fileName);
// Frees the effects and every instance, running or idle, then restarts the module.
void qEffFreeEffects();
int qEffFindEffect(const char* name);   // -1 when no effect has that name
void qEffSpawnEffect(int index, const qVec3* position);
void _qEffEffectCallback(dwNode* node);
// Instances made, spawns placed and idle instances reused since the start.
void qEffEffectStats(int* made, int* spawns, int* reuses);
// The node's own model, else the first model of its children, depth first.
Model3D* dwNodeFindFirstModel(dwNode* node);
