// The mission clock.
#include "mission_clock.h"


CMissionClock& MissionClock() {
  static CMissionClock s_clock;
  return s_clock;
}

void CMissionClock::Tick(float dt) {
  m_elapsed += dt;
  if (m_running) m_remaining -= dt;
}

int CMissionClock::IsTimeUp() {
  if (!m_running) return 0;
  if (m_noLoss) {
    if (m_remaining < 0.0f) m_remaining = 0.0f;
    return 0;
  }
  return m_remaining <= 0.0f;
}

// The player's landing or death stops the count-down.
void MissionStopClock() { MissionClock().Stop(); }
