// Aircraft parts (gear, flaps, control surfaces), the shadow, the engine
// sound and the HUD feed of the viewed vehicle.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "config.h"
#include "hud.h"
#include "hud_map.h"
#include "hud_objlist.h"
#include "qClass.h"
#include "qEffect.h"
#include "qMath.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "sound_cue.h"
#include "vehicle.h"

namespace {

// A name that qSndFind does not know plays nothing. The sound starts at the vehicle's position and
// is given its velocity.
void PlayAt(const CVehicle* v, const char* name) {
  if (qSndEntry* s = qSndFind(name)) qSndPlayAt(s, &v->position, 1.0f, &v->velocity);
}

// A null root or a name that is not in the tree is passed over, so callers can name parts that a
// given model may lack.
void ShowNode(dwNode* root, const char* name, int on) {
  if (dwNode* n = root ? dwNodeFindInTree(root, name) : nullptr) dwNodeSetActive(n, on);
}

void RotateNode(dwNode* root, const char* name, float pitch, float yaw) {
  if (dwNode* n = root ? dwNodeFindInTree(root, name) : nullptr) dwObject3DRotate(n, pitch, yaw, 0.0f);
}

// Both nodes are required because UpdateGear swaps them: lg_on is the lowered gear and lg_off the
// raised one.
bool HasGearNodes(const CVehicle* v) {
  return v->modelNode && dwNodeFindInTree(v->modelNode, "lg_on") && dwNodeFindInTree(v->modelNode, "lg_off");
}

void RollNode(dwNode* root, const char* name, float roll) {
  if (dwNode* n = root ? dwNodeFindInTree(root, name) : nullptr) dwObject3DRotate(n, 0.0f, 0.0f, roll);
}

// Sets the doors and legs from gearFraction alone, so it can be called after a small step of
// travel or after a jump to either end.
void PoseGear(CVehicle* v) {
  dwNode* m = v->modelNode;
  if (!m) return;
  // Filled by VehGearPose in the order doors, legs, lower; the table below points at them, so they
  // must be computed before the loop reads it.
  float b, c, d;
  VehGearPose(v->gearFraction, &b, &c, &d);
  struct Part {
    const char* name;
    float k;
    float* amount;
    // True turns the part in pitch, false in roll. The sign of k mirrors the left and right sides.
    // At gearFraction 0.5 the doors are at 1.0 and the legs at 0.4286, so ldoor_01 rolls 1.3 and
    // lgear_01 pitches about 0.673.
    bool pitch;
  } parts[] = {
      {"cdoor_01", 1.3f, &b, false},  {"cdoor_02", -1.3f, &b, false}, {"cdoor_03", 1.57f, &b, false},
      {"cgear", -0.96f, &c, true},    {"ldoor_01", 1.3f, &b, false},  {"ldoor_02", -1.3f, &b, false},
      {"lgear_01", 1.57f, &c, true},  {"lgear_02", 1.047f, &d, false}, {"rdoor_01", -1.3f, &b, false},
      {"rdoor_02", 1.3f, &b, false},  {"rgear_01", 1.57f, &c, true},  {"rgear_02", -1.047f, &d, false},
  };
  for (const Part& p : parts) {
    if (p.pitch) RotateNode(m, p.name, p.k * *p.amount, 0.0f);
    else RollNode(m, p.name, p.k * *p.amount);
  }
}

// 0 is fully up, 1 is on the way and 2 is fully down. VehSetGearAndFlaps writes the same codes
// directly.
int PartLight(float fraction) { return fraction <= 0.0f ? 0 : (fraction >= 1.0f ? 2 : 1); }

// Moves a part's fraction 0.25 per second toward its command; true when it crossed `cue` upward.
bool MovePart(float* fraction, bool down, float dt, float cue) {
  // Kept from before the step so that the cue can be detected as a crossing, which happens in one
  // step of a downward travel and not again in later ones. A full travel takes four seconds.
  const float before = *fraction;
  if (down) *fraction = std::min(1.0f, *fraction + 0.25f * dt);
  else *fraction = std::max(0.0f, *fraction - 0.25f * dt);
  // A part being raised has a falling fraction, so this is never true for it.
  return before < cue && *fraction >= cue;
}

// Carries the gear toward its command: shows the lowered nodes at the start, moves the fraction,
// swaps the nodes back once fully raised, then poses the parts and sets the player's light.
void UpdateGear(CVehicle* v, float dt) {
  if (!HasGearNodes(v)) return;
  const bool down = v->gearDownCommanded != 0;
  // Already at the commanded end, so there is nothing to move. MovePart clamps to exactly 0 and 1,
  // which lets these tests and those in VehToggleGear compare exactly.
  if (down ? v->gearFraction >= 1.0f : v->gearFraction <= 0.0f) return;
  // First step of a lowering: the gear must be visible before it starts to move.
  if (down && v->gearFraction == 0.0f) {
    ShowNode(v->modelNode, "lg_on", 1);
    ShowNode(v->modelNode, "lg_off", 0);
  }
  // The cue at 0.125 comes half a second into the lowering, the same fraction at which VehGearPose
  // begins to move the legs. Raising gets its sound from VehToggleGear instead.
  if (MovePart(&v->gearFraction, down, dt, 0.125f))
    if (qSndEntry* s = qSndFind("snd_landing_gear")) v->gearVoice = qSndPlayAt(s, &v->position, 1.0f, &v->velocity);
  // The raised model replaces the gear only once the travel is complete, so that the folding stays
  // visible.
  if (v->gearFraction <= 0.0f) {
    ShowNode(v->modelNode, "lg_on", 0);
    ShowNode(v->modelNode, "lg_off", 1);
  }
  PoseGear(v);
  if (v->IsPlayer()) g_veh.gearLight = PartLight(v->gearFraction);
}

void UpdateFlaps(CVehicle* v, float dt) {
  const bool down = v->flapsDownCommanded != 0;
  if (down ? v->flapsFraction >= 1.0f : v->flapsFraction <= 0.0f) return;
  // A cue of 2.0 is beyond the clamp at 1.0 and is never crossed, so the result is not needed;
  // VehToggleFlaps has already played the sound.
  MovePart(&v->flapsFraction, down, dt, 2.0f);
  ShowNode(v->modelNode, "flaps_on", v->flapsFraction > 0.0f);
  ShowNode(v->modelNode, "flaps_off", v->flapsFraction <= 0.0f);
  if (v->IsPlayer()) g_veh.flapsLight = PartLight(v->flapsFraction);
}

// The flame node is shown scaled to the flame's length and faded in.
void UpdateBurner(CVehicle* v) {
  dwNode* flames = v->modelNode ? dwNodeFindInTree(v->modelNode, "flames") : nullptr;
  if (!flames) return;
  float length, opacity;
  VehBurnerFlame(v->throttle, v->IsPlayer(), &length, &opacity);
  // At zero length the node is hidden and the function returns, so the flame is never scaled to
  // nothing.
  dwNodeSetActive(flames, length > 0.0f);
  if (length <= 0.0f) return;
  dwObject3DScale(flames, 1.0f, 1.0f, length);
  dwObject3DSetOpacity(flames, opacity);
}

// Each shimmer point on screen bends the picture there, the four a quarter
// cycle apart so that the air never moves in step.
void DrawHeatShimmer(const CVehicle* v) {
  // The shimmer is drawn for these view types alone. The caller has checked that the model exists,
  // which the node search below relies on.
  const int view = CamGetViewType();
  if (view != 0 && view != 3 && view != 4) return;
  // Projected coordinates are doubled when replicate is on, to match the overlay's coordinates.
  const int scale = CfgGetReplicate() ? 2 : 1;
  char name[] = "heatshim1";
  for (int i = 0; i < 4; ++i) {
    // Index 8 is the digit at the end of the name, giving heatshim1 to heatshim4.
    name[8] = static_cast<char>('1' + i);
    dwNode* n = dwNodeFindInTree(v->modelNode, name);
    if (!n) continue;
    qVec3 p;
    int x, y;
    dwNodeGetWorldPosition(n, &p);
    if (!CamProjectPoint(&p, &x, &y)) continue;
    // The last argument wraps within 16. With flamePhase 0.9 the first point gets 14.4, and the
    // second 18.4, which wraps to 2.4.
    q2DOverlayAddRect(x * scale, y * scale, 0, 8, 2, 16.0f, std::fmod(v->flamePhase * 16.0f + 4.0f * i, 16.0f));
  }
}

// The flaps' travel also droops both ailerons: at flapsFraction 1 each has 0.5 added to its own
// deflection. It must run after the fraction has been updated, or the surfaces lag by a frame.
void PoseSurfaces(CVehicle* v) {
  dwNode* m = v->modelNode;
  if (!m) return;
  RotateNode(m, "lflaps", 0.5f * v->flapsFraction, 0.0f);
  RotateNode(m, "rflaps", 0.5f * v->flapsFraction, 0.0f);
  RotateNode(m, "l_aileron", v->aileronDeflection[0] + 0.5f * v->flapsFraction, 0.0f);
  RotateNode(m, "r_aileron", v->aileronDeflection[1] + 0.5f * v->flapsFraction, 0.0f);
  RotateNode(m, "l_elevator", v->elevatorDeflection[0], 0.0f);
  RotateNode(m, "r_elevator", v->elevatorDeflection[1], 0.0f);
  RotateNode(m, "l_rudder_rotate", 0.0f, v->rudderDeflection[0]);
  RotateNode(m, "r_rudder_rotate", 0.0f, v->rudderDeflection[1]);
}

}  // namespace

// Reverses the gear command, but ignores the request while the gear is still travelling, so a
// movement once begun runs to its end.
void VehToggleGear(CVehicle* v) {
  const float end = v->gearDownCommanded ? 1.0f : 0.0f;
  if (v->gearFraction != end) return;
  v->gearDownCommanded = !v->gearDownCommanded;
  // Raising sounds at once, while lowering waits for the cue in UpdateGear. Raising also clears
  // gearWarned.
  if (!v->gearDownCommanded) {
    PlayAt(v, "snd_landing_gear");
    v->gearWarned = 0;
  }
}

// As with the gear, a request during travel is ignored. The sound plays at once in both
// directions.
void VehToggleFlaps(CVehicle* v) {
  const float end = v->flapsDownCommanded ? 1.0f : 0.0f;
  if (v->flapsFraction != end) return;
  v->flapsDownCommanded = !v->flapsDownCommanded;
  PlayAt(v, "snd_flaps");
}

// Shows one of the two cockpit models and hides the other, so that they do not overlap.
void VehShowCockpit(CVehicle* v, int detailed) {
  if (!v) return;
  ShowNode(v->modelNode, "cockpit_hd", detailed);
  ShowNode(v->modelNode, "cockpit_ld", !detailed);
}

// Puts both parts at one end with no travel and no sound. Command and fraction are set together;
// otherwise UpdateGear and UpdateFlaps would start moving the parts on the next frame.
void VehSetGearAndFlaps(CVehicle* v, int down) {
  v->gearDownCommanded = v->flapsDownCommanded = down ? 1 : 0;
  v->gearFraction = v->flapsFraction = down ? 1.0f : 0.0f;
  ShowNode(v->modelNode, "lg_on", down);
  ShowNode(v->modelNode, "lg_off", !down);
  ShowNode(v->modelNode, "flaps_on", down);
  ShowNode(v->modelNode, "flaps_off", !down);
  PoseSurfaces(v);
  PoseGear(v);
  if (v->IsPlayer()) g_veh.gearLight = g_veh.flapsLight = down ? 2 : 0;
}

// Staggers the gear: the doors finish opening at 0.5, the legs run from 0.125 to 1, and the lower
// part moves in the last fifth. At 0.9 the results are 1.0, about 0.886 and 0.5. Raising runs the
// same sequence backwards.
void VehGearPose(float a, float* doors, float* legs, float* lower) {
  *doors = std::min(2.0f * a, 1.0f);
  *legs = a > 0.125f ? (a - 0.125f) * 1.1428572f : 0.0f;
  *lower = a > 0.8f ? 5.0f * a - 4.0f : 0.0f;
}

// The player's flame starts above throttle 1 and grows twice as fast; others start above 0.5. A
// player at 1.1 gets length 0.2 and opacity 0.5, as does another aircraft at 0.7. Opacity is full
// from length 0.4.
void VehBurnerFlame(float throttle, int player, float* length, float* opacity) {
  const float start = player ? 1.0f : 0.5f;
  *length = throttle > start ? (throttle - start) * (player ? 2.0f : 1.0f) : 0.0f;
  *opacity = *length >= 0.4f ? 1.0f : 2.5f * *length;
}

namespace {
// The log shows the nozzles' travel, so that a scripted flight can follow it.
void SetExhaust(CVehicle* v, uint8_t state) {
  v->exhaustState = state;
  std::printf("exhaust: the nozzles are %s\n", state == EXHAUST_OPEN ? "open" : "closed");
  std::fflush(stdout);
}

// Starts the nozzles' anim on the vehicle's model; without the anim, or when it
// cannot run on this model, the nozzles are at once where it would take them.
void MoveExhaust(CVehicle* v, qEffAnim* anim, uint8_t moving, uint8_t done) {
  // The moving state is set first, because a failed start then overwrites it with the final one.
  // While it stands, VehUpdatePlayerBurner matches neither OPEN nor CLOSED and so does not start
  // the anim again each frame.
  v->exhaustState = moving;
  if (!anim || !v->modelNode || !qEffAnimStart(anim, v->modelNode, nullptr)) SetExhaust(v, done);
}
}  // namespace

void VehUpdatePlayerBurner(CVehicle* v, float dt) {
  // Three cycles a second, wrapped to stay below 1; DrawHeatShimmer turns this phase into its
  // animation step.
  v->flamePhase = std::fmod(v->flamePhase + 3.0f * dt, 1.0f);
  UpdateBurner(v);
  // Throttle above 1 is the burner range. If the throttle drops while the nozzles are still
  // opening, nothing happens until they reach OPEN; a later frame then closes them.
  if (v->throttle <= 1.0f) {
    if (v->exhaustState == EXHAUST_OPEN) MoveExhaust(v, g_veh.exhaustClose, EXHAUST_CLOSING, EXHAUST_CLOSED);
    return;
  }
  if (v->exhaustState == EXHAUST_CLOSED) MoveExhaust(v, g_veh.exhaustOpen, EXHAUST_OPENING, EXHAUST_OPEN);
  if (v->modelNode) DrawHeatShimmer(v);
}

// The arguments are ignored: the nozzle state belongs to the current player vehicle, which may be
// gone by the time the anim ends.
void VehOnExhaustOpened(qEffAnim*, void*, uint32_t) {
  if (g_veh.player) SetExhaust(g_veh.player, EXHAUST_OPEN);
}
void VehOnExhaustClosed(qEffAnim*, void*, uint32_t) {
  if (g_veh.player) SetExhaust(g_veh.player, EXHAUST_CLOSED);
}

// Shows a trail at each contrail node where the local air flow is far enough off the nose, and
// widens it with the angle. All nodes are hidden first, so the early returns leave no trail
// behind.
void VehUpdateContrails(CVehicle* v) {
  for (int i = 0; i < v->contrailCount; ++i) dwNodeSetActive(v->contrailNodes[i], 0);
  const qVec3 vel = v->velocity;
  const float speed = qVecLength(vel);
  // Too slow for trails; this also keeps the divisions by speed below away from zero.
  if (speed < 12.0f) return;
  const qVec3 fwd{-v->matrix.r2.x, -v->matrix.r2.y, -v->matrix.r2.z};
  // The sum of two unit vectors points halfway between the flight path and the nose, so the angle
  // tested below is half the real one when the aircraft does not rotate. It is zero only when
  // flying exactly backwards.
  qVec3 flow{vel.x / speed + fwd.x, vel.y / speed + fwd.y, vel.z / speed + fwd.z};
  if (flow.Normalize() == 0.0f) return;
  flow = {flow.x * speed, flow.y * speed, flow.z * speed};
  const qVec3 w = v->angularVelocity;
  for (int i = 0; i < v->contrailCount; ++i) {
    qVec3 p;
    dwNodeGetWorldPosition(v->contrailNodes[i], &p);
    const qVec3 r = qVecSub(p, v->position);
    // Adds the angular velocity crossed with the node's offset, so in a roll the two wing tips can
    // meet different flows and trail differently.
    const qVec3 local{flow.x + w.y * r.z - w.z * r.y, flow.y + w.z * r.x - w.x * r.z, flow.z + w.x * r.y - w.y * r.x};
    const float c = qVecDot(local, fwd);
    const float s = qVecLength(local);
    // c / s is the cosine between the local flow and the nose. Above 0.995, within about 5.7
    // degrees, the node stays hidden.
    if (c > 0.995f * s) continue;
    dwNodeSetActive(v->contrailNodes[i], 1);
    // Width grows from 0 at cosine 0.995 to 1 at 0.96; at 0.9775 it is 0.5.
    const float across = c < 0.96f * s ? 1.0f : (0.995f - c / s) * 28.571407f;
    dwObject3DScale(v->contrailNodes[i], across, 1.0f, 1.0f);
  }
}

// Gear and flap fractions move before PoseSurfaces reads them. Flaps that are not fully intact
// stay where they are, though they are still posed. The player's shadow is not updated here.
void VehUpdateAircraftParts(CVehicle* v) {
  const float dt = g_veh.step;
  if (!v->IsPlayer()) VehUpdateShadow(v);
  VehUpdateContrails(v);
  UpdateGear(v, dt);
  if (v->flapsIntact == 1.0f) UpdateFlaps(v, dt);
  PoseSurfaces(v);
  if (v->IsPlayer()) VehUpdatePlayerBurner(v, dt);
  else UpdateBurner(v);
}

// Tells whether a surface lies higher than depth below the vehicle. At height 50 with depth 5, a
// hit at 46 counts and one at 44 does not; hits above the vehicle count too.
bool VehGroundWithin(const CVehicle* v, float depth) {
  if (!g_veh.world) return false;
  dwNode* own = v->modelNode;
  // The vehicle's own model must not answer as ground. Its flag is restored only if it was set, so
  // a model that was no altitude surface does not become one.
  const bool was = own && (own->flags & dwFlag::altitude_surface);
  if (was) dwNodeSetAltitudeSurface(own, 0);
  dClsDIResult r;
  const qVec3 probe{v->position.x, v->position.y + 10.0f, v->position.z};
  dClsDIAltitude(g_veh.world, &r, &probe);
  if (was) dwNodeSetAltitudeSurface(own, 1);
  for (int i = 0; i < r.count; ++i)
    if (r.hits[i].point.y > v->position.y - depth) return true;
  return false;
}

namespace {

qVec3 Scaled(const qVec3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// A slope's axis seen from above is shorter than the axis itself: the shadow
// stretches by the inverse, at most five times.
float Stretch(const qVec3& axis) { return 1.0f / std::clamp(std::sqrt(std::max(0.0f, 1.0f - axis.y * axis.y)), 0.2f, 1.0f); }

// Lays the shadow (a child of the model) flat on the ground under the vehicle,
// along its heading.
void PlaceShadow(CVehicle* v, const dClsDIHit& ground) {
  // The shadow's matrix is relative to the model, so the world placement computed below has to be
  // converted with the model's own matrix.
  const qMtx3x4* parent = v->modelNode ? dwObject3DGetMatrix(v->modelNode) : nullptr;
  if (!parent) return;
  qVec3 up = ground.normal;
  // A zero normal is taken as level ground, and one facing down is turned over, so the shadow lies
  // on the upper side.
  if (up.Normalize() == 0.0f) up = {0.0f, 1.0f, 0.0f};
  if (up.y < 0.0f) up = Scaled(up, -1.0f);
  const qVec3& f = v->levelForward;
  // Removes the part of the heading that points out of the slope, leaving the direction along the
  // ground. If nothing is left, the shadow keeps its previous matrix.
  qVec3 ahead = qVecSub(f, Scaled(up, qVecDot(f, up)));
  if (ahead.Normalize() == 0.0f) return;
  const qVec3 back = Scaled(ahead, -1.0f);
  // Up crossed with back, which keeps the axes right-handed with the third row pointing backwards,
  // as in the vehicle's matrix.
  const qVec3 right{up.y * back.z - up.z * back.y, up.z * back.x - up.x * back.z, up.x * back.y - up.y * back.x};
  const qVec3 rows[3] = {Scaled(right, Stretch(right)), up, Scaled(back, Stretch(back))};
  // Just above the ground, so that the ground does not cover it.
  const qVec3 at = qVecSub(qVecAdd(ground.point, Scaled(up, 0.01f)), parent->t);
  const qVec3* axes[3] = {&parent->r0, &parent->r1, &parent->r2};
  qMtx3x4 local{};
  qVec3* out[3] = {&local.r0, &local.r1, &local.r2};
  // Dot products with the model's axes undo its rotation, so the shadow stays flat while the
  // aircraft banks. This relies on those axes being unit length and perpendicular.
  for (int i = 0; i < 3; ++i) *out[i] = {qVecDot(rows[i], *axes[0]), qVecDot(rows[i], *axes[1]), qVecDot(rows[i], *axes[2])};
  local.t = {qVecDot(at, *axes[0]), qVecDot(at, *axes[1]), qVecDot(at, *axes[2])};
  dwObject3DSetMatrix(v->shadowNode, &local);
}

}  // namespace

void VehUpdateShadow(CVehicle* v) {
  if (!v->shadowNode || !g_veh.world) return;
  // From inside the cockpit the player's own shadow is not his to see.
  if (v == g_veh.player && v->healthyNode && !(v->healthyNode->flags & dwFlag::active)) return;
  dClsDIResult r;
  // The ground under the vehicle, not its own wings or its shadow.
  if (v->modelNode) dwNodeSetAltitudeSurface(v->modelNode, 0);
  dClsDIGroundHeight(g_veh.world, &v->position, &r);
  if (v->modelNode) dwNodeSetAltitudeSurface(v->modelNode, 1);
  // With no ground found the height is set far beyond the limit; the count is still tested below
  // because hits[0] is then not usable.
  const float height = r.count ? v->position.y - r.hits[0].point.y : 1e9f;
  if (r.count == 0 || height > 100.0f) {
    dwNodeSetActive(v->shadowNode, 0);
    return;
  }
  dwNodeSetActive(v->shadowNode, 1);
  PlaceShadow(v, r.hits[0]);
  // Full strength up to height 20, then a linear fade to nothing at 100: at 60 the opacity is 0.5.
  dwObject3DSetOpacity(v->shadowNode, height > 20.0f ? std::min(1.0f, (100.0f - height) * 0.0125f) : 1.0f);
}

float VehColourMarkerLevel(int invulnerable, float time) {
  if (!invulnerable) return 0.3f;
  // A triangle wave over two seconds: the colour swells and fades once a period.
  const float phase = std::fmod(std::fabs(time), 2.0f);
  // From 0.3 at time 0 through 0.65 at 0.5 to 1.0 at 1 second, then back down. The low point
  // equals the steady level of a vehicle that is not invulnerable.
  return 0.3f + 0.7f * (1.0f - std::fabs(phase - 1.0f));
}

void VehUpdateColourMarker(CVehicle* v) {
  if (!v->hasColourMarker || !v->modelNode) return;
  // The lowest byte is the first tint component; each byte is scaled from 0 to 255 into 0 to 1.
  const uint32_t c = v->markerColour;
  const float tint[3] = {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((c >> 16) & 0xFF) / 255.0f};
  dwObject3DSetTint(v->modelNode, tint, VehColourMarkerLevel(v->invulnerable, g_veh.time));
  dwObject3DSetTintIsSet(v->modelNode, 1);
}

// A null name empties the slot, and a slot out of range is ignored. A voice that is already
// playing is not touched.
void VehSetSound(CVehicle* v, int slot, const char* name) {
  if (slot >= 0 && slot < VEH_VOICES) v->soundSlots[slot] = name ? qSndFind(name) : nullptr;
}

void VehPlaySound(CVehicle* v, int slot, float volume) {
  if (slot < 0 || slot >= VEH_VOICES || !v->soundSlots[slot]) return;
  v->voices[slot] = qSndPlayAt(v->soundSlots[slot], &v->position, volume, &v->velocity);
}

void VehCueCannonSound(CVehicle* v) {
  if (v->cannonSound) SndCuePlay(v->cannonCue, v->cannonSound, 0.5f, &v->position, &v->velocity);
}

namespace {
// The pointer must be cleared: VehUpdateEngineSound starts a voice only in an empty place, so this
// is what lets the sound return when the vehicle comes near again.
void StopVoice(qSndVoice** voice) {
  if (*voice) qSndStop(*voice);
  *voice = nullptr;
}
}  // namespace

void VehUpdateEngineSound(CVehicle* v) {
  const float pitchScale = v->engineSoundValues[0], volumeScale = v->engineSoundValues[1];
  // Other modes have a single voice, which must have been started elsewhere. Its pitch and volume
  // follow the speed as a share of rates[1], with 0 used when that rate is zero.
  if (v->mode != VEH_JET && v->mode != VEH_WINGMAN) {
    if (!v->voices[0]) return;
    const float f = v->rates[1] != 0.0f ? std::fabs(v->speed / v->rates[1]) : 0.0f;
    qSndSetPitch(v->voices[0], pitchScale * f);
    qSndSetVolume(v->voices[0], volumeScale * f + 0.7f);
    return;
  }
  const CVehicle* player = g_veh.player;
  // The distance is squared, so 10000 means within 100 units of the player. Farther vehicles give
  // up both voices.
  const bool near = v == player || (player && qVecDistSq(&v->position, &player->position) < 10000.0f);
  if (!near) {
    StopVoice(&v->voices[0]);
    StopVoice(&v->voices[1]);
    return;
  }
  for (int slot = 0; slot < 2; ++slot)
    if (!v->voices[slot] && v->soundSlots[slot])
      v->voices[slot] = qSndPlayAt(v->soundSlots[slot], &v->position, 1.0f, &v->velocity);
  // Running dry silences the player's engine: t becomes 0, and so does the volume. Other vehicles
  // are always treated as fuelled.
  const bool fuelled = v != player || v->fuel > 0.0f || VehUnlimitedFuel();
  const float t = fuelled ? (v->throttleDemand + 1.0f) * 0.4f : 0.0f;
  const float e = std::clamp(volumeScale * t, 0.0f, 1.0f);
  // The factor is 1 / (e - 1) with Euler's number, so the curve runs from 0 to 1 and rises slowly
  // at first: an input of 0.5 gives about 0.38.
  const float engineVolume = 0.5819767f * (std::exp(e) - 1.0f);   // 1.0 at e = 1
  v->engineVolume = engineVolume;
  if (qSndVoice* engine = v->voices[0]) {
    qSndSetPitch(engine, pitchScale * t * 0.02f);
    qSndSetVolume(engine, engineVolume);
    qSndSetVoicePosition(engine, &v->position, &v->velocity, 1);
  }
  if (qSndVoice* wind = v->voices[1]) {
    const float speed = std::sqrt(v->velocity.x * v->velocity.x + v->velocity.y * v->velocity.y +
                                  v->velocity.z * v->velocity.z);
    // The wind voice depends on speed alone, so it is still heard with the engine out.
    const float s = speed / 60.0f;
    qSndSetPitch(wind, pitchScale * s * 0.3f);
    qSndSetVolume(wind, volumeScale * s);
    qSndSetVoicePosition(wind, &v->position, &v->velocity, 1);
  }
}

namespace {
constexpr float kKmhPerUnitSpeed = 36.0f;               // km/h per world unit per second
// 1.09728 turns feet per second into km/h (0.3048 times 3.6), giving about 1225 km/h, or Mach 1 at
// roughly 34 world units per second.
constexpr float kSoundSpeedKmh = 1116.0f * 1.09728f;    // the speed of sound at sea level, 1116 ft/s
}  // namespace

// Computes the readings into g_veh.hud, then hands them to the HUD. The struct persists between
// frames, which the bingo warning depends on.
void VehFeedHud(CVehicle* v, int) {
  VehHudFeed& h = g_veh.hud;
  h.health = v->maxHealth != 0.0f ? v->health / v->maxHealth : 0.0f;
  const float speed = std::sqrt(v->velocity.x * v->velocity.x + v->velocity.y * v->velocity.y +
                                v->velocity.z * v->velocity.z);
  h.speedKmh = static_cast<int>(speed * kKmhPerUnitSpeed);
  h.throttlePercent = static_cast<int>(v->throttle * 100.0f + 0.5f);
  h.mach = speed * kKmhPerUnitSpeed / kSoundSpeedKmh;
  // Measured against internalFuel, so the value exceeds 1 while more than that is on board.
  h.fuel = v->fuelCapacity != 0.0f && v->internalFuel != 0.0f ? v->fuel / v->internalFuel : 0.0f;
  if (VehUnlimitedFuel()) {
    h.lowFuel = h.bingo = 0;
  } else {
    h.lowFuel = v->fuel < 362.88f;
    // The landing search runs on every 32nd call; in between, bingo keeps its last value.
    if (h.frameCounter++ > 30) {
      h.frameCounter = 0;
      const float d = HudObjListNearestLandingRange();
      // With fuel 400 and throttle 0.8 the endurance is 100. For a distance of 10 the need below
      // is about 68.4, and with the reserve of 60 that exceeds 100, so bingo comes on.
      const float endurance = v->throttle > 0.0f ? v->fuel / (v->throttle * 5.0f) : 500000.0f;
      float need = 0.0f;
      if (speed > 0.1f) need = v->throttle > 1.0f ? d * 4.0f : d / (0.0375f + 0.13583f * v->throttle);
      // Without a landing zone there is nowhere to turn back to.
      h.bingo = d < FLT_MAX && endurance < need + 60.0f;
    }
  }
  h.jamming = VehJammingFactor(v->position);
  HudSetHealth(h.health);
  HudSetSpeedThrottle(h.speedKmh, h.throttlePercent, h.mach);
  HudSetFuel(h.fuel, h.lowFuel, h.bingo);
  HudRadarSetJamming(h.jamming);
  HudRadarSetOwner(v);
}

// Returns 0 at or beyond the jammer radius and 1 right at a jammer. The nearest active one decides
// and several do not add up. Squared horizontal distances are used, so half the radius gives 0.75,
// whatever the height.
float VehJammingFactor(const qVec3& position) {
  const float r2 = g_playerConsts.jammerSq;
  float m = r2;
  for (int i = 0; i < g_veh.jammerCount; ++i) {
    dwNode* n = g_veh.jammers[i];
    if (!n || !(n->flags & dwFlag::active)) continue;
    qVec3 p;
    dwNodeGetWorldPosition(n, &p);
    m = std::min(m, qVecDistSqXZ(&p, &position));
  }
  // The test on r2 also prevents a division by zero when the radius is zero.
  return r2 > 0.0f && m < r2 ? 1.0f - m / r2 : 0.0f;
}

// Chooses the HUD layout from the view type, padlock and head direction without touching any
// state. A ladder of -1 tells VehChooseView to leave the pitch ladder alone.
HudViewChoice VehHudViewFor(int viewType, int padlock, float yaw, float pitch, int replicate) {
  constexpr float kCentre = 0.008726646f;   // half a degree
  const bool centred = std::fabs(yaw) <= kCentre && std::fabs(pitch) <= kCentre;
  HudViewChoice c{1, 0, 1};
  if (viewType != 6 && viewType != 8) {
    c.ladder = viewType == 0 && centred;
    return c;
  }
  if (!centred) return HudViewChoice{0, 0, 3};
  // Without a padlock the head-up view and the dashboard keep the ladder as
  // the camera's view type left it.
  if (viewType == 8) return HudViewChoice{1, padlock ? 1 : -1, 1};
  if (padlock) return HudViewChoice{1, 1, replicate ? 2 : 3};
  return replicate ? HudViewChoice{1, -1, 2} : HudViewChoice{1, 1, 3};
}

void VehChooseView() {
  float yaw = 0.0f, pitch = 0.0f;
  CamGetHeadLook(&yaw, &pitch);
  const HudViewChoice c = VehHudViewFor(CamGetViewType(), VehPadlockOn(), yaw, pitch, CfgGetReplicate());
  HudSetHeadUpLayers(c.layers);
  if (c.ladder >= 0) HudShowPitchLadder(c.ladder);
  // Selects a view only when it differs from the present one, so calling this repeatedly does not
  // reselect it.
  if (c.view != HudGetViewId()) HudSelectView(c.view);
}

// Changes which vehicle is watched. Control and the player state follow only when it is the
// player's own, so watching another aircraft leaves controlled as it was.
void VehSetCurrent(CVehicle* v) {
  if (!v) return;
  g_veh.viewed = v;
  if (v == g_veh.player) {
    g_veh.controlled = v;
    v->state = VEH_STATE_PLAYER;
  }
  HudMapFollowVehicle(v);
  CamSnapToVehicle(v);
  // A HUD view id of 0 is left as it is.
  if (HudGetViewId()) VehChooseView();
}

// Takes the player's flight state from the model's world pose, the reverse of the usual direction.
// Position and orientation must be set before the matrix and heading are rebuilt.
void VehSyncPlayerFromModel() {
  CVehicle* p = g_veh.player;
  if (!p || !p->modelNode) return;
  dwNodeGetWorldPosition(p->modelNode, &p->position);
  dwNodeGetWorldRotation(p->modelNode, &p->angles);
  // The flight goes on from the attitude the sequence left, not the one before it.
  qQuatFromEuler(&p->orientation, p->angles.yaw, p->angles.pitch, p->angles.roll);
  p->BuildMatrix();
  p->UpdateHeading();
  VehResetSweep(p);
  p->state = VEH_STATE_PLAYER;
}

// Moves the point vertically onto the plane, keeping x and z. For a plane through the origin with
// normal (0.6, 0.8, 0), x = 4 gives y = -3. A vertical plane has no single height there, so the
// plane point's own is used.
void VehHeightOnPlane(qVec3* point, const qVec3& planePoint, const qVec3& normal) {
  if (normal.y == 0.0f) {
    point->y = planePoint.y;
    return;
  }
  point->y = planePoint.y - (normal.x * (point->x - planePoint.x) + normal.z * (point->z - planePoint.z)) / normal.y;
}

void VehStallWarning() {
  if (qSndEntry* s = qSndFind("snd_stall_warning")) qSndPlay(s, 1.0f);
}

// Starts the anim without a model node, unlike MoveExhaust, which passes the vehicle's. An unknown
// name does nothing.
void VehStartAnim(const char* name) {
  if (qEffAnim* a = qEffAnimFind(name)) qEffAnimStart(a, nullptr, nullptr);
}
