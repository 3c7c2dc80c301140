// Services of the vehicle, mission and multiplayer code that the shell calls.
#pragma once

#include <string>

class CMission {
public:
  int Stop();
  int IsLoaded() const { return m_loaded; }
  // The mission script by name (empty for null); clears the world script name.
  int SetScriptName(const char* name);
  // Campaign and mission: script "c%1d_m%02d.gs" ("c%1d_m%02d_qbd.gs" with
  // archive files on) and the load file "support\c%d\load_m%02d.dw".
  void SelectMission(int campaign, int mission);
  int GetMissionNumber() const { return m_missionNumber; }
  const std::string& ScriptName() const { return m_scriptName; }
  const std::string& WorldScriptName() const { return m_worldScriptName; }
  const std::string& LoadFile() const { return m_loadFile; }

private:
  int m_loaded = 0;
  int m_campaign = 0;
  int m_mission = 0;
  int m_missionNumber = 0;
  std::string m_scriptName;
  std::string m_worldScriptName;
  std::string m_loadFile;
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
