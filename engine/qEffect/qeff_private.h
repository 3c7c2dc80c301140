// The animation module's state shared between its source files.
#pragma once
#include <vector>

#include "qEffAnim.h"

struct qEffAnimModule {
  int loaded = 0;
  std::vector<qEffAnim*> anims;          // anims[0] is the placeholder
  std::vector<std::pair<std::string, unsigned>> messages;   // name, text id
  dwNode* world = nullptr;
  int viewerSet = 0;
  int zoneSet = 0;
  qVec3 viewer{};
  uint8_t zones[4] = {};
  float frameLeft = 0;
  float random[200] = {};
  int randomCursor = 0;
  int effectsLevel = 0;
  int stopAllMode = 0;
  uint8_t gateCounter = 0;
  int animSound = 1;
  int animSave = 1;
  int animFile = 1;
  int copyTrees = 0;
  std::string fileName;
  int recordDefault = 1;
  int forwardDefault = 1;
};
extern qEffAnimModule g_qEffAnim;
// What the projectile module registered; every slot null until it did.
const qEffWeaponHooks& qeffWeaponHooks();

void qeffAnimInit();
int qeffAnimReset(qEffAnim* anim, dwNode* node, int restore);
int qeffAnimFinish(qEffAnim* anim);
void qeffAnimSaveNodeStates(qEffAnim* anim);
void qeffAnimRestoreNodeStates(qEffAnim* anim);
void qeffAnimNodeCallback(dwNode* node);
dwNode* qeffAnimFindNode(qEffAnim* anim, const char* name);
int qeffAnimRebind(qEffAnim* anim, dwNode* node);
qEffAnim* qeffAnimCopy(qEffAnim* anim, dwNode* root);
dwNode* qeffAnimNewAnimNode(const qEffAnim* anim);
void qeffAnimRewind(qEffSequence* sequence);
float qeffAnimRandom();
// A light or sound node of the anim's table by name, created when missing: its index, 0 when none.
int qeffAnimLightIndex(qEffAnim* anim, const char* name);
int qeffAnimSoundIndex(qEffAnim* anim, const char* name);
// Activation records (qeff_anim_save).
void qeffRecordActivation(int kind, qEffAnim* anim, dwNode* root, const float* a, const float* b,
                           const float* c, dwNode* n1, dwNode* n2);
void qeffRegisterSaves();
void qeffClearActivationList();
// The effect state alone (qeff_init).
void qeffResetEffects();
