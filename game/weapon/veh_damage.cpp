// Damage and kills: the hit handlers of vehicles, the hook that counts hits
// and kills on world objects, the destruction of a vehicle with its death
// animation, scoring and the friendly-fire rule.
#include <cstdio>

#include "hud.h"
#include "mission.h"
#include "mission_clock.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qEffect.h"
#include "qSound.h"
#include "reinforcements.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

struct DamageState {
  int score = 0;
  int kills = 0;
  float friendlyFire = 0.0f;
};
DamageState s_damage;

constexpr unsigned kTextKilled = 36993;
constexpr float kKillMessageSeconds = 2.5f;

int KillClass(const CVehicle* v) {
  return v->mode == VEH_TANK ? STATS_GROUND : (v->mode == VEH_SHIP ? STATS_SHIP : STATS_AIRCRAFT);
}

// The statistics category of a weapon: 0 shells, 2 glide bombs, 1 the rest.
int ShotKind(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  if (!info) return 1;
  if (info->classFlags & WpnClass::cannon) return 0;
  return (info->classFlags & WpnClass::glide_bomb) ? 2 : 1;
}

bool ShotByPlayer() {
  const CVehicle* p = g_veh.player;
  return p && p->modelNode && qWepLastHitOwner() == p->modelNode;
}

void ShowKillMessage(const CVehicle* v) {
  if (g_veh.multiplayer) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s %s", v->title ? v->title : v->typeName, qUtlLocMessage(kTextKilled));
  HudMessage(text, kKillMessageSeconds);
}

// The player's loss: the levels, the clock, the message and the pilot status.
void PlayerDown(CVehicle* v) {
  g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
  if (!g_veh.multiplayer) MissionStopClock();
  HudMessage(4099, 2.0f);
  StatsSetPilotStatus(0);
  if (v == g_veh.viewed) CamSetViewType(7);
  HudSelectView(0);
}

}  // namespace

void VehAttachHitHandler(CVehicle* v) {
  if (!v || !v->modelNode) return;
  VehDetachHitHandler(v);
  qWepAttachHitHandler(v, v->modelNode, v == g_veh.player ? VehOnPlayerHit : VehOnHit);
}

void VehDetachHitHandler(CVehicle* v) {
  if (!v || !v->modelNode) return;
  auto* r = static_cast<qWepHitRecord*>(v->modelNode->hitRecord);
  if (r && r != QWEP_PROJECTILE_RECORD && r->owner == v) qWepDetachHitHandler(v->modelNode);
}

void VehStartDeathAnim(CVehicle* v) {
  qEffAnim* anim = v && v->nodeName ? qEffAnimFind(v->nodeName) : nullptr;
  if (!anim || !v->modelNode) return;
  const float velocity[3] = {v->velocity.x, v->velocity.y, v->velocity.z};
  qEffAnimStart(anim, v->modelNode, velocity);
}

void VehSetHealth(CVehicle* v, int add, float value) {
  if (!v) return;
  float h = add ? v->health + value : value;
  v->health = h < 0.0f ? 0.0f : (h > v->maxHealth ? v->maxHealth : h);
}

void VehKill(CVehicle* v) {
  if (!v || v->state == VEH_STATE_DEAD) return;
  qWepForgetTarget(&v->position, nullptr);
  qWepForgetTarget(&v->aimPoint, nullptr);
  const bool player = v->IsPlayer();
  if (player) PlayerDown(v);
  if (v == g_veh.wingman) g_veh.wingman = nullptr;
  for (int i = 0; i < 2; ++i)
    if (v->voices[i]) qSndSetVolume(v->voices[i], 0.0f);
  if (v->gearVoice && qSndIsPlaying(v->gearVoice)) qSndStop(v->gearVoice);
  v->gearVoice = nullptr;
  v->state = VEH_STATE_DEAD;
  if (v->modelNode) dwNodeSetIntersectBBox(v->modelNode, 0);
  VehStartDeathAnim(v);
  if (!player) ShowKillMessage(v);
}

void VehKillAndScore(CVehicle* v) {
  VehKill(v);
  s_damage.score += static_cast<int>(v->maxHealth * 1000.0f);
  ++s_damage.kills;
}

void VehCheckDead(CVehicle* v) {
  if (v && v->health <= 0.0f) VehKill(v);
}

int VehGetScore() { return s_damage.score; }
int VehGetKillCount() { return s_damage.kills; }
float WpnFriendlyFireTotal() { return s_damage.friendlyFire; }
void VehDamageReset() { s_damage = DamageState{}; }

void WpnFriendlyFire(int killed, float damage) {
  CVehicle* p = g_veh.player;
  if (g_veh.multiplayer || !p || p->state == VEH_STATE_DEAD) return;
  s_damage.friendlyFire += damage;
  const float warning = g_playerConsts.rogueDamage[0], limit = g_playerConsts.rogueDamage[1];
  const int state = VehPlayerRogueState();
  if (s_damage.friendlyFire > limit && state < 2) {
    VehSetPlayerRogueState(2);
    p->team = 3;
    SpawnAssassins(3);
  } else if (state == 0 && (killed || s_damage.friendlyFire > warning)) {
    VehSetPlayerRogueState(1);
  }
}

int VehOnHit(void* owner, const qWepDefinition* weapon, const dClsDIHit*, float damage) {
  CVehicle* v = static_cast<CVehicle*>(owner);
  if (!v || v->state == VEH_STATE_DEAD || qWepLastHitOwner() == v->modelNode) return 0;
  const bool byPlayer = ShotByPlayer();
  if (byPlayer) {
    StatsCountShotHit(ShotKind(weapon));
    if (v->team == 1) WpnFriendlyFire(damage >= v->health, damage < v->health ? damage : v->health);
  }
  const float before = v->health;
  v->health -= damage;
  if (v->health > 0.0f) {
    if (!v->damaged && v->health < 0.1f * v->maxHealth && before >= 0.1f * v->maxHealth) v->damaged = 1;
    return 0;
  }
  VehKillAndScore(v);
  StatsCountKill(KillClass(v), v->team > 1, byPlayer);
  CamStartKillCam(v, 1);
  return 0;
}

int VehOnPlayerHit(void* owner, const qWepDefinition*, const dClsDIHit*, float damage) {
  CVehicle* v = static_cast<CVehicle*>(owner);
  if (qEffAnim* impact = qEffAnimFind("weapon_impact")) qEffAnimStart(impact, nullptr, nullptr);
  if (!v || v->state == VEH_STATE_DEAD || v->invulnerable) return 0;
  if (v->modelNode && qWepLastHitOwner() == v->modelNode) return 0;
  VehSetHealth(v, 1, -damage);
  HudSetHealth(v->maxHealth > 0.0f ? v->health / v->maxHealth : 0.0f);
  if (v->health > 0.0f) return 0;
  StatsCountKill(STATS_AIRCRAFT, 0, 0);
  VehKill(v);
  return 1;
}

int VehOnHitIgnored(void*, const qWepDefinition*, const dClsDIHit*, float) { return 1; }

void WpnOnObjectHit(qWepHitRecord* record, dwNode* node, float damage, const qWepDefinition* weapon) {
  if (!record || record->callback == VehOnHit || record->callback == VehOnPlayerHit) return;
  float remaining = 0.0f, starting = 0.0f;
  if (!DamageAnimCounts(node, &remaining, &starting)) return;
  if (remaining < 0.0f || (remaining == 0.0f && starting > 0.0f)) return;
  const bool kills = damage >= remaining;
  if (kills) damage = remaining;
  MissionTarget* target = TargetsFindInAncestors(node);
  const bool friendly = target && target->side == 1;
  const bool byPlayer = ShotByPlayer() && g_veh.player->state != VEH_STATE_DEAD;
  if (byPlayer) {
    StatsCountShotHit(ShotKind(weapon));
    if (friendly) WpnFriendlyFire(0, damage);
  }
  if (kills) StatsCountKill(target && target->aircraft ? STATS_AIRCRAFT : STATS_SITE, !friendly, byPlayer);
}
