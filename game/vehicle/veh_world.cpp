// Mission world set-up: the vehicle side of a loaded world, the placement of
// the mission's vehicles and the player's aircraft.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai.h"
#include "config.h"
#include "hud.h"
#include "mission.h"
#include "mission_options.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"
#include "veh_controls.h"
#include "veh_start.h"
#include "veh_events.h"
#include "veh_world.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// The action callback of this node runs VehUpdateAll. The node is made at the first set-up and
// kept for later ones, until VehWorldForget clears it.
dwNode* s_updateNode = nullptr;

// These names are still placed at enemy level 0. The whole name is compared, without regard to
// case.
bool FixedName(const char* name) {
  return strcasecmp(name, "f18_00") == 0 || strcasecmp(name, "wingman_01") == 0 ||
         strcasecmp(name, "acarrier_01") == 0;
}

// The armour factor of the player's type by multiplayer armour level.
float ArmourFactor(int level) {
  static const float kFactors[] = {1.0f, 0.0909f, 0.3182f, 0.6818f};
  // A level outside 0 to 3 leaves the armour unscaled. A type with 100 health at level 2 comes out
  // at 31.82.
  return level >= 0 && level <= 3 ? kFactors[level] : 1.0f;
}

// The type record is changed in place, so this must run after VehLoadTypes and before VehPlaceAll,
// whose vehicles are filled from the type. A second run on the same record would multiply the
// factors again.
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
  // The height difference is dropped to keep the direction level: markers at (0, 20, 0) and (0,
  // 18, -100) give (0, 0, -100), which normalises to (0, 0, -1).
  qVec3 d{pb.x - pa.x, 0.0f, pb.z - pa.z};
  // Markers at the same spot in plan give no length, and the default direction set above stays.
  if (d.Normalize() > 0.0f) g_veh.carrierLandingVector = d;
}

}  // namespace

namespace {
// The record's type: its name up to the last underscore; null when there is none.
CVehicle* PlacementTypeOf(const CCEVeh& r) {
  const char* underscore = std::strrchr(r.name, '_');
  if (!underscore) return nullptr;
  char typeName[VEH_TYPE_NAME];
  const size_t n = static_cast<size_t>(underscore - r.name);
  // A name that begins with its last underscore has no type part, and one that fills the buffer
  // leaves no room for the closing zero. Both count as having no type.
  if (n == 0 || n >= sizeof typeName) return nullptr;
  std::memcpy(typeName, r.name, n);
  typeName[n] = 0;
  return VehTypeFind(typeName);
}

int TreeSize(const dwNode* n) {
  int size = 1;
  for (int i = 0; i < n->childCount; ++i) size += TreeSize(n->children[i]);
  return size;
}
}  // namespace

int VehPlacementType(const CCEVeh& r, CVehicle** type) {
  *type = nullptr;
  if (!r.name[0] || !r.active) return 0;
  CVehicle* t = PlacementTypeOf(r);
  if (!t) return 0;
  const CMissionOptions& o = MissionOptions();
  // From here on the mission options refuse records whose type is known. VehPlaceAll tells these
  // from bad names by asking PlacementTypeOf again, and does not report them.
  if (o.instantAction && t->mode == VEH_WINGMAN) return 0;
  if (o.iaEnemy1 && (t->mode == VEH_TANK || t->mode == VEH_SHIP)) return 0;
  if (o.enemyLevel == 0 && !FixedName(r.name)) return 0;
  *type = t;
  return 1;
}

dwNode* VehCopyModelTree(dwNode* world, dwNode* tmpl, const char* newName) {
  // The flight's effects, projectiles and decoys take their nodes from the same pool.
  const int reserve = dwNodeArraySize() / 4;
  const int size = TreeSize(tmpl), free = dwNodeArraySize() - dwNodesUsed();
  // With a pool of 4000 nodes and 2500 used, 1500 are free and 1000 are held back, so a tree of
  // 500 nodes is copied and one of 501 is refused.
  if (size > free - reserve) {
    Q_DATA_FAULT("vehicles: no room for a copy of the model %s (%d nodes, %d free) for %s", tmpl->desc, size, free,
                 newName);
    return nullptr;
  }
  dwNode* copy = dwNodeCopyTree(tmpl, 0, 0);
  if (!copy) return nullptr;
  // VehResolvePrimaryTarget compares target names with this description, so the copy must carry
  // the placement's name.
  dwNodeSetDescription(copy, newName);
  dwWorldAddChild(world, copy);
  return copy;
}

dwNode* VehFindModelNode(const char* nodeName, const char* newName) {
  dwNode* tmpl = nodeName && g_veh.world ? dwListFindNode(DW_LIST_ALL, nodeName) : nullptr;
  return tmpl ? VehCopyModelTree(g_veh.world, tmpl, newName) : nullptr;
}

namespace {
// The model is the scene's node of the name, else a copy of the type's model
// under it; with `snap`, ground and sea types first put the point on the ground.
CVehicle* CreateOnModel(CVehicle* type, const char* name, int netId, qVec3 p, const qEuler& angles, int team,
                        int group, bool snap) {
  dwNode* node = dwListFindNode(DW_LIST_ALL, name);
  const bool owned = !node;
  if (owned) node = VehFindModelNode(type->nodeName, name);
  if (!node) {
    Q_TRACE("vehicles: no model node %s for the placement, nor a model %s to copy", name,
            type->nodeName ? type->nodeName : "");
    return nullptr;
  }
  // The vehicle joins the live list once its model is certain, so a failed placement leaves
  // nothing behind to remove.
  CVehicle* v = VehAddLive(type);
  // VehRemove reads this flag: an owned copy is detached from the world, while the scene's own
  // node is just switched off.
  v->ownsModelNode = owned;
  if (snap && (type->mode == VEH_TANK || type->mode == VEH_SHIP)) VehSnapPointToGround(&p, type->modeAlt, node);
  // The pose goes onto the node first, because VehBindToNode reads the vehicle's position and
  // angles back from it.
  dwObject3DTranslate(node, p.x, p.y, p.z);
  dwObject3DRotate(node, angles.pitch, angles.yaw, angles.roll);
  dwNodeSetActive(node, 1);
  v->team = team;
  v->group = group;
  // The net id must be set before the bind, where BindRunState uses it to choose between AI and
  // dead.
  v->netId = netId;
  VehBindToNode(v, node);
  return v;
}
}  // namespace

CVehicle* VehCreate(const char* typeName, const char* nodeName, int netId, const qVec3& position,
                    const qEuler& angles, int team, int group) {
  CVehicle* type = typeName ? VehTypeFind(typeName) : nullptr;
  if (!type) {
    Q_TRACE("vehicles: no vehicle type %s for %s", typeName ? typeName : "", nodeName ? nodeName : "");
    return nullptr;
  }
  return CreateOnModel(type, nodeName, netId, position, angles, team, group, false);
}

CVehicle* VehCreateFromEditor(const CCEVeh& r, CVehicle* type) {
  const int nets = r.netCount < 0 ? 0 : (r.netCount > 4 ? 4 : r.netCount);
  // One of the record's nets is drawn at random: with four nets, a number at half the range gives
  // index 2. Without nets the id is -1, which BindRunState takes as no net.
  const int netId = nets > 0 ? r.netIds[qUtlRand() * nets / (Q_RAND_MAX + 1)] : -1;
  CVehicle* v = CreateOnModel(type, r.name, netId, r.position, {0.0f, r.yaw * 0.0174532925f, 0.0f}, r.team, r.group,
                               true);
  if (!v) return nullptr;
  // This follows the bind, so a given health also replaces the random spread of
  // VehVaryPerformance. Zero or less keeps the health the vehicle already has.
  if (r.health > 0.0f) v->health = v->maxHealth = r.health;
  // The vehicle holds a heap copy of the name until VehResolvePrimaryTarget frees it. The target
  // may not be placed yet, so it cannot be looked up here.
  if (r.target[0]) v->primaryTargetName = strdup(r.target);
  else if (v->mode == VEH_WINGMAN) v->primaryTargetName = strdup("f18_00");
  if (v->mode == VEH_WINGMAN && !g_veh.wingman && v->primaryTargetName &&
      std::strcmp(v->primaryTargetName, "f18_00") == 0) {
    g_veh.wingman = v;
    v->wingmanMode = 1;
  }
  return v;
}

void VehSnapPointToGround(qVec3* point, float offset, dwNode* own) {
  if (!g_veh.world) return;
  // The model's own surfaces are taken out of the test, or the point could land on the vehicle
  // itself. Just the bits that were set are cleared and put back.
  const uint32_t surfaces = own ? own->flags & (dwFlag::intersection | dwFlag::altitude_surface) : 0;
  if (own) own->flags &= ~surfaces;
  dClsDIResult r;
  const qVec3 from{point->x, point->y + 500.0f, point->z}, to{point->x, point->y - 500.0f, point->z};
  dClsDIIntersectSegment(g_veh.world, &r, &from, &to);
  if (own) own->flags |= surfaces;
  int best = -1;
  // The hit nearest in height wins, not the highest: for a point at 20 with hits at 50 and 12, the
  // distances are 30 and 8, so 12 is taken.
  for (int i = 0; i < r.count; ++i)
    if (best < 0 || std::fabs(r.hits[i].point.y - point->y) < std::fabs(r.hits[best].point.y - point->y)) best = i;
  // Without a hit the point keeps its height, and the offset is not added either.
  if (best >= 0) point->y = r.hits[best].point.y + offset;
}

int VehPlaceAll(const CCEVeh* records, int count) {
  int placed = 0;
  for (int i = 0; i < count; ++i) {
    const CCEVeh& r = records[i];
    CVehicle* type;
    if (!VehPlacementType(r, &type)) {
      if (r.name[0] && r.active && !PlacementTypeOf(r))
        Q_DATA_FAULT("vehicle placements %s: %s names no vehicle type; it is left out", kVehPlacementFile, r.name);
      continue;
    }
    if (VehCreateFromEditor(r, type)) ++placed;
    else Q_DATA_FAULT("vehicle placements %s: %s has no model; it is left out", kVehPlacementFile, r.name);
  }
  // Targets are resolved in a second pass, since a record may name a vehicle that is placed after
  // it.
  for (CVehicle* v = VehFirst(); v; v = v->next) VehResolvePrimaryTarget(v);
  return placed;
}

void VehResolvePrimaryTarget(CVehicle* v) {
  if (!v->primaryTargetName) return;
  // A vehicle of that node name first.
  for (CVehicle* o = VehFirst(); o && !v->primaryTarget.IsSet(); o = o->next)
    if (o->modelNode && std::strcmp(o->modelNode->desc, v->primaryTargetName) == 0)
      v->primaryTarget = CTargetRef::Vehicle(o);
  if (!v->primaryTarget.IsSet())
    if (dwNode* n = dwListFindNode(DW_LIST_ALL, v->primaryTargetName))
      v->primaryTarget = CTargetRef::Node(TARGET_OBJECT, n);
  // The name is freed even when nothing matched, so a target that turns up later is not found by
  // another call.
  std::free(v->primaryTargetName);
  v->primaryTargetName = nullptr;
}

namespace {
void SetUpPlayer(CVehicle* player) {
  player->state = VEH_STATE_PLAYER;
  g_veh.player = g_veh.controlled = g_veh.viewed = player;
  VehAttachHitHandler(player);
  player->engineSoundValues[0] = 0.35f;
  player->engineSoundValues[1] = 0.9f;
  static const char* const kSlots[] = {"snd_gunup", "snd_gundown", "snd_gunside", "snd_veh_collide1", "snd_veh_land1"};
  // The numbers pair with the names above by position. Sounds 0 and 1 are left out, as
  // VehBindToNode gives them the engine and the wind.
  static const int kSlotIndex[] = {4, 5, 6, 2, 3};
  for (int i = 0; i < 5; ++i) VehSetSound(player, kSlotIndex[i], kSlots[i]);
}
}  // namespace

bool VehCreatePlayer(int fury) {
  CVehicle* old = g_veh.player;
  if (old && old->furyVariant == (fury ? 1 : 0)) return true;
  CVehicle* type = VehTypeFind(fury ? "fury" : "f18");
  if (!type) return false;
  // The zeroed record means no nets, no target and a yaw of 0; the health of -1 keeps the type's.
  // Team, group and position come from the old aircraft.
  CCEVeh record{};
  std::snprintf(record.name, sizeof record.name, "f18_00");
  record.active = 1;
  record.health = -1;
  std::vector<CVehicle*> hunters;
  if (old) {
    record.team = old->team;
    record.group = old->group;
    record.position = old->position;
    // The hunters are gathered before the old aircraft goes, because VehRemove clears the primary
    // targets that refer to it.
    for (CVehicle* v = VehFirst(); v; v = v->next)
      if (v->primaryTarget.Is(old)) hunters.push_back(v);
    old->state = VEH_STATE_PLAYER;
    VehRemove(old);
  }
  CVehicle* player = VehCreateFromEditor(record, type);
  if (!player) return false;
  for (CVehicle* v : hunters) v->primaryTarget = CTargetRef::Vehicle(player);
  SetUpPlayer(player);
  VehApplyLoadout(player);
  HudSetHealth(player->maxHealth != 0.0f ? player->health / player->maxHealth : 0.0f);
  // This works on g_veh.player, so it must follow SetUpPlayer.
  VehApplyAircraftVariant(fury);
  player->furyVariant = fury ? 1 : 0;
  std::printf("vehicles: the player flies the %s\n", type->typeName);
  std::fflush(stdout);
  return true;
}

void VehCopyNodeAttrs(dwNode* source, dwNode* destination) {
  if (!source || !destination) return;
  Model3D* model = nullptr;
  if (dwNodeGetModel(source, &model) == DW_OK && model) dwNodeSetModel(destination, model);
  // Parts are matched by name. A source child without a match is skipped together with its whole
  // subtree.
  for (int i = 0; i < source->childCount; ++i)
    if (dwNode* match = dwNodeFindSubNode(destination, source->children[i]->desc))
      VehCopyNodeAttrs(source->children[i], match);
}

void VehApplyAircraftVariant(int fury) {
  dwNode* parts = dwListFindNode(DW_LIST_ALL, fury ? "superostrel" : "ostrel");
  if (parts && g_veh.player) VehCopyNodeAttrs(parts, g_veh.player->modelNode);
}

namespace {
void OnAnimEvent(qEffAnim* anim, void*, uint32_t code) {
  VehOnScriptEvent(anim, anim ? qEffAnimGetRoot(anim) : nullptr, static_cast<int>(code));
}

// The mission's radar jammers jam while their "healthy" part stands; a name
// without its node or that part is left out.
void FindJammers(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    dwNode* n = dwListFindNode(DW_LIST_ALL, name.c_str());
    dwNode* healthy = n ? dwNodeFindSubNode(n, "healthy") : nullptr;
    if (!healthy) {
      Q_TRACE("vehicles: no radar jammer %s with a healthy part", name.c_str());
      continue;
    }
    if (g_veh.jammerCount < static_cast<int>(sizeof g_veh.jammers / sizeof g_veh.jammers[0]))
      g_veh.jammers[g_veh.jammerCount++] = healthy;
  }
}
}  // namespace

namespace {
void FindExhaustAnims() {
  g_veh.exhaustOpen = qEffAnimFind("open_f18exhaust");
  g_veh.exhaustClose = qEffAnimFind("close_f18exhaust");
  if (g_veh.exhaustOpen) qEffAnimSetDoneCallback(g_veh.exhaustOpen, VehOnExhaustOpened, nullptr);
  if (g_veh.exhaustClose) qEffAnimSetDoneCallback(g_veh.exhaustClose, VehOnExhaustClosed, nullptr);
}
}  // namespace

int VehWorldSetup(dwNode* world, dwNode* camera, const CCEVeh* records, int count) {
  // The old vehicles go before VehSimReset, because their removal still uses g_veh: its time for
  // the log and its references to them.
  VehFreeLive();
  VehSimReset(world);
  CamSetSun(dwListFindNode(DW_LIST_ALL, "sun"));
  FindJammers(Mission().Objectives().radarJammers);
  VehControlsReset();
  VehEventsReset();
  if (camera) {
    dwCameraSetRotate(camera, 0, 0, 0);
    dwCameraSetTranslate(camera, 0, 0, 0);
  }
  if (!s_updateNode) {
    s_updateNode = dwObject3DNew();
    dwNodeSetDescription(s_updateNode, "vehicle_update");
    dwNodeSetActionPriority(s_updateNode, 4);
    dwNodeSetActionCallback(s_updateNode, VehUpdateAll);
  }
  const int skill = VehEnemySkill();
  if (qRdrNode* player = qRdrLoad("player.qrd")) {
    // The constants must be in place before any vehicle is made, as BindManoeuvres reads
    // smartFraction from them.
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
  // VehBindToNode leaves each vehicle in a group ring of its own, so the linking has to wait until
  // the placements are done.
  AiLinkGroups();
  // After the placements: the carrier may be a copy of its type's model.
  FindCarrier(world);
  // The player is the first vehicle on the live list, whatever its name. VehAddLive appends, so
  // that is the first record that was placed.
  CVehicle* player = VehFirst();
  if (!player) {
    Q_TRACE("vehicles: the mission places no vehicle; it cannot be flown");
    return 0;
  }
  SetUpPlayer(player);
  // The mission's aircraft: the fury, or the plain jet with its own parts
  // (the fury's may still be on the model from a mission before).
  if (!Mission().Objectives().useFury) VehApplyAircraftVariant(0);
  else if (!VehCreatePlayer(1)) Q_DATA_FAULT("vehicles: the mission asks for the fury (USE_FURY), but vehicle.qrd has no type fury");
  // The log shows what flies where: the placements and their run states.
  int index = 0;
  for (CVehicle* v = VehFirst(); v; v = v->next)
    std::printf("vehicle %d %s (%s): state %d at %.1f %.1f %.1f\n", index++, v->modelNode ? v->modelNode->desc : "?",
                v->typeName, v->state, v->position.x, v->position.y, v->position.z);
  std::fflush(stdout);
  CmdBindHandlers();
  // The mission's anims tell the vehicles their game events; the nozzles'
  // anims keep their own ends, which the general one would otherwise replace.
  for (int i = 1; i < qEffAnimCount(); ++i) qEffAnimSetDoneCallback(qEffAnimAt(i), OnAnimEvent, nullptr);
  FindExhaustAnims();
  // VehSimReset cleared the camera. It must be set again before VehSetViewRanges, which changes
  // its far clip.
  g_veh.camera = camera;
  VehSetViewRanges(1);
  g_veh.multiplayer = CfgGetNetwork() ? 1 : 0;
  qUtlClockSetMinRate(g_veh.multiplayer ? 6.0f : 8.0f);
  return 1;
}

int VehViewRangeValues(int campaign, int visibility, int mode, int hardware, float out[3]) {
  if (visibility >= 1 && visibility <= 3) {
    static const float kBase[4][3] = {
        {7640, 4000, 8000}, {5640, 2000, 6000}, {3640, 1000, 4000}, {9640, 7000, 10000}};
    static const float kFactor[3][3] = {{0.55f, 0.48f, 0.56f}, {0.78f, 0.74f, 0.78f}, {1, 1, 1}};
    int row;
    if (campaign == 1 || campaign == 2) row = campaign - 1;
    else if (campaign == 3) row = mode == 1 ? 2 : 3;
    else return 0;
    // Campaign 2 at visibility 1 uses the second row and gives 5640 * 0.55 = 3102, 2000 * 0.48 =
    // 960 and 6000 * 0.56 = 3360.
    for (int i = 0; i < 3; ++i) out[i] = kBase[row][i] * kFactor[visibility - 1][i];
    return 1;
  }
  if (campaign != 3) return 0;
  static const float kCampaign3[4][3] = {
      {3640, 500, 4000}, {1640, 1000, 2000}, {12000, 4000, 12000}, {6000, 5000, 6000}};
  // The mode picks the pair of rows and the hardware flag the row in it: mode 1 with hardware is
  // row 0, another mode without hardware is row 3.
  const float* v = kCampaign3[(mode == 1 ? 0 : 2) + (hardware ? 0 : 1)];
  for (int i = 0; i < 3; ++i) out[i] = v[i];
  return 1;
}

void VehSetViewRanges(int mode) {
  float v[3];
  // The hundreds of the mission number give the campaign, so mission 312 belongs to campaign 3.
  const int campaign = Mission().GetMissionNumber() / 100;
  if (!VehViewRangeValues(campaign, MissionOptions().mpVisibility, mode, CfgGetHWCardFlag(), v)) return;
  // The values hold fog far before fog near, while this call takes the near distance first.
  if (g_veh.world) dwWorldSetFogRange(g_veh.world, v[1], v[0]);
  for (dwNode* camera : {g_veh.camera, dwListFindNode(DW_LIST_CAMERA, "camera2")}) {
    if (!camera) continue;
    float nearClip = 0.0f, farClip = 0.0f;
    dwCameraGetNearFarClip(camera, &nearClip, &farClip);
    dwCameraSetNearFarClip(camera, nearClip, v[2]);
  }
}

void VehWorldForget() {
  // A negative pool index means the node is no longer in the pool, and there is nothing to delete.
  // The pointer is cleared in both cases so that the next set-up makes a new node.
  if (s_updateNode && dwNodePoolIndex(s_updateNode) >= 0) dwNodeDelete(s_updateNode);
  s_updateNode = nullptr;
}
