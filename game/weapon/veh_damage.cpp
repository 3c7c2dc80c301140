// Damage and kills: the hit handlers of vehicles, the hook that counts hits
// and kills on world objects, the destruction of a vehicle with its death
// animation, scoring and the friendly-fire rule.
#include <cstdio>
#include <cstdlib>

#include "hud.h"
#include "mission_stats.h"
#include "mission_targets.h"
#include "qClass.h"
#include "qEffect.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_mission_calls.h"

namespace {

// Running totals that VehDamageReset clears together. VehOnHit takes health off a vehicle, passes
// damage to friendly ones on to WpnFriendlyFire and, at zero health, goes through VehKillAndScore
// to VehKill. The player's own loss goes from VehOnPlayerHit straight to VehKill and adds neither
// score nor kills.
struct DamageState {
  int score = 0;
  int kills = 0;
  float friendlyFire = 0.0f;
};
DamageState s_damage;
// Kept outside DamageState, so VehDamageReset leaves the hook installed. Null is allowed and skips
// the call.
int (*s_rogueHook)(int count) = nullptr;

constexpr unsigned kTextKilled = 36993;
constexpr float kKillMessageSeconds = 2.5f;

int KillClass(const CVehicle* v) {
  return v->mode == VEH_TANK ? STATS_GROUND : (v->mode == VEH_SHIP ? STATS_SHIP : STATS_AIRCRAFT);
}

// Compares model nodes using the weapon code's last hit, so the answer holds while that hit is
// being handled.
bool ShotByPlayer() {
  const CVehicle* p = g_veh.player;
  return p && p->modelNode && qWepLastHitOwner() == p->modelNode;
}

constexpr uint32_t kFriendlyColour = 0x0000FF00, kEnemyColour = 0x000000FF;   // 0x00BBGGRR

void ShowKillMessage(const CVehicle* v) {
  if (g_veh.multiplayer) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s %s", v->title ? v->title : v->typeName, qUtlLocMessage(kTextKilled));
  if (v->team == 0) HudMessage(text, kKillMessageSeconds);
  else HudMessageColored(text, kKillMessageSeconds, v->team == 1 ? kFriendlyColour : kEnemyColour);
}

void PlaySound(const char* name) {
  if (qSndEntry* s = qSndFind(name)) qSndPlay(s, 1.0f);
}

bool PlayerAlive() { return g_veh.player && !g_veh.player->destroyed; }

// Once below a tenth of its health a vehicle flies, drives and turns worse.
void Weaken(CVehicle* v) {
  // The flag makes VehOnHit call this once; the cuts would otherwise compound, two of them leaving
  // 0.5625 of the original values.
  v->damaged = 1;
  for (float* f : {&v->jet.roll_torque, &v->jet.pitch_torque, &v->jet.rudder_torque, &v->jet.fd_speed,
                   &v->jet.thrust_factor, &v->jet.top_mach, &v->speedLimit, &v->turnLimit, &v->rates[1],
                   &v->turns[1]})
    *f *= 0.75f;
}

// The injure anims whose share of the maximum this hit took the health below.
void StartInjureAnims(CVehicle* v, float before) {
  for (int i = 0; i < v->injureAnimCount; ++i) {
    // With a maximum of 200 and a threshold of 0.5 the level is 100. A hit from 120 to 90 starts
    // the anim, one from 120 to 100 does not yet, and a further hit from 90 does not start it
    // again.
    const float level = v->injureThresholds[i] * v->maxHealth;
    if (level <= before && level > v->health && v->injureAnims[i] && v->modelNode)
      v->runningInjure[i] = qEffAnimStart(v->injureAnims[i], v->modelNode, nullptr);
  }
}

// A tank rocks back from a heavy hit, away from where the shot came from.
void KnockBack(CVehicle* v, float damage) {
  const qWepLastHit* h = qWepLastHitInfo();
  if (!h) return;
  // Points from the impact back to the shooter; VehApplyImpulse subtracts it from the speeds,
  // which pushes the tank the other way.
  qVec3 d = qVecSub(h->start, h->point);
  if (d.Normalize() == 0.0f) return;
  // With a recMass of 0.5, 20 damage gives k = 10, so a tilt of 0.05 and a push of 0.333.
  const float k = v->recMass * damage;
  VehApplyImpulse(v, d, 0.005f * k, 0.0333f * k);
}

bool KilledByWingman(const CVehicle* killed) {
  const CVehicle* w = g_veh.wingman;
  return w && w->modelNode && qWepLastHitOwner() == w->modelNode && w->mode >= 0 && killed->team > 1;
}

// The player's loss: the levels, the clock, the message and the pilot status.
void PlayerDown(CVehicle* v) {
  g_veh.blackoutLevel = g_veh.redoutLevel = 0.0f;
  if (!g_veh.multiplayer) WpnMission().stopClock();
  HudMessage(4099, 2.0f);
  WpnMission().setPilotStatus(0);
  if (v == g_veh.viewed) CamSetViewType(7);
  HudSelectView(0);
}

// Another player's aircraft, shot down, is watched by the kill camera and
// stays out of the game until its death anim has played out; with no anim
// there is nothing to wait for.
void AwaitNetDeathAnim(CVehicle* v, qEffAnim* death) {
  CamStartKillCam(v, 1);
  v->netDeathRunning = death;
  v->netAnimDone = death ? 0 : 1;
  if (death) qEffAnimSetDoneCallback(death, VehNetAnimDone, v);
}

}  // namespace

void VehAttachHitHandler(CVehicle* v) {
  if (!v || !v->modelNode) return;
  // Detaching first allows repeated calls. The handler is chosen at this moment, so a change of
  // g_veh.player calls for a new attach.
  VehDetachHitHandler(v);
  qWepAttachHitHandler(v, v->modelNode, v == g_veh.player ? VehOnPlayerHit : VehOnHit);
}

void VehDetachHitHandler(CVehicle* v) {
  if (!v || !v->modelNode) return;
  auto* r = static_cast<qWepHitRecord*>(v->modelNode->hitRecord);
  // The projectile marker is ruled out before owner is read, and a record that belongs to another
  // owner stays attached.
  if (r && r != QWEP_PROJECTILE_RECORD && r->owner == v) qWepDetachHitHandler(v->modelNode);
}

qEffAnim* VehStartDeathAnim(CVehicle* v) {
  if (!v || !v->modelNode) return nullptr;
  // netDeathAnim takes precedence; otherwise the death anim is the one that carries the node's
  // name. Without either the result is null, which VehKill accepts.
  qEffAnim* anim = v->netDeathAnim ? v->netDeathAnim : (v->nodeName ? qEffAnimFind(v->nodeName) : nullptr);
  if (!anim) return nullptr;
  const float velocity[3] = {v->velocity.x, v->velocity.y, v->velocity.z};
  return qEffAnimStart(anim, v->modelNode, velocity);
}

void VehUndoDeathAnim(CVehicle* v, qEffAnim* death) {
  if (!v || !v->modelNode) return;
  // An anim rooted at another model is left alone. The model itself is activated and its
  // intersection box switched back on in either case, which reverses the switch in VehKill.
  if (death && qEffAnimGetRoot(death) == v->modelNode) qEffAnimActivate(death, v->modelNode);
  dwNodeSetActive(v->modelNode, 1);
  dwNodeSetIntersectBBox(v->modelNode, 1);
}

// The result is held between 0 and maxHealth: adding 30 at 90 of 100 stops at 100.
void VehSetHealth(CVehicle* v, int add, float value) {
  if (!v) return;
  float h = add ? v->health + value : value;
  v->health = h < 0.0f ? 0.0f : (h > v->maxHealth ? v->maxHealth : h);
}

// The counterpart of StartInjureAnims: an anim ends once health is back at its threshold or above,
// and the cleared pointer marks it as no longer running.
void VehHealInjuries(CVehicle* v) {
  if (!v) return;
  const float fraction = v->maxHealth > 0.0f ? v->health / v->maxHealth : 0.0f;
  for (int i = 0; i < v->injureAnimCount && i < VEH_MAX_INJURE_ANIMS; ++i) {
    qEffAnim*& running = v->runningInjure[i];
    if (!running || fraction < v->injureThresholds[i]) continue;
    qEffAnimActivate(running, nullptr);
    running = nullptr;
  }
}

// Gives the vehicle its own parts array, so damage to one does not show on others of its type. It
// expects the pointer as VehTypeCopy left it; a second call would mistake the vehicle's own array
// for the type's and lose it.
void VehBindDestroyableParts(CVehicle* v) {
  const CDestroyablePart* type = v->destroyableParts;
  v->destroyableParts = nullptr;
  if (v->destroyablePartCount <= 0 || !type) return;
  auto* parts = static_cast<CDestroyablePart*>(std::calloc(static_cast<size_t>(v->destroyablePartCount),
                                                           sizeof(CDestroyablePart)));
  if (!parts) {
    v->destroyablePartCount = 0;
    return;
  }
  for (int i = 0; i < v->destroyablePartCount; ++i) {
    CDestroyablePart& p = parts[i];
    // The name pointer copied here still belongs to the type, so VehFreeDestroyableParts releases
    // the array but not the names.
    p = type[i];
    p.left = p.hitPoints;
    p.node = v->modelNode && p.name ? dwNodeFindSubNodeEx(v->modelNode, p.name, 1, 0) : nullptr;
    if (p.node && p.anim) qEffAnimActivate(p.anim, p.node);
  }
  v->destroyableParts = parts;
}

// Ownership is judged by comparison with the type's array, so this must run while the type is
// still in the table, before VehFreeTypes.
void VehFreeDestroyableParts(CVehicle* v) {
  // A vehicle never bound still points at its type's array, which is not its own.
  const CVehicle* type = VehTypeFind(v->typeName);
  if (!type || type->destroyableParts != v->destroyableParts) std::free(v->destroyableParts);
  v->destroyableParts = nullptr;
  v->destroyablePartCount = 0;
}

// The first part on the way up from the node hit to the model loses the damage.
void HitDestroyablePart(CVehicle* v, const dwNode* hit, float damage) {
  // Follows first parents and stops short of the model node, so a hit outside the parts costs them
  // nothing. The nearest part takes the damage and the parts enclosing it are spared.
  for (const dwNode* n = hit; n && n != v->modelNode; n = n->parentCount > 0 ? n->parents[0] : nullptr)
    for (int i = 0; i < v->destroyablePartCount; ++i) {
      CDestroyablePart& p = v->destroyableParts[i];
      if (p.node != n) continue;
      p.left -= damage;
      if (p.left <= 0.0f && p.anim) qEffAnimStart(p.anim, v->modelNode, nullptr);
      return;
    }
}

void VehApplyImpulse(CVehicle* v, const qVec3& direction, float tilt, float push) {
  // Projects the direction on the vehicle's own axes. For a direction along r2, d.z is 1, and
  // speed drops by push while pitch drops by tilt.
  const qVec3 d{qVecDot(direction, v->matrix.r0), qVecDot(direction, v->matrix.r1), qVecDot(direction, v->matrix.r2)};
  v->angles.pitch -= d.z * tilt;
  v->angles.roll += d.x * tilt;
  v->sideSpeed -= d.x * push;
  v->speed -= d.z * push;
}

void VehKill(CVehicle* v) {
  if (!v || v->destroyed) return;
  // Set before anything else, so a further call returns at the test above and the kill takes
  // effect once.
  v->destroyed = 1;
  qWepForgetTarget(&v->position, nullptr);
  qWepForgetTarget(&v->aimPoint, nullptr);
  for (qEffAnim*& a : v->runningInjure)
    if (a) qEffAnimDeactivate(a), a = nullptr;
  const bool player = v->IsPlayer();
  if (player) PlayerDown(v);
  if (v == g_veh.wingman) g_veh.wingman = nullptr;
  for (int i = 0; i < 2; ++i)
    if (v->voices[i]) qSndSetVolume(v->voices[i], 0.0f);
  if (v->gearVoice && qSndIsPlaying(v->gearVoice)) qSndStop(v->gearVoice);
  v->gearVoice = nullptr;
  // Has to be read before the next line overwrites the state.
  const bool remote = v->state == VEH_STATE_NETWORK;
  v->state = VEH_STATE_DEAD;
  if (v->modelNode) dwNodeSetIntersectBBox(v->modelNode, 0);
  qEffAnim* death = VehStartDeathAnim(v);
  if (g_veh.multiplayer) {
    // Its player flies on with a whole aircraft; the state he sends says so.
    v->health = v->maxHealth;
    if (remote) AwaitNetDeathAnim(v, death);
  }
  if (!player) ShowKillMessage(v);
  // Said in the log too, so that a scripted run can wait for a kill.
  std::printf("vehicle %s (%s): destroyed\n", v->modelNode ? v->modelNode->desc : "?", v->typeName);
  std::fflush(stdout);
}

void VehKillAndScore(CVehicle* v) {
  VehKill(v);
  // Uses maxHealth because health is spent by now, or refilled in multiplayer; a maximum of 100
  // scores 100000. The totals rise even if VehKill returned early, so callers must rule out a
  // destroyed vehicle first, as VehOnHit does.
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
void WpnSetRogueHook(int (*spawnAssassins)(int count)) { s_rogueHook = spawnAssassins; }

// The state moves upwards only. With limits of 60 and 90, a total of 65 brings the warning and 95
// the rogue state, while a friendly kill brings the warning at a lower total. A large enough hit
// goes straight to rogue without a warning.
void WpnFriendlyFire(int killed, float damage) {
  CVehicle* p = g_veh.player;
  if (g_veh.multiplayer || !p || p->destroyed) return;
  s_damage.friendlyFire += damage;
  const float warning = g_playerConsts.rogueDamage[0], limit = g_playerConsts.rogueDamage[1];
  const int state = VehPlayerRogueState();
  if (s_damage.friendlyFire > limit && state < 2) {
    VehSetPlayerRogueState(2);
    PlaySound("snd_keldrane_is_rogue");
    p->team = 3;
    if (s_rogueHook) s_rogueHook(3);
    // The wingman turns on a rogue leader: no longer his wingman.
    if (g_veh.wingman && !g_veh.wingman->destroyed) g_veh.wingman->primaryTarget = CTargetRef::Vehicle(p);
    g_veh.wingman = nullptr;
  } else if (state == 0 && (killed || s_damage.friendlyFire > warning)) {
    VehSetPlayerRogueState(1);
    PlaySound("snd_group_rogue_warning");
  }
}

int VehOnHit(void* owner, const qWepDefinition* weapon, const dClsDIHit* hit, float damage) {
  CVehicle* v = static_cast<CVehicle*>(owner);
  // A vehicle asleep until its net wakes it (state 3 but not destroyed) is hit all the same.
  if (!v || v->destroyed || qWepLastHitOwner() == v->modelNode) return 0;
  const bool byPlayer = ShotByPlayer();
  if (byPlayer) {
    WpnMission().countShotHit(WpnShotKind(weapon));
    // Must come before health is reduced. Damage is capped at the health left, so 50 on a vehicle
    // with 30 adds 30 and counts as a kill.
    if (v->team == 1) WpnFriendlyFire(damage >= v->health, damage < v->health ? damage : v->health);
  }
  const float before = v->health;
  v->health -= damage;
  if (hit) HitDestroyablePart(v, hit->node, damage);
  if (v->health > 0.0f) {
    if (!v->damaged && v->health < 0.1f * v->maxHealth) Weaken(v);
    StartInjureAnims(v, before);
    if (v->mode == VEH_TANK && damage > 5.0f) KnockBack(v, damage);
    return 0;
  }
  // Checked before the kill because VehKill clears g_veh.wingman.
  if (v == g_veh.wingman && PlayerAlive()) PlaySound("sg_wingman_punchingout");
  const bool wingmanKill = KilledByWingman(v);
  VehKillAndScore(v);
  if (wingmanKill && PlayerAlive()) PlaySound("sg_wingman_kill");
  WpnMission().countKill(KillClass(v), v->team > 1, byPlayer);
  CamStartKillCam(v, 1);
  return 0;
}

int VehOnPlayerHit(void* owner, const qWepDefinition*, const dClsDIHit*, float damage) {
  CVehicle* v = static_cast<CVehicle*>(owner);
  // Plays before the checks below, so a hit that costs an invulnerable player nothing still shows
  // its effect.
  if (qEffAnim* impact = qEffAnimFind("weapon_impact")) qEffAnimStart(impact, nullptr, nullptr);
  if (!v || v->destroyed || v->invulnerable) return 0;
  if (v->modelNode && qWepLastHitOwner() == v->modelNode) return 0;
  const float before = v->health;
  VehSetHealth(v, 1, -damage);
  HudSetHealth(v->maxHealth > 0.0f ? v->health / v->maxHealth : 0.0f);
  if (v->health > 0.0f) {
    StartInjureAnims(v, before);
    return 0;
  }
  WpnMission().countKill(STATS_AIRCRAFT, 0, 0);
  VehKill(v);
  return 1;
}

int VehOnHitIgnored(void*, const qWepDefinition*, const dClsDIHit*, float) { return 1; }

void WpnOnObjectHit(qWepHitRecord* record, dwNode* node, float damage, const qWepDefinition* weapon) {
  // Vehicles count the hit in their own handlers, and going on would count it twice.
  if (!record || record->callback == VehOnHit || record->callback == VehOnPlayerHit) return;
  float remaining = 0.0f, starting = 0.0f;
  if (!WpnMission().damageAnimCounts(node, &remaining, &starting)) return;
  // Nothing remaining from a positive start means the object is already down. When both are zero
  // the hit goes on and counts as a kill.
  if (remaining < 0.0f || (remaining == 0.0f && starting > 0.0f)) return;
  const bool kills = damage >= remaining;
  // Damage beyond what was left is dropped: 50 against a remaining 20 adds 20 to the friendly
  // fire.
  if (kills) damage = remaining;
  MissionTarget* target = WpnMission().targetInAncestors(node);
  const bool friendly = target && target->side == 1;
  const bool byPlayer = ShotByPlayer() && PlayerAlive();
  if (byPlayer) {
    WpnMission().countShotHit(WpnShotKind(weapon));
    // Passes 0 for killed even when the object falls, so friendly objects bring the warning
    // through accumulated damage alone.
    if (friendly) WpnFriendlyFire(0, damage);
  }
  if (kills) WpnMission().countKill(target && target->aircraft ? STATS_AIRCRAFT : STATS_SITE, !friendly, byPlayer);
}
