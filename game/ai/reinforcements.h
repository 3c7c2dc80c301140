// Reinforcements that spawn around the player.
#pragma once

class CReinforcements {
public:
  // From the mission options' type list; disabled until the start event.
  void Setup();
  void Free();
  void SetEnabled(int on) { m_enabled = on; }

private:
  int m_enabled = 0;
  int m_count = 0;
};
CReinforcements& Reinforcements();

