// Reinforcements that spawn around the player.
#include "reinforcements.h"

CReinforcements& Reinforcements() {
  static CReinforcements s_reinforcements;
  return s_reinforcements;
}

void CReinforcements::Setup() {
  m_enabled = 0;
  m_count = 0;
}

void CReinforcements::Free() {
  m_count = 0;
  m_enabled = 0;
}
