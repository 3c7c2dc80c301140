// The mission object.
#include "gameshell.h"

// Keeps one shared mission, built on first call, which Stop marks unloaded.
CMission& Mission() {
  static CMission s_mission;
  return s_mission;
}

int CMission::Stop() {
  m_loaded = 0;
  return 1;
}
