// The mission object: selection, the load of a mission and its share of the
// in-flight frame.
#include "mission.h"
#include <cstdio>
#include <cstring>

#include "config.h"
#include "hud_weather.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qGame.h"
#include "qSound.h"
#include "qUtil.h"
#include "shell_services.h"
#include "veh_events.h"
#include "veh_start.h"
#include "vehicle.h"

namespace {

// Mission problems go to standard output, where the program's log collects them.
void Report(const char* format, const char* name) {
  std::printf(format, name);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

CMission& Mission() {
  static CMission s_mission;
  return s_mission;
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
  std::snprintf(text, sizeof text, Shell().archiveFiles() ? "c%1d_m%02d_qbd.gs" : "c%1d_m%02d.gs", campaign, mission);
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

void CMission::EndMission(int result, float delay) {
  if (m_result) return;
  m_result = result;
  m_endDelay = delay;
  std::printf("mission %d %s\n", m_missionNumber, result == 1 ? "won" : "lost");
  std::fflush(stdout);
}

int CMission::ForceObjective(int index) { return m_loaded ? m_objectives.Force(index) : 0; }

void CMission::UpdateObjectives(float dt) {
  if (!m_loaded) return;
  m_objectiveClock += dt;
  CMissionClock& clock = MissionClock();
  clock.Tick(dt);
  TargetsUpdateAlive();
  if (!m_objectives.playerStarted) return;
  if (!m_result) {
    const ObjectiveEvents ev = m_objectives.Update(dt);
    if (ev.completed >= 0) {
      const CObjective& o = m_objectives.At(ev.completed);
      if (o.resetTimer >= 0.0f) clock.SetRemaining(o.resetTimer);
      clock.AddTime(o.timerAdjust);
      std::printf("objective %d complete: %s\n", ev.completed + 1, o.texts[2].c_str());
      if (!o.invisible && !o.texts[2].empty()) Shell().print(o.texts[2].c_str());
      std::fflush(stdout);
    }
    if (ev.ended) EndMission(ev.ended, ev.endDelay);
    else if (clock.IsTimeUp()) EndMission(2, 3.0f);
    // A target completed, put to sleep or hidden is no longer marked.
    if (m_reviewAnim && !m_objectives.Reviewable(m_reviewIndex)) StopReviewAnim();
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
// The end anim's own game events still reach the vehicles; its end (code 0)
// lets the finish go on.
void OnEndAnimEvent(qEffAnim* anim, void* data, uint32_t code) {
  if (code == 0) *static_cast<int*>(data) = 2;
  VehOnScriptEvent(anim, anim ? qEffAnimGetRoot(anim) : nullptr, static_cast<int>(code));
}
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
    Weather().SetOn(0);
    // The flight's sounds end with it; a program on its way out shows no end anim.
    if (qGameApp()) {
      Shell().pauseFlightSounds();
      Shell().freePausedSounds();
      if (qGameApp()->ExitFlag()) return FINISH_WAIT;
    }
    const int kind = MissionEndAnimKind(f);
    StartEndAnim(kind == 1 ? m_objectives.winAnim : kind == 2 ? m_objectives.lossAnim : std::string());
  }
  return m_endAnimState == 2 ? MissionFinishScreen(f) : FINISH_WAIT;
}

// The end anim runs to its end before the next screen; without one the next
// screen comes at once.
void CMission::StartEndAnim(const std::string& name) {
  qEffAnim* anim = name.empty() ? nullptr : qEffAnimFind(name.c_str());
  m_endAnim = anim;
  m_endAnimState = 2;
  if (anim) {
    qEffAnimSetDoneCallback(anim, OnEndAnimEvent, &m_endAnimState);
    if (qEffAnimStart(anim, nullptr, nullptr)) m_endAnimState = 1;
  } else if (!name.empty()) {
    Report("mission: no end anim %s", name.c_str());
  }
}

void CMission::EndBySequence() {
  if (!m_loaded) return;
  m_over = 1;
  m_endAnimState = 2;
}

void CMission::PlayerLost() {
  if (!m_loaded || m_endAnimState == 1) return;
  EndMission(2, 0.0f);
  m_over = 1;
  StartEndAnim(m_objectives.lossAnim);
}
