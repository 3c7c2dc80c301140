// The mission object: selection, the load of a mission and its share of the
// in-flight frame.
#include <cstdio>
#include <cstring>
#include <vector>

#include "Vexlan2App.h"
#include "config.h"
#include "fe_briefing.h"
#include "gameinterp.h"
#include "gameshell.h"
#include "hud_objlist.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "veh_hooks.h"
#include "veh_start.h"
#include "veh_world.h"
#include "vehicle.h"

namespace {

// Mission problems go to standard output, where the program's log collects them.
void Report(const char* format, const char* name) {
  std::printf(format, name);
  std::printf("\n");
  std::fflush(stdout);
}

int Len(const qRdrNode* list) { return list && list->type == QRDR_LIST ? list->value.list[0].value.i - 1 : 0; }
const qRdrNode* El(const qRdrNode* list, int i) { return i >= 1 && i <= Len(list) ? &list->value.list[i] : nullptr; }
bool Num(const qRdrNode* n, float* out) {
  if (!n) return false;
  if (n->type == QRDR_FLOAT) *out = n->value.f;
  else if (n->type == QRDR_INT) *out = static_cast<float>(n->value.i);
  else return false;
  return true;
}

// One placement: ("name" (nets (x y z) yaw team group active "target" health)).
bool ReadPlacement(const qRdrNode* p, CCEVeh* r) {
  *r = CCEVeh{};
  const qRdrNode* name = El(p, 1);
  const qRdrNode* body = El(p, 2);
  if (!name || name->type != QRDR_STRING || Len(body) < 8 || std::strlen(name->value.s) >= sizeof r->name) return false;
  std::snprintf(r->name, sizeof r->name, "%s", name->value.s);
  const qRdrNode* nets = El(body, 1);
  if (nets->type == QRDR_INT && nets->value.i >= 0) r->netIds[r->netCount++] = nets->value.i;
  for (int k = 1; k <= Len(nets) && r->netCount < 4; ++k)
    if (El(nets, k)->type == QRDR_INT) r->netIds[r->netCount++] = El(nets, k)->value.i;
  const qRdrNode* pos = El(body, 2);
  if (Len(pos) < 3 || !Num(El(pos, 1), &r->position.x) || !Num(El(pos, 2), &r->position.y) ||
      !Num(El(pos, 3), &r->position.z))
    return false;
  float f = 0.0f;
  Num(El(body, 3), &r->yaw);
  if (Num(El(body, 4), &f)) r->team = static_cast<int>(f);
  if (Num(El(body, 5), &f)) r->group = static_cast<int>(f);
  r->active = 1;
  if (Num(El(body, 6), &f)) r->active = static_cast<int>(f);
  if (El(body, 7)->type == QRDR_STRING) std::snprintf(r->target, sizeof r->target, "%s", El(body, 7)->value.s);
  r->health = -1.0f;
  Num(El(body, 8), &r->health);
  return true;
}

// A placement whose model the world does not hold gets a copy of its type's
// template tree from the model file, under the placement's name.
void MakeModel(const CCEVeh& r, dwNode* world) {
  if (dwListFindNode(DW_LIST_ALL, r.name)) return;
  char type[32];
  std::snprintf(type, sizeof type, "%s", r.name);
  if (char* u = std::strrchr(type, '_')) *u = 0;
  dwNode* tmpl = dwListFindNode(DW_LIST_ALL, type);
  if (!tmpl) {
    Report("mission: no model %s for the placement", r.name);
    return;
  }
  dwNode* copy = dwNodeCopyTree(tmpl, 0, 0);
  if (!copy) return;
  dwNodeSetDescription(copy, r.name);
  dwWorldAddChild(world, copy);
}

// The HUD's list of what the pilot can navigate to: the markers, then every
// objective the player is told of.
void FillHudObjectives(CObjectiveSet& set) {
  HudObjListClear();
  for (MissionMarker& m : set.markers) HudObjListAdd(OBJE_WAYPOINT, &m, 0, nullptr);
  for (int i = 0; i < set.Count(); ++i) {
    CObjective& o = set.At(i);
    if (!o.invisible) HudObjListAdd(o.primary ? OBJE_PRIMARY : OBJE_SECONDARY, &o, o.hasView && o.state == OBJ_AWAKE, nullptr);
  }
  HudObjListSort();
  HudObjListSelectFirst();
}

}  // namespace

CMission& Mission() {
  static CMission s_mission;
  return s_mission;
}

int CMission::Stop() {
  Unload();
  return 1;
}

int CMission::SetScriptName(const char* name) {
  m_scriptName = name ? name : "";
  m_worldScriptName.clear();
  return 1;
}

void CMission::SelectMission(int campaign, int mission) {
  m_campaign = campaign;
  m_mission = mission;
  char text[64];
  std::snprintf(text, sizeof text, g_archiveFiles ? "c%1d_m%02d_qbd.gs" : "c%1d_m%02d.gs", campaign, mission);
  m_scriptName = text;
  std::snprintf(text, sizeof text, "support\\c%d\\load_m%02d.dw", campaign, mission);
  m_loadFile = text;
  m_missionNumber = campaign * 100 + mission;
}

int CMission::DebugJump(int number) {
  const int campaign = number / 100, mission = number % 100;
  if (campaign < 1 || campaign > 3 || mission < 1 || (mission > 10 && mission != 89 && mission != 99)) return 0;
  SelectMission(campaign, mission);
  return 1;
}

int CMission::Advance() {
  if (m_campaign < 1 || m_mission < 1 || IsCampaignComplete()) return 0;
  if (IsLastOfCampaign()) SelectMission(m_campaign + 1, 1);
  else SelectMission(m_campaign, m_mission + 1);
  return 1;
}

int CMission::Continue(int advance) {
  if (!advance) return m_missionNumber != 0;
  if (m_result != 1) return 0;
  return Advance();
}

int CMission::Load() {
  Unload();
  if (m_missionNumber == 0) SelectMission(1, 1);
  char name[64];
  // The mission's archives before the campaign's: the first holding an entry wins.
  qRdrDropArchives(0);
  std::snprintf(name, sizeof name, "qbd\\c%d\\m%02d\\qrdr.qbd", m_campaign, m_mission);
  if (!qRdrAddArchive(name, 0)) Report("mission: cannot open %s", name);
  std::snprintf(name, sizeof name, "qbd\\c%d\\qrdr.qbd", m_campaign);
  qRdrAddArchive(name, 0);

  // The briefing needs a page to draw on.
  const int briefing = m_briefing && qVidIsOpen() && StartBriefing(m_campaign, m_mission, CfgGetNetwork());
  BriefingContinue();
  const int loaded = LoadSteps();
  BriefingProgress(1.0f);
  if (!loaded) BriefingSetMessage(qUtlLocMessage(37202));
  else BriefingSetMessage(qUtlLocMessage(8215));
  if (briefing) EndBriefing();
  return loaded;
}

int CMission::LoadSteps() {
  char name[64];
  StatsResetKills();
  StatsReset();
  MissionClock().Reset();
  if (dModSoilCount() == 0 && dModSoilsLoad("soils.qrd") < 0) Report("mission: cannot read %s", "soils.qrd");

  // The model file replaces the scene: it comes first, with the templates of
  // the vehicle types, and the world script builds on it.
  VehWorldForget();
  if (dClsReadQbdFile("qbd/models.qbd") != 0) Report("mission: cannot read the vehicle models %s", "qbd/models.qbd");
  BriefingProgress(0.1f);
  if (!GameInterp().RunFile(m_loadFile.c_str())) {
    Report("mission: cannot read the world script %s", m_loadFile.c_str());
    return 0;
  }
  m_world = dwListFindNode(DW_LIST_ALL, "world1");
  m_camera = dwListFindNode(DW_LIST_ALL, "camera1");
  m_inset = dwListFindNode(DW_LIST_ALL, "camera2");
  if (!m_world || !m_camera) {
    Report("mission: the world script %s made no world1 or camera1", m_loadFile.c_str());
    return 0;
  }

  BriefingProgress(0.4f);
  if (qRdrNode* objectives = qRdrLoad("objectives.qrd")) {
    m_objectives.Load(objectives);
    qRdrFree(objectives);
  } else {
    Report("mission: cannot read %s; the mission has no objectives", "objectives.qrd");
  }

  std::vector<CCEVeh> placements;
  if (qRdrNode* aiv = qRdrLoad("aiv2.qrd")) {
    for (int k = 2; k <= Len(aiv); ++k) {
      CCEVeh r;
      if (ReadPlacement(El(aiv, k), &r)) placements.push_back(r);
      else Report("mission: a bad placement in %s is left out", "aiv2.qrd");
    }
    qRdrFree(aiv);
  } else {
    Report("mission: cannot read the vehicle placements %s", "aiv2.qrd");
  }
  BriefingProgress(0.6f);
  for (const CCEVeh& r : placements) MakeModel(r, m_world);
  dwNodeUpdateQueued();
  if (!VehWorldSetup(m_world, m_camera, placements.data(), static_cast<int>(placements.size()))) {
    Report("mission: %s places no player; it cannot be flown", m_loadFile.c_str());
    return 0;
  }
  VehStartPlayer(m_objectives.hasPlayerInit ? &m_objectives.playerInit : nullptr, nullptr, 0, m_objectives.loadout);

  if (m_objectives.missionTimer >= 0.0f) {
    MissionClock().SetRemaining(m_objectives.missionTimer);
    MissionClock().SetNoLoss(m_objectives.noLoss);
    MissionClock().Start();
  }
  TargetsCollect(m_missionNumber);
  TargetsUpdateAlive();
  FillHudObjectives(m_objectives);
  std::snprintf(name, sizeof name, "C%dM%d", m_campaign, m_mission);
  if (!qSndLoadSet(name)) Report("mission: no sound set %s", name);
  if (CfgGetCDAudio()) {
    std::snprintf(name, sizeof name, "c%dm%d", m_campaign, m_mission);
    const int track = qSndCdPickTrack(name);
    if (track > 0) qSndCdPlay(track, 6);
  }
  BriefingProgress(0.8f);
  qImgTextureLoadAll();
  dwNodeUpdateQueued();
  m_loaded = 1;
  std::printf("mission %d loaded: %d objective(s), %d vehicle(s)\n", m_missionNumber, m_objectives.Count(), VehCount());
  std::fflush(stdout);
  return 1;
}

void CMission::Unload() {
  if (m_loaded) {
    char name[16];
    std::snprintf(name, sizeof name, "C%dM%d", m_campaign, m_mission);
    qSndUnloadSet(name);
  }
  m_loaded = 0;
  HudObjListClear();
  m_objectives.Clear();
  TargetsFreeAll();
  m_world = m_camera = m_inset = nullptr;
  m_result = 0;
  m_endDelay = 0.0f;
  m_over = 0;
  m_endAnimState = 0;
}

void CMission::EndMission(int result, float delay) {
  if (m_result) return;
  m_result = result;
  m_endDelay = delay;
  StatsSetPilotStatus(result);
  std::printf("mission %d %s\n", m_missionNumber, result == 1 ? "won" : "lost");
  std::fflush(stdout);
}

int CMission::ForceObjective(int index) { return m_loaded ? m_objectives.Force(index) : 0; }

void CMission::UpdateObjectives(float dt) {
  if (!m_loaded) return;
  CMissionClock& clock = MissionClock();
  clock.Tick(dt);
  TargetsUpdateAlive();
  if (!m_result) {
    const ObjectiveEvents ev = m_objectives.Update(dt);
    if (ev.completed >= 0) {
      const CObjective& o = m_objectives.At(ev.completed);
      if (o.resetTimer >= 0.0f) clock.SetRemaining(o.resetTimer);
      clock.AddTime(o.timerAdjust);
      std::printf("objective %d complete: %s\n", ev.completed + 1, o.texts[2].c_str());
      if (!o.invisible && !o.texts[2].empty()) ShellPrintf("%s", o.texts[2].c_str());
      std::fflush(stdout);
    }
    if (ev.ended) EndMission(ev.ended, ev.endDelay);
    else if (clock.IsTimeUp()) EndMission(2, 3.0f);
  } else if (!m_over) {
    m_endDelay -= dt;
    if (m_endDelay <= 0.0f) m_over = 1;
  }
}

// ---------------------------------------------------------------------------
// The end of a mission.

int MissionEndAnimKind(const MissionFinishFacts& f) {
  if (f.result == 1) return 1;
  // Mission 204 ends lost by its fourth objective; a loss on the runway shows
  // no crash unless the file asks for it or the flight is faked.
  if (f.result == 2 && f.missionNumber == 204 && f.objective4Done) return 2;
  if (f.result == 2 && f.playerOnRunway && !f.playLossOnRunway && !f.fakeDynamics) return 0;
  return f.result == 2 ? 2 : 0;
}

MissionFinish MissionFinishScreen(const MissionFinishFacts& f) {
  if (f.network) return FINISH_REVIEW;
  if (f.missionNumber % 100 == 99) return FINISH_IA_DEBRIEF;
  return FINISH_DEBRIEF;
}

namespace {
void OnEndAnimDone(qEffAnim*, void* data, uint32_t) { *static_cast<int*>(data) = 2; }
}  // namespace

MissionFinish CMission::Finish() {
  if (!m_over) return FINISH_WAIT;
  MissionFinishFacts f{};
  f.result = m_result;
  f.missionNumber = m_missionNumber;
  f.network = CfgGetNetwork();
  f.playerOnRunway = g_veh.player && g_veh.player->flightPhase == PHASE_RUNWAY;
  f.playLossOnRunway = m_objectives.playLossOnRunway;
  f.fakeDynamics = g_veh.player && g_veh.player->fakeDynamics;
  f.objective4Done = m_objectives.Count() > 3 && m_objectives.At(3).state == OBJ_DONE;
  if (m_endAnimState == 0) {
    const int kind = MissionEndAnimKind(f);
    const std::string& name = kind == 1 ? m_objectives.winAnim : m_objectives.lossAnim;
    qEffAnim* anim = kind && !name.empty() ? qEffAnimFind(name.c_str()) : nullptr;
    m_endAnimState = 2;
    if (anim) {
      qEffAnimSetDoneCallback(anim, OnEndAnimDone, &m_endAnimState);
      if (qEffAnimStart(anim, nullptr, nullptr)) m_endAnimState = 1;
    } else if (kind && !name.empty()) {
      Report("mission: no end anim %s", name.c_str());
    }
  }
  return m_endAnimState == 2 ? MissionFinishScreen(f) : FINISH_WAIT;
}
