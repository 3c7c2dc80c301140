// The inset's review of the mission targets: one open objective at a time,
// shown by its own anim or by the inset camera aimed at it, with its
// description under the picture.
#include <cstdio>

#include "hud.h"
#include "hud_combat.h"
#include "mission.h"
#include "qClass.h"
#include "qEffect.h"
#include "qSound.h"
#include "vehicle.h"

namespace {

// The first live vehicle of the group other than the player's.
CVehicle* GroupVehicle(int group) {
  for (CVehicle* v = VehFirst(); v; v = v->next)
    if (v->group == group && v != g_veh.player && v->state != VEH_STATE_DEAD && v->modelNode) return v;
  return nullptr;
}

void PlayNamed(const std::string& name) {
  if (qSndEntry* e = name.empty() ? nullptr : qSndFind(name.c_str())) qSndPlay(e, 1.0f);
}

}  // namespace

void CMission::StopReviewAnim() {
  if (m_reviewAnim) qEffAnimStop(m_reviewAnim);
  m_reviewAnim = nullptr;
}

int CMission::ReviewObjective(int index, int direction, dwNode* camera, int* viewValid, qVec3* eye, qEuler* angles) {
  // index + 1000 asks for the objective at index itself; -1 + 1000 for the first.
  const bool again = index >= 999;
  const int step = direction < 0 ? -1 : 1;
  const int n = m_objectives.Count();
  int from = again ? index - 1000 : index + step;
  if (from < 0) from = again || step > 0 ? 0 : n - 1;
  int found = -1;
  for (int k = 0; k < n && found < 0; ++k) {
    const int i = ((from + step * k) % n + n) % n;
    if (m_objectives.Reviewable(i)) found = i;
  }
  if (found < 0) {
    StopReviewAnim();
    m_reviewIndex = -1;
    return -1;
  }
  CObjective& o = m_objectives.At(found);
  // Shown again, a target whose anim was stopped starts it again.
  if (!again || found != m_reviewIndex || (o.reviewAnim && !m_reviewAnim)) {
    StopReviewAnim();
    CVehicle* member = o.viewVehGroup >= 0 ? GroupVehicle(o.viewVehGroup) : nullptr;
    if (o.viewVehGroup >= 0 && !member) {
      m_reviewIndex = -1;
      return -1;
    }
    dwNode* node = member ? member->modelNode : o.viewNode.empty() ? nullptr : dwListFindNode(DW_LIST_ALL, o.viewNode.c_str());
    if (o.reviewAnim) m_reviewAnim = qEffAnimStart(o.reviewAnim, nullptr, nullptr);
    if (camera && o.movableView && node) {
      // A moving target is framed from the player's aircraft where it is now.
      CamAimAtObject(g_veh.player ? g_veh.player->modelNode : nullptr, node, camera, 0, 0.5f);
      dwCameraGetTranslate(camera, &o.eyePoint.x, &o.eyePoint.y, &o.eyePoint.z);
      dwCameraGetRotate(camera, &o.eyeAngles.pitch, &o.eyeAngles.yaw, &o.eyeAngles.roll);
    } else if (camera) {
      dwCameraSetTranslate(camera, o.eyePoint.x, o.eyePoint.y, o.eyePoint.z);
      dwCameraSetRotate(camera, o.eyeAngles.pitch, o.eyeAngles.yaw, 0.0f);
    }
    std::printf("mission: reviewing objective %d: %s\n", found + 1, o.texts[0].c_str());
    std::fflush(stdout);
  }
  if (viewValid) *viewValid = 1;
  if (eye) *eye = o.eyePoint;
  if (angles) *angles = o.eyeAngles;
  HudInsetShowText(o.texts[1].c_str(), 0.0f);
  if (found != m_reviewIndex) PlayNamed(o.readSound.empty() ? m_objectives.reviewSound : o.readSound);
  m_reviewIndex = found;
  return found;
}

int CMission::ReviewNextObjective() {
  return ReviewObjective(m_reviewIndex, 1, m_inset, nullptr, nullptr, nullptr);
}

void MissionViewKey(int command) {
  if (command == 65) {
    if (g_veh.player && g_veh.player->state != VEH_STATE_DEAD) CamToggleInsetMissionTargets();
  } else if (command == 68) {
    if (HudMfdGetPage() == 3) HudMfdPreviousPage();
    else HudMfdSetPage(3);
  }
}
