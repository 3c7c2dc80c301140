// Route following: computer vehicles join their AI net at the vertex nearest
// them and drive, sail or fly its edges, choosing the next edge at each far
// vertex; and the helicopters' steering toward a point.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai.h"
#include "ai_net.h"
#include "qClass.h"
#include "vehicle.h"

namespace {

// The vehicle's place on its route while one vehicle steps.
struct RouteContext {
  CAiRoute* route = nullptr;
  int edge = -1;
  int farVertex = -1;
};

bool Context(const CVehicle* v, RouteContext* c) {
  c->route = AiRouteForNet(v->netId);
  if (!c->route) return false;
  const int vertexCount = static_cast<int>(c->route->vertices.size());
  if (v->routeVertex < 0 || v->routeVertex >= vertexCount) return false;
  if (v->routeEdgeSlot < 0 || v->routeEdgeSlot >= c->route->vertices[v->routeVertex].edgeCount) return false;
  c->edge = c->route->EdgeAt(v->routeVertex, v->routeEdgeSlot);
  const CAiRouteEdge& e = c->route->edges[c->edge];
  c->farVertex = e.start == v->routeVertex ? e.end : e.start;
  return true;
}

float Bearing(float x, float z) { return std::atan2(-x, -z); }

float WrapAngle(float a) {
  while (a > 3.14159265f) a -= 6.28318531f;
  while (a < -3.14159265f) a += 6.28318531f;
  return a;
}

// Ships, planes and tanks turn toward the far vertex, slowing as they turn.
void DriveToFarVertex(CVehicle* v, const RouteContext& c) {
  const qVec3& far = c.route->vertices[c.farVertex].position;
  const float dx = far.x - v->position.x, dz = far.z - v->position.z;
  if (dx * dx + dz * dz <= c.route->edges[c.edge].widthSquared) {
    AiNextRouteEdge(v);
    return;
  }
  const float error = WrapAngle(Bearing(dx, dz) - Bearing(v->levelForward.x, v->levelForward.z));
  const float turn = std::clamp(error * 0.95492965f, -1.0f, 1.0f);
  AiSetTurnAndSpeed(v, turn, 1.0f - std::fabs(turn));
}

const qVec3 kClimbAway{0.0f, 1000.0f, 0.0f};

// Helicopters fly at the far vertex, or away from a missile or the ground,
// and take the next edge over the vertex.
void FlyToFarVertex(CVehicle* v, const RouteContext& c) {
  const qVec3& far = c.route->vertices[c.farVertex].position;
  switch (v->evasionState) {
    case 0: AiSteerToPoint(v, far); break;
    case 1:
    case 4: AiSteerToPoint(v, v->steerPoint); break;
    case 2: AiSteerToPoint(v, qVecAdd(v->position, kClimbAway)); break;
    default: break;
  }
  if (qVecDistSqXZ(&v->position, &far) <= c.route->edges[c.edge].widthSquared) AiNextRouteEdge(v);
}

// Jets fly at the far vertex through the flight model and take the next edge
// within the edge's width of it, or a wider circle for the turn they need.
void JetToFarVertex(CVehicle* v, const RouteContext& c) {
  const qVec3& far = c.route->vertices[c.farVertex].position;
  const qVec3 still{0.0f, 0.0f, 0.0f};
  switch (v->evasionState) {
    case 0:
    case 3: AiSteerAvoiding(v, far, still, kAiCombat, false); break;
    case 1:
    case 4: AiSteerAvoiding(v, v->steerPoint, still, kAiCruise, false); break;
    case 2: AiSteerAvoiding(v, qVecAdd(v->position, kClimbAway), still, kAiCruise, true); break;
    default: break;
  }
  if (qVecDistSqXZ(&v->position, &far) <= std::max(c.route->edges[c.edge].widthSquared, 6400.0f)) {
    AiNextRouteEdge(v);
    std::printf("ai: %s flies on from vertex %d\n", AiName(v), v->routeVertex);
    std::fflush(stdout);
  }
}

}  // namespace

void AiSteerToPoint(CVehicle* v, qVec3 point) {
  if (point.y > v->flightCeiling) point.y = v->flightCeiling;
  const qVec3 d{point.x - v->position.x, point.y - v->position.y, point.z - v->position.z};
  const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  if (d2 == 0.0f) return;
  const qVec3& back = v->matrix.r2;
  const float a = WrapAngle(std::atan2(d.x, d.z) - std::atan2(-back.x, -back.z));
  const float g = std::clamp(a * 0.95492965f, -1.0f, 1.0f);
  float speed = 1.0f - g * g;
  if (v->aiState == 1 && d2 <= v->pursuitOuterSq) speed = d2 >= v->pursuitInnerSq ? 0.0f : g * g - 1.0f;
  AiSetTurnAndSpeed(v, g, speed);
  const qVec3 origin{0.0f, 0.0f, 0.0f};
  v->climbDemand = qAngPitchTo(&origin, &d);
  v->shapedClimb = VehControlCurve(v->climbDemand, 0.5f, 1.0f);
}

bool AiNetExists(int netId) { return g_ceNets.Find(netId) >= 0; }

bool AiNetHasRoute(int netId, const qVec3& point) {
  const CAiRoute* route = AiRouteForNet(netId);
  if (!route) return false;
  const int v = route->NearestVertex(point);
  return v >= 0 && route->vertices[v].edgeCount > 0;
}

void AiRouteRejoin(CVehicle* v) {
  const CAiRoute* route = AiRouteForNet(v->netId);
  v->routeVertex = route ? route->NearestVertex(v->position) : -1;
  v->routeEdgeSlot = route ? route->ChooseEdge(v->routeVertex, -1) : -1;
}

void AiRouteApplyStyle(CVehicle* v) {
  const CAiRoute* route = AiRouteForNet(v->netId);
  if (!route) return;
  static const int kStateOfStyle[] = {0, 2, 3, 4};
  if (route->style >= 0 && route->style < 4) v->aiState = v->defaultAiState = kStateOfStyle[route->style];
  if (route->attackRadius != 0.0f) v->attackRange.radiusSq = route->attackRadius * route->attackRadius;
  if (route->attackUpper != 0.0f) v->attackRange.top = route->attackUpper;
  if (route->attackLower != 0.0f) v->attackRange.bottom = route->attackLower;
  if (route->returnRadius != 0.0f) v->returnRange.radiusSq = route->returnRadius * route->returnRadius;
  if (route->returnUpper != 0.0f) v->returnRange.top = route->returnUpper;
  if (route->returnLower != 0.0f) v->returnRange.bottom = route->returnLower;
}

void AiFollowRoute(CVehicle* v) {
  RouteContext c;
  if (!Context(v, &c)) return;
  switch (v->mode) {
    case VEH_SHIP:
    case VEH_PLANE: DriveToFarVertex(v, c); break;
    case VEH_TANK:
      // A tank in contact waits for the contact to clear; one about to drive
      // into something takes another edge.
      if (!v->groundClear) break;
      if (AiPathBlocked(v)) {
        AiNextRouteEdge(v);
        break;
      }
      DriveToFarVertex(v, c);
      break;
    case VEH_HELI: FlyToFarVertex(v, c); break;
    case VEH_JET: JetToFarVertex(v, c); break;
    default: break;
  }
}

void AiNextRouteEdge(CVehicle* v) {
  RouteContext c;
  if (!Context(v, &c)) return;
  v->routeVertex = c.farVertex;
  v->routeEdgeSlot = c.route->ChooseEdge(c.farVertex, c.edge);
}
