// Ground turrets: the anti-aircraft guns and missile launchers of the world's
// models that the TURRET blocks of the mission's ai.qrd name, and a missile
// turret as a target.
#pragma once
#include <cstdint>

#include "qMath.h"
#include "veh_target.h"

struct dwNode;
struct qRdrNode;
struct qWepDefinition;

enum { TURRET_MAX = 128 };

class CTurret {
public:
  uint8_t active = 0;
  uint8_t playerVisible = 0;
  float nextThink = 0.0f;   // vehicle simulation time
  dwNode* node = nullptr;
  int team = 2;
  qVec3 boxCentre{0, 0, 0};
  dwNode* healthy = nullptr;
  qVec3 origin{0, 0, 0};
  dwNode* deactivate = nullptr;
  // The turning parts: the base turns in heading, the barrel in elevation (a
  // turret without a base turns its barrel both ways). Each keeps its rest
  // transform relative to its parent; the frames are where the rest
  // transforms put the parts in the world (the barrel's relative to the base).
  dwNode* base = nullptr;
  qMtx3x4 baseRest{}, baseFrame{};
  dwNode* barrel = nullptr;
  qMtx3x4 barrelRest{}, barrelFrame{};
  qVec3 muzzleOffset{0, 0, 0};   // in the barrel's frame
  qVec3 aim{0, 0, -1};           // where the barrel points now (world, unit)
  dwNode* effect = nullptr;
  float effectTime = 0.0f;
  qWepDefinition* weapon = nullptr;
  float detectionRange = 200.0f;
  uint8_t aimed = 0;
  qVec3 fireDirection{0, 0, -1};
  qVec3 muzzle{0, 0, 0};
  float fireInterval = 1.0f;
  float nextFire = 0.0f;
  float burstTimer = 0.0f, burstLength = 0.0f, burstPause = 0.0f;
  float pitchMin = 0.0f, pitchMax = 0.0f, yawMin = 0.0f, yawMax = 0.0f;   // radians; equal: no limit
  uint8_t shootUpOnly = 0;
  CTargetRef target;
  int shotsAtTarget = 0;
  // The target's place and motion as last seen: what a launched missile homes on.
  qVec3 targetPosition{0, 0, 0}, targetVelocity{0, 0, 0};

  // The block of a node the pattern matched; false (reported with the file and
  // the node) when the block is unfit, the turret then staying inactive.
  bool Read(dwNode* turretNode, const qRdrNode* block, const char* file);
  void Update(float dt);
  // Turns toward the target's lead point; sets `aimed`, the muzzle and the fire direction.
  void Aim(float dt);

private:
  void Fire();
  bool PartsRead(const qRdrNode* parts, const char* file);
  void Pose();
};

// The mission's turrets: none when the enemy level is 0 or the second
// instant-action enemy switch is set; -1 when the file is missing. Blocks that
// name a missing weapon, part or node are refused with a report.
int TurretsLoad(const char* file);
int TurretsResetCount();
int TurretsFree();
// Detach and attach the turrets' shared per-frame callback.
void TurretsDisable();
void TurretsEnable();
bool TurretsEnabled();
// The per-frame callback: every active turret's update.
void OnTurretsFrame(dwNode* node);
int TurretCount();
CTurret* TurretAt(int index);
// The turrets whose weapon is not a gun, offered to the player's targeting.
int TurretLauncherCount();
CTurret* TurretLauncherAt(int index);

const qVec3* TurretTargetPosition(void* turret);
dwNode* TurretTargetNode(void* turret);
int TurretTargetTeam(void* turret);
