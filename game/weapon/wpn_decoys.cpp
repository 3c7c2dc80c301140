// Chaff and flares: the decoy list, the release of a decoy by a pilot or the
// automatic release for the player, and the system's set-up per mission.
#include "wpn_decoys.h"

#include <cstdio>

#include "hud.h"
#include "qClass.h"
#include "qEffect.h"
#include "qSound.h"
#include "qUtil.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_mission_calls.h"

namespace {

// Keeps the live decoys in a fixed pool threaded by a list in release order, and releases them for
// pilots or automatically for the player. VehAutoCountermeasures goes through the frame's tracked
// missiles and calls VehReleaseCountermeasure, which picks the lifetime and lure radius for
// VehReleaseDecoy; that updates the count, plays the effects and calls DecoyAdd. Others refer to a
// decoy by its handle, which stops matching once the record is freed. DecoySystemInit must run
// first for the sound, anims and per-frame node to exist.
constexpr float kDecoyLifetime = 4.0f;
// Squared radii: 500 units at enemy skill 0, 130 units otherwise.
constexpr float kLureEasy = 250000.0f, kLureNormal = 16900.0f;
constexpr float kDrift = 3.0f;                  // units a second along the releasing aircraft's back
constexpr float kAutoRangeSquared = 90000.0f;   // 300 units
constexpr float kAutoTimeToImpact = 2.5f;
constexpr float kAutoInterval = 1.0f;
constexpr int kStoresChaffLine = 7, kStoresFlareLine = 8;
// The low byte of a handle is the record's index + 1, the rest its generation.
constexpr uint32_t kIndexBits = 8;
static_assert(DECOY_MAX < (1 << kIndexBits), "a record index fits the handle's low byte");

struct DecoySystem {
  CDecoy records[DECOY_MAX];
  // Kept apart from the records, so that clearing a record does not restart its generation and
  // bring old handles back to life.
  uint32_t generation[DECOY_MAX];
  int head = -1, tail = -1, count = 0;
  dwNode* updater = nullptr;
  qSndEntry* chaffSound = nullptr;
  qEffAnim* chaffAnim = nullptr;
  qEffAnim* flareAnim = nullptr;
};
DecoySystem s_decoys;
void (*s_playerDecoyHook)(int kind) = nullptr;

int IndexOf(uint32_t handle) { return static_cast<int>(handle & ((1u << kIndexBits) - 1)) - 1; }

// The index alone is not enough: the whole handle must match, so a handle from an earlier use of
// the record finds nothing.
CDecoy* Live(uint32_t handle) {
  const int i = IndexOf(handle);
  if (handle == 0 || i < 0 || i >= DECOY_MAX) return nullptr;
  CDecoy& d = s_decoys.records[i];
  return d.handle == handle ? &d : nullptr;
}

int FreeRecord() {
  for (int i = 0; i < DECOY_MAX; ++i)
    if (s_decoys.records[i].handle == 0) return i;
  return -1;
}

// Unlinks the record that follows `previous` (-1: the head) and frees it.
void UnlinkAfter(int previous, int index) {
  CDecoy& d = s_decoys.records[index];
  if (previous < 0) s_decoys.head = d.next;
  else s_decoys.records[previous].next = d.next;
  if (s_decoys.tail == index) s_decoys.tail = previous;
  d = CDecoy{};
  // An empty CDecoy has next 0, which is a valid index, so the end mark must be set explicitly.
  d.next = -1;
  --s_decoys.count;
}

template <typename Pred>
void RemoveWhere(Pred pred) {
  int previous = -1;
  for (int i = s_decoys.head; i >= 0;) {
    // Read before the test, because UnlinkAfter clears the record's link. After a removal
    // `previous` stays, as it now precedes the next record.
    const int next = s_decoys.records[i].next;
    if (pred(s_decoys.records[i])) UnlinkAfter(previous, i);
    else previous = i;
    i = next;
  }
}

int& CountOf(CVehicle* v, int kind) { return kind == DECOY_FLARE ? v->flareCount : v->chaffCount; }

void StartDecoyAnim(const CVehicle* v, int kind) {
  qEffAnim* anim = kind == DECOY_FLARE ? s_decoys.flareAnim : s_decoys.chaffAnim;
  if (!anim) return;
  // The anim places a copy of its own picture; a root given here would move that root instead.
  const float at[3] = {v->position.x, v->position.y, v->position.z};
  const float still[3] = {0.0f, 0.0f, 0.0f};
  const float drift[3] = {v->matrix.r2.x * kDrift, v->matrix.r2.y * kDrift, v->matrix.r2.z * kDrift};
  qEffAnimStartAt(anim, nullptr, at, still, drift);
}

// Compares addresses, not coordinates: the missile must be following this vehicle's own position
// or aim point.
bool AimedAt(const CTrackedMissile& t, const CVehicle* v) { return t.target == &v->position || t.target == &v->aimPoint; }

// Whether the missile will reach the vehicle within the release time.
bool Closing(const CTrackedMissile& t, const CVehicle* v) {
  const float distanceSquared = qVecDistSq(&t.position, &v->position);
  if (distanceSquared > kAutoRangeSquared) return false;
  // The vehicle's whole speed is subtracted, as if it fled straight away, so a missile no faster
  // than it never counts. At 250 units, speeds of 200 and 80 close at 120, about 2.1 seconds,
  // which is within the limit.
  const float closing = t.speed - qVecLength(v->velocity);
  return closing > 0.0f && qMathFastSqrt(distanceSquared) / closing < kAutoTimeToImpact;
}

}  // namespace

uint32_t DecoyAdd(dwNode* owner, int kind, const qVec3& position, float lifetime, float lureRadiusSquared) {
  const int i = FreeRecord();
  if (i < 0) return 0;
  uint32_t& generation = s_decoys.generation[i];
  // The generation has 24 bits and wraps to 1. Record 0 in generation 1 gets handle 257; since the
  // low byte is at least 1, no live handle is 0.
  if (++generation >= (1u << (32 - kIndexBits))) generation = 1;
  CDecoy& d = s_decoys.records[i];
  d = CDecoy{(generation << kIndexBits) | static_cast<uint32_t>(i + 1), owner, kind, position, {0, 0, 0},
             qUtlGameTime() + lifetime, lureRadiusSquared, -1};
  // Records are taken by lowest free index, so only the links preserve the release order.
  if (s_decoys.tail >= 0) s_decoys.records[s_decoys.tail].next = i;
  else s_decoys.head = i;
  s_decoys.tail = i;
  ++s_decoys.count;
  return d.handle;
}

const CDecoy* DecoyFind(uint32_t handle) { return Live(handle); }
const CDecoy* DecoyFirst() { return s_decoys.head >= 0 ? &s_decoys.records[s_decoys.head] : nullptr; }
const CDecoy* DecoyNext(const CDecoy* d) { return d && d->next >= 0 ? &s_decoys.records[d->next] : nullptr; }
int DecoyCount() { return s_decoys.count; }

void DecoyExpireAll() {
  const float now = qUtlGameTime();
  // Lifetimes can differ between decoys, so the whole list is checked instead of stopping at the
  // first live one.
  RemoveWhere([now](const CDecoy& d) { return d.expiry <= now; });
}

void DecoySystemInit() {
  s_decoys.chaffSound = qSndFind("snd_chaff");
  s_decoys.chaffAnim = qEffAnimFind("chaf.flt");
  s_decoys.flareAnim = qEffAnimFind("flare.flt");
  MissileTrackInit();
  // The node is made once and kept by a repeated call, while the sound and anims above are looked
  // up again each time.
  if (s_decoys.updater) return;
  s_decoys.updater = dwObject3DNew();
  if (!s_decoys.updater) return;
  dwNodeSetDescription(s_decoys.updater, "decoy_updater");
  dwNodeSetActionPriority(s_decoys.updater, 2);
  dwNodeSetActionCallback(s_decoys.updater, MissileTrackReset);
}

void DecoySystemFree() {
  RemoveWhere([](const CDecoy&) { return true; });
  MissileTrackReset(nullptr);
  if (s_decoys.updater) {
    // The callback is detached before the node is deleted, and the pointer is cleared so that a
    // later DecoySystemInit makes a new node.
    dwNodeSetActionCallback(s_decoys.updater, nullptr);
    dwNodeDelete(s_decoys.updater);
    s_decoys.updater = nullptr;
  }
}

void VehReleaseCountermeasure(CVehicle* v, int kind) {
  VehReleaseDecoy(v, kind, kDecoyLifetime, VehEnemySkill() == 0 ? kLureEasy : kLureNormal);
}

void VehReleaseDecoy(CVehicle* v, int kind, float lifetime, float lureRadiusSquared) {
  if (!v || (kind != DECOY_CHAFF && kind != DECOY_FLARE)) return;
  if (v->IsPlayer() && s_playerDecoyHook) s_playerDecoyHook(kind);
  // Only the player's count goes down, and not with unlimited stores. It stops at 0 without
  // refusing the release, so callers check the count first, as VehAutoCountermeasures does.
  if (v->IsPlayer() && !WpnMission().unlimitedStores()) {
    int& count = CountOf(v, kind);
    if (count > 0) --count;
    HudStoresSetCount(kind == DECOY_FLARE ? kStoresFlareLine : kStoresChaffLine, count);
  }
  if (kind == DECOY_CHAFF && s_decoys.chaffSound) qSndPlayAt(s_decoys.chaffSound, &v->position, 1.0f, nullptr);
  StartDecoyAnim(v, kind);
  DecoyAdd(v->modelNode, kind, v->position, lifetime, lureRadiusSquared);
  std::printf("decoy: %s from %s (%d left)\n", kind == DECOY_FLARE ? "flare" : "chaff", v->typeName, CountOf(v, kind));
  std::fflush(stdout);
}

void VehSetPlayerDecoyHook(void (*hook)(int kind)) { s_playerDecoyHook = hook; }

void VehAutoCountermeasures(CVehicle* v) {
  if (!v || (v->chaffCount <= 0 && v->flareCount <= 0) || g_veh.time < v->nextDecoyTime) return;
  // Indexed by decoy kind, so one call releases at most one chaff and one flare, however many
  // missiles are closing.
  bool released[2] = {false, false};
  for (int i = 0; i < MissileTrackedCount() && !(released[0] && released[1]); ++i) {
    const CTrackedMissile& t = *MissileTracked(i);
    if (released[t.kind] || CountOf(v, t.kind) <= 0 || !AimedAt(t, v) || !Closing(t, v)) continue;
    VehReleaseCountermeasure(v, t.kind);
    released[t.kind] = true;
  }
  // The one-second pause starts only after a release, so a frame without a threat does not delay
  // the next answer.
  if (released[0] || released[1]) v->nextDecoyTime = g_veh.time + kAutoInterval;
}
