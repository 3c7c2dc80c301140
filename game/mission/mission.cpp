// The mission object.
#include <cstdio>

#include "Vexlan2App.h"
#include "gameshell.h"

CMission& Mission() {
  static CMission s_mission;
  return s_mission;
}

int CMission::Stop() {
  m_loaded = 0;
  return 1;
}

int CMission::SetScriptName(const char* name) {
  m_scriptName = name ? name : "";
  m_worldScriptName.clear();
  return 1;
}

void CMission::SelectMission(int campaign, int mission) {
  m_campaign = campaign;
  m_mission = mission;
  char text[64];
  std::snprintf(text, sizeof text, g_archiveFiles ? "c%1d_m%02d_qbd.gs" : "c%1d_m%02d.gs", campaign, mission);
  m_scriptName = text;
  std::snprintf(text, sizeof text, "support\\c%d\\load_m%02d.dw", campaign, mission);
  m_loadFile = text;
  m_missionNumber = campaign * 100 + mission;
}
