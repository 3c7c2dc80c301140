// Reinforcements around the player, and the assassins sent after a rogue.
#include "reinforcements.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ai.h"
#include "ai_net.h"
#include "mission_options.h"
#include "qError.h"
#include "qUtil.h"
#include "veh_world.h"
#include "vehicle.h"

namespace {

float Random01() { return static_cast<float>(qUtlRand()) / static_cast<float>(Q_RAND_MAX); }

// Compares addresses along the vehicle list and never looks inside v, so it can be asked about a
// pointer whose vehicle has already been removed.
bool IsLive(const CVehicle* v) {
  for (const CVehicle* o = VehFirst(); o; o = o->next)
    if (o == v) return true;
  return false;
}

// Reinforcements fly their own net; assassins the mission's first.
constexpr int kReinforcementNet = 0;
// -1 stands for a mission without AI nets; SpawnAssassins then creates nothing.
int FirstNet() { return g_ceNets.entries.empty() ? -1 : g_ceNets.entries.front().id; }

// A new aircraft `distance` ahead of the player along the bearing, at least
// `minHeight` high, facing him and set on him.
CVehicle* CreateFacingPlayer(const char* type, const char* name, float bearing, float distance, float minHeight,
                             int netId, int team) {
  const CVehicle* p = g_veh.player;
  // Bearing 0 looks along -z: with a distance of 2000 the aircraft starts at the player's z minus
  // 2000, at his own height unless that is below minHeight.
  qVec3 at{p->position.x - std::sin(bearing) * distance, p->position.y, p->position.z - std::cos(bearing) * distance};
  if (at.y < minHeight) at.y = minHeight;
  qEuler look{};
  qAngLookAt(&at, &p->position, &look);
  CVehicle* v = VehCreate(type, name, netId, at, look, team, 0);
  if (!v) return nullptr;
  // The target is held as a reference from here on, so the target name is released and cleared.
  std::free(v->primaryTargetName);
  v->primaryTargetName = nullptr;
  v->primaryTarget = CTargetRef::Vehicle(g_veh.player);
  std::printf("%s: %s at %.0f %.0f %.0f on net %d\n", team == 1 ? "assassins" : "reinforcements", name, at.x, at.y,
              at.z, netId);
  std::fflush(stdout);
  return v;
}

}  // namespace

CReinforcements& Reinforcements() {
  static CReinforcements s_reinforcements;
  return s_reinforcements;
}

void CReinforcements::Setup() {
  m_enabled = 0;
  // This only forgets the pointers; removing the aircraft themselves is the work of Free.
  m_slots.clear();
  m_typeCount = 0;
  const CMissionOptions& o = MissionOptions();
  const char* const* types = o.Types();
  if (!types) return;
  while (m_typeCount < MISSION_OPTIONS_TYPES && types[m_typeCount]) ++m_typeCount;
  if (o.enemyLevel <= 0) return;
  // Without their net they would be made inert and removed again at once.
  if (!AiNetExists(kReinforcementNet)) {
    Q_DATA_FAULT("the AI nets have no net %d, the reinforcements' route; no reinforcements come", kReinforcementNet);
    return;
  }
  const bool many = o.enemyLevel >= 2;
  // Update fills one slot per interval, so five slots take at least 12.5 seconds to fill and four
  // take 20.
  m_slots.assign(many ? 5 : 4, nullptr);
  m_interval = many ? 2.5f : 5.0f;
  m_nextSpawn = g_veh.time + m_interval;
}

void CReinforcements::Update() {
  if (!m_enabled) return;
  const CVehicle* p = g_veh.player;
  for (CVehicle*& v : m_slots) {
    if (!v) continue;
    // This test has to come first: the state and position may be read only while the vehicle is
    // still in the list.
    if (!IsLive(v)) {
      v = nullptr;
    } else if (v->state == VEH_STATE_DEAD || !p || qVecDistSq(&v->position, &p->position) > m_despawnSq) {
      VehRemove(v);
      v = nullptr;
    }
  }
  // The spawn time stays in the past while all slots are taken, so a slot that frees up later is
  // refilled in the same frame.
  if (!p || p->state == VEH_STATE_DEAD || g_veh.time < m_nextSpawn) return;
  bool free = false;
  for (CVehicle* v : m_slots) free = free || !v;
  if (!free) return;
  // Switching off here also keeps SpawnOne from dividing by a type count of 0.
  if (m_typeCount == 0) {
    m_enabled = 0;
    return;
  }
  // A failed creation leaves the spawn time alone, and the next frame tries again.
  if (SpawnOne()) m_nextSpawn = g_veh.time + m_interval;
}

bool CReinforcements::SpawnOne() {
  const char* type = MissionOptions().Types()[qUtlRand() % m_typeCount];
  char name[48];
  std::snprintf(name, sizeof name, "%s_re%d", type, m_nameCounter++);
  // The random part runs from minus to plus half the spread; with a spread of pi that is from 90
  // degrees on one side of the player's nose to 90 on the other.
  const float bearing = g_veh.player->angles.yaw + Random01() * m_spread - m_spread * 0.5f;
  CVehicle* v = CreateFacingPlayer(type, name, bearing, m_spawnDistance, m_minHeight, kReinforcementNet, 2);
  if (!v) return false;
  for (CVehicle*& slot : m_slots)
    if (!slot) {
      slot = v;
      break;
    }
  return true;
}

void CReinforcements::Free() {
  for (CVehicle* v : m_slots)
    if (v && IsLive(v)) VehRemove(v);
  m_slots.clear();
  m_enabled = 0;
}

int SpawnAssassins(int count) {
  // Kept across calls, so a second wave continues the numbering and does not repeat the names of
  // the first.
  static int s_counter = 0;
  const int net = FirstNet();
  if (net < 0 || count <= 0 || !g_veh.player) return 0;
  int created = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "assassin_ga%d", s_counter++);
    // The same half circle ahead of the player: a random 0 gives his yaw minus 90 degrees, a 1
    // gives plus 90.
    const float bearing = g_veh.player->angles.yaw - (1.5707963f - Random01() * 3.1415927f);
    if (CreateFacingPlayer("assassin", name, bearing, 2000.0f, 30.0f, net, 1)) ++created;
  }
  return created;
}
