// Missile seekers: each guided missile's seeker runs at the start of its
// projectile tick, lets a decoy of its kind lure it and records it for the
// frame; a missile aimed at the player sets off his launch warning.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hud.h"
#include "qSound.h"
#include "qWeapon.h"
#include "qUtil.h"
#include "sound_cue.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_decoys.h"

namespace {

constexpr unsigned kWarningText = 256;
constexpr float kWarningSeconds = 1.0f;
// The warning tone is renewed every frame a missile closes, and stops this
// long after the last one.
constexpr float kToneSeconds = 0.25f;

struct TrackState {
  std::vector<CTrackedMissile> missiles;
  int wingmanCount = 0;
  bool warned = false, warnedLastFrame = false;
  int toneCue = -1;
  qSndEntry* tone = nullptr;
};
TrackState s_track;

// The missiles a decoy lured, followed to the end of their flight, which the
// log gives with how far from the player it came.
struct LuredMissile {
  const qWepProjectile* projectile;
  const char* weapon;
  qVec3 last;
};
std::vector<LuredMissile> s_lured;

void ReportLuredEnd(const LuredMissile& m) {
  const CVehicle* player = g_veh.player;
  std::printf("missile %s: lured off, its flight ended %.0f units from the player\n", m.weapon,
              player ? std::sqrt(qVecDistSq(&m.last, &player->position)) : -1.0f);
  std::fflush(stdout);
}

// A lured missile that no seeker ran for last frame has ended.
void FollowLured() {
  std::erase_if(s_lured, [](LuredMissile& m) {
    const auto it = std::find_if(s_track.missiles.begin(), s_track.missiles.end(),
                                 [&m](const CTrackedMissile& t) { return t.projectile == m.projectile; });
    if (it != s_track.missiles.end()) {
      m.last = it->position;
      return false;
    }
    ReportLuredEnd(m);
    return true;
  });
}

using Seeker = void (*)(qWepProjectile*);
constexpr Seeker kHeatSeekers[3] = {MissileHeatSeeker0, MissileHeatSeeker1, MissileHeatSeeker2};
constexpr Seeker kRadarSeekers[3] = {MissileRadarSeeker0, MissileRadarSeeker1, MissileRadarSeeker2};

void HeatSeeker(qWepProjectile* p, int type) {
  MissileSeekDecoy(p, DECOY_FLARE);
  MissileTrack(p, DECOY_FLARE, 0, type);
}

void RadarSeeker(qWepProjectile* p, int type) {
  MissileSeekDecoy(p, DECOY_CHAFF);
  MissileTrack(p, DECOY_CHAFF, 1, type);
}

void LoseTarget(qWepProjectile* p) {
  p->targetPosition = nullptr;
  p->targetVelocity = nullptr;
  p->decoy = 0;
}

bool AimedAtPlayer(const qWepProjectile* p) {
  const CVehicle* player = g_veh.player;
  return player && player->state != VEH_STATE_DEAD &&
         (p->targetPosition == &player->position || p->targetPosition == &player->aimPoint);
}

void WarnPlayer() {
  s_track.warned = true;
  if (!s_track.warnedLastFrame) {
    std::printf("missile warning\n");
    std::fflush(stdout);
  }
  if (s_track.tone) SndCuePlay(s_track.toneCue, s_track.tone, kToneSeconds, nullptr, nullptr);
  HudShowAlert(qUtlLocMessage(kWarningText), nullptr, nullptr, kWarningSeconds);
}

}  // namespace

void MissileHeatSeeker0(qWepProjectile* p) { HeatSeeker(p, 0); }
void MissileHeatSeeker1(qWepProjectile* p) { HeatSeeker(p, 1); }
void MissileHeatSeeker2(qWepProjectile* p) { HeatSeeker(p, 2); }
void MissileRadarSeeker0(qWepProjectile* p) { RadarSeeker(p, 0); }
void MissileRadarSeeker1(qWepProjectile* p) { RadarSeeker(p, 1); }
void MissileRadarSeeker2(qWepProjectile* p) { RadarSeeker(p, 2); }

void MissileSetSeeker(int type, const qWepDefinition* weapon, qWepProjectile* p) {
  if (!p) return;
  p->seeker = nullptr;
  // A pool entry keeps the handle of its last flight's decoy: a new missile starts unlured.
  p->decoy = 0;
  std::erase_if(s_lured, [p](const LuredMissile& m) {
    if (m.projectile == p) ReportLuredEnd(m);
    return m.projectile == p;
  });
  const CWeaponInfo* info = WpnInfo(weapon);
  if (!info || type < 0 || type > 2) return;
  if (info->classFlags & WpnClass::heat_seeking) p->seeker = kHeatSeekers[type];
  else if (info->classFlags & WpnClass::radar_seeking) p->seeker = kRadarSeekers[type];
}

int MissileSeekerType(const CVehicle* shooter) {
  if (!shooter) return 0;
  if (shooter->IsPlayer()) return 2;
  return shooter->team < 2 ? 1 : 0;
}

void MissileSeekDecoy(qWepProjectile* p, int kind) {
  if (!p->targetPosition) return;
  if (p->decoy) {
    if (!DecoyFind(p->decoy)) LoseTarget(p);
    return;
  }
  const qVec3 target = *p->targetPosition;
  const float toTarget = qVecDistSq(&p->position, &target);
  for (const CDecoy* d = DecoyFirst(); d; d = DecoyNext(d)) {
    if (d->kind != kind || (p->owner && d->owner == p->owner)) continue;
    if (qVecDistSq(&d->position, &target) > d->lureRadiusSquared) continue;
    if (qVecDistSq(&p->position, &d->position) >= toTarget) continue;
    p->targetPosition = &d->position;
    p->targetVelocity = &d->velocity;
    p->decoy = d->handle;
    s_lured.push_back({p, p->weapon ? p->weapon->name : "?", p->position});
    std::printf("missile %s: lured by %s\n", p->weapon ? p->weapon->name : "?", kind == DECOY_FLARE ? "a flare" : "chaff");
    std::fflush(stdout);
    return;
  }
}

void MissileTrack(qWepProjectile* p, int kind, int radar, int seekerType) {
  s_track.missiles.push_back({p, kind, radar, seekerType, p->position, p->direction, p->speed, p->targetPosition});
  if (!s_track.warned && AimedAtPlayer(p)) WarnPlayer();
  if (g_veh.wingman && g_veh.wingman->modelNode && p->owner == g_veh.wingman->modelNode) ++s_track.wingmanCount;
}

void MissileTrackInit() {
  s_track.tone = qSndFind("snd_missile_warning");
  s_track.toneCue = SndCueNewId();
}

void MissileTrackReset(dwNode* updater) {
  // Called without the updater when the mission's decoys go: its missiles go with them.
  if (updater) FollowLured();
  else s_lured.clear();
  s_track.missiles.clear();
  s_track.wingmanCount = 0;
  s_track.warnedLastFrame = s_track.warned;
  s_track.warned = false;
}

int MissileTrackedCount() { return static_cast<int>(s_track.missiles.size()); }
const CTrackedMissile* MissileTracked(int index) {
  return index >= 0 && index < MissileTrackedCount() ? &s_track.missiles[index] : nullptr;
}
int MissileWarningGiven() { return s_track.warned ? 1 : 0; }
int MissileWingmanCount() { return s_track.wingmanCount; }
