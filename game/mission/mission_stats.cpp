// Mission statistics, and the hooks the vehicles and the mission report to.
#include "mission_stats.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mission.h"
#include "qUtil.h"
#include "veh_start.h"
#include "vehicle.h"

namespace {
MissionStats s_stats{};

enum : unsigned { TEXT_MISSION_DONE = 28680, TEXT_PILOT_KILLED = 28682, TEXT_PILOT_ALIVE = 28683 };
// The debriefing shows aircraft first, the counters hold ground vehicles first.
const int kRowClasses[STATS_CLASSES] = {STATS_AIRCRAFT, STATS_SHIP, STATS_GROUND, STATS_SITE};

bool ClassOk(int c) { return c >= 0 && c < STATS_CLASSES; }
bool KindOk(int k) { return k >= 0 && k < STATS_SHOT_KINDS; }

template <size_t N>
void Copy(char (&dst)[N], const char* text) {
  std::snprintf(dst, N, "%s", text ? text : "");
}
}  // namespace

MissionStats& Stats() { return s_stats; }

void StatsResetKills() {
  std::memset(s_stats.kills, 0, sizeof s_stats.kills);
  std::memset(s_stats.fired, 0, sizeof s_stats.fired);
  std::memset(s_stats.hit, 0, sizeof s_stats.hit);
}

void StatsCountKill(int vehicleClass, int enemy, int byPlayer) {
  if (ClassOk(vehicleClass)) ++s_stats.kills[vehicleClass][enemy ? 1 : 0][byPlayer ? 1 : 0];
}

int StatsGetKills(int vehicleClass, int enemy, int byPlayer) {
  return ClassOk(vehicleClass) ? s_stats.kills[vehicleClass][enemy ? 1 : 0][byPlayer ? 1 : 0] : 0;
}

void StatsCountShotFired(int kind) {
  if (KindOk(kind)) ++s_stats.fired[kind];
}
void StatsCountShotHit(int kind) {
  if (KindOk(kind)) ++s_stats.hit[kind];
}

int StatsHitRate(int kind) {
  if (!KindOk(kind) || s_stats.fired[kind] <= 0) return 0;
  const int rate = s_stats.hit[kind] * 100 / s_stats.fired[kind];
  return rate > 100 ? 100 : rate;
}

void StatsSetPilotStatus(int alive) {
  s_stats.pilotStatus = alive ? 1 : 0;
  Copy(s_stats.pilotStatusText, qUtlLocMessage(alive ? TEXT_PILOT_ALIVE : TEXT_PILOT_KILLED));
}
int StatsGetPilotStatus() { return s_stats.pilotStatus; }
void StatsSetMissionStatus(const char* text) { Copy(s_stats.missionStatusText, text); }
void StatsSetSpecialInfo(const char* text) { Copy(s_stats.specialInfo, text); }
void StatsSetDebrief(int index, int value) {
  if (index >= 0 && index < STATS_DEBRIEF_INTS) s_stats.debrief[index] = value;
}

void StatsReset() {
  StatsSetMissionStatus(qUtlLocMessage(TEXT_MISSION_DONE));
  StatsSetSpecialInfo("");
  StatsSetPilotStatus(1);
  std::memset(s_stats.debrief, 0, sizeof s_stats.debrief);
}

int StatsSummarize(StatsSummaryLine out[STATS_CLASSES * 2]) {
  int n = 0;
  for (int enemy = 1; enemy >= 0; --enemy)
    for (const int c : kRowClasses)
      out[n++] = {c, enemy, s_stats.kills[c][enemy][1], s_stats.kills[c][enemy][0] + s_stats.kills[c][enemy][1]};
  return n;
}

// What the vehicles ask of the mission file: the start mode, the stations'
// weapons and the wandering warning; and what they tell it: the player's
// loss and the scripted start.
void MissionPlayerLost() { Mission().PlayerLost(); }
void MissionPlayerBack() { Mission().EndMission(0, 3.0f); }
int MissionIsRunningEndAnim(const void* anim) { return Mission().IsRunningEndAnim(anim); }
void MissionEndBySequence() { Mission().EndBySequence(); }
int MissionPlayerStartMode() { return Mission().Objectives().startMode; }

int MissionWanderingWarning(qVec3* centre, float* radiusSq) {
  const CObjectiveSet& o = Mission().Objectives();
  if (o.wanderRadiusSq <= 0.0f) return 0;
  *centre = o.wanderCentre;
  *radiusSq = o.wanderRadiusSq;
  return 1;
}

int MissionStationWeapons(int weapons[7], int counts[7]) {
  const CObjectiveSet& o = Mission().Objectives();
  std::memcpy(weapons, o.stationWeapons, sizeof o.stationWeapons);
  std::memcpy(counts, o.stationCounts, sizeof o.stationCounts);
  return 1;
}

namespace {
int s_placedByStart = 0;   // the start sequence put the player at the mission's start record
}  // namespace

// The start sequence holds the player (state 3) while it runs; that is not a
// lost aircraft, so the start does not take the respawn's lift into the air.
// Placed at the start record, the player flies on from there when released;
// without one it starts where its placement stands, on the ground or deck.
void MissionStartPlayer(int use) {
  CObjectiveSet& o = Mission().Objectives();
  CVehicle* p = g_veh.player;
  if (use && o.hasPlayerInit) {
    o.startMode = 0;
    VehStartPlayer(&o.playerInit, MissionLaunchList(), 0, o.loadout);
    s_placedByStart = 1;
    return;
  }
  if (!use && s_placedByStart) {
    s_placedByStart = 0;
    if (p) p->state = VEH_STATE_PLAYER;
    return;
  }
  if (p && p->state == VEH_STATE_DEAD) p->state = VEH_STATE_PLAYER;
  VehStartPlayer(nullptr, MissionLaunchList(), 0, o.loadout);
}

void MissionOnPlayerStart() { Mission().OnPlayerStart(); }

namespace {
// The launch list's pointer form points into the mission's strings, so it is
// rebuilt on every request rather than kept across a mission load.
struct LaunchListView {
  std::vector<std::vector<const char*>> paths;
  std::vector<VehLaunchEntry> entries;
};
LaunchListView s_launchView;

const char* const* PathOf(const std::vector<std::string>& names) {
  if (names.empty()) return nullptr;
  std::vector<const char*>& path = s_launchView.paths.emplace_back();
  for (const std::string& n : names) path.push_back(n.c_str());
  path.push_back(nullptr);
  return path.data();
}
}  // namespace

const VehLaunchEntry* MissionLaunchList() {
  const std::vector<MissionLaunch>& launches = Mission().Objectives().launches;
  s_launchView.paths.clear();
  s_launchView.paths.reserve(launches.size() * 2);
  s_launchView.entries.clear();
  for (const MissionLaunch& l : launches)
    if (!l.start.empty())
      s_launchView.entries.push_back({PathOf(l.healthy), PathOf(l.start), l.lz.empty() ? nullptr : l.lz.c_str()});
  s_launchView.entries.push_back({nullptr, nullptr, nullptr});
  return s_launchView.entries.data();
}
