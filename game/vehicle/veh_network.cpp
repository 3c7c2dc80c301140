// Network-driven aircraft: the other players' aircraft of a network game,
// moved toward the state each player sends and replaying its gun shots.
#include "qClass.h"
#include "veh_start.h"
#include "vehicle.h"
#include "weapon.h"

namespace {

// Of the distance left to the received position and of the turn left to the
// received orientation, one frame covers this much: the picture follows the
// ten-a-second states without jumping.
constexpr float kPositionKeep = 0.65f;
constexpr float kTurnCovered = 0.65f;
constexpr float kReplayRounds = 2000.0f;
constexpr uint32_t kSlotLoaded = 0x4;
constexpr uint16_t kFireSlot = 0x3, kFirePending = 0x4;

}  // namespace

void VehApplyNetworkState(CVehicle* v) {
  if (v->netSnap) {
    v->position = v->netPosition;
    v->orientation = v->netOrientation;
    v->netSnap = 0;
  } else {
    qVecLerp(&v->position, &v->netPosition, kPositionKeep);
    qQuat turned;
    qQuatSlerp(&v->orientation, &v->netOrientation, kTurnCovered, &turned);
    v->orientation = turned;
  }
  v->BuildMatrix();
  if (v->modelNode) dwObject3DSetMatrix(v->modelNode, &v->matrix);
  v->UpdateHeading();
  v->aimPoint = qVecTransform(v->matrix, v->targetOffset);
  VehCheckDead(v);
  VehFireNetworkShot(v);
  VehUpdateColourMarker(v);
}

void VehFireNetworkShot(CVehicle* v) {
  if (!(v->netFire & kFirePending)) return;
  v->netFire &= static_cast<uint16_t>(~kFirePending);
  const int slot = v->netFire & kFireSlot;
  CWeaponSlot& s = v->slots[slot];
  if (!s.definition) return;
  v->currentSlot = slot;
  s.ammunition = kReplayRounds;
  s.flags |= kSlotLoaded;
  s.nextFireTime = g_veh.time;
  v->trigger = 1;
  VehUpdateWeapons(v);
  v->trigger = 0;
}

void VehNetRespawn() { VehRespawnPlayer(); }

void VehNetAnimDone(qEffAnim*, void* vehicle, uint32_t status) {
  if (status != 0) return;
  // A vehicle freed while its anim ran is no longer in the live list.
  for (CVehicle* v = VehFirst(); v; v = v->next)
    if (v == vehicle) v->netAnimDone = 1;
}
