// Loading a mission: the world it flies in, the mission itself in its fixed
// order, the restart on the same world, the next mission, and the settling of
// the world left by the previous mission.
#include "mission_load.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "ai.h"
#include "ai_net.h"
#include "config.h"
#include "generators.h"
#include "hud.h"
#include "hud_map.h"
#include "hud_objlist.h"
#include "hud_weather.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_options.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "network_game.h"
#include "pilot_entry.h"
#include "plat_file.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qError.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qInterp.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "reinforcements.h"
#include "screens.h"
#include "shell_services.h"
#include "sound_cue.h"
#include "turret.h"
#include "veh_world.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Mission problems go to standard output, where the program's log collects them.
void Report(const char* format, const char* name) {
  std::printf(format, name);
  std::printf("\n");
  std::fflush(stdout);
}

std::string s_loadFault;

// Data that leaves the mission unflyable: named in the error log, and kept
// for the message the player gets.
void LoadFault(const std::string& text) {
  Q_DATA_FAULT("mission: %s", text.c_str());
  s_loadFault = text;
}

enum : unsigned { TEXT_LOADING = 16409, TEXT_READY = 8215, TEXT_NET_READY = 37202 };

// The briefing shows while a mission loads: opened before the load (only on
// a display), then told how the load went and closed.
int OpenBriefing(int campaign, int mission) {
  const int shown = qVidIsOpen() && Screens().startBriefing(campaign, mission, CfgGetNetwork());
  Screens().briefingContinue();
  return shown;
}

void CloseBriefing(CMissionLoadPort& port, int shown, unsigned text) {
  port.BriefingMessage(text);
  port.Progress(1.0f);
  if (shown) Screens().endBriefing();
}

// A placement whose model the world does not hold gets a copy of the
// template tree named after its type, under the placement's name. A type
// whose model has another name (its "nodename") is copied by the vehicle
// set-up, which also names a placement left without any model.
void MakeModel(const CCEVeh& r, dwNode* world) {
  if (dwListFindNode(DW_LIST_ALL, r.name)) return;
  char type[32];
  std::snprintf(type, sizeof type, "%s", r.name);
  if (char* u = std::strrchr(type, '_')) *u = 0;
  if (dwNode* tmpl = dwListFindNode(DW_LIST_ALL, type)) VehCopyModelTree(world, tmpl, r.name);
}

// The vehicle placements of the loaded mission.
std::vector<CCEVeh> s_placements;

// The HUD's list points into the objectives; what the console's forced
// completions switched off comes back, so the next mission on this world
// starts from the world as it was built.
void FreeObjectives(CObjectiveSet* set) {
  HudObjListClear();
  set->UndoForced();
  set->Clear();
}

// A landing zone sits where its launch point is, else at what must stand, else at the site.
dwNode* LandingZoneNode(const MissionLaunch& l) {
  for (const std::vector<std::string>* names : {&l.start, &l.healthy}) {
    std::vector<const char*> path;
    for (const std::string& n : *names) path.push_back(n.c_str());
    path.push_back(nullptr);
    if (dwNode* n = names->empty() ? nullptr : VehFindNodePath(path.data())) return n;
  }
  return l.lz.empty() ? nullptr : dwListFindNode(DW_LIST_ALL, l.lz.c_str());
}

// The HUD's list of what the pilot can navigate to: the markers, then every
// objective the player is told of.
void FillHudObjectives(CObjectiveSet& set) {
  HudObjListClear();
  for (MissionMarker& m : set.markers) HudObjListAdd(OBJE_WAYPOINT, &m, 0, nullptr);
  for (const MissionLaunch& l : set.launches)
    if (!l.name.empty())
      if (dwNode* zone = LandingZoneNode(l)) HudObjListAdd(OBJE_LANDING, zone, 0, l.name.c_str());
  for (int i = 0; i < set.Count(); ++i) {
    CObjective& o = set.At(i);
    if (!o.invisible) HudObjListAdd(o.primary ? OBJE_PRIMARY : OBJE_SECONDARY, &o, o.hasView && o.state == OBJ_AWAKE, nullptr);
  }
  HudObjListSort();
  HudObjListSelectFirst();
}

}  // namespace

// ---------------------------------------------------------------------------
// The real calls.

CMissionLoadPort& MissionRealPort() {
  static CMissionLoadPort s_port;
  return s_port;
}

void CMissionLoadPort::Progress(float value) { Screens().briefingProgress(value); }
void CMissionLoadPort::BriefingMessage(unsigned text) { Screens().briefingSetMessage(qUtlLocMessage(text)); }

void CMissionLoadPort::AddTexturePaths() {
  qImgAddTexturePath("..\\data\\common\\textures;..\\data\\common\\effects\\textures");
}

// The model file comes first, with the templates of the vehicle types; the
// world script builds the scene on it.
int CMissionLoadPort::RunWorldScript(const char* file, int hardware) {
  if (dModSoilCount() == 0 && dModSoilsLoad("soils.qrd") < 0) Report("mission: cannot read %s", "soils.qrd");
  VehWorldForget();
  if (dClsReadQbdFile("qbd/models.qbd") != 0) Report("mission: cannot read the vehicle models %s", "qbd/models.qbd");
  CQInterp& interp = Shell().interp();
  if (hardware) interp.DefineTrue("HARDWARE");
  interp.ClearFault();
  if (!interp.RunFile(file)) {
    Report("mission: cannot read the world script %s", file);
    LoadFault(std::string("the world script ") + file + " cannot be opened");
    return 0;
  }
  if (!interp.Fault().empty()) {
    LoadFault("the world cannot be built: " + interp.Fault());
    return 0;
  }
  qImgTextureLoadAll();
  dwNodeUpdateQueued();
  dwListPurge();
  return 1;
}

dwNode* CMissionLoadPort::FindNode(const char* name) { return dwListFindNode(DW_LIST_ALL, name); }
void CMissionLoadPort::BindViews() {
  CfgBindRenderWindow("window1");
  CfgBindDisplayNode("display");
  CfgBindCameraNode("camera1");
}
void CMissionLoadPort::LoadEffects(dwNode* world, dwNode* camera) { qEffLoadEffects(world, camera, "effects.qrd"); }
void CMissionLoadPort::BindViewKeys() {
  qInCmdSetHandler(65, MissionViewKey);
  qInCmdSetHandler(68, MissionViewKey);
}

void CMissionLoadPort::RegisterLobbyHandlers() {
  if (CfgGetNetwork()) NetworkGame().registerLobbyHandlers();
}
void CMissionLoadPort::ResetWeaponShots() { qWepResetShotCount(); }
void CMissionLoadPort::StopClock() { MissionClock().Stop(); }
void CMissionLoadPort::LoadSoundSet(const char* name) {
  if (!qSndLoadSet(name)) Report("mission: no sound set %s", name);
}

// The mission's archive before the campaign's: the first holding an entry wins.
void CMissionLoadPort::SetSearchPaths(int campaign, int mission) {
  char text[160];
  std::snprintf(text, sizeof text, "..\\data\\common\\qrdr;..\\data\\c%d\\qrdr;..\\data\\c%d\\qrdr\\nets;..\\data\\c%d\\m%02d\\qrdr",
                campaign, campaign, campaign, mission);
  qRdrSetPath(text);
  qRdrDropArchives(0);
  std::snprintf(text, sizeof text, "qbd\\c%d\\m%02d\\qrdr.qbd", campaign, mission);
  if (!qRdrAddArchive(text, 0)) Report("mission: cannot open %s", text);
  std::snprintf(text, sizeof text, "qbd\\c%d\\qrdr.qbd", campaign);
  qRdrAddArchive(text, 0);
}

void CMissionLoadPort::StartTerrainClient(dwNode* world) { qDecInit(world); }

// Each mission has its own animation file beside its reader data; a mission
// without one keeps the file the world script named.
int CMissionLoadPort::LoadAnims(dwNode* world, int campaign, int mission) {
  char path[64];
  std::snprintf(path, sizeof path, "..\\data\\c%d\\m%02d\\anim.qrd", campaign, mission);
  if (platFileExists(path)) qEffSetAnimQbdFile(path);
  else Report("mission: no animation file %s; the world's anims run alone", path);
  qEffSetAnimFileEnabled(1);
  qEffSetWorld(world);
  qEffSetCopyAnimTrees(0);
  if (qEffAnimLoadAll("anim.qrd") == 0) return 1;
  LoadFault(std::string("the animations cannot be read (") + (platFileExists(path) ? path : "the world's animation file") + ")");
  return 0;
}

qRdrNode* CMissionLoadPort::ReadMissionFile() { return qRdrLoad("objectives.qrd"); }
void CMissionLoadPort::LoadWeather(int campaign) { Weather().Load("weather.qrd", campaign, 0); }
void CMissionLoadPort::LoadWeapons(dwNode* world) {
  qWepLoad(world, "weapons.qrd", CfgGetNetwork(), WpnReadWeaponInfo);
  WpnInstallHooks();
  WpnSetRogueHook(SpawnAssassins);
  VehDamageReset();
}
void CMissionLoadPort::LoadTurrets() { TurretsLoad("ai.qrd"); }
void CMissionLoadPort::ReadIls() { IlsReadConfig(); }

void CMissionLoadPort::LoadEditorData(int missionNumber) {
  CCELoadAll(true, missionNumber);
  s_placements.clear();
  qRdrNode* aiv = qRdrLoad(kVehPlacementFile);
  if (!aiv) {
    Report("mission: cannot read the vehicle placements %s", kVehPlacementFile);
    return;
  }
  s_placements = CCEVehReadAll(aiv, kVehPlacementFile);
  qRdrFree(aiv);
}

void CMissionLoadPort::ResetCues() { SndCueReset(); }

int CMissionLoadPort::SetupVehicles(dwNode* world, dwNode* camera) {
  for (const CCEVeh& r : s_placements) MakeModel(r, world);
  dwNodeUpdateQueued();
  return VehWorldSetup(world, camera, s_placements.data(), static_cast<int>(s_placements.size()));
}

void CMissionLoadPort::CollectTargets() { TargetsCollect(); }
void CMissionLoadPort::BuildTargets(int missionNumber) {
  TargetsBuild(missionNumber);
  FillHudObjectives(Mission().Objectives());
}
void CMissionLoadPort::LoadGenerators() { GeneratorsLoad("egen.qrd"); }
void CMissionLoadPort::SetupReinforcements() { Reinforcements().Setup(); }
void CMissionLoadPort::FreezeAi() { AiFreezeAll(); }
void CMissionLoadPort::DetachTurrets() { TurretsDisable(); }
void CMissionLoadPort::DisableGenerators() { GeneratorsEnable(0); }
void CMissionLoadPort::DisableReinforcements() { Reinforcements().SetEnabled(0); }
void CMissionLoadPort::InitDecoys() { DecoySystemInit(); }
void CMissionLoadPort::ResetKills() { StatsResetKills(); }
void CMissionLoadPort::SetupNetworkMission() { NetworkGame().setupMission(); }
void CMissionLoadPort::SetLives(int spare) { VehSetLives(spare); }

// The game camera over the mission's scene, and the HUD over the screen.
void CMissionLoadPort::BuildHud(dwNode* world, dwNode* camera) {
  const qVec3 eye{0.0f, 0.12f, -0.3f};
  CamReadParams();
  CamBindScene(camera, world, &eye);
  CamResetState();
  if (g_veh.viewed) CamSnapToVehicle(g_veh.viewed);
  const int screen[4] = {0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  if (HudIsBuilt()) HudShutdown();
  HudInit(screen, screen, nullptr);
  MapStartMission(world, Mission().GetMissionNumber(), g_veh.player);
}

// A shallow depth buffer cannot tell near surfaces apart close to the eye.
void CMissionLoadPort::LimitNearClip(dwNode* camera, dwNode* inset) {
  if (qVidDepthBits() > 16) return;
  for (dwNode* c : {camera, inset}) {
    float nearClip = 0.0f, farClip = 0.0f;
    if (c && dwCameraGetNearFarClip(c, &nearClip, &farClip) == DW_OK && nearClip < 0.8f)
      dwCameraSetNearFarClip(c, 0.8f, farClip);
  }
}

void CMissionLoadPort::RestoreWorld() { Mission().RestoreWorld(); }

void CMissionLoadPort::ShowLoadingScreen(unsigned text) {
  if (!qVidIsOpen()) return;
  Shell().showLoadingScreen(qUtlLocMessage(text));
}
void CMissionLoadPort::WeatherOff() { Weather().SetOn(0); }
void CMissionLoadPort::StopSounds() { qSndStopAll(); }
void CMissionLoadPort::ClearGlows() { qRndrGlowClear(); }
void CMissionLoadPort::ResetAnims(int restartAutoStart) { qEffAnimResetAll(restartAutoStart); }
void CMissionLoadPort::ClearProjectiles() { qWepClearAll(); }
void CMissionLoadPort::FreeTurrets() { TurretsFree(); }
void CMissionLoadPort::FreeReinforcements() { Reinforcements().Free(); }
void CMissionLoadPort::FreeEditorData() {
  s_placements.clear();
  CCEFreeAll(true);
}
void CMissionLoadPort::FreeDecoys() { DecoySystemFree(); }
void CMissionLoadPort::FreeTargets() { TargetsFree(); }
// The players of a network game go with the aircraft that show them.
void CMissionLoadPort::FreeVehicles() {
  NetworkGame().freePlayers();
  VehFreeLive();
}
void CMissionLoadPort::ResetCamera() { CamResetState(); }
void CMissionLoadPort::ResetGenerators() { GeneratorsReset(); }
void CMissionLoadPort::HudOff() {
  CfgSetHUDFlag(0);
  HudSelectView(0);
}
// The player waits out of the simulation until the mission's start event.
void CMissionLoadPort::HoldPlayer() {
  if (g_veh.player) g_veh.player->state = VEH_STATE_DEAD;
}

void CMissionLoadPort::UnloadMission(const char* soundSet) {
  HudTimerControl(0, 0.0f);
  qSndStopAll();
  qRndrGlowClear();
  qSndUnloadSet(soundSet);
  qEffAnimStopAll(1);
  qRdrDropArchives(0);
  Weather().Free();
  qDecShutdown();
  TurretsFree();
  Reinforcements().Free();
  s_placements.clear();
  VehFreeLive();
  TargetsFreeAll();
  GeneratorsFree();
  DecoySystemFree();
  qWepUnload();
  qEffAnimFreeAll();
}

void CMissionLoadPort::UnloadWorld() {
  qEffFreeEffects();
  VehWorldForget();
}

void CMissionLoadPort::PlayMovie(const char* sequence) { CQFmvScript().Play("fmv.qrd", sequence); }
void CMissionLoadPort::ReopenSounds() { qSndOpen(qUtlMainWindow(), "sounds.qrd"); }
void CMissionLoadPort::FlushInput() {
  qInFlush();
  qInMouseCenter();
}

// ---------------------------------------------------------------------------
// The mission object's load.

CMissionLoadPort& CMission::Port() { return m_port ? *m_port : MissionRealPort(); }

std::string MissionTakeLoadFault() {
  std::string fault;
  fault.swap(s_loadFault);
  return fault;
}
void CMission::SetLoadPort(CMissionLoadPort* port) { m_port = port; }

int CMission::GetLoadedMission(int* campaign, int* mission) const {
  *campaign = m_loaded ? m_campaign : -1;
  *mission = m_loaded ? m_mission : -1;
  return m_loaded;
}

void CMission::ResetCounters() {
  CMissionLoadPort& port = Port();
  StatsResetKills();
  TurretsResetCount();
  port.ResetWeaponShots();
  m_result = 0;
  m_over = 0;
  m_endDelay = 0.0f;
  m_endAnimState = 0;
}

int CMission::LoadWorld() {
  CMissionLoadPort& port = Port();
  if (m_missionNumber == 0) SelectMission(1, 1);
  port.AddTexturePaths();
  port.Progress(0.1f);
  // The world script builds the whole scene, so it runs with the world, once
  // for every mission flown on it.
  if (!port.RunWorldScript(m_loadFile.c_str(), qVidHardware())) return 0;
  port.Progress(0.3f);
  m_world = port.FindNode("world1");
  m_camera = port.FindNode("camera1");
  m_inset = port.FindNode("camera2");
  if (!m_world || !m_camera) {
    Report("mission: the world script %s made no world1 or camera1", m_loadFile.c_str());
    return 0;
  }
  port.BindViews();
  port.Progress(0.4f);
  port.SetSearchPaths(m_campaign, m_mission);
  port.LoadEffects(m_world, m_camera);
  port.BindViewKeys();
  m_worldLoaded = 1;
  return 1;
}

void CMission::UnloadWorld() {
  Port().UnloadWorld();
  m_world = m_camera = m_inset = nullptr;
  m_worldLoaded = 0;
  m_loadCount = 0;
}

// The mission file, and the clock it sets.
int CMission::LoadMissionFile() {
  // The stored options fly, whether or not the options screen was seen.
  MissionOptions().Reset();
  Screens().applyGameOptions();
  FreeObjectives(&m_objectives);
  ForgetReview();
  if (qRdrNode* tree = Port().ReadMissionFile()) {
    m_objectives.Load(tree);
    qRdrFree(tree);
  } else {
    Report("mission: cannot read %s; the mission has no objectives", "objectives.qrd");
  }
  MissionClock().Reset();
  if (m_objectives.missionTimer >= 0.0f) {
    MissionClock().SetRemaining(m_objectives.missionTimer);
    MissionClock().SetNoLoss(m_objectives.noLoss);
  }
  if (m_mission == NET_MISSION && CfgGetNetwork() && NetworkGame().awaitSettings())
    NetworkGame().applySettings();
  // An instant-action sortie flies the player's choices, and his time limit if any.
  if (m_mission == 99) {
    Screens().applyInstantActionEnemies();
    const CMissionOptions& o = MissionOptions();
    MissionClock().SetRemaining(o.noTimeLimit ? 0.0f : o.timeLimit);
  }
  return m_objectives.Count();
}

int CMission::Load() {
  CMissionLoadPort& port = Port();
  if (!m_worldLoaded) return 0;
  char name[32];
  m_loaded = 1;
  port.RegisterLobbyHandlers();
  ResetCounters();
  if (!CfgGetNetwork()) port.StopClock();
  std::snprintf(name, sizeof name, "C%dM%d", m_campaign, m_mission);
  port.LoadSoundSet(name);
  port.Progress(0.5f);
  port.SetSearchPaths(m_campaign, m_mission);
  port.Progress(0.6f);
  port.StartTerrainClient(m_world);
  if (!port.LoadAnims(m_world, m_campaign, m_mission)) {
    Report("mission: %s cannot start without its animations; it cannot be flown", m_loadFile.c_str());
    Unload();
    return 0;
  }
  LoadMissionFile();
  port.LoadWeather(m_campaign);
  port.LoadWeapons(m_world);
  port.LoadTurrets();
  port.Progress(0.7f);
  port.ReadIls();
  port.LoadEditorData(m_missionNumber);
  port.ResetCues();
  if (!port.SetupVehicles(m_world, m_camera)) {
    Report("mission: %s places no player; it cannot be flown", m_loadFile.c_str());
    LoadFault("no player is placed (see the files named before)");
    Unload();
    return 0;
  }
  port.CollectTargets();
  port.BuildTargets(m_missionNumber);
  port.LoadGenerators();
  port.SetupReinforcements();
  // Nothing moves before the start event releases it.
  port.FreezeAi();
  port.DetachTurrets();
  port.DisableGenerators();
  port.DisableReinforcements();
  port.InitDecoys();
  port.ResetKills();
  if (CfgGetNetwork()) port.SetupNetworkMission();
  m_spareLives = m_objectives.lives - 1;
  port.SetLives(m_spareLives);
  port.HoldPlayer();
  port.BuildHud(m_world, m_camera);
  port.LimitNearClip(m_camera, m_inset);
  port.RestoreWorld();
  port.Progress(0.8f);
  ++m_loadCount;
  std::printf("mission %d loaded: %d objective(s), %d vehicle(s)\n", m_missionNumber, m_objectives.Count(), VehCount());
  std::fflush(stdout);
  return 1;
}

// What the mission made and a restart makes again.
void CMission::FreeMissionParts() {
  CMissionLoadPort& port = Port();
  FreeObjectives(&m_objectives);
  port.FreeTurrets();
  port.FreeReinforcements();
  port.FreeEditorData();
  port.FreeDecoys();
  port.FreeTargets();
  port.FreeVehicles();
}

void CMission::Unload() {
  if (!m_loaded) return;
  // The deck's station changes hold nodes of the player about to be freed.
  Screens().loadoutDropChanges();
  char name[16];
  std::snprintf(name, sizeof name, "C%dM%d", m_campaign, m_mission);
  Port().UnloadMission(name);
  FreeObjectives(&m_objectives);
  ForgetReview();
  m_loaded = 0;
  m_result = 0;
  m_endDelay = 0.0f;
  m_over = 0;
  m_endAnimState = 0;
}

int CMission::Start(int withBriefing) {
  CMissionLoadPort& port = Port();
  if (m_missionNumber == 0) SelectMission(1, 1);
  int briefing = 0;
  if (withBriefing) {
    if (m_mission == 1) {
      char sequence[32];
      std::snprintf(sequence, sizeof sequence, "CAMPAIGN_%d_START", m_campaign);
      port.PlayMovie(sequence);
    }
    briefing = OpenBriefing(m_campaign, m_mission);
    port.Progress(0.1f);
  }
  const int ok = LoadWorld() && (ResetCounters(), Load());
  if (withBriefing) CloseBriefing(port, briefing, ok ? TEXT_READY : TEXT_NET_READY);
  port.FlushInput();
  return ok;
}

int CMission::Stop() {
  if (!m_loaded && !m_worldLoaded) return 1;
  qEffAnimStopAll(1);
  Unload();
  UnloadWorld();
  return 1;
}

int CMission::Restart() {
  if (!m_loaded) return 0;
  CMissionLoadPort& port = Port();
  port.ShowLoadingScreen(TEXT_LOADING);
  port.WeatherOff();
  port.StopSounds();
  port.ClearGlows();
  port.ResetAnims(1);
  port.ClearProjectiles();
  ResetCounters();
  FreeMissionParts();
  port.ResetCamera();
  LoadMissionFile();
  port.LoadTurrets();
  port.LoadEditorData(m_missionNumber);
  port.ResetCues();
  if (!port.SetupVehicles(m_world, m_camera)) {
    Report("mission: %s places no player; it cannot be flown", m_loadFile.c_str());
    Unload();
    return 0;
  }
  port.BuildTargets(m_missionNumber);
  port.SetupReinforcements();
  port.ResetGenerators();
  port.FreezeAi();
  port.DetachTurrets();
  port.DisableGenerators();
  port.DisableReinforcements();
  port.InitDecoys();
  port.ResetKills();
  m_spareLives = m_objectives.lives - 1;
  port.SetLives(m_spareLives);
  port.HudOff();
  port.HoldPlayer();
  port.RestoreWorld();
  port.BuildHud(m_world, m_camera);
  std::printf("mission %d restarted\n", m_missionNumber);
  std::fflush(stdout);
  return 1;
}

int CMission::StartNext(int advance, int mission) {
  CMissionLoadPort& port = Port();
  const int campaign = m_campaign;
  qEffAnimStopAll(1);
  Unload();
  UnloadWorld();
  if (advance) {
    if (!Advance()) return 0;
  } else {
    SelectMission(campaign, mission);
  }
  char sequence[32];
  if (m_campaign != campaign) {
    port.ReopenSounds();
    std::snprintf(sequence, sizeof sequence, "CAMPAIGN_%d_TRANSFER", m_campaign);
    port.PlayMovie(sequence);
  }
  const int briefing = OpenBriefing(m_campaign, m_mission);
  const int ok = LoadWorld() && (ResetCounters(), Load());
  CloseBriefing(port, briefing, CfgGetNetwork() || !ok ? TEXT_NET_READY : TEXT_READY);
  port.FlushInput();
  return ok;
}

int CMission::Continue(int advance, int mission) {
  CMissionLoadPort& port = Port();
  if (advance && (m_result != 1 || IsCampaignComplete())) return 0;
  if (HudIsBuilt()) port.HudOff();
  port.ShowLoadingScreen(TEXT_LOADING);
  if (advance && IsLastOfCampaign()) return StartNext(1, -1);
  port.ResetAnims(0);
  Unload();
  if (advance) Advance();
  else if (mission > 0) SelectMission(m_campaign, mission);
  const int briefing = OpenBriefing(m_campaign, m_mission);
  const int ok = Load();
  CloseBriefing(port, briefing, ok ? TEXT_READY : TEXT_NET_READY);
  port.FlushInput();
  return ok;
}

void CMission::OnPlayerStart() {
  m_objectives.playerStarted = 1;
  m_objectiveClock = 0.0f;
  m_result = 0;
  m_over = 0;
  m_endDelay = 3.0f;
  m_endAnimState = 0;
  StatsReset();
  HudClearTextSlots();
  Weather().SetOn(1);
  CMissionClock& clock = MissionClock();
  if (clock.GetRemaining() > 0.0f) {
    clock.Start();
    HudTimerControl(1, clock.GetRemaining());
  }
  std::printf("mission %d: the player starts\n", m_missionNumber);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// The world restore.

namespace {

bool HoldsNewNodes(int list, const std::unordered_set<dwNode*>& before) {
  for (dwListCell* c = dwListHead(list); c; c = c->next)
    if (!c->deleted && !before.count(c->node)) return true;
  return false;
}

}  // namespace

// The snapshot keeps nodes, not cells: a cell can be purged and reused while
// the passes run.
MissionActionSnapshot MissionSnapshotActions() {
  MissionActionSnapshot s;
  for (int l = 0; l < MissionActionSnapshot::LISTS; ++l)
    for (dwListCell* c = dwListHead(DW_LIST_ACTION_FIRST + l); c; c = c->next)
      if (!c->deleted) s.nodes[l].insert(c->node);
  return s;
}

// A list that gained nodes since the snapshot runs all its callbacks, so what
// the restore started plays out on the world around it, frame by frame.
int MissionSettleWorld(const MissionActionSnapshot& before, int maxPasses) {
  int run = 0;
  while (run < maxPasses) {
    int busy = 0;
    for (int l = 0; l < MissionActionSnapshot::LISTS; ++l) {
      const int list = DW_LIST_ACTION_FIRST + l;
      if (!HoldsNewNodes(list, before.nodes[l])) continue;
      busy = 1;
      dclsListRunCallbacks(dwListHead(list));
      dwListPurge();
      dwNodeUpdateQueued();
    }
    dwNodeUpdateAll();
    ++run;
    if (!busy) break;
  }
  dwListPurge();
  return run;
}

int CMission::RestoreWorld(int passes) {
  const MissionActionSnapshot before = MissionSnapshotActions();
  const int level = qEffGetEffectsLevel();
  qEffSetEffectsLevel(0);
  // The world as the pilot's win of the mission before left it.
  PilotLoadPreviousMissionState(m_campaign, m_mission);
  for (const std::string& name : m_objectives.restoreAnims)
    if (qEffAnim* a = qEffAnimFind(name.c_str())) qEffAnimActivate(a, nullptr);
  for (const std::string& name : m_objectives.invalidateAnims)
    if (qEffAnim* a = qEffAnimFind(name.c_str())) qEffAnimDeactivate(a);
  for (const std::string& name : m_objectives.executeAnims)
    if (qEffAnim* a = qEffAnimFind(name.c_str())) qEffAnimStart(a, nullptr, nullptr);
  qEffSetAnimSoundEnabled(0);
  const float savedDelta = g_qUtlClock.gameDelta;
  g_qUtlClock.gameDelta = 0.125f;
  const int run = MissionSettleWorld(before, passes);
  g_qUtlClock.gameDelta = savedDelta;
  qEffSetEffectsLevel(level);
  qEffSetAnimSoundEnabled(1);
  return run;
}
