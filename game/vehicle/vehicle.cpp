// Vehicle instances and types.
#include "gameshell.h"
#include "qReader.h"

namespace {
int s_playerRogueState = 0;
}

void VehFreeAll() { s_playerRogueState = 0; }

int VehPlayerRogueState() { return s_playerRogueState; }
void VehSetPlayerRogueState(int state) { s_playerRogueState = state; }

uint32_t VehReadWingmanFlags(const qRdrNode* scriptNode) {
  uint32_t flags = 0;
  if (qRdrFind(scriptNode, "NOROGUE")) flags |= 1u;
  if (qRdrFind(scriptNode, "WINGMAN")) flags |= 2u;
  return flags;
}

int VehCheckNoRogue(uint32_t gameValue, const qVec3*) {
  return ((gameValue & 1u) && s_playerRogueState >= 2) ? 0 : 1;
}
