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

void _qEffAnimInit();
int _qEffAnimReset(qEffAnim* anim, dwNode* node, int restore);
int _qEffAnimFinish(qEffAnim* anim);
void _qEffAnimSaveNodeStates(qEffAnim* anim);
void _qEffAnimRestoreNodeStates(qEffAnim* anim);
void _qEffAnimNodeCallback(dwNode* node);
dwNode* _qEffAnimFindNode(qEffAnim* anim, const char* name);
int _qEffAnimRebind(qEffAnim* anim, dwNode* node);
qEffAnim* _qEffAnimCopy(qEffAnim* anim, dwNode* root);
dwNode* _qEffAnimNewAnimNode(const qEffAnim* anim);
void _qEffAnimRewind(qEffSequence* sequence);
float _qEffAnimRandom();
// A light or sound node of the anim's table by name, created when missing: its index, 0 when none.
int _qEffAnimLightIndex(qEffAnim* anim, const char* name);
int _qEffAnimSoundIndex(qEffAnim* anim, const char* name);
// Activation records (qeff_anim_save).
void _qEffRecordActivation(int kind, qEffAnim* anim, dwNode* root, const float* a, const float* b,
                           const float* c, dwNode* n1, dwNode* n2);
void _qEffRegisterSaves();
void _qEffClearActivationList();
// The effect state alone (qeff_init).
void _qEffResetEffects();
