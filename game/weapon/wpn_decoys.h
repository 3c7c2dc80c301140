// The decoy list and the per-frame list of tracked missiles, shared by the
// release of countermeasures and the seekers.
//
// A decoy is known by a handle that carries its record's generation: a record
// freed and taken again for a new decoy answers to a new handle, so a missile
// lured by the old one never follows the new one.
#pragma once
#include <cstdint>

#include "qMath.h"

struct dwNode;
struct qWepProjectile;

enum { DECOY_MAX = 128 };

struct CDecoy {
  uint32_t handle;         // 0 while the record is free
  dwNode* owner;           // model node of the vehicle that released it
  int kind;                // DECOY_CHAFF or DECOY_FLARE
  qVec3 position;          // where it was released; it does not move
  qVec3 velocity;          // zero, given to seekers as their target's velocity
  float expiry;            // game time
  float lureRadiusSquared; // it lures missiles whose target lies this near
  int next;                // next record in release order, -1 at the end
};

// A missile seen by its seeker this frame, as it stood when the seeker ran.
struct CTrackedMissile {
  const qWepProjectile* projectile;
  int kind;                // the decoy it reacts to: DECOY_FLARE heat, DECOY_CHAFF radar
  int radar;
  int seekerType;
  qVec3 position, direction;
  float speed;
  const qVec3* target;

  const qVec3& Position() const { return position; }
  const qVec3& Direction() const { return direction; }
  float Speed() const { return speed; }
};

// A new decoy at the end of the list; its handle, 0 when every record is in use.
uint32_t DecoyAdd(dwNode* owner, int kind, const qVec3& position, float lifetime, float lureRadiusSquared);
// The live decoy of a handle, null once it has expired or was freed.
const CDecoy* DecoyFind(uint32_t handle);
// The first decoy in release order, and the one after it.
const CDecoy* DecoyFirst();
const CDecoy* DecoyNext(const CDecoy* decoy);
int DecoyCount();

// Finds the launch warning's tone for a mission.
void MissileTrackInit();
// Forgets this frame's tracked missiles (the per-frame node's action).
void MissileTrackReset(dwNode* node);
int MissileTrackedCount();
const CTrackedMissile* MissileTracked(int index);
// Whether the launch warning was given this frame.
int MissileWarningGiven();

void MissileHeatSeeker0(qWepProjectile* p);
void MissileHeatSeeker1(qWepProjectile* p);
void MissileHeatSeeker2(qWepProjectile* p);
void MissileRadarSeeker0(qWepProjectile* p);
void MissileRadarSeeker1(qWepProjectile* p);
void MissileRadarSeeker2(qWepProjectile* p);
// Lets the missile turn to a decoy of the kind near its target.
void MissileSeekDecoy(qWepProjectile* p, int kind);
// Records the missile for this frame and warns the player it is aimed at.
void MissileTrack(qWepProjectile* p, int kind, int radar, int seekerType);
