// The events of an anim's sequences: each reads its payload in place (and
// writes its run-time state and name caches back into it), acts on the
// anim's nodes, and reports whether it is done.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "qClass.h"
#include "qEffAnim.h"
#include "qEffAnimEvent.h"
#include "qError.h"
#include "qModel.h"
#include "qSound.h"
#include "qTwoDText.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qeff_events.h"
#include "qeff_private.h"

namespace {

// Runs the single events of an animation sequence. qeffAnimRunEvent checks the payload size and
// picks a handler, which reads its fields, acts on nodes, lights, sounds, cameras or the screen,
// and returns a code for done, still running, rewound, jumped or invalid. Events with a duration
// share the frame time left in the module state: each takes its part and leaves the rest to the
// next. Running values and resolved names are written back into the payload, so an event carries
// its own state between frames, and the starting flag sets that state up.
qEffAnimModule& M() { return g_qEffAnim; }

// Turns an index from a payload into a node: -100 is the anim's root, -200 the node it is attached
// to, and 1 upwards the node table. Index 0 and anything out of range give null, so callers must
// be ready for that.
dwNode* NodeAt(qEffAnim* a, int index) {
  if (index == -100) return a->root;
  if (index == -200) return a->attach;
  if (index >= 1 && index < static_cast<int>(a->nodes.size())) return a->nodes[size_t(index)].node;
  return nullptr;
}

// The node's origin (for -200 the attach offset in the attach node's frame)
// in world coordinates, plus an offset in world axes; the offset alone without a node.
qVec3 PointThrough(qEffAnim* a, int index, const qVec3& offset) {
  dwNode* n = NodeAt(a, index);
  qVec3 p{0, 0, 0};
  // The attach offset is in the attach node's frame and so must be set before the transform; for
  // other nodes the origin is transformed.
  if (index == -200) p = a->attachOffset;
  if (n) dwNodeLocalToWorld(n, &p);
  return {p.x + offset.x, p.y + offset.y, p.z + offset.z};
}

// The step of a timed event this frame, taken from the frame time left.
float TimedStep(const qEffSequence* s, float duration, bool* done) {
  // The event time must already include this frame. With a duration of 1.0, an event time of 1.05
  // and 0.1 of the frame left, the event ran over by 0.05: the step is 0.05 and 0.05 remains for
  // the next event.
  const float elapsed = s->eventTime;
  float step = M().frameLeft;
  if (elapsed > duration) step = M().frameLeft - (elapsed - duration);
  // An event kept running past its end can have overrun by more than the frame holds; the step is
  // then zero, not negative.
  if (step < 0.0f) step = 0.0f;
  // Taking the step out of the shared frame time is a side effect callers rely on, so some call
  // this without using the step.
  M().frameLeft -= step;
  *done = elapsed >= duration;
  return step;
}

void SetOpacity(dwNode* n, float v) {
  if (!n || n->classType != DW_CLASS_OBJECT3D) return;
  if (v > 1.0f) v = 1.0f;
  // The opacity switch follows the value: from 0.00001 up it is on, below that off. Handlers that
  // must leave the switch alone call dwObject3DSetOpacity directly.
  dwObject3DSetOpacityIsSet(n, v >= 0.00001f ? 1 : 0);
  dwObject3DSetOpacity(n, v);
}

// Reads translation, rotation and scale of a camera or object3d. A camera reports a scale of 1;
// for other classes the result is false and the outputs are left unset.
bool GetTRS(dwNode* n, qVec3* t, qVec3* r, qVec3* s) {
  if (!n) return false;
  if (n->classType == DW_CLASS_CAMERA) {
    dwCameraGetTranslate(n, &t->x, &t->y, &t->z);
    dwCameraGetRotate(n, &r->x, &r->y, &r->z);
    *s = {1, 1, 1};
    return true;
  }
  if (n->classType != DW_CLASS_OBJECT3D) return false;
  dwObject3DGetTranslate(n, &t->x, &t->y, &t->z);
  dwObject3DGetRotate(n, &r->x, &r->y, &r->z);
  dwObject3DGetScale(n, &s->x, &s->y, &s->z);
  return true;
}

// With by set the vector is added to the present translation, otherwise it replaces it. Null and
// nodes that are neither camera nor object3d are passed over, so handlers need not check first.
void SetTranslate(dwNode* n, const qVec3& v, bool by) {
  if (!n) return;
  if (n->classType == DW_CLASS_CAMERA)
    by ? dwCameraTranslateBy(n, v.x, v.y, v.z) : dwCameraSetTranslate(n, v.x, v.y, v.z);
  else if (n->classType == DW_CLASS_OBJECT3D)
    by ? dwObject3DTranslateBy(n, v.x, v.y, v.z) : dwObject3DTranslate(n, v.x, v.y, v.z);
}

void SetRotate(dwNode* n, const qVec3& v, bool by) {
  if (!n) return;
  if (n->classType == DW_CLASS_CAMERA)
    by ? dwCameraRotateBy(n, v.x, v.y, v.z) : dwCameraSetRotate(n, v.x, v.y, v.z);
  else if (n->classType == DW_CLASS_OBJECT3D)
    by ? dwObject3DRotateBy(n, v.x, v.y, v.z) : dwObject3DRotate(n, v.x, v.y, v.z);
}

void SetScale(dwNode* n, qVec3 v) {
  if (!n || n->classType != DW_CLASS_OBJECT3D) return;
  // Zero and negative scales are lifted to 0.001 on each axis, which keeps a shrinking node from
  // collapsing to a flat or mirrored one: (-2, 0, 3) becomes (0.001, 0.001, 3).
  v.x = v.x < 0.001f ? 0.001f : v.x;
  v.y = v.y < 0.001f ? 0.001f : v.y;
  v.z = v.z < 0.001f ? 0.001f : v.z;
  dwObject3DScale(n, v.x, v.y, v.z);
}

// Gives a + b * k, the step used by the running values below. With a zero vector for a it is a
// plain scaling.
qVec3 Add(const qVec3& a, const qVec3& b, float k) { return qVecAdd(a, qVecScale(b, k)); }

using AnimName = qEvField<qEvName<Q_ANIM_NAME>>;

// A name resolved once into an index cache of the payload.
template <typename Cache>
int CachedAnim(uint8_t* e, AnimName name, qEvField<Cache> cache) {
  // A cached index is accepted on its range alone, without comparing the name again, so anims must
  // not change places while the payload is in use. Index 0 stands for not found, which is why the
  // search starts at 1.
  const int index = qEvGet(e, cache);
  if (index > 0 && index < qEffAnimCount()) return index;
  const std::string n = qEvGet(e, name);
  for (int i = 1; i < qEffAnimCount(); ++i) {
    if (qEffAnimAt(i)->name != n) continue;
    qEvPut(e, cache, static_cast<Cache>(i));
    return i;
  }
  // A failed search stores nothing, so the name is looked up again at the next run and an anim
  // added later can still be found.
  return 0;
}

int CachedSequence(qEffAnim* a, uint8_t* e, AnimName name, qEvField<int32_t> cache) {
  int index = qEvGet(e, cache);
  // Sequences count from 0, so unlike the anim cache a zero here is a resolved index; an
  // unresolved cache has to hold a negative or out-of-range number.
  if (index >= 0 && index < static_cast<int>(a->sequences.size())) return index;
  const std::string n = qEvGet(e, name);
  for (size_t i = 0; i < a->sequences.size(); ++i) {
    if (a->sequences[i].name != n) continue;
    qEvPut(e, cache, static_cast<int32_t>(i));
    return static_cast<int>(i);
  }
  return -1;
}

int CachedTable(qEffAnim* a, uint8_t* e, AnimName name, qEvField<int32_t> cache, bool light) {
  int index = qEvGet(e, cache);
  const auto& table = light ? a->lights : a->soundNodes;
  // Besides the range, the cached entry must still have its node; if not, the name is resolved
  // anew.
  if (index > 0 && index < static_cast<int>(table.size()) && table[size_t(index)].node) return index;
  const std::string n = qEvGet(e, name);
  index = light ? qeffAnimLightIndex(a, n.c_str()) : qeffAnimSoundIndex(a, n.c_str());
  if (index > 0) qEvPut(e, cache, index);
  return index;
}

void SwitchTableNode(qEffNamedNode& e, bool on, bool light) {
  if (on) {
    light ? dwNodeSetActive(e.node, 1) : dwSoundSetActive(e.node, 1);
    // The attached mark records that the node is in the world, so switching on twice adds it once.
    // A failed add leaves the mark at 0, and the next switch-on tries again.
    if (!e.attached && M().world) {
      const int r = light ? dwWorldAddLight(M().world, e.node) : dwWorldAddSound(M().world, e.node);
      if (r == DW_OK) e.attached = 1;
    }
  } else {
    light ? dwNodeSetActive(e.node, 0) : dwSoundSetActive(e.node, 0);
    // Removal depends on the same mark, so a node this code did not add is not taken out of the
    // world.
    if (e.attached && M().world) {
      light ? dwWorldDeleteLight(M().world, e.node) : dwWorldDeleteSound(M().world, e.node);
      e.attached = 0;
    }
  }
}

int EvSound(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Sound;
  if (!M().animSound) return Q_EVENT_DONE;
  const int ref = qEvGet(e, F::soundRef);
  // References count from 1. A bad index or an empty entry ends the event at once, so the sequence
  // goes on without the sound.
  if (ref < 1 || ref >= static_cast<int>(a->soundRefs.size()) || !a->soundRefs[size_t(ref)].sound) return Q_EVENT_DONE;
  qSndEntry* sound = a->soundRefs[size_t(ref)].sound;
  const int node = qEvGet(e, F::node);
  // A table node places the sound in the world. The special indexes -100 and -200 are below 1 and
  // so play it without a position, like no node at all.
  if (node >= 1) {
    const qVec3 p = PointThrough(a, node, qEvGet(e, F::offset));
    qSndPlayAt(sound, &p, 1.0f, nullptr);
  } else {
    qSndPlay(sound, 1.0f);
  }
  return Q_EVENT_DONE;
}

int EvSoundNode(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::SoundNode;
  const int index = CachedTable(a, e, F::name, F::cache, false);
  if (index <= 0) return Q_EVENT_DONE;
  qEffNamedNode& s = a->soundNodes[size_t(index)];
  // With anim sounds off, the switch is cleared in the payload itself before it is read on the
  // next line, so the node gets switched off.
  if (!M().animSound) qEvPut(e, F::on, 0u);
  SwitchTableNode(s, qEvGet(e, F::on) != 0, false);
  const uint8_t flags = qEvGet(e, F::flags);
  const qVec3 p = qEvGet(e, F::position);
  const int node = qEvGet(e, F::node);
  if (flags & F::Flag::position) dwSoundSetPosition(s.node, p.x, p.y, p.z);
  // Comes after the plain position so that it wins when both flags are set: the same vector then
  // serves as an offset in world axes from the node.
  if ((flags & F::Flag::fromNode) && node >= 1 && NodeAt(a, node)) {
    const qVec3 w = PointThrough(a, node, p);
    dwSoundSetPosition(s.node, w.x, w.y, w.z);
  }
  return Q_EVENT_DONE;
}

int EvEffect(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Effect;
  const int ref = qEvGet(e, F::effectRef);
  if (ref < 1 || ref >= static_cast<int>(a->effectRefs.size()) || a->effectRefs[size_t(ref)].index < 0)
    return Q_EVENT_DONE;
  const qVec3 p = PointThrough(a, qEvGet(e, F::node), qEvGet(e, F::offset));
  qEffSpawnEffect(a->effectRefs[size_t(ref)].index, &p);
  return Q_EVENT_DONE;
}

int EvLight(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Light;
  namespace Flag = qEv::Light::Flag;
  const int index = CachedTable(a, e, F::name, F::cache, true);
  if (index <= 0) return Q_EVENT_DONE;
  qEffNamedNode& l = a->lights[size_t(index)];
  dwNode* n = l.node;
  // The light is switched and put in or out of the world first; the settings below are applied in
  // either case, so a light can be prepared while off.
  SwitchTableNode(l, qEvGet(e, F::on) != 0, true);
  qEvGet(e, F::pointSource) ? dwLightSetPointSource(n) : dwLightSetDirectedSource(n);
  const uint32_t flags = qEvGet(e, F::flags);
  const qVec3 pos = qEvGet(e, F::position), ori = qEvGet(e, F::orientation), colour = qEvGet(e, F::colour);
  if (flags & Flag::position) dwLightSetTranslate(n, pos.x, pos.y, pos.z);
  // Overrides the plain position when both flags are set, using the same vector as an offset from
  // the node.
  if ((flags & Flag::fromNode) && NodeAt(a, qEvGet(e, F::node))) {
    const qVec3 w = PointThrough(a, qEvGet(e, F::node), pos);
    dwLightSetTranslate(n, w.x, w.y, w.z);
  }
  if (flags & Flag::orientation) dwLightSetOrientation(n, ori.x, ori.y, ori.z);
  if (flags & Flag::ranges) dwLightSetRanges(n, qEvGet(e, F::range1), qEvGet(e, F::range2));
  if (flags & Flag::colour) dwLightSetColor(n, colour.x, colour.y, colour.z);
  if (flags & Flag::ambient) dwLightSetAmbient(n, qEvGet(e, F::ambient));
  if (flags & Flag::diffuse) dwLightSetDiffuse(n, qEvGet(e, F::diffuse));
  if (flags & Flag::directional) dwLightSetDirectional(n, static_cast<int>(qEvGet(e, F::directional)));
  if (flags & Flag::saturated) dwLightSetSaturated(n, static_cast<int>(qEvGet(e, F::saturated)));
  return Q_EVENT_DONE;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int EvLightChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::LightChange;
  const int index = CachedTable(a, e, F::name, F::cache, true);
  bool done;
  const float step = TimedStep(s, qEvGet(e, F::duration), &done);
  if (index <= 0) return Q_EVENT_DONE;
  dwNode* n = a->lights[size_t(index)].node;
  auto* l = static_cast<dwLight*>(n->classData);
  // The running speeds live beside the start speeds, which stay as authored, so the event can
  // start again after a loop with its first values.
  if (starting) {
    qEvPut(e, F::range1Speed, qEvGet(e, F::startRange1Speed));
    qEvPut(e, F::range2Speed, qEvGet(e, F::startRange2Speed));
    qEvPut(e, F::colourSpeed, qEvGet(e, F::startColourSpeed));
  }
  // Works on the light's present ranges, not on values kept in the event. The old speed moves the
  // range and is then raised by the acceleration, so the order of these lines decides the curve.
  float r1 = l->range1 + qEvGet(e, F::range1Speed) * step, r2 = l->range2 + qEvGet(e, F::range2Speed) * step;
  // Keeps the ranges ordered and non-negative: -0.5 and 0.2 become 1 and then 2, since 0.2 lies
  // below the corrected first range.
  if (r1 < 0.0f) r1 = 1.0f;
  if (r2 < r1) r2 = r1 + 1.0f;
  qEvPut(e, F::range1Speed, qEvGet(e, F::range1Speed) + qEvGet(e, F::range1Accel) * step);
  qEvPut(e, F::range2Speed, qEvGet(e, F::range2Speed) + qEvGet(e, F::range2Accel) * step);
  dwLightSetRanges(n, r1, r2);
  const qVec3 speed = qEvGet(e, F::colourSpeed);
  // Each colour part is held to 0..1 as it is written, while its speed goes on changing; a part at
  // its limit turns back once its speed changes sign.
  dwLightSetColor(n, Clamp01(l->color[0] + speed.x * step), Clamp01(l->color[1] + speed.y * step),
                  Clamp01(l->color[2] + speed.z * step));
  qEvPut(e, F::colourSpeed, Add(speed, qEvGet(e, F::colourAccel), step));
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvMove(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Move;
  dwNode* target = NodeAt(a, qEvGet(e, F::target));
  // Without a reference node the position is used as it is. With the relative flag the whole
  // point, reference included, is added to the target's translation.
  const qVec3 p = PointThrough(a, qEvGet(e, F::reference), qEvGet(e, F::position));
  SetTranslate(target, p, (qEvGet(e, F::flags) & F::Flag::relative) != 0);
  return Q_EVENT_DONE;
}

int EvRotate(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Rotate;
  namespace Flag = qEv::Rotate::Flag;
  dwNode* target = NodeAt(a, qEvGet(e, F::target));
  if (!target) return Q_EVENT_DONE;
  const uint32_t flags = qEvGet(e, F::flags);
  qVec3 angles = qEvGet(e, F::angles);
  // Cameras never take a reference rotation; they go this way even when a reference flag is set.
  if (target->classType == DW_CLASS_CAMERA || !(flags & (Flag::addReference | Flag::addReferenceWorld))) {
    SetRotate(target, angles, (flags & Flag::relative) != 0);
    return Q_EVENT_DONE;
  }
  dwNode* ref = NodeAt(a, qEvGet(e, F::reference));
  // The first flag adds the reference's own angles and needs an object3d. If it is another class,
  // the world-rotation flag still gets its turn below. Without a usable reference the event's
  // angles stand alone.
  if (ref && (flags & Flag::addReference) && ref->classType == DW_CLASS_OBJECT3D) {
    qVec3 r;
    dwObject3DGetRotate(ref, &r.x, &r.y, &r.z);
    angles = Add(angles, r, 1.0f);
  } else if (ref && (flags & Flag::addReferenceWorld)) {
    qEuler w;
    dwNodeGetWorldRotation(ref, &w);
    angles = Add(angles, {w.pitch, w.yaw, w.roll}, 1.0f);
  }
  // Sums with a reference are set as absolute angles; the relative flag has no effect on this
  // path.
  SetRotate(target, angles, false);
  return Q_EVENT_DONE;
}

int EvInterpolate(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::Interpolate;
  namespace Flag = qEv::Interpolate::Flag;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  const uint8_t flags = qEvGet(e, F::flags);
  bool done;
  const float step = TimedStep(s, qEvGet(e, F::duration), &done);
  if (!n) return Q_EVENT_DONE;
  // The start values are set and the first step is added in the same call. If the event also ends
  // within this frame, the end values below have the last word.
  if (starting) {
    if (flags & Flag::translate) SetTranslate(n, qEvGet(e, F::translateStart), false);
    if (flags & Flag::rotate) SetRotate(n, qEvGet(e, F::rotateStart), false);
    if (flags & Flag::scale) SetScale(n, qEvGet(e, F::scaleStart));
    if (flags & Flag::opacity) SetOpacity(n, qEvGet(e, F::opacityStart));
  }
  // Writes the exact end values in place of a last step, so rounding in the summed rates does not
  // remain.
  if (done) {
    if (flags & Flag::translate) SetTranslate(n, qEvGet(e, F::translateEnd), false);
    if (flags & Flag::rotate) SetRotate(n, qEvGet(e, F::rotateEnd), false);
    if (flags & Flag::scale) SetScale(n, qEvGet(e, F::scaleEnd));
    if (flags & Flag::opacity) SetOpacity(n, qEvGet(e, F::opacityEnd));
    return Q_EVENT_DONE;
  }
  const qVec3 zero{0, 0, 0};
  if (flags & Flag::translate) SetTranslate(n, Add(zero, qEvGet(e, F::translateRate), step), true);
  if (flags & Flag::rotate) SetRotate(n, Add(zero, qEvGet(e, F::rotateRate), step), true);
  qVec3 t, r, sc;
  // There is no relative call for scale or opacity, so the present value is read, advanced and
  // written back. Something else changing the node meanwhile is therefore built upon, not undone.
  if ((flags & Flag::scale) && GetTRS(n, &t, &r, &sc)) SetScale(n, Add(sc, qEvGet(e, F::scaleRate), step));
  float opacity;
  if ((flags & Flag::opacity) && n->classType == DW_CLASS_OBJECT3D && dwObject3DGetOpacity(n, &opacity) == DW_OK)
    SetOpacity(n, opacity + qEvGet(e, F::opacityRate) * step);
  return Q_EVENT_RUNNING;
}

int EvOpacity(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Opacity;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  // Any value but 1 switches the opacity off. The value itself is a separate choice, so an event
  // may flip the switch and keep the stored opacity.
  dwObject3DSetOpacityIsSet(n, qEvGet(e, F::override) == 1 ? 1 : 0);
  if (qEvGet(e, F::setValue) == 1) dwObject3DSetOpacity(n, qEvGet(e, F::opacity));
  return Q_EVENT_DONE;
}

// Three-way: 1 switches on, 0 switches off, and any other value leaves the switch as it is.
void OpacitySwitch(dwNode* n, int value) {
  if (value == 1) dwObject3DSetOpacityIsSet(n, 1);
  if (value == 0) dwObject3DSetOpacityIsSet(n, 0);
}

int EvOpacityChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::OpacityChange;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  bool done;
  const float step = TimedStep(s, qEvGet(e, F::duration), &done);
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  if (starting) {
    OpacitySwitch(n, qEvGet(e, F::startSwitch));
    dwObject3DSetOpacity(n, qEvGet(e, F::startOpacity));
  }
  if (done) {
    OpacitySwitch(n, qEvGet(e, F::endSwitch));
    dwObject3DSetOpacity(n, qEvGet(e, F::endOpacity));
    return Q_EVENT_DONE;
  }
  float opacity;
  if (dwObject3DGetOpacity(n, &opacity) != DW_OK) return Q_EVENT_DONE;
  // Written directly, not through SetOpacity, so the switch chosen at the start holds for the
  // whole change, even while the opacity passes through zero.
  dwObject3DSetOpacity(n, opacity + qEvGet(e, F::rate) * step);
  return Q_EVENT_RUNNING;
}

int EvChild(qEffAnim* a, uint8_t* e, bool add) {
  namespace F = qEv::Child;
  const int p = qEvGet(e, F::parent), c = qEvGet(e, F::child);
  // Table nodes alone are accepted here; NodeAt would also resolve -100 and -200, so the test
  // comes before it.
  dwNode* parent = p >= 1 ? NodeAt(a, p) : nullptr;
  dwNode* child = c >= 1 ? NodeAt(a, c) : nullptr;
  if (!parent || !child) return Q_EVENT_DONE;
  if (!add) {
    dwNodeDeleteChild(parent, child);
    return Q_EVENT_DONE;
  }
  // A node already under this parent is not added a second time, so repeating the event in a loop
  // leaves one link.
  for (int i = 0; i < parent->childCount; ++i)
    if (parent->children[i] == child) return Q_EVENT_DONE;
  dwNodeAddChild(parent, child);
  return Q_EVENT_DONE;
}

int EvCameraSet(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::CameraSet;
  namespace Flag = qEv::CameraSet::Flag;
  dwNode* c = NodeAt(a, qEvGet(e, F::camera));
  if (!c || c->classType != DW_CLASS_CAMERA) return Q_EVENT_DONE;
  const uint8_t f = qEvGet(e, F::flags);
  float nearClip, farClip, zx, zy;
  // The clip, field of view and zoom calls take two values at once. The present pair is fetched so
  // that a half whose flag is missing is written back unchanged.
  dwCameraGetNearFarClip(c, &nearClip, &farClip);
  if (f & (Flag::nearClip | Flag::farClip))
    dwCameraSetNearFarClip(c, (f & Flag::nearClip) ? qEvGet(e, F::nearClip) : nearClip,
                           (f & Flag::farClip) ? qEvGet(e, F::farClip) : farClip);
  if (f & Flag::lod) dwCameraSetLODMultiplier(c, qEvGet(e, F::lod));
  const auto* cam = static_cast<const dwCamera*>(c->classData);
  // The unflagged half comes from the base field of view stored with the camera, so setting one
  // axis hands the other back as it was.
  if (f & (Flag::fovX | Flag::fovY))
    dwCameraSetFOV(c, (f & Flag::fovX) ? qEvGet(e, F::fovX) : cam->baseFov[0],
                   (f & Flag::fovY) ? qEvGet(e, F::fovY) : cam->baseFov[1]);
  dwCameraGetZoom(c, &zx, &zy);
  if (f & (Flag::zoomX | Flag::zoomY))
    dwCameraSetZoom(c, (f & Flag::zoomX) ? qEvGet(e, F::zoomX) : zx, (f & Flag::zoomY) ? qEvGet(e, F::zoomY) : zy);
  return Q_EVENT_DONE;
}

int EvWakeEnd(qEffAnim* a, uint8_t* e, bool wake) {
  namespace F = qEv::Sequence;
  const int index = CachedSequence(a, e, F::sequence, F::cache);
  if (index < 0) return Q_EVENT_DONE;
  qEffSequence& s = a->sequences[size_t(index)];
  // Waking affects a dormant sequence only; one that is waiting, running or finished keeps its
  // state. Ending works from any state.
  if (wake && s.state == Q_SEQ_DORMANT) s.state = Q_SEQ_WAITING;
  if (!wake) s.state = Q_SEQ_FINISHED;
  return Q_EVENT_DONE;
}

int EvChained(qEffAnim* a, qEffSequence*, uint8_t* e, bool starting) {
  namespace F = qEv::ChainedAnim;
  namespace Flag = qEv::ChainedAnim::Flag;
  const int slot = qEvGet(e, F::slot);
  // A slot outside the table gives null: the other anim can still be started, but it cannot be
  // waited for.
  qEffChainSlot* held = slot >= 0 && slot < static_cast<int>(a->slots.size()) ? &a->slots[size_t(slot)] : nullptr;
  if (starting) {
    // Forgets the anim of an earlier run first, so that a failed start below does not leave the
    // event watching the old one.
    if (held) held->started = nullptr;
    const int index = CachedAnim(e, F::anim, F::cache);
    qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
    if (!other) return Q_EVENT_DONE;
    dwNode* root = NodeAt(a, qEvGet(e, F::root));
    const uint16_t flags = qEvGet(e, F::flags);
    const int place = qEvGet(e, F::placeNode);
    // The started anim inherits the velocity of this one.
    const float v[3] = {a->velocity.x, a->velocity.y, a->velocity.z};
    qEffAnim* started = nullptr;
    if (flags & Flag::place) {
      // Placing needs its node: without one nothing is started, rather than starting at the bare
      // offset.
      if (!NodeAt(a, place)) return Q_EVENT_DONE;
      const qVec3 p = PointThrough(a, place, qEvGet(e, F::offset));
      qVec3 rot = qEvGet(e, F::rotation);
      if (flags & Flag::placeRotation) {
        qEuler w;
        dwNodeGetWorldRotation(NodeAt(a, place), &w);
        rot = Add(rot, {w.pitch, w.yaw, w.roll}, 1.0f);
      }
      const float pos[3] = {p.x, p.y, p.z}, r[3] = {rot.x, rot.y, rot.z};
      started = qEffAnimStartAt(other, root, pos, r, v);
    } else if (flags & Flag::attach) {
      const qVec3 o = qEvGet(e, F::offset);
      const float off[3] = {o.x, o.y, o.z};
      started = qEffAnimStartAttached(other, root, NodeAt(a, place), off, v);
    } else {
      started = qEffAnimStart(other, root, v);
    }
    // May store null when nothing was started; the test after this block then ends the event at
    // once.
    if (held) held->started = started;
    if (!(flags & Flag::wait)) return Q_EVENT_DONE;
  }
  if (!held || !held->started) return Q_EVENT_DONE;
  // Reached on the starting frame and on each later one while waiting. Both running states hold
  // the sequence here; any other state lets it go on and frees the slot.
  const uint8_t st = held->started->state;
  if (st == Q_ANIM_RUNNING || st == Q_ANIM_RUNNING_DEACTIVATED) return Q_EVENT_RUNNING;
  held->started = nullptr;
  return Q_EVENT_DONE;
}

int EvAnimOp(uint8_t* e, int type) {
  namespace F = qEv::AnimOp;
  const int index = CachedAnim(e, F::anim, F::cache);
  qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
  if (!other) return Q_EVENT_DONE;
  // One payload layout serves three event types, so the type passed by the dispatcher decides the
  // action.
  if (type == qEvType::stopAnim) qEffAnimStop(other);
  if (type == qEvType::activateAnim) qEffAnimActivate(other, nullptr);
  if (type == qEvType::deactivateAnim) qEffAnimDeactivate(other);
  return Q_EVENT_DONE;
}

int EvFog(uint8_t* e) {
  namespace F = qEv::Fog;
  dwNode* w = M().world;
  if (!w) return Q_EVENT_DONE;
  const uint8_t f = qEvGet(e, F::flags);
  const qVec3 colour = qEvGet(e, F::colour);
  // Each setting has its own flag, so an event can change the colour, say, and leave range and
  // altitude as they are.
  if (f & F::Flag::state) dwWorldSetFogState(w, qEvGet(e, F::state));
  if (f & F::Flag::colour) dwWorldSetFogColor(w, colour.x, colour.y, colour.z);
  if (f & F::Flag::altitude) dwWorldSetFogAltitude(w, qEvGet(e, F::altitude1), qEvGet(e, F::altitude2));
  if (f & F::Flag::range) dwWorldSetFogRange(w, qEvGet(e, F::range1), qEvGet(e, F::range2));
  return Q_EVENT_DONE;
}

int EvLoop(qEffAnim* a, qEffSequence* s, uint8_t* e) {
  namespace F = qEv::Loop;
  // Counted before the test, so the limit is the number of times the body plays: with a limit of 3
  // and a count starting at 0, passes one and two rewind and the third ends the loop.
  ++s->loopCount;
  s->loopTime += s->time;
  const uint32_t flags = qEvGet(e, F::flags);
  const int count = qEvGet(e, F::countLimit);
  const float time = qEvGet(e, F::timeLimit);
  // A count of -1 loops without end. The time limit below is looked at only when the count flag is
  // absent, and a negative time also means no end.
  if ((flags & F::Flag::count) && count != -1 && count == s->loopCount) return Q_EVENT_DONE;
  if (!(flags & F::Flag::count) && (flags & F::Flag::time) && time >= 0.0f && time <= s->loopTime) return Q_EVENT_DONE;
  if (a->elapsed > 86400.0f) a->elapsed = 86400.0f;
  // The rewound code keeps the caller from treating the loop event as finished and stepping past
  // it, now that the sequence stands at its beginning again.
  qeffAnimRewind(s);
  s->state = Q_SEQ_WAITING;
  return Q_EVENT_REWOUND;
}

// Looks for something straight above a point, up to the given height: true means the way up is
// blocked, false that it is open or there is no world.
bool SkyHit(const qVec3& from, float height) {
  if (!M().world) return false;
  const qVec3 to{from.x, from.y + height, from.z};
  dClsDIResult result{};
  // First-hit-only is a setting shared by all queries. It is turned on because any hit answers the
  // question, and turned off again below so that later queries still collect all theirs.
  dClsDISetFirstHitOnly(1);
  dClsDISetExcludeFlags(dwFlag::los_transparent);
  const bool hit = dClsDIIntersectSegment(M().world, &result, &from, &to) == 0;
  dClsDISetFirstHitOnly(0);
  return hit;
}

// The condition of an if or else-if event; the node of a sky test is the if-event's.
bool Condition(qEffAnim* a, const uint8_t* e, int nodeIndex) {
  namespace F = qEv::ElseIf;
  namespace Flag = qEv::ElseIf::Flag;
  const uint32_t flags = qEvGet(e, F::flags);
  const float t = qEvGet(e, F::threshold);
  // The flags are tried in order and the first one set decides alone; the ones after it are not
  // combined with it. Here the threshold is the chance of a yes, so 0.25 is true about one time in
  // four.
  if (flags & Flag::random) return qeffAnimRandom() <= t;
  if (flags & Flag::distance) {
    if (!M().viewerSet || !a->target) return false;
    qVec3 p;
    dwNodeGetWorldPosition(a->target, &p);
    // Compares squared distances, so the threshold holds a square as well: 2500 means within 50
    // units.
    return qVecDistSq(&p, &M().viewer) <= t;
  }
  if (flags & Flag::skyFromViewer) return M().viewerSet && SkyHit(M().viewer, t);
  if (flags & Flag::skyFromNode) {
    dwNode* n = NodeAt(a, nodeIndex);
    if (!n) return false;
    qVec3 p;
    dwNodeGetWorldPosition(n, &p);
    // The node's own surfaces are left out for the test, or the segment starting at its position
    // could hit the node itself. They must be turned on again before returning.
    dwNodeSetIntersectSurface(n, 0);
    const bool hit = SkyHit(p, t);
    dwNodeSetIntersectSurface(n, 1);
    return hit;
  }
  if (flags & Flag::effectsLevel) return M().effectsLevel >= qEvGet(e, F::level);
  return false;
}
// Condition reads both event types through the else-if fields, which works as long as these three
// sit at the same offsets in the if event.
static_assert(qEv::If::flags.offset == qEv::ElseIf::flags.offset &&
              qEv::If::threshold.offset == qEv::ElseIf::threshold.offset &&
              qEv::If::level.offset == qEv::ElseIf::level.offset);

// Moves the current event to the next event of one of the given types; false
// at the end of the block (the current event is then the end).
bool ScanTo(qEffSequence* s, bool (*stop)(uint8_t type)) {
  // Starts behind the current event, so repeated calls move on from branch to branch. Blocks are
  // taken as flat: no depth is counted, and the first event of a wanted type stops the search.
  uint32_t at = s->current + qEvGet(&s->events[s->current], qEv::Header::size);
  while (at + Q_ANIM_EVENT_HEADER <= s->events.size()) {
    const uint8_t* e = &s->events[at];
    const uint32_t size = qEvGet(e, qEv::Header::size);
    // A size below the header would stop the scan from advancing, and one beyond the block would
    // lead outside it; both end the search as if the block were over.
    if (size < Q_ANIM_EVENT_HEADER || size > s->events.size() - at) break;
    if (stop(qEvGet(e, qEv::Header::type))) {
      s->current = at;
      return true;
    }
    at += size;
  }
  s->current = static_cast<uint32_t>(s->events.size());
  return false;
}

bool IsBranch(uint8_t t) { return t == qEvType::elseBranch || t == qEvType::elseIfTest || t == qEvType::endIf; }
bool IsEndIf(uint8_t t) { return t == qEvType::endIf; }

int EvIf(qEffAnim* a, qEffSequence* s, uint8_t* e) {
  const int nodeIndex = qEvGet(e, qEv::If::node);
  // Done means the caller goes on with the event after the current one, which here is the first of
  // the if branch.
  if (Condition(a, e, nodeIndex)) return Q_EVENT_DONE;
  // Each turn stops at the next else, else-if or end-if. A true else-if ends the search with that
  // event current, so its branch runs next; a false one lets the scan continue from there.
  while (ScanTo(s, IsBranch)) {
    const uint8_t* b = &s->events[s->current];
    if (qEvGet(b, qEv::Header::type) != qEvType::elseIfTest) return Q_EVENT_DONE;   // else or end-if: passed over
    if (Condition(a, b, nodeIndex)) return Q_EVENT_DONE;
  }
  // No branch event was found; the current position is now the end of the block, and the jumped
  // code tells the caller it was moved.
  return Q_EVENT_JUMPED;
}

// Meeting an else or else-if while running in order means the branch before it was taken, so the
// remaining branches are skipped.
int EvSkipToEndIf(qEffSequence* s) { return ScanTo(s, IsEndIf) ? Q_EVENT_DONE : Q_EVENT_JUMPED; }

int EvCallback(qEffAnim* a, uint8_t* e) {
  // The event's value goes along as the last argument, so one callback can tell several callback
  // events apart.
  if (a->done) a->done(a, a->doneUser, qEvGet(e, qEv::Callback::value));
  return Q_EVENT_DONE;
}

int EvMessage(uint8_t* e) {
  const int index = qEvGet(e, qEv::Message::message);
  if (index < 0 || index >= static_cast<int>(M().messages.size())) return Q_EVENT_DONE;
  const auto& m = M().messages[size_t(index)];
  // The second part of an entry is the id of a localised text, with 0 for none. If there is no
  // such text, the literal string of the entry is shown.
  const char* text = m.second ? qUtlLocMessage(m.second) : nullptr;
  q2DShowMessage(text ? text : m.first.c_str(), 3.0f);
  return Q_EVENT_DONE;
}

// ---------------------------------------------------------------------------
// Key tracks: keys back to back from offset 32, each with its channels.

uint32_t KeySize(uint32_t channels) {
  namespace K = qEv::Key;
  // A key has no stored length: it follows from the channel bits. With translate and scale set, it
  // is the header plus two channels.
  uint32_t count = 0;
  for (const uint32_t channel : {K::translate, K::rotate, K::scale})
    if (channels & channel) ++count;
  return K::kHeader + K::kChannel * count;
}

void ApplyKey(dwNode* n, const uint8_t* key, float t) {
  namespace K = qEv::Key;
  const uint32_t channels = qEvGet(key, K::channels);
  // The channels lie packed in the order translate, rotate, scale, and an absent one takes no
  // room, so the pointer moves on only past those present.
  const uint8_t* c = key + K::kHeader;
  if (channels & K::translate) {
    // The pose is base plus rate times the time into the key, set absolutely. It depends on no
    // earlier frame, so uneven frame times add no drift.
    SetTranslate(n, Add(qEvGet(c, K::base), qEvGet(c, K::rate), t), false);
    c += K::kChannel;
  }
  if (channels & K::rotate) {
    const qVec3 v = qEvGet(c, K::base);
    const qQuat base{v.x, v.y, v.z, qEvGet(c, K::baseW)};
    // The rate is axis times angle per second; the quaternion takes half the angle.
    const qVec3 half = Add({0, 0, 0}, qEvGet(c, K::rate), 0.5f * t);
    qQuat turn, q;
    qQuatFromRotVec(&half, &turn);
    qQuatMultiply(&turn, &base, &q);
    qMtx3x4 m{};
    // SetRotate takes angles, so the quaternion goes through a matrix to get them.
    qQuatToMatrix(&q, &m);
    qEuler e;
    qAngFromMatrix(&m, &e);
    SetRotate(n, {e.pitch, e.yaw, e.roll}, false);
    c += K::kChannel;
  }
  if (channels & K::scale) SetScale(n, Add(qEvGet(c, K::base), qEvGet(c, K::rate), t));
}

// Whether a whole key starts at the offset of the event.
bool KeyFits(const uint8_t* e, uint32_t size, uint32_t at) {
  // The first test must come first: the channel bits may be read only once the header is known to
  // lie within the event.
  return at + qEv::Key::kHeader <= size && at + KeySize(qEvGet(e + at, qEv::Key::channels)) <= size;
}

int EvKeyTrack(qEffAnim* a, qEffSequence* s, uint8_t* e, uint32_t size, bool starting) {
  namespace F = qEv::KeyTrack;
  namespace K = qEv::Key;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  if (starting) {
    // The place in the track is kept in the payload: time into the key, offset of the key, and the
    // number of keys finished.
    qEvPut(e, F::keyTime, 0.0f);
    qEvPut(e, F::key, static_cast<int32_t>(K::kFirst));
    qEvPut(e, F::keyCount, 0);
  }
  const float elapsed = s->eventTime;
  // One long frame can pass several short keys, so the loop goes on until a key covers the elapsed
  // time or the track ends. Key times count from the start of the event, not from the key before.
  for (;;) {
    const uint32_t at = static_cast<uint32_t>(qEvGet(e, F::key));
    // Also ends the event when the stored offset does not point at a complete key, before anything
    // is read from there.
    if (at < K::kFirst || !KeyFits(e, size, at)) return Q_EVENT_DONE;
    const uint8_t* key = e + at;
    const float start = qEvGet(key, K::start), end = qEvGet(key, K::end);
    // In a gap before the next key the node holds its pose. The frame time is used up, so later
    // events of the sequence wait.
    if (elapsed < start) {
      M().frameLeft = 0.0f;
      return Q_EVENT_RUNNING;
    }
    if (elapsed <= end) {
      qEvPut(e, F::keyTime, elapsed - start);
      if (n) ApplyKey(n, key, elapsed - start);
      M().frameLeft = 0.0f;
      return Q_EVENT_RUNNING;
    }
    const uint32_t channels = qEvGet(key, K::channels);
    const uint32_t next = at + KeySize(channels);
    const bool more = KeyFits(e, size, next);
    // The end pose is set when this is the last key, or when the next key has other channels and
    // so would leave some of these short of their end. With equal channels the next key takes them
    // over.
    if (!more || qEvGet(e + next, K::channels) != channels) {
      if (n) ApplyKey(n, key, end - start);
    }
    qEvPut(e, F::keyTime, 0.0f);
    qEvPut(e, F::keyCount, qEvGet(e, F::keyCount) + 1);
    if (!more) {
      bool done;
      // Called for its effect on the frame time: with a last key ending at 2.0, an event time of
      // 2.1 and 0.25 left, it takes 0.15 and leaves 0.1 to the next event.
      TimedStep(s, end, &done);
      return Q_EVENT_DONE;
    }
    qEvPut(e, F::key, static_cast<int32_t>(next));
  }
}

int EvTextureFrame(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::TextureFrame;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  if (!(qEvGet(e, F::flags) & F::Flag::set) || !n || !n->model) return Q_EVENT_DONE;
  // The cycle is restarted first and the wanted frame set after it, since the other order would
  // let the restart undo the choice.
  dModModelCycleRestart(n->model);
  dModModelSetCycleFrame(n->model, qEvGet(e, F::frame));
  return Q_EVENT_DONE;
}

// The two points of an attached anim: a node's own point, or an offset
// carried through a node, or nothing.
int EvAttachedAnim(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::AttachedAnim;
  namespace Flag = qEv::AttachedAnim::Flag;
  const int index = CachedAnim(e, F::anim, F::cache);
  qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
  if (!other) return Q_EVENT_DONE;
  const uint32_t f = qEvGet(e, F::flags);
  // The event's own offset goes before the offset this anim was started with; with neither flag it
  // is the node's origin. The second point is chosen the same way.
  qVec3 first = (f & Flag::firstOwnOffset)     ? qEvGet(e, F::firstOffset)
                : (f & Flag::firstStartOffset) ? a->attachOffset
                                               : qVec3{0, 0, 0};
  qVec3 second = (f & Flag::secondOwnOffset)     ? qEvGet(e, F::secondOffset)
                 : (f & Flag::secondStartOffset) ? a->secondOffset
                                                 : qVec3{0, 0, 0};
  dwNode* firstNode = NodeAt(a, qEvGet(e, F::firstNode));
  dwNode* secondNode = NodeAt(a, qEvGet(e, F::secondNode));
  dwNode* attach = nullptr;
  // Attaching hands over the node and leaves the offset in its frame, so the point can follow the
  // node. Going through a node turns the offset into a world point now and passes no node, so the
  // point stays put.
  if (f & Flag::attachFirst) {
    attach = firstNode;
  } else if (f & Flag::throughFirst) {
    if (firstNode) dwNodeLocalToWorld(firstNode, &first);
  } else if (f & Flag::attachStart) {
    attach = a->attach;
  } else if ((f & Flag::throughStart) && a->attach) {
    // Changes the local copy; the attach offset of this anim stays in its node's frame.
    dwNodeLocalToWorld(a->attach, &first);
  }
  dwNode* secondAttach = nullptr;
  if (f & Flag::attachSecond) {
    secondAttach = secondNode;
  } else if (f & Flag::throughSecond) {
    if (secondNode) dwNodeLocalToWorld(secondNode, &second);
  } else if (f & Flag::attachStartSecond) {
    secondAttach = a->second;
  } else if ((f & Flag::throughStartSecond) && a->second) {
    dwNodeLocalToWorld(a->second, &second);
  }
  const float o1[3] = {first.x, first.y, first.z}, o2[3] = {second.x, second.y, second.z};
  qEffAnim* started = qEffAnimStartAttached2(other, nullptr, attach, o1, secondAttach, o2);
  const int slot = qEvGet(e, F::slot);
  // The slot is overwritten even when the start failed, so it never keeps an older anim.
  if (slot >= 0 && slot < static_cast<int>(a->slots.size())) a->slots[size_t(slot)].started = started;
  return Q_EVENT_DONE;
}

int EvCameraChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::CameraChange;
  namespace Flag = qEv::CameraChange::Flag;
  dwNode* c = NodeAt(a, qEvGet(e, F::camera));
  bool done;
  const float step = TimedStep(s, qEvGet(e, F::duration), &done);
  if (!c || c->classType != DW_CLASS_CAMERA) return Q_EVENT_DONE;
  const uint8_t f = qEvGet(e, F::flags);
  auto* cam = static_cast<dwCamera*>(c->classData);
  // The ramps in the order of the flag bits.
  const qEvField<qEvRamp> ramps[7] = {F::nearClip, F::farClip, F::lod, F::fovX, F::fovY, F::zoomX, F::zoomY};
  // Starts from the camera's present values, so that a member of a pair without its flag is
  // written back unchanged by the two-value calls below.
  float current[7] = {cam->nearClip, cam->farClip, cam->lodMultiplier, cam->baseFov[0], cam->baseFov[1],
                      cam->zoom[0], cam->zoom[1]};
  for (int i = 0; i < 7; ++i) {
    // Bit i of the flags belongs to entry i of both tables, so the three orders must stay in step:
    // bit 3, for instance, drives the x field of view.
    if (!(f & (1 << i))) continue;
    const qEvRamp v = qEvGet(e, ramps[i]);
    current[i] = starting ? v.start : done ? v.end : current[i] + v.rate * step;
  }
  if (f & (Flag::nearClip | Flag::farClip)) dwCameraSetNearFarClip(c, current[0], current[1]);
  if (f & Flag::lod) dwCameraSetLODMultiplier(c, current[2]);
  if (f & (Flag::fovX | Flag::fovY)) dwCameraSetFOV(c, current[3], current[4]);
  if (f & (Flag::zoomX | Flag::zoomY)) dwCameraSetZoom(c, current[5], current[6]);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

// ---------------------------------------------------------------------------
// Motion: ballistic flight with bounces on the ground below.

// The ground height under p from an altitude query, with the root's own
// surfaces left out; false when nothing is below.
bool GroundBelow(qEffAnim* a, const qVec3& p, float* ground) {
  if (!M().world) return false;
  dClsDIResult result{};
  // The root's surfaces are off during the query, otherwise a flying object could land on itself.
  // They go back on before the result is looked at, so the early return below does not leave them
  // off.
  if (a->root) dwNodeSetAltitudeSurface(a->root, 0);
  const bool hit = dClsDIAltitude(M().world, &result, &p) == 0 && result.count > 0;
  if (a->root) dwNodeSetAltitudeSurface(a->root, 1);
  if (!hit) return false;
  // Takes the surface nearest in height, and after the first hit only ones less than 10 above the
  // point. From a height of 100 with hits at 140, 95 and 108, it goes from 140 to 95 and stays
  // there, as 108 is 8 away and 95 only 5.
  float g = result.hits[0].point.y;
  // The count can be larger than the table of hits, so both limits are needed.
  for (int i = 1; i < result.count && i < DW_DI_MAX_HITS; ++i) {
    const float h = result.hits[i].point.y;
    if (std::fabs(h - p.y) < std::fabs(g - p.y) && h - p.y < 10.0f) g = h;
  }
  *ground = g;
  return true;
}

void MotionStart(qEffAnim* a, dwNode* n, uint8_t* e, uint32_t f) {
  namespace F = qEv::Motion;
  namespace Flag = qEv::Motion::Flag;
  // The time without ground is used by motions that have no duration; those with one end by the
  // clock.
  if (!(f & Flag::fixedDuration)) qEvPut(e, F::airborne, 0.0f);
  if (f & Flag::grow) qEvPut(e, F::scaleRate, qEvGet(e, F::startScaleRate));
  if (f & Flag::spin) qEvPut(e, F::spin, qEvGet(e, F::startSpin));
  if (f & Flag::startVelocity) {
    qEvPut(e, F::velocity, qEvGet(e, F::startVelocity));
    qEvPut(e, F::accel, qEvGet(e, F::startAccel));
  }
  // Comes after the fixed start values and replaces them when both flags are set.
  if (f & Flag::randomLaunch) {
    auto lerp = [](float lo, float hi, float r) { return lo + (hi - lo) * r; };
    const float heading =
        lerp(qEvGet(e, F::headingLow), qEvGet(e, F::headingHigh), qeffAnimRandom()) * 3.14159265f / 180.0f;
    const float elevation = lerp(qEvGet(e, F::elevationLow), qEvGet(e, F::elevationHigh), qeffAnimRandom());
    const float speed = lerp(qEvGet(e, F::speedLow), qEvGet(e, F::speedHigh), qeffAnimRandom());
    const float accel = lerp(qEvGet(e, F::accelLow), qEvGet(e, F::accelHigh), qeffAnimRandom());
    qVec3 h;
    qAngDirXZ(&h, heading);
    const float fr = elevation / 90.0f, k = 1.0f - std::fabs(fr);
    // Elevation is mapped linearly, not by sine and cosine: 90 degrees gives straight up, 30 gives
    // a third up and two thirds along the heading. The vector is not normalised, so slanted
    // launches are slower than the drawn speed.
    const qVec3 dir{k * h.x, fr, k * h.z};
    qEvPut(e, F::launchDirection, dir);
    qEvPut(e, F::startVelocity, Add({0, 0, 0}, dir, speed));
    qEvPut(e, F::velocity, Add({0, 0, 0}, dir, speed));
    qEvPut(e, F::startAccel, Add({0, 0, 0}, dir, accel));
    qEvPut(e, F::accel, Add({0, 0, 0}, dir, accel));
  }
  if (f & (Flag::tumblePath | Flag::tumbleLaunch)) qEvPut(e, F::tumble, qEvGet(e, F::tumbleStart));
  const float gravity = qEvGet(e, F::gravity);
  if ((f & Flag::bounce) && !(f & Flag::localGravity)) {
    qVec3 acc = qEvGet(e, F::accel);
    // Gravity is added with its own sign, so a pull downwards needs a negative value.
    acc.y += gravity;
    qEvPut(e, F::accel, acc);
  }
  const bool moving = (f & Flag::addStartVelocity) && (a->flags & qAnimFlag::moving);
  // Motion is applied in the node's own frame, so world vectors, such as gravity under the local
  // flag or the velocity the anim was started with, must be turned into that frame.
  if (((f & Flag::localGravity) && (f & Flag::bounce)) || moving) {
    // The node's rotation to its ancestors, transposed: world vectors into its frame.
    qMtx3x4 m;
    qMtxPush(&m);
    qMtxIdentity();
    dwNodeBuildNodeToAncestorMatrix(n, Q_MTX_MULTIPLY_ROTATION);
    qMtx3x4 r;
    qMtxGetTop(&r);
    qMtxPop();
    auto carry = [&r](const qVec3& v) {
      // The dot products with the rows multiply by the transposed matrix, which undoes a pure
      // rotation; the matrix above is built from rotations alone for this reason.
      return qVec3{v.x * r.r0.x + v.y * r.r0.y + v.z * r.r0.z, v.x * r.r1.x + v.y * r.r1.y + v.z * r.r1.z,
                   v.x * r.r2.x + v.y * r.r2.y + v.z * r.r2.z};
    };
    // Added after the launch values have been written, or they would overwrite it.
    if (moving) qEvPut(e, F::velocity, Add(qEvGet(e, F::velocity), carry(a->velocity), 1.0f));
    if (f & Flag::bounce) qEvPut(e, F::accel, Add(qEvGet(e, F::accel), carry({0, gravity, 0}), 1.0f));
  }
}

// A bounce wakes the named sequence of the anim when it is dormant.
void WakeBounceSequence(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Motion;
  int index = qEvGet(e, F::bounceSequenceCache);
  if (index < 0 || index >= static_cast<int>(a->sequences.size())) {
    index = -1;
    const std::string name = qEvGet(e, F::bounceSequence);
    // Runs to the end of the list, so of several sequences with the same name the last is taken.
    for (size_t i = 0; i < a->sequences.size(); ++i)
      if (a->sequences[i].name == name) index = static_cast<int>(i);
    // A missing name is stored as -1, which fails the range test, so the search is repeated at the
    // next bounce.
    qEvPut(e, F::bounceSequenceCache, static_cast<int16_t>(index));
  }
  if (index < 0) return;
  qEffSequence& s = a->sequences[size_t(index)];
  if (s.state == Q_SEQ_DORMANT) s.state = Q_SEQ_WAITING;
}

int EvMotion(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::Motion;
  namespace Flag = qEv::Motion::Flag;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  if (!n || (n->classType != DW_CLASS_CAMERA && n->classType != DW_CLASS_OBJECT3D)) return Q_EVENT_DONE;
  const uint32_t f = qEvGet(e, F::flags);
  // Must run before the velocity is read below, because it writes the first velocity into the
  // payload.
  if (starting) MotionStart(a, n, e, f);
  const bool fixed = (f & Flag::fixedDuration) != 0;
  bool timedDone = false;
  float step;
  if (fixed) {
    step = TimedStep(s, qEvGet(e, F::duration), &timedDone);
  } else {
    // Without a duration the motion takes the whole frame, so the events after it wait until the
    // flight ends.
    step = M().frameLeft;
    M().frameLeft = 0.0f;
  }
  qVec3 velocity = qEvGet(e, F::velocity);
  bool bounce = false, ended = false;
  qVec3 p{};
  // The position before the move: the ground test, the landing height and the bounce sound all use
  // it.
  dwNodeGetWorldPosition(n, &p);
  if (f & (Flag::startVelocity | Flag::randomLaunch)) {
    qVec3 d = Add({0, 0, 0}, velocity, step);
    if ((f & Flag::bounce) && !(f & Flag::noGround)) {
      float g;
      if (GroundBelow(a, p, &g)) {
        // The step would end below the ground, so it is cut short. From 5 above the ground with a
        // step of -10 it becomes -5 and the node lands exactly.
        if (d.y < 0.0f && p.y + d.y < g) {
          // When it also moves sideways, the landing height is raised by half the fall of this
          // step. In the case of the step of -10 from a height of 5, the ground counts as 5 and
          // the node stays level for this frame.
          if (std::fabs(velocity.x) >= 0.1f || std::fabs(velocity.z) >= 0.1f) g += std::fabs(d.y) * 0.5f;
          d.y = g - p.y;
          bounce = true;
        }
      } else if (!fixed) {
        // Nothing is below, so no bounce can end the flight. The time spent like this is added up,
        // and beyond 15 the motion ends. Finding ground again does not reset it.
        qEvPut(e, F::airborne, qEvGet(e, F::airborne) + step);
        if (qEvGet(e, F::airborne) > 15.0f) ended = true;
      }
    }
    SetTranslate(n, d, true);
    const float tumble = qEvGet(e, F::tumble);
    // Rolls the node about the horizontal axis across its path, in proportion to the distance
    // covered: a step along z turns it about x, one along x about z.
    if (f & Flag::tumblePath) SetRotate(n, {d.z * tumble, 0, -d.x * tumble}, true);
  }
  if (bounce) {
    const qVec3 acc = qEvGet(e, F::accel);
    const float speed2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    // Decides between another hop and the end by comparing squares. With an acceleration of 32, a
    // hit at speed 50 goes on with a fifth of the velocity, 10, while one at 20 ends the motion.
    if (speed2 >= acc.x * acc.x + acc.y * acc.y + acc.z * acc.z) {
      velocity = Add({0, 0, 0}, velocity, 0.2f);
    } else {
      ended = true;
    }
    if (f & Flag::wakeAtBounce) WakeBounceSequence(a, e);
    const int sound = qEvGet(e, F::bounceSound);
    if ((f & Flag::bounceSound) && M().animSound && sound > 0 && sound < static_cast<int>(a->soundRefs.size()) &&
        a->soundRefs[size_t(sound)].sound) {
      float full = qEvGet(e, F::fullVolumeSpeed);
      // A negative setting means ten times the size of gravity: with -32 full volume is reached at
      // 320, and a hit at speed 80 plays at 0.25. Zero plays every hit at full volume.
      if (full < 0.0f) full = 10.0f * std::fabs(qEvGet(e, F::gravity));
      // The speed is the one at impact, worked out before the velocity was cut down.
      const float speed = std::sqrt(speed2);
      qSndPlayAt(a->soundRefs[size_t(sound)].sound, &p, full > 0.0f && speed < full ? speed / full : 1.0f, nullptr);
    }
  }
  // An ended motion stops here, after its last move and sound, without updating velocity, spin,
  // scale or opacity.
  if (ended) return Q_EVENT_DONE;
  // The node has already moved with the old velocity; the new one serves the next frame. Spin,
  // tumble and scale below follow the same order.
  qEvPut(e, F::velocity, Add(velocity, qEvGet(e, F::accel), step));
  if (f & Flag::spin) {
    SetRotate(n, Add({0, 0, 0}, qEvGet(e, F::spin), step), true);
    qEvPut(e, F::spin, Add(qEvGet(e, F::spin), qEvGet(e, F::spinAccel), step));
  }
  if (f & Flag::tumbleLaunch) {
    const qVec3 u = qEvGet(e, F::launchDirection);
    const float t = qEvGet(e, F::tumble);
    // Like the roll along the path, but about the axis across the launch direction, so it keeps
    // its plane while the flight curves. It depends on time, not on distance.
    SetRotate(n, {u.z * step * t, 0, -u.x * step * t}, true);
    qEvPut(e, F::tumble, t + qEvGet(e, F::tumbleRate) * step);
  }
  qVec3 tr, rot, sc;
  if ((f & Flag::grow) && GetTRS(n, &tr, &rot, &sc)) {
    SetScale(n, Add(sc, qEvGet(e, F::scaleRate), step));
    qEvPut(e, F::scaleRate, Add(qEvGet(e, F::scaleRate), qEvGet(e, F::scaleAccel), step));
  }
  float opacity;
  if ((f & Flag::fade) && n->classType == DW_CLASS_OBJECT3D && dwObject3DGetOpacity(n, &opacity) == DW_OK)
    SetOpacity(n, opacity + qEvGet(e, F::opacityRate) * step);
  // A motion without a duration leaves by the two ended cases above; running is its normal result.
  return fixed && timedDone ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

// ---------------------------------------------------------------------------
// Stretch: an object3d between two points, facing the second.

float FastLength(float squared) {
  // Approximates a square root by halving the float's exponent as an integer; the constant puts
  // back the half of the exponent bias lost in the shift. 4 gives exactly 2, while 2 gives 1.5
  // instead of about 1.414. Zero gives a tiny positive number, so dividing by the result is
  // possible.
  uint32_t bits;
  std::memcpy(&bits, &squared, 4);
  bits = (bits >> 1) + 0x1fc00000u;
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

// The flags, offset and nodes of one end of a stretch.
struct StretchSide {
  // Flag masks, so that StretchEnd can treat both ends with the same code.
  uint32_t throughNode, throughAnim, freeze, own, anims;
  qEvField<qVec3> offset;
  qEvField<int16_t> node;
};

qVec3 StretchEnd(qEffAnim* a, uint8_t* e, uint32_t f, bool second, bool starting) {
  namespace F = qEv::Stretch;
  namespace Flag = qEv::Stretch::Flag;
  const StretchSide side = second ? StretchSide{Flag::bThroughNode, Flag::bThroughSecond, Flag::bFreeze,
                                                Flag::bOwnOffset, Flag::bSecondOffset, F::offsetB, F::nodeB}
                                  : StretchSide{Flag::aThroughNode, Flag::aThroughAttach, Flag::aFreeze,
                                                Flag::aOwnOffset, Flag::aAttachOffset, F::offsetA, F::nodeA};
  dwNode* startNode = second ? a->second : a->attach;
  const qVec3 startOffset = second ? a->secondOffset : a->attachOffset;
  // Freezing fixes the end where the start node is now: the point is carried to world coordinates
  // and stored over the event's offset.
  if (starting && (f & side.freeze)) {
    qVec3 p = (f & side.own) ? qEvGet(e, side.offset) : (f & side.anims) ? startOffset : qVec3{0, 0, 0};
    if (startNode) dwNodeLocalToWorld(startNode, &p);
    qEvPut(e, side.offset, p);
    // From now on the stored point counts as the event's own offset. Clearing the freeze bit in
    // the payload keeps it from being transformed a second time.
    f = (f & ~(side.freeze | side.anims)) | side.own;
    qEvPut(e, F::flags, f);
  }
  // Read again after the freeze, with the changed flags, so the starting frame uses the same rule
  // as the later ones.
  qVec3 p = (f & side.own) ? qEvGet(e, side.offset) : (f & side.anims) ? startOffset : qVec3{0, 0, 0};
  dwNode* through = (f & side.throughNode)   ? NodeAt(a, qEvGet(e, side.node))
                    : (f & side.throughAnim) ? startNode
                                             : nullptr;
  if (through) dwNodeLocalToWorld(through, &p);
  return p;
}

int EvStretch(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::Stretch;
  namespace Flag = qEv::Stretch::Flag;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  bool done;
  const float step = TimedStep(s, qEvGet(e, F::duration), &done);
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  const qVec3 pa = StretchEnd(a, e, qEvGet(e, F::flags), false, starting);
  // The flags are read afresh for each call because the first end may have rewritten them; using
  // an old copy would write the first end's freeze bit back.
  const qVec3 pb = StretchEnd(a, e, qEvGet(e, F::flags), true, starting);
  const uint32_t f = qEvGet(e, F::flags);
  // Both are fractions of the line from the first point to the second: 0.25 and 0.75 show its
  // middle half. The defaults cover all of it.
  float from = 0.0f, to = 1.0f;
  if (f & Flag::fromValue) from = qEvGet(e, F::fromStart);
  if (f & Flag::fromGrows) {
    if (starting) qEvPut(e, F::from, qEvGet(e, F::fromStart));
    // At the end the exact end value is used; until then the stored fraction advances by its rate.
    from = done ? qEvGet(e, F::fromEnd) : qEvGet(e, F::from) + qEvGet(e, F::fromRate) * step;
    qEvPut(e, F::from, from);
  }
  if (f & Flag::toValue) to = qEvGet(e, F::toStart);
  if (f & Flag::toGrows) {
    if (starting) qEvPut(e, F::to, qEvGet(e, F::toStart));
    to = done ? qEvGet(e, F::toEnd) : qEvGet(e, F::to) + qEvGet(e, F::toRate) * step;
    qEvPut(e, F::to, to);
  }
  const qVec3 ab{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
  const qVec3 p0 = Add(pa, ab, from), p1 = Add(pa, ab, to);
  const qVec3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const float length = FastLength(d.x * d.x + d.y * d.y + d.z * d.z);
  qEuler look;
  qAngLookAt(&p0, &p1, &look);
  dwObject3DTranslate(n, p0.x, p0.y, p0.z);
  dwObject3DRotate(n, look.pitch, look.yaw, 0.0f);
  float sx, sy, sz;
  dwObject3DGetScale(n, &sx, &sy, &sz);
  // The length becomes the z scale, so the model has to be one unit long on z for its end to meet
  // the second point. The floor keeps the scale from vanishing when both points meet.
  dwObject3DScale(n, sx, sy, length > 0.001f ? length : 0.001f);
  if (!done) return Q_EVENT_RUNNING;
  // Past its duration the event keeps running while the stretch is not yet longer than the limit;
  // the fractions stay at their end values, so the length changes only as the points move.
  if ((f & Flag::untilLength) && length <= qEvGet(e, F::lengthLimit)) return Q_EVENT_RUNNING;
  return Q_EVENT_DONE;
}

// ---------------------------------------------------------------------------
// Screen effects and detonations, handed to the overlay and the weapons.

float Ramp(const qEvRamp& v, float t, bool done) { return done ? v.end : v.start + v.rate * t; }

int EvScreenTint(qEffSequence* s, uint8_t* e) {
  namespace F = qEv::ScreenTint;
  bool done;
  const float duration = qEvGet(e, F::duration);
  // The step is not needed, since the ramps use the event time, but the call takes this event's
  // share of the frame and tells whether it is over.
  TimedStep(s, duration, &done);
  const float t = s->eventTime < duration ? s->eventTime : duration;
  const qEvField<qEvRamp> ramps[4] = {F::red, F::green, F::blue, F::strength};
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = Clamp01(Ramp(qEvGet(e, ramps[i]), t, done));
  // Rounds to the nearest step: 0.5 gives 127.5 + 0.5, so 128. The values were held to 0..1
  // before, so the cast cannot overflow.
  auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
  q2DOverlayTint(qVidPackRGB(byte(c[0]), byte(c[1]), byte(c[2])), c[3]);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvScreenRect(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  namespace F = qEv::ScreenRect;
  namespace Flag = qEv::ScreenRect::Flag;
  const uint16_t f = qEvGet(e, F::flags);
  const float duration = qEvGet(e, F::duration);
  // Turns two sizes in world units into pixels for the target's distance at the start, and stores
  // them as the size ramp used below. The duration must be above zero because the rate divides by
  // it.
  if (starting && (f & Flag::viewerSizes) && a->target && duration > 0.0f) {
    qVec3 p;
    dwNodeGetWorldPosition(a->target, &p);
    const float d = FastLength(qVecDistSq(&p, &M().viewer));
    float sx, sy;
    qProjGetScale(&sx, &sy);
    // Caps the size at a quarter of the longer screen side: 160 pixels at 640 by 480. A very near
    // target would otherwise fill the screen.
    const float limit = static_cast<float>(std::max(qVidRenderWidth(), qVidRenderHeight())) / 4.0f;
    // A size of 10 at distance 100 with a projection scale of 500 gives 10 / 100 * 500 = 50
    // pixels.
    const float from = std::min(qEvGet(e, F::nearSize) / d * sx, limit);
    const float to = std::min(qEvGet(e, F::farSize) / d * sx, limit);
    qEvPut(e, F::size, qEvRamp{from, to, (to - from) / duration});
  }
  bool done;
  TimedStep(s, duration, &done);
  const float t = s->eventTime < duration ? s->eventTime : duration;
  int x = 0, y = 0;
  if (f & Flag::projected) {
    const qVec3 p = PointThrough(a, qEvGet(e, F::node), qEvGet(e, F::offset));
    qVec3 screen;
    // A point that cannot be projected draws nothing this frame, but the event's time has been
    // taken above and it still ends on schedule.
    if (dModProjectPoint(&p, &screen) != 0) return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
    x = static_cast<int>(screen.x + 0.5f);
    y = static_cast<int>(screen.y + 0.5f);
  } else if (f & Flag::rampPosition) {
    x = static_cast<int>(Ramp(qEvGet(e, F::x), t, done));
    y = static_cast<int>(Ramp(qEvGet(e, F::y), t, done));
  }
  const int size = static_cast<int>(Ramp(qEvGet(e, F::size), t, done));
  const int second = static_cast<int>(Ramp(qEvGet(e, F::second), t, done));
  // Cut to a whole number first although it is passed as a float, so the value moves in whole
  // steps.
  const float third = static_cast<float>(static_cast<int>(Ramp(qEvGet(e, F::third), t, done)));
  const float fourth = static_cast<float>(static_cast<int>(Ramp(qEvGet(e, F::fourth), t, done)));
  q2DOverlayAddRect(x, y, 0, size, second, third, fourth);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvDetonate(qEffAnim* a, uint8_t* e) {
  namespace F = qEv::Detonate;
  dwNode* n = NodeAt(a, qEvGet(e, F::node));
  qVec3 p = qEvGet(e, F::offset);
  // The offset is in the node's frame and turns with it, unlike in PointThrough, where it is added
  // in world axes. Without a node it is already a world point.
  if (n) dwNodeLocalToWorld(n, &p);
  const std::string name = qEvGet(e, F::weapon);
  // The hook is optional; with none set the event passes without effect.
  if (qeffWeaponHooks().detonate) qeffWeaponHooks().detonate(name.c_str(), &p);
  return Q_EVENT_DONE;
}
}  // namespace

int qeffAnimRunEvent(qEffAnim* a, qEffSequence* s, uint8_t* e, uint32_t size, bool starting) {
  const int type = qEvGet(e, qEv::Header::type);
  // Handlers read their fields at fixed offsets without further checks, so a payload shorter than
  // its type needs is turned away here.
  if (size < qEffAnimEventMinSize(type)) return Q_EVENT_INVALID;
  switch (type) {
    case qEvType::sound: return EvSound(a, e);
    case qEvType::soundNode: return EvSoundNode(a, e);
    case qEvType::effect: return EvEffect(a, e);
    case qEvType::light: return EvLight(a, e);
    case qEvType::lightChange: return EvLightChange(a, s, e, starting);
    case qEvType::onOff:
      if (dwNode* n = NodeAt(a, qEvGet(e, qEv::OnOff::node)))
        dwNodeSetActive(n, static_cast<int>(qEvGet(e, qEv::OnOff::value)));
      return Q_EVENT_DONE;
    case qEvType::move: return EvMove(a, e);
    case qEvType::scale:
      if (dwNode* n = NodeAt(a, qEvGet(e, qEv::Scale::node))) SetScale(n, qEvGet(e, qEv::Scale::scale));
      return Q_EVENT_DONE;
    case qEvType::rotate: return EvRotate(a, e);
    case qEvType::motion: return EvMotion(a, s, e, starting);
    case qEvType::interpolate: return EvInterpolate(a, s, e, starting);
    // The one handler that needs the size, since the number of keys is found by walking to the end
    // of the payload.
    case qEvType::keyTrack: return EvKeyTrack(a, s, e, size, starting);
    case qEvType::opacity: return EvOpacity(a, e);
    case qEvType::opacityChange: return EvOpacityChange(a, s, e, starting);
    case qEvType::addChild: return EvChild(a, e, true);
    case qEvType::deleteChild: return EvChild(a, e, false);
    case qEvType::textureFrame: return EvTextureFrame(a, e);
    case qEvType::stretch: return EvStretch(a, s, e, starting);
    case qEvType::attachedAnim: return EvAttachedAnim(a, e);
    case qEvType::cameraSet: return EvCameraSet(a, e);
    case qEvType::cameraChange: return EvCameraChange(a, s, e, starting);
    case qEvType::wakeSequence: return EvWakeEnd(a, e, true);
    case qEvType::endSequence: return EvWakeEnd(a, e, false);
    case qEvType::chainedAnim: return EvChained(a, s, e, starting);
    case qEvType::stopAnim:
    case qEvType::activateAnim:
    case qEvType::deactivateAnim: return EvAnimOp(e, type);
    case qEvType::fog: return EvFog(e);
    case qEvType::loop: return EvLoop(a, s, e);
    case qEvType::ifTest: return EvIf(a, s, e);
    // Reached after the branch before has run, so both lead to the end-if; EvIf itself steps over
    // them when it looks for a branch.
    case qEvType::elseBranch:
    case qEvType::elseIfTest: return EvSkipToEndIf(s);
    case qEvType::endIf: return Q_EVENT_DONE;
    case qEvType::callback: return EvCallback(a, e);
    case qEvType::screenTint: return EvScreenTint(s, e);
    case qEvType::screenRect: return EvScreenRect(a, s, e, starting);
    case qEvType::message: return EvMessage(e);
    case qEvType::idle:
    case qEvType::spare: return Q_EVENT_DONE;
    case qEvType::detonate: return EvDetonate(a, e);
    default: return Q_EVENT_INVALID;
  }
}
