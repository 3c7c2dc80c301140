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

void VehFreeAll();
int TurretsResetCount();
int TurretsFree();
