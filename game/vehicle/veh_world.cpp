// Mission world set-up: the vehicle side of a loaded world, the placement of
// the mission's vehicles and the player's aircraft.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fe_options.h"
#include "qClass.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"
#include "veh_controls.h"
#include "veh_hooks.h"
#include "veh_world.h"
#include "vehicle.h"

namespace {

dwNode* s_updateNode = nullptr;

bool FixedName(const char* name) {
  return strcasecmp(name, "f18_00") == 0 || strcasecmp(name, "wingman_01") == 0 ||
         strcasecmp(name, "acarrier_01") == 0;
}

// The armour factor of the player's type by multiplayer armour level.
float ArmourFactor(int level) {
  static const float kFactors[] = {1.0f, 0.0909f, 0.3182f, 0.6818f};
  return level >= 0 && level <= 3 ? kFactors[level] : 1.0f;
}

void ScalePlayerType() {
  CVehicle* f18 = VehTypeFind("f18");
  if (!f18) return;
  const CMissionOptions& o = MissionOptions();
  const float k = ArmourFactor(o.mpArmour);
  f18->maxHealth *= k;
  f18->health *= k;
  if (!o.mpSpeed) return;
  CJetParams& j = f18->jet;
  j.pitch_torque *= 1.1f;
  j.roll_torque *= 1.08f;
  j.fd_speed *= 1.48f;
  j.thrust_factor *= 1.5f;
  j.veh_weight *= 0.94f;
  j.ref_area *= 1.03f;
  j.max_pressure *= 1.09f;
  j.top_mach *= 1.15f;
}

void FindCarrier(dwNode*) {
  dwNode* carrier = dwListFindNode(DW_LIST_ALL, "acarrier_01");
  g_veh.carrierHealthy = carrier ? dwNodeFindInTree(carrier, "healthy") : nullptr;
  g_veh.carrierLandingVector = {0, 0, -1};
  if (!carrier) return;
  dwNode* a = dwNodeFindInTree(carrier, "landing_vector1");
  dwNode* b = dwNodeFindInTree(carrier, "landing_vector1b");
  if (!a || !b) return;
  qVec3 pa, pb;
  dwNodeGetWorldPosition(a, &pa);
  dwNodeGetWorldPosition(b, &pb);
  qVec3 d{pb.x - pa.x, 0.0f, pb.z - pa.z};
  if (d.Normalize() > 0.0f) g_veh.carrierLandingVector = d;
}

}  // namespace

int VehPlacementType(const CCEVeh& r, CVehicle** type) {
  *type = nullptr;
  if (!r.name[0] || !r.active) return 0;
  const char* underscore = std::strrchr(r.name, '_');
  if (!underscore) return 0;
  char typeName[VEH_TYPE_NAME];
  const size_t n = static_cast<size_t>(underscore - r.name);
  if (n == 0 || n >= sizeof typeName) return 0;
  std::memcpy(typeName, r.name, n);
  typeName[n] = 0;
  CVehicle* t = VehTypeFind(typeName);
  if (!t) return 0;
  const CMissionOptions& o = MissionOptions();
  if (o.instantAction && t->mode == VEH_WINGMAN) return 0;
  if (o.iaEnemy1 && (t->mode == VEH_TANK || t->mode == VEH_SHIP)) return 0;
  if (o.enemyLevel == 0 && !FixedName(r.name)) return 0;
  *type = t;
  return 1;
}

CVehicle* VehCreateFromEditor(const CCEVeh& r, CVehicle* type) {
  dwNode* node = dwListFindNode(DW_LIST_ALL, r.name);
  if (!node) {
    Q_TRACE("vehicles: no model node %s for the placement", r.name);
    return nullptr;
  }
  CVehicle* v = VehAddLive(type);
  dwObject3DTranslate(node, r.position.x, r.position.y, r.position.z);
  dwObject3DRotate(node, 0.0f, r.yaw * 0.0174532925f, 0.0f);
  VehBindToNode(v, node);
  v->angles.yaw = r.yaw * 0.0174532925f;
  if (r.health >= 0.0f) v->health = v->maxHealth = r.health;
  v->team = r.team;
  v->group = r.group;
  v->netId = r.netCount > 0 ? r.netIds[qUtlRand() * r.netCount / (Q_RAND_MAX + 1)] : -1;
  v->state = v->mode == VEH_WINGMAN || AiNetHasRoute(v->netId, v->position) ? VEH_STATE_AI : VEH_STATE_DEAD;
  if (r.target[0]) v->primaryTargetName = strdup(r.target);
  return v;
}

int VehPlaceAll(const CCEVeh* records, int count) {
  int placed = 0;
  for (int i = 0; i < count; ++i) {
    CVehicle* type;
    if (!VehPlacementType(records[i], &type)) continue;
    if (VehCreateFromEditor(records[i], type)) ++placed;
  }
  // Primary targets: a vehicle of that node name first.
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    if (!v->primaryTargetName) continue;
    for (CVehicle* o = VehFirst(); o && !v->primaryTarget.IsSet(); o = o->next)
      if (o->modelNode && std::strcmp(o->modelNode->desc, v->primaryTargetName) == 0)
        v->primaryTarget = CTargetRef::Vehicle(o);
    if (!v->primaryTarget.IsSet())
      if (dwNode* n = dwListFindNode(DW_LIST_ALL, v->primaryTargetName))
        v->primaryTarget = CTargetRef::Node(TARGET_OBJECT, n);
    std::free(v->primaryTargetName);
    v->primaryTargetName = nullptr;
  }
  return placed;
}

int VehWorldSetup(dwNode* world, dwNode* camera, const CCEVeh* records, int count) {
  VehFreeLive();
  VehSimReset(world);
  VehControlsReset();
  if (camera) {
    dwCameraSetRotate(camera, 0, 0, 0);
    dwCameraSetTranslate(camera, 0, 0, 0);
  }
  FindCarrier(world);
  if (!s_updateNode) {
    s_updateNode = dwObject3DNew();
    dwNodeSetDescription(s_updateNode, "vehicle_update");
    dwNodeSetActionPriority(s_updateNode, 4);
    dwNodeSetActionCallback(s_updateNode, VehUpdateAll);
  }
  const int skill = VehEnemySkill();
  if (qRdrNode* player = qRdrLoad("player.qrd")) {
    VehReadPlayerConsts(player, skill);
    qRdrFree(player);
  } else {
    Q_TRACE("vehicles: cannot read player.qrd; the built-in constants fly");
    VehResetPlayerConsts();
  }
  if (VehLoadTypes(skill) <= 0) {
    Q_TRACE("vehicles: the mission has no vehicle types");
    return 0;
  }
  ScalePlayerType();
  VehPlaceAll(records, count);
  CVehicle* player = VehFirst();
  if (!player) {
    Q_TRACE("vehicles: the mission places no vehicle; it cannot be flown");
    return 0;
  }
  player->state = VEH_STATE_PLAYER;
  g_veh.player = g_veh.controlled = g_veh.viewed = player;
  player->engineSoundValues[0] = 0.35f;
  player->engineSoundValues[1] = 0.9f;
  CmdBindHandlers();
  g_veh.multiplayer = 0;
  qUtlClockSetMinRate(g_veh.multiplayer ? 6.0f : 8.0f);
  return 1;
}

void VehWorldForget() {
  if (s_updateNode && dwNodePoolIndex(s_updateNode) >= 0) dwNodeDelete(s_updateNode);
  s_updateNode = nullptr;
}
