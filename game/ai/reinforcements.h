// Reinforcements: a fixed number of enemy aircraft kept around the player,
// of the mission options' reinforcement types, as many as the enemy level
// asks for; and the assassins sent after a player who turned on his own side.
#pragma once
#include <cstddef>
#include <vector>

struct CVehicle;

class CReinforcements {
public:
  // At load and restart: the slots and the interval for the options' type
  // list and enemy level; disabled until the start event.
  void Setup();
  void SetEnabled(int on) { m_enabled = on; }
  int Enabled() const { return m_enabled; }
  // Per frame: the dead and the far are removed, and a free slot is filled
  // once the interval has passed.
  void Update();
  void Free();
  int SlotCount() const { return static_cast<int>(m_slots.size()); }
  CVehicle* Slot(int i) const { return m_slots[static_cast<size_t>(i)]; }
  float Interval() const { return m_interval; }

private:
  bool SpawnOne();

  int m_enabled = 0;
  float m_spawnDistance = 2000.0f;
  float m_minHeight = 30.0f;
  float m_despawnSq = 9000000.0f;
  int m_nameCounter = 1;
  float m_spread = 3.1415927f;
  float m_interval = 0.0f;
  float m_nextSpawn = 0.0f;
  int m_typeCount = 0;
  std::vector<CVehicle*> m_slots;
};
CReinforcements& Reinforcements();

// Aircraft of the type "assassin" created around the player and set on him;
// nothing without an AI net or for a count of 0 or less. The number created.
int SpawnAssassins(int count);
