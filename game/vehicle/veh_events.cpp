// Scene events: what the mission's animations tell the vehicles.
#include <algorithm>
#include <iterator>

#include "ai.h"
#include "ai_net.h"
#include "generators.h"
#include "hud.h"
#include "mission.h"
#include "objectives.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qInput.h"
#include "reinforcements.h"
#include "screens.h"
#include "turret.h"
#include "veh_events.h"
#include "veh_start.h"
#include "veh_world.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

const void* s_freezingAnim = nullptr;   // the anim that froze the simulation


void LevelsOff() { g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f; }

// The end of a landing sequence: the aircraft at rest, back on the launch point.
// A carrier trap belongs to the carrier's site; in mission 308 the fury's trap
// leads on into the mission's own sequence rather than the loadout.
void EndLanding(const void* anim, CVehicle* p) {
  const bool trap = anim && static_cast<const qEffAnim*>(anim)->name == "carrier_land";
  for (float* f : {&p->elevatorDeflection[0], &p->elevatorDeflection[1], &p->rudderDeflection[0],
                   &p->rudderDeflection[1], &p->aileronDeflection[0], &p->aileronDeflection[1]})
    *f = 0.0f;
  p->afterburner = p->speedBrake = p->gearWarned = 0;
  p->throttleDemand = p->throttle = 0.0f;
  p->velocity = p->angularMomentum = p->angularVelocity = {0, 0, 0};
  p->state = VEH_STATE_PLAYER;
  p->flightPhase = PHASE_UNKNOWN;
  p->onCatapult = p->landed = 0;
  LevelsOff();
  p->flapsIntact = 1.0f;
  if (trap) IlsSetSite(IlsFindSite("acarrier_01"));
  VehPlaceAtLaunchPoint(p);
  if (!(trap && p->furyVariant && Mission().GetMissionNumber() == 308)) Screens().pushLoadout();
}

// A sequence lets the player go: the model leaves the sequence's nodes for the
// world where it stands, and flies on along its nose.
void ReleaseFromSequence(const void* anim, CVehicle* p) {
  dwNode* model = p->modelNode;
  if (!model) return;
  qVec3 at{};   // zero: the node's own origin
  qEuler angles;
  dwNodeGetWorldPointAndAngles(model, &at, &angles);
  p->position = at;
  p->angles = angles;
  qQuatFromEuler(&p->orientation, angles.yaw, angles.pitch, angles.roll);
  p->BuildMatrix();
  dwNodeDetach(model);
  dwObject3DSetMatrix(model, &p->matrix);
  if (g_veh.world) dwWorldAddChild(g_veh.world, model);
  const bool midair = anim && static_cast<const qEffAnim*>(anim)->name == "f18midair_start";
  const float speed = midair ? Mission().Objectives().playerInit.speed : 125 * VEH_KNOT;
  p->velocity = {-p->matrix.r2.x * speed, -p->matrix.r2.y * speed, -p->matrix.r2.z * speed};
  qInFlush();
  VehSyncPlayerFromModel();
  p->speedBrake = 0;
  g_veh.brakeLight = 0;
  HudSetBrakeLight(0);
}

// A scripted rearm: a light load and a quarter of the fuel from launch point 3,
// the mission's own loadout kept for the next start.
void RearmAtLaunchPoint(CVehicle* p) {
  CObjectiveSet& o = Mission().Objectives();
  int weapons[7], counts[7];
  std::copy(std::begin(o.stationWeapons), std::end(o.stationWeapons), weapons);
  std::copy(std::begin(o.stationCounts), std::end(o.stationCounts), counts);
  const int loadout = o.loadout;
  const int light[7] = {1, 3, 4, 7, -1, -1, -1}, lightCounts[4] = {200, 0, 2, 2};
  std::copy(std::begin(light), std::end(light), o.stationWeapons);
  std::copy(std::begin(lightCounts), std::end(lightCounts), o.stationCounts);
  o.loadout = 0;
  VehStartPlayer(nullptr, MissionLaunchList(), 3, 0);
  p->fuel *= 0.25f;
  std::copy(std::begin(weapons), std::end(weapons), o.stationWeapons);
  std::copy(std::begin(counts), std::end(counts), o.stationCounts);
  o.loadout = loadout;
}

}  // namespace

void VehEventStop(CVehicle* v) {
  v->rates[1] = v->speedLimit = 0.0f;
  v->turns[1] = v->turnLimit = 0.0f;
}

void VehEventGo(CVehicle* v) {
  v->rates[1] = v->speedLimit = 9.0f;
  v->turns[1] = v->turnLimit = 5.0f;
}

void VehOnScriptEvent(const void* anim, dwNode* node, int code) {
  CVehicle* p = g_veh.player;
  switch (code) {
    case 0:
      if (anim && anim == s_freezingAnim) {
        g_veh.freeze = 0;
        s_freezingAnim = nullptr;
      }
      break;
    case 1:
      if (MissionIsRunningEndAnim(anim)) {
        g_veh.presentSkip = 1;
        VehShowFlightDisplay();
        CamFollowPlayer();
      }
      break;
    case 2:
      CamClearFollowed();
      break;
    case 13:
      VehSyncPlayerFromModel();
      g_veh.presentSkip = 1;
      MissionEndBySequence();
      break;
    case 951:
      if (p) ReleaseFromSequence(anim, p);
      g_veh.presentSkip = 1;
      break;
    case 966:
      if (!p) break;
      VehShowFlightDisplay();
      VehSyncPlayerFromModel();
      RearmAtLaunchPoint(p);
      g_veh.presentSkip = 1;
      break;
    case 10:
      // The mission's start: the player flies from where the sequence left it.
      Screens().setLoadoutWorldPaused(1);
      VehShowFlightDisplay();
      if (!g_veh.multiplayer) MissionStartPlayer(0);
      g_veh.presentSkip = 1;
      MissionOnPlayerStart();
      break;
    case 952:
      MissionStartPlayer(1);
      [[fallthrough]];
    case 11:
      if (p) p->state = VEH_STATE_DEAD;
      LevelsOff();
      HudSelectView(0);
      break;
    case 965:
      // A sequence hands the player the fury, held until a start releases it.
      VehCreatePlayer(1);
      if (g_veh.player) g_veh.player->state = VEH_STATE_DEAD;
      LevelsOff();
      break;
    case 12:
      if (!p || p->state != VEH_STATE_DEAD) break;
      if (!g_veh.multiplayer) {
        MissionPlayerLost();
        break;
      }
      if (anim && anim == s_freezingAnim) {
        g_veh.freeze = 0;
        s_freezingAnim = nullptr;
      }
      VehNetRespawn();
      break;
    case 20:
      g_veh.freeze = 1;
      s_freezingAnim = anim;
      break;
    case 86:
      WpnClearAll();
      break;
    case 912:
      if (p) VehSetGearAndFlaps(p, 1);
      break;
    case 913:
      AiFreezeAll();
      TurretsDisable();
      GeneratorsEnable(0);
      Reinforcements().SetEnabled(0);
      break;
    case 914:
      AiWakeAll();
      TurretsEnable();
      GeneratorsEnable(1);
      Reinforcements().SetEnabled(1);
      break;
    case 950:
      RouteBlockNode(node);
      break;
    case 960:
    case 961:
      if (CVehicle* v = VehFindByNode(node)) VehEventStop(v);
      break;
    case 962:
      if (CVehicle* v = VehFindByNode(node)) VehEventGo(v);
      break;
    case 963:
    case 964:
      if (CVehicle* v = VehFindByNode(node)) v->untargetable = code == 963;
      break;
    case 999:
      if (p) EndLanding(anim, p);
      g_veh.presentSkip = 1;
      break;
    default:
      break;
  }
}

void VehEventsReset() { s_freezingAnim = nullptr; }

qEffAnim* VehKeyWaitAnim() { return static_cast<qEffAnim*>(const_cast<void*>(s_freezingAnim)); }

void VehEndKeyWait() {
  s_freezingAnim = nullptr;
  g_veh.freeze = 0;
}
