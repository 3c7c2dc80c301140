// Services of the vehicle, mission and multiplayer code that the shell calls.
#pragma once

class CMission {
public:
  int Stop();
  int IsLoaded() const { return m_loaded; }

private:
  int m_loaded = 0;
};
CMission& Mission();

class CReinforcements {
public:
  void Free();
  void SetEnabled(int on) { m_enabled = on; }

private:
  int m_enabled = 0;
  int m_count = 0;
};
CReinforcements& Reinforcements();

#include <cstdint>

struct qRdrNode;
struct qVec3;

void VehFreeAll();
// Sound-script hooks: bit 0 NOROGUE, bit 1 WINGMAN; NOROGUE sounds are refused
// while the player has turned rogue.
uint32_t VehReadWingmanFlags(const qRdrNode* scriptNode);
int VehCheckNoRogue(uint32_t gameValue, const qVec3* position);
int VehPlayerRogueState();
void VehSetPlayerRogueState(int state);
int TurretsResetCount();
int TurretsFree();
