// Mission statistics: kills by vehicle class, side and whether the player
// made them, shots fired and hit by weapon kind, and the status texts the
// debriefing shows.
#pragma once

enum { STATS_CLASSES = 4, STATS_SHOT_KINDS = 3, STATS_DEBRIEF_INTS = 30 };
// The kill counters' classes, as the vehicles and weapons count them.
enum { STATS_GROUND = 0, STATS_SHIP = 1, STATS_AIRCRAFT = 2, STATS_SITE = 3 };

struct MissionStats {
  int kills[STATS_CLASSES][2][2];   // class (aircraft, ship, ground, site), enemy, by player
  int fired[STATS_SHOT_KINDS], hit[STATS_SHOT_KINDS];
  int pilotStatus;   // 1 alive
  char pilotStatusText[99];
  char missionStatusText[100];
  int debrief[STATS_DEBRIEF_INTS];
  char specialInfo[200];
};

// One summary line of the debriefing per class and side.
struct StatsSummaryLine {
  int vehicleClass, enemy;
  int byPlayer, lost;   // lost: every loss of that class and side, by anyone
};

MissionStats& Stats();
// Zeroes the kill and shot counters (mission load and restart).
void StatsResetKills();
void StatsCountKill(int vehicleClass, int enemy, int byPlayer);
int StatsGetKills(int vehicleClass, int enemy, int byPlayer);
void StatsCountShotFired(int kind);
void StatsCountShotHit(int kind);
// Hits per hundred shots of the kind, at most 100; 0 without a shot.
int StatsHitRate(int kind);
// Stores the flag with its localised text (alive or killed).
void StatsSetPilotStatus(int alive);
int StatsGetPilotStatus();
void StatsSetMissionStatus(const char* text);
void StatsSetSpecialInfo(const char* text);
void StatsSetDebrief(int index, int value);
// The texts and debrief values of a fresh sortie: the mission accomplished,
// the pilot alive, no special line; the kill and shot counters stay.
void StatsReset();
// Fills the debriefing's rows, enemy side first, then allied; each side in
// the rows' order aircraft, ships, ground, sites (out[side * 4 + row]); the count.
int StatsSummarize(StatsSummaryLine out[STATS_CLASSES * 2]);
