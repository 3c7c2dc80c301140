// Target references.
#include "veh_target.h"

#include "mission_targets.h"
#include "qClass.h"
#include "qUtil.h"
#include "turret.h"
#include "vehicle.h"

namespace {

const qVec3 kZero{0, 0, 0};

CVehicle* AsVehicle(const CTargetRef& t) { return static_cast<CVehicle*>(t.object); }
dwNode* AsNode(const CTargetRef& t) { return static_cast<dwNode*>(t.object); }
bool IsNodeKind(uint32_t kind) { return kind == TARGET_OBJECT || kind == TARGET_BAM || kind == TARGET_JAMMER; }

dwNode* HealthyPart(dwNode* n) {
  dwNode* healthy = n ? dwNodeFindInTree(n, "healthy") : nullptr;
  return healthy ? healthy : n;
}

bool NodeDead(dwNode* n) {
  int alive = 0;
  qVec3 where;
  if (MissionTargetEntry(n, &alive, &where)) return !alive;
  return !IsNodeAliveChain(HealthyPart(n));
}

float NodeHealth(dwNode* n) {
  dwNode* part = HealthyPart(n);
  if (!IsNodeAliveChain(part)) return 0.0f;
  float health = 0.0f, maximum = 0.0f;
  if (!DamageAnimCounts(part, &health, &maximum)) return 1.0f;
  return TargetHealthRatio(health, maximum);
}

}  // namespace

bool IsNodeAliveChain(const dwNode* n) {
  if (!n) return false;
  for (; n; n = n->parentCount > 0 ? n->parents[0] : nullptr)
    if (!(n->flags & dwFlag::active)) return false;
  return true;
}

float TargetHealthRatio(float health, float maximum) {
  if (health < 0.0f) return 0.0f;
  if (health == 0.0f) health = 0.001f;
  if (maximum == 0.0f) maximum = 0.01f;
  return health / maximum;
}

const qVec3* CTargetRef::Position() const {
  if (!object) return nullptr;
  if (kind == TARGET_VEHICLE) return &AsVehicle(*this)->aimPoint;
  if (kind == TARGET_TURRET) return TurretTargetPosition(object);
  if (!IsNodeKind(kind)) return nullptr;
  static qVec3 s_position;
  int alive = 0;
  if (!MissionTargetEntry(AsNode(*this), &alive, &s_position)) dwNodeGetWorldPosition(AsNode(*this), &s_position);
  return &s_position;
}

const qVec3* CTargetRef::Velocity() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  return kind == TARGET_VEHICLE ? &AsVehicle(*this)->velocity : &kZero;
}

const qMtx3x4* CTargetRef::Orientation() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  if (kind == TARGET_VEHICLE) return &AsVehicle(*this)->matrix;
  dwNode* n = kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this);
  return n ? dwObject3DGetMatrix(n) : nullptr;
}

bool CTargetRef::IsDead() const {
  if (!object || kind > TARGET_JAMMER) return false;
  if (kind == TARGET_VEHICLE) return AsVehicle(*this)->state == VEH_STATE_DEAD;
  return NodeDead(kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this));
}

dwNode* CTargetRef::GetNode() const {
  if (!object || kind > TARGET_JAMMER) return nullptr;
  if (kind == TARGET_VEHICLE) return AsVehicle(*this)->modelNode;
  return kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this);
}

int CTargetRef::Side() const {
  if (!object) return 0;
  switch (kind) {
    case TARGET_VEHICLE: return AsVehicle(*this)->team;
    case TARGET_OBJECT: return TargetsGetTeam(AsNode(*this));
    case TARGET_BAM:
    case TARGET_JAMMER: return 2;
    case TARGET_TURRET: return TurretTargetTeam(object);
    default: return 0;
  }
}

float CTargetRef::HealthRatio() const {
  if (!object || kind > TARGET_JAMMER) return 1.0f;
  if (kind == TARGET_VEHICLE) {
    const CVehicle* v = AsVehicle(*this);
    return v->state == VEH_STATE_DEAD ? 0.0f : TargetHealthRatio(v->health, v->maxHealth);
  }
  return NodeHealth(kind == TARGET_TURRET ? TurretTargetNode(object) : AsNode(*this));
}

const char* CTargetRef::Label() const {
  if (!object) return nullptr;
  switch (kind) {
    case TARGET_VEHICLE: return AsVehicle(*this)->title;
    case TARGET_OBJECT: return AsNode(*this)->desc;
    case TARGET_BAM: return qUtlLocMessage(20581);
    case TARGET_JAMMER: return qUtlLocMessage(36987);
    case TARGET_TURRET: return qUtlLocMessage(36986);
    default: return nullptr;
  }
}
