// What loading, restarting and leaving a mission asks of the other modules,
// one call each. The mission object makes the calls in its fixed order; the
// methods' own bodies are the real calls, and tests record them instead.
#pragma once
#include <string>
#include <unordered_set>

struct dwNode;
struct qRdrNode;
class CObjectiveSet;

class CMissionLoadPort {
public:
  virtual ~CMissionLoadPort() = default;

  // The briefing's gauge and message while the load runs.
  virtual void Progress(float value);
  virtual void BriefingMessage(unsigned text);

  // The world.
  virtual void AddTexturePaths();
  // 0 when the script cannot be run whole: a world built from part of it is
  // not flown.
  virtual int RunWorldScript(const char* file, int hardware);
  virtual dwNode* FindNode(const char* name);
  // The render window, the display and the camera of the settings take the
  // scene's "window1", "display" and "camera1", sized for the video mode.
  virtual void BindViews();
  virtual void LoadEffects(dwNode* world, dwNode* camera);
  virtual void BindViewKeys();

  // The mission, in the order of its load.
  virtual void RegisterLobbyHandlers();
  virtual void ResetWeaponShots();
  virtual void StopClock();
  virtual void LoadSoundSet(const char* name);
  virtual void SetSearchPaths(int campaign, int mission);
  virtual void StartTerrainClient(dwNode* world);
  // 0 when the mission's animation file cannot be read whole.
  virtual int LoadAnims(dwNode* world, int campaign, int mission);
  virtual qRdrNode* ReadMissionFile();
  virtual void LoadWeather(int campaign);
  virtual void LoadWeapons(dwNode* world);
  virtual void LoadTurrets();
  virtual void ReadIls();
  virtual void LoadEditorData(int missionNumber);
  virtual void ResetCues();
  virtual int SetupVehicles(dwNode* world, dwNode* camera);
  virtual void CollectTargets();
  virtual void BuildTargets(int missionNumber);
  virtual void LoadGenerators();
  virtual void SetupReinforcements();
  virtual void FreezeAi();
  virtual void DetachTurrets();
  virtual void DisableGenerators();
  virtual void DisableReinforcements();
  virtual void InitDecoys();
  virtual void ResetKills();
  virtual void SetupNetworkMission();
  virtual void SetLives(int spare);
  virtual void BuildHud(dwNode* world, dwNode* camera);
  virtual void LimitNearClip(dwNode* camera, dwNode* inset);
  virtual void RestoreWorld();

  // What a restart does first, on the world it keeps.
  virtual void ShowLoadingScreen(unsigned text);
  virtual void WeatherOff();
  virtual void StopSounds();
  virtual void ClearGlows();
  virtual void ResetAnims(int restartAutoStart);
  virtual void ClearProjectiles();
  virtual void FreeTurrets();
  virtual void FreeReinforcements();
  virtual void FreeEditorData();
  virtual void FreeDecoys();
  virtual void FreeTargets();
  virtual void FreeVehicles();
  virtual void ResetCamera();
  virtual void ResetGenerators();
  virtual void HudOff();
  virtual void HoldPlayer();

  // Leaving a mission and its world.
  virtual void UnloadMission(const char* soundSet);
  virtual void UnloadWorld();
  virtual void PlayMovie(const char* sequence);
  virtual void ReopenSounds();
  virtual void FlushInput();
};

// The calls as they are made in the program.
CMissionLoadPort& MissionRealPort();

// Why the last mission load failed on its data, naming the file (and the
// script line), and forgets it; empty when no load failed so.
std::string MissionTakeLoadFault();

// The nodes on the six action lists at one moment.
struct MissionActionSnapshot {
  enum { LISTS = 6 };
  std::unordered_set<dwNode*> nodes[LISTS];
};
MissionActionSnapshot MissionSnapshotActions();
// Passes over the action lists while any holds a node the snapshot did not,
// at most `maxPasses`; the passes run (the last one found nothing new).
int MissionSettleWorld(const MissionActionSnapshot& before, int maxPasses);
