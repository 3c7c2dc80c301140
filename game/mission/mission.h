// The mission object: the loaded mission with its world, objectives and
// outcome, and what the vehicles ask of it and tell it.
#pragma once

#include <string>

#include "objectives.h"
#include "qMath.h"

struct dwNode;
struct qEffAnim;
struct VehLaunchEntry;

constexpr int NET_MISSION = 89;  // the multiplayer mission of each map

// What follows a mission's end: its end anim first, then the screen.
enum MissionFinish { FINISH_WAIT = 0, FINISH_DEBRIEF = 1, FINISH_IA_DEBRIEF = 2, FINISH_REVIEW = 3 };

// The facts the finish rule reads.
struct MissionFinishFacts {
  int result;             // 1 won, 2 lost
  int missionNumber;
  int network;
  int playerOnRunway;     // the player's flight phase is the runway
  int playLossOnRunway;   // the file plays the loss anim even on the runway
  int fakeDynamics;
  int objective4Done;     // mission 204's fourth objective is a loss rule of its own
};
// Which end anim plays (0 none, 1 the win anim, 2 the loss anim).
int MissionEndAnimKind(const MissionFinishFacts& f);
// The screen after the end anim (or at once without one).
MissionFinish MissionFinishScreen(const MissionFinishFacts& f);

class CMissionLoadPort;

class CMission {
public:
  // Once the mission is over: starts its end anim, then names the next
  // screen; FINISH_WAIT while the end delay or the anim runs.
  MissionFinish Finish();
  // The selected mission behind its briefing (none without `withBriefing`):
  // the world, then the mission. 0 (each missing or bad file logged by name)
  // when it cannot be flown.
  int Start(int withBriefing);
  // The loaded mission again from its start, on the world already loaded.
  int Restart();
  // Leaves the loaded mission and its world; the next one starts afresh.
  int Stop();
  // Another mission on a new world: the next one (`advance`) or `mission` of
  // this campaign. 0 when there is no next mission or it cannot be flown.
  int StartNext(int advance, int mission);
  // Another mission: the next one after a win (`advance`), else `mission` of
  // this campaign (-1 keeps the selected one). The world stays unless the
  // next mission is on the next campaign's. 0 when refused or not flyable.
  int Continue(int advance, int mission);
  // The scene the missions of the campaign fly in: models and world script.
  int LoadWorld();
  void UnloadWorld();
  // The mission on the loaded world, in its fixed order; 0 when not flyable.
  int Load();
  // Frees what Load made; the world stays.
  void Unload();
  // Clears the per-mission counters and the outcome before a load.
  void ResetCounters();
  // Settles what the previous mission left (its saved state and the mission
  // file's anim lists): at most `passes` passes over the action lists, ending
  // early after one in which the restore had nothing left to run. The passes run.
  int RestoreWorld(int passes = 480);
  // The scripted start of the player's sortie: objective clock, outcome and
  // statistics cleared, the mission clock started.
  void OnPlayerStart();
  // The player's loss outside a network game: the loss anim, then the debriefing.
  void PlayerLost();
  // Tests replace the calls into the other modules.
  void SetLoadPort(CMissionLoadPort* port);
  // The mission's share of a frame: clock, objectives and the end delay.
  void UpdateObjectives(float dt);
  // Completes objective `index` (0-based) at the next frame; 0 for a bad index.
  int ForceObjective(int index);
  // The inset's review of the mission targets (the inset camera's mode 5):
  // the objectives it can show, one shown from `index` (index + 1000 shows
  // that one again) stepping forward, or backward for a negative
  // `direction`, round the list to the next open one, and the next after the
  // one shown. The objective shown (0-based), or -1 when none is open.
  int CountOpenObjectives() const { return m_objectives.CountOpen(); }
  int ReviewObjective(int index, int direction, dwNode* camera, int* viewValid, qVec3* eye, qEuler* angles);
  int ReviewNextObjective();
  void StopReviewAnim();
  int ReviewIndex() const { return m_reviewIndex; }
  // Ends the mission won (1) or lost (2) after the delay; a later call does not
  // change it. 0 takes the end back (a respawned player flies on), with the
  // delay for the next end.
  void EndMission(int result, float delay);
  // "mission N": campaign N / 100, mission N % 100; 0 when it names no mission.
  int DebugJump(int number);
  // The mission after this one: the next of the campaign, or the first of the
  // next campaign after the tenth. 0 after the last campaign's last mission.
  int Advance();
  int IsLastOfCampaign() const { return m_mission >= 10; }
  int IsCampaignComplete() const { return m_mission > 10 || (m_campaign >= 3 && m_mission >= 10); }
  int IsOver() const { return m_over; }
  int Result() const { return m_result; }
  CObjectiveSet& Objectives() { return m_objectives; }
  dwNode* World() const { return m_world; }
  dwNode* Camera() const { return m_camera; }
  dwNode* InsetCamera() const { return m_inset; }
  int Campaign() const { return m_campaign; }
  int MissionIndex() const { return m_mission; }
  int IsLoaded() const { return m_loaded; }
  // 1 with the loaded mission's campaign and mission; 0 and -1, -1 without one.
  int GetLoadedMission(int* campaign, int* mission) const;
  int LoadCount() const { return m_loadCount; }
  int SpareLives() const { return m_spareLives; }
  float ObjectiveClock() const { return m_objectiveClock; }
  // True while `anim` is the running end animation.
  bool IsRunningEndAnim(const void* anim) const { return m_endAnimState == 1 && anim && anim == m_endAnim; }
  // A scripted sequence ended the sortie: the next frame leads to the debriefing.
  void EndBySequence();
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
  int LoadMissionFile();
  void StartEndAnim(const std::string& name);
  void FreeMissionParts();
  // The anims of the last review went with the mission's anims or were reset with them.
  void ForgetReview() {
    m_reviewAnim = nullptr;
    m_reviewIndex = -1;
  }
  CMissionLoadPort& Port();
  CMissionLoadPort* m_port = nullptr;
  int m_loaded = 0;
  int m_worldLoaded = 0;
  int m_loadCount = 0;
  int m_campaign = 0;
  int m_mission = 0;
  int m_missionNumber = 0;
  int m_spareLives = 0;
  float m_objectiveClock = 0.0f;
  std::string m_scriptName;
  std::string m_worldScriptName;
  std::string m_loadFile;
  CObjectiveSet m_objectives;
  dwNode* m_world = nullptr;
  dwNode* m_camera = nullptr;
  dwNode* m_inset = nullptr;
  int m_result = 0;
  float m_endDelay = 0.0f;
  int m_over = 0;
  int m_endAnimState = 0;
  const void* m_endAnim = nullptr;
  int m_reviewIndex = -1;
  qEffAnim* m_reviewAnim = nullptr;
};
CMission& Mission();
// Hands the HUD its table of the mission, as the program starts.
void MissionRegisterHudCalls();
// Hands the weapons their table of the mission, as the program starts.
void MissionRegisterWeaponCalls();


// What the vehicles ask of the mission file: the start mode (PLAYER_INIT; 0
// once the player has started), the launch list (null-path terminated) or
// none, the seven station weapons and counts (0 for the built-in table), and
// the centre and squared radius of the mission's area (0 without one).
int MissionPlayerStartMode();
const VehLaunchEntry* MissionLaunchList();
int MissionStationWeapons(int weapons[7], int counts[7]);
int MissionWanderingWarning(qVec3* centre, float* radiusSq);
// The player's loss: the loss animation or the debriefing.
void MissionPlayerLost();
// The player is back after a loss: the mission is no longer over.
void MissionPlayerBack();
int MissionIsRunningEndAnim(const void* anim);
void MissionEndBySequence();
// The mission's side of the scripted start events: the player placed from the
// mission's start (`use`) or on its launch list, and the sortie begun.
void MissionStartPlayer(int use);
void MissionOnPlayerStart();
// The mission's view keys: 65 turns the inset's review of the mission
// targets on and off (not for a dead player), 68 shows the MFD's map page or,
// from it, the page before.
void MissionViewKey(int command);
