// The mission clock: elapsed time always runs; the remaining time only counts
// down while the clock runs. A no-loss clock never reports the time as up.
#pragma once
#include <cstdint>

class CMissionClock {
public:
  void Reset() { *this = CMissionClock{}; }
  void SetRemaining(float seconds) { m_remaining = seconds; }
  void AddTime(float seconds) { m_remaining += seconds; }
  float GetRemaining() const { return m_remaining; }
  float GetElapsed() const { return m_elapsed; }
  void Start() { m_running = 1; }
  void Stop() { m_running = 0; }
  int IsRunning() const { return m_running; }
  void SetRunning(int on) { m_running = on ? 1 : 0; }
  void SetNoLoss(int on) { m_noLoss = on; }
  int NoLoss() const { return m_noLoss; }
  void Tick(float dt);
  int IsTimeUp();

private:
  float m_elapsed = 0.0f;
  float m_remaining = 0.0f;
  uint8_t m_running = 0;
  int m_noLoss = 0;
};

CMissionClock& MissionClock();
// The player's landing or death stops the count-down.
void MissionStopClock();
