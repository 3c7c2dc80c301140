// The events of an anim's sequences: each reads its payload in place (and
// writes its run-time state and name caches back into it), acts on the
// anim's nodes, and reports whether it is done.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "qBytes.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qError.h"
#include "qModel.h"
#include "qSound.h"
#include "qTwoDText.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "qeff_events.h"
#include "qeff_private.h"

using namespace qbytes;

namespace {

qEffAnimModule& M() { return g_qEffAnim; }

int16_t I16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
qVec3 V3(const uint8_t* p) { return {GetF32(p), GetF32(p + 4), GetF32(p + 8)}; }
void PutV3(uint8_t* p, const qVec3& v) {
  PutF32(p, v.x);
  PutF32(p + 4, v.y);
  PutF32(p + 8, v.z);
}
std::string Name(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n)); }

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
  if (index == -200) p = a->attachOffset;
  if (n) dwNodeLocalToWorld(n, &p);
  return {p.x + offset.x, p.y + offset.y, p.z + offset.z};
}

// The step of a timed event this frame, taken from the frame time left.
float TimedStep(const qEffSequence* s, float duration, bool* done) {
  const float elapsed = s->eventTime;
  float step = M().frameLeft;
  if (elapsed > duration) step = M().frameLeft - (elapsed - duration);
  if (step < 0.0f) step = 0.0f;
  M().frameLeft -= step;
  *done = elapsed >= duration;
  return step;
}

void SetOpacity(dwNode* n, float v) {
  if (!n || n->classType != DW_CLASS_OBJECT3D) return;
  if (v > 1.0f) v = 1.0f;
  dwObject3DSetOpacityIsSet(n, v >= 0.00001f ? 1 : 0);
  dwObject3DSetOpacity(n, v);
}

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
  v.x = v.x < 0.001f ? 0.001f : v.x;
  v.y = v.y < 0.001f ? 0.001f : v.y;
  v.z = v.z < 0.001f ? 0.001f : v.z;
  dwObject3DScale(n, v.x, v.y, v.z);
}

qVec3 Add(const qVec3& a, const qVec3& b, float k) { return qVecAdd(a, qVecScale(b, k)); }

// A name resolved once into an index cache of the payload.
int CachedAnim(uint8_t* name, uint8_t* cache, bool i16) {
  int index = i16 ? I16(cache) : GetI32(cache);
  if (index > 0 && index < qEffAnimCount()) return index;
  const std::string n = Name(name, Q_ANIM_NAME);
  for (int i = 1; i < qEffAnimCount(); ++i) {
    if (qEffAnimAt(i)->name != n) continue;
    i16 ? PutU16(cache, static_cast<uint16_t>(i)) : PutI32(cache, i);
    return i;
  }
  return 0;
}

int CachedSequence(qEffAnim* a, uint8_t* name, uint8_t* cache) {
  int index = GetI32(cache);
  if (index >= 0 && index < static_cast<int>(a->sequences.size())) return index;
  const std::string n = Name(name, Q_ANIM_NAME);
  for (size_t i = 0; i < a->sequences.size(); ++i) {
    if (a->sequences[i].name != n) continue;
    PutI32(cache, static_cast<int>(i));
    return static_cast<int>(i);
  }
  return -1;
}

int CachedTable(qEffAnim* a, uint8_t* name, uint8_t* cache, bool light) {
  int index = GetI32(cache);
  const auto& table = light ? a->lights : a->soundNodes;
  if (index > 0 && index < static_cast<int>(table.size()) && table[size_t(index)].node) return index;
  const std::string n = Name(name, Q_ANIM_NAME);
  index = light ? _qEffAnimLightIndex(a, n.c_str()) : _qEffAnimSoundIndex(a, n.c_str());
  if (index > 0) PutI32(cache, index);
  return index;
}

void SwitchTableNode(qEffNamedNode& e, bool on, bool light) {
  if (on) {
    light ? dwNodeSetActive(e.node, 1) : dwSoundSetActive(e.node, 1);
    if (!e.attached && M().world) {
      const int r = light ? dwWorldAddLight(M().world, e.node) : dwWorldAddSound(M().world, e.node);
      if (r == DW_OK) e.attached = 1;
    }
  } else {
    light ? dwNodeSetActive(e.node, 0) : dwSoundSetActive(e.node, 0);
    if (e.attached && M().world) {
      light ? dwWorldDeleteLight(M().world, e.node) : dwWorldDeleteSound(M().world, e.node);
      e.attached = 0;
    }
  }
}

int EvSound(qEffAnim* a, uint8_t* e) {
  if (!M().animSound) return Q_EVENT_DONE;
  const int ref = I16(e + 12);
  if (ref < 1 || ref >= static_cast<int>(a->soundRefs.size()) || !a->soundRefs[size_t(ref)].sound) return Q_EVENT_DONE;
  qSndEntry* sound = a->soundRefs[size_t(ref)].sound;
  const int node = I16(e + 14);
  if (node >= 1) {
    const qVec3 p = PointThrough(a, node, V3(e + 16));
    qSndPlayAt(sound, &p, 1.0f, nullptr);
  } else {
    qSndPlay(sound, 1.0f);
  }
  return Q_EVENT_DONE;
}

int EvSoundNode(qEffAnim* a, uint8_t* e) {
  const int index = CachedTable(a, e + 12, e + 44, false);
  if (index <= 0) return Q_EVENT_DONE;
  qEffNamedNode& s = a->soundNodes[size_t(index)];
  if (!M().animSound) PutU32(e + 52, 0);
  SwitchTableNode(s, GetU32(e + 52) != 0, false);
  const uint8_t flags = e[48];
  const qVec3 p = V3(e + 60);
  if (flags & 1) dwSoundSetPosition(s.node, p.x, p.y, p.z);
  if ((flags & 2) && GetI32(e + 56) >= 1 && NodeAt(a, GetI32(e + 56))) {
    const qVec3 w = PointThrough(a, GetI32(e + 56), p);
    dwSoundSetPosition(s.node, w.x, w.y, w.z);
  }
  return Q_EVENT_DONE;
}

int EvEffect(qEffAnim* a, uint8_t* e) {
  const int ref = I16(e + 12);
  if (ref < 1 || ref >= static_cast<int>(a->effectRefs.size()) || a->effectRefs[size_t(ref)].index < 0)
    return Q_EVENT_DONE;
  const qVec3 p = PointThrough(a, I16(e + 14), V3(e + 16));
  qEffSpawnEffect(a->effectRefs[size_t(ref)].index, &p);
  return Q_EVENT_DONE;
}

int EvLight(qEffAnim* a, uint8_t* e) {
  const int index = CachedTable(a, e + 12, e + 44, true);
  if (index <= 0) return Q_EVENT_DONE;
  qEffNamedNode& l = a->lights[size_t(index)];
  dwNode* n = l.node;
  SwitchTableNode(l, GetU32(e + 52) != 0, true);
  GetU32(e + 56) ? dwLightSetPointSource(n) : dwLightSetDirectedSource(n);
  const uint32_t flags = GetU32(e + 48);
  const qVec3 pos = V3(e + 72), ori = V3(e + 84), colour = V3(e + 104);
  if (flags & 1) dwLightSetTranslate(n, pos.x, pos.y, pos.z);
  if ((flags & 2) && NodeAt(a, GetI32(e + 68))) {
    const qVec3 w = PointThrough(a, GetI32(e + 68), pos);
    dwLightSetTranslate(n, w.x, w.y, w.z);
  }
  if (flags & 4) dwLightSetOrientation(n, ori.x, ori.y, ori.z);
  if (flags & 8) dwLightSetRanges(n, GetF32(e + 96), GetF32(e + 100));
  if (flags & 0x10) dwLightSetColor(n, colour.x, colour.y, colour.z);
  if (flags & 0x20) dwLightSetAmbient(n, GetF32(e + 116));
  if (flags & 0x40) dwLightSetDiffuse(n, GetF32(e + 120));
  if (flags & 0x80) dwLightSetDirectional(n, static_cast<int>(GetU32(e + 60)));
  if (flags & 0x100) dwLightSetSaturated(n, static_cast<int>(GetU32(e + 64)));
  return Q_EVENT_DONE;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int EvLightChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  const int index = CachedTable(a, e + 12, e + 44, true);
  bool done;
  const float step = TimedStep(s, GetF32(e + 108), &done);
  if (index <= 0) return Q_EVENT_DONE;
  dwNode* n = a->lights[size_t(index)].node;
  auto* l = static_cast<dwLight*>(n->classData);
  if (starting) {
    PutF32(e + 64, GetF32(e + 48));
    PutF32(e + 68, GetF32(e + 52));
    PutV3(e + 96, V3(e + 72));
  }
  float r1 = l->range1 + GetF32(e + 64) * step, r2 = l->range2 + GetF32(e + 68) * step;
  if (r1 < 0.0f) r1 = 1.0f;
  if (r2 < r1) r2 = r1 + 1.0f;
  PutF32(e + 64, GetF32(e + 64) + GetF32(e + 56) * step);
  PutF32(e + 68, GetF32(e + 68) + GetF32(e + 60) * step);
  dwLightSetRanges(n, r1, r2);
  const qVec3 speed = V3(e + 96);
  dwLightSetColor(n, Clamp01(l->color[0] + speed.x * step), Clamp01(l->color[1] + speed.y * step),
                  Clamp01(l->color[2] + speed.z * step));
  PutV3(e + 96, Add(speed, V3(e + 84), step));
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvMove(qEffAnim* a, uint8_t* e) {
  dwNode* target = NodeAt(a, I16(e + 28));
  const qVec3 p = PointThrough(a, I16(e + 30), V3(e + 16));
  SetTranslate(target, p, (e[12] & 1) != 0);
  return Q_EVENT_DONE;
}

int EvRotate(qEffAnim* a, uint8_t* e) {
  dwNode* target = NodeAt(a, I16(e + 28));
  if (!target) return Q_EVENT_DONE;
  const uint32_t flags = GetU32(e + 12);
  qVec3 angles = V3(e + 16);
  if (target->classType == DW_CLASS_CAMERA || !(flags & 6)) {
    SetRotate(target, angles, (flags & 1) != 0);
    return Q_EVENT_DONE;
  }
  dwNode* ref = NodeAt(a, I16(e + 30));
  if (ref && (flags & 2) && ref->classType == DW_CLASS_OBJECT3D) {
    qVec3 r;
    dwObject3DGetRotate(ref, &r.x, &r.y, &r.z);
    angles = Add(angles, r, 1.0f);
  } else if (ref && (flags & 4)) {
    qEuler w;
    dwNodeGetWorldRotation(ref, &w);
    angles = Add(angles, {w.pitch, w.yaw, w.roll}, 1.0f);
  }
  SetRotate(target, angles, false);
  return Q_EVENT_DONE;
}

int EvInterpolate(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  dwNode* n = NodeAt(a, GetI32(e + 16));
  const uint8_t flags = e[12];
  bool done;
  const float step = TimedStep(s, GetF32(e + 140), &done);
  if (!n) return Q_EVENT_DONE;
  if (starting) {
    if (flags & 1) SetTranslate(n, V3(e + 32), false);
    if (flags & 2) SetRotate(n, V3(e + 68), false);
    if (flags & 4) SetScale(n, V3(e + 104));
    if (flags & 8) SetOpacity(n, GetF32(e + 20));
  }
  if (done) {
    if (flags & 1) SetTranslate(n, V3(e + 44), false);
    if (flags & 2) SetRotate(n, V3(e + 80), false);
    if (flags & 4) SetScale(n, V3(e + 116));
    if (flags & 8) SetOpacity(n, GetF32(e + 24));
    return Q_EVENT_DONE;
  }
  const qVec3 zero{0, 0, 0};
  if (flags & 1) SetTranslate(n, Add(zero, V3(e + 56), step), true);
  if (flags & 2) SetRotate(n, Add(zero, V3(e + 92), step), true);
  qVec3 t, r, sc;
  if ((flags & 4) && GetTRS(n, &t, &r, &sc)) SetScale(n, Add(sc, V3(e + 128), step));
  float opacity;
  if ((flags & 8) && n->classType == DW_CLASS_OBJECT3D && dwObject3DGetOpacity(n, &opacity) == DW_OK)
    SetOpacity(n, opacity + GetF32(e + 28) * step);
  return Q_EVENT_RUNNING;
}

int EvOpacity(qEffAnim* a, uint8_t* e) {
  dwNode* n = NodeAt(a, I16(e + 20));
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  dwObject3DSetOpacityIsSet(n, I16(e + 12) == 1 ? 1 : 0);
  if (I16(e + 14) == 1) dwObject3DSetOpacity(n, GetF32(e + 16));
  return Q_EVENT_DONE;
}

void OpacitySwitch(dwNode* n, int value) {
  if (value == 1) dwObject3DSetOpacityIsSet(n, 1);
  if (value == 0) dwObject3DSetOpacityIsSet(n, 0);
}

int EvOpacityChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  dwNode* n = NodeAt(a, GetI32(e + 12));
  bool done;
  const float step = TimedStep(s, GetF32(e + 32), &done);
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  if (starting) {
    OpacitySwitch(n, I16(e + 16));
    dwObject3DSetOpacity(n, GetF32(e + 20));
  }
  if (done) {
    OpacitySwitch(n, I16(e + 18));
    dwObject3DSetOpacity(n, GetF32(e + 24));
    return Q_EVENT_DONE;
  }
  float opacity;
  if (dwObject3DGetOpacity(n, &opacity) != DW_OK) return Q_EVENT_DONE;
  dwObject3DSetOpacity(n, opacity + GetF32(e + 28) * step);
  return Q_EVENT_RUNNING;
}

int EvChild(qEffAnim* a, uint8_t* e, bool add) {
  const int p = I16(e + 12), c = I16(e + 14);
  dwNode* parent = p >= 1 ? NodeAt(a, p) : nullptr;
  dwNode* child = c >= 1 ? NodeAt(a, c) : nullptr;
  if (!parent || !child) return Q_EVENT_DONE;
  if (!add) {
    dwNodeDeleteChild(parent, child);
    return Q_EVENT_DONE;
  }
  for (int i = 0; i < parent->childCount; ++i)
    if (parent->children[i] == child) return Q_EVENT_DONE;
  dwNodeAddChild(parent, child);
  return Q_EVENT_DONE;
}

int EvCameraSet(qEffAnim* a, uint8_t* e) {
  dwNode* c = NodeAt(a, GetI32(e + 16));
  if (!c || c->classType != DW_CLASS_CAMERA) return Q_EVENT_DONE;
  const uint8_t f = e[12];
  float nearClip, farClip, zx, zy;
  dwCameraGetNearFarClip(c, &nearClip, &farClip);
  if (f & 3) dwCameraSetNearFarClip(c, (f & 1) ? GetF32(e + 20) : nearClip, (f & 2) ? GetF32(e + 24) : farClip);
  if (f & 4) dwCameraSetLODMultiplier(c, GetF32(e + 28));
  const auto* cam = static_cast<const dwCamera*>(c->classData);
  if (f & 0x18)
    dwCameraSetFOV(c, (f & 8) ? GetF32(e + 32) : cam->baseFov[0], (f & 0x10) ? GetF32(e + 36) : cam->baseFov[1]);
  dwCameraGetZoom(c, &zx, &zy);
  if (f & 0x60) dwCameraSetZoom(c, (f & 0x20) ? GetF32(e + 40) : zx, (f & 0x40) ? GetF32(e + 44) : zy);
  return Q_EVENT_DONE;
}

int EvWakeEnd(qEffAnim* a, uint8_t* e, bool wake) {
  const int index = CachedSequence(a, e + 12, e + 44);
  if (index < 0) return Q_EVENT_DONE;
  qEffSequence& s = a->sequences[size_t(index)];
  if (wake && s.state == Q_SEQ_DORMANT) s.state = Q_SEQ_WAITING;
  if (!wake) s.state = Q_SEQ_FINISHED;
  return Q_EVENT_DONE;
}

int EvChained(qEffAnim* a, qEffSequence*, uint8_t* e, bool starting) {
  const int slot = I16(e + 50);
  qEffChainSlot* held = slot >= 0 && slot < static_cast<int>(a->slots.size()) ? &a->slots[size_t(slot)] : nullptr;
  if (starting) {
    if (held) held->started = nullptr;
    const int index = CachedAnim(e + 12, e + 48, true);
    qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
    if (!other) return Q_EVENT_DONE;
    dwNode* root = NodeAt(a, I16(e + 44));
    const uint16_t flags = GetU16(e + 46);
    const float v[3] = {a->velocity.x, a->velocity.y, a->velocity.z};
    qEffAnim* started = nullptr;
    if (flags & 1) {
      if (!NodeAt(a, I16(e + 52))) return Q_EVENT_DONE;
      const qVec3 p = PointThrough(a, I16(e + 52), V3(e + 56));
      qVec3 rot = V3(e + 68);
      if (flags & 4) {
        qEuler w;
        dwNodeGetWorldRotation(NodeAt(a, I16(e + 52)), &w);
        rot = Add(rot, {w.pitch, w.yaw, w.roll}, 1.0f);
      }
      const float pos[3] = {p.x, p.y, p.z}, r[3] = {rot.x, rot.y, rot.z};
      started = qEffAnimStartAt(other, root, pos, r, v);
    } else if (flags & 8) {
      const qVec3 o = V3(e + 56);
      const float off[3] = {o.x, o.y, o.z};
      started = qEffAnimStartAttached(other, root, NodeAt(a, I16(e + 52)), off, v);
    } else {
      started = qEffAnimStart(other, root, v);
    }
    if (held) held->started = started;
    if (!(flags & 0x10)) return Q_EVENT_DONE;
  }
  if (!held || !held->started) return Q_EVENT_DONE;
  const uint8_t st = held->started->state;
  if (st == Q_ANIM_RUNNING || st == Q_ANIM_RUNNING_DEACTIVATED) return Q_EVENT_RUNNING;
  held->started = nullptr;
  return Q_EVENT_DONE;
}

int EvAnimOp(uint8_t* e, int type) {
  const int index = CachedAnim(e + 12, e + 44, false);
  qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
  if (!other) return Q_EVENT_DONE;
  if (type == 25) qEffAnimStop(other);
  if (type == 26) qEffAnimActivate(other, nullptr);
  if (type == 27) qEffAnimDeactivate(other);
  return Q_EVENT_DONE;
}

int EvFog(uint8_t* e) {
  dwNode* w = M().world;
  if (!w) return Q_EVENT_DONE;
  const uint8_t f = e[44];
  if (f & 1) dwWorldSetFogState(w, GetI32(e + 48));
  if (f & 2) dwWorldSetFogColor(w, GetF32(e + 52), GetF32(e + 56), GetF32(e + 60));
  if (f & 4) dwWorldSetFogAltitude(w, GetF32(e + 64), GetF32(e + 68));
  if (f & 8) dwWorldSetFogRange(w, GetF32(e + 72), GetF32(e + 76));
  return Q_EVENT_DONE;
}

int EvLoop(qEffAnim* a, qEffSequence* s, uint8_t* e) {
  ++s->loopCount;
  s->loopTime += s->time;
  const uint32_t flags = GetU32(e + 12);
  if ((flags & 1) && I16(e + 16) != -1 && I16(e + 16) == s->loopCount) return Q_EVENT_DONE;
  if (!(flags & 1) && (flags & 2) && GetF32(e + 16) >= 0.0f && GetF32(e + 16) <= s->loopTime) return Q_EVENT_DONE;
  if (a->elapsed > 86400.0f) a->elapsed = 86400.0f;
  _qEffAnimRewind(s);
  s->state = Q_SEQ_WAITING;
  return Q_EVENT_REWOUND;
}

bool SkyHit(const qVec3& from, float height) {
  if (!M().world) return false;
  const qVec3 to{from.x, from.y + height, from.z};
  dClsDIResult result{};
  dClsDISetFirstHitOnly(1);
  dClsDISetExcludeFlags(dwFlag::los_transparent);
  const bool hit = dClsDIIntersectSegment(M().world, &result, &from, &to) == 0;
  dClsDISetFirstHitOnly(0);
  return hit;
}

bool Condition(qEffAnim* a, uint32_t flags, const uint8_t* threshold, int nodeIndex) {
  const float t = GetF32(threshold);
  if (flags & 1) return _qEffAnimRandom() <= t;
  if (flags & 2) {
    if (!M().viewerSet || !a->target) return false;
    qVec3 p;
    dwNodeGetWorldPosition(a->target, &p);
    return qVecDistSq(&p, &M().viewer) <= t;
  }
  if (flags & 8) return M().viewerSet && SkyHit(M().viewer, t);
  if (flags & 0x10) {
    dwNode* n = NodeAt(a, nodeIndex);
    if (!n) return false;
    qVec3 p;
    dwNodeGetWorldPosition(n, &p);
    dwNodeSetIntersectSurface(n, 0);
    const bool hit = SkyHit(p, t);
    dwNodeSetIntersectSurface(n, 1);
    return hit;
  }
  if (flags & 4) return M().effectsLevel >= GetI32(threshold);
  return false;
}

// Moves the current event to the next event of one of the given types; false
// at the end of the block (the current event is then the end).
bool ScanTo(qEffSequence* s, bool (*stop)(uint8_t type)) {
  uint32_t at = s->current + GetU32(&s->events[s->current] + 4);
  while (at + Q_ANIM_EVENT_HEADER <= s->events.size()) {
    const uint32_t size = GetU32(&s->events[at] + 4);
    if (size < Q_ANIM_EVENT_HEADER || size > s->events.size() - at) break;
    if (stop(s->events[at])) {
      s->current = at;
      return true;
    }
    at += size;
  }
  s->current = static_cast<uint32_t>(s->events.size());
  return false;
}

bool IsBranch(uint8_t t) { return t == 32 || t == 33 || t == 34; }
bool IsEndIf(uint8_t t) { return t == 34; }

int EvIf(qEffAnim* a, qEffSequence* s, uint8_t* e) {
  const int nodeIndex = GetI32(e + 16);
  if (Condition(a, GetU32(e + 12), e + 20, nodeIndex)) return Q_EVENT_DONE;
  while (ScanTo(s, IsBranch)) {
    uint8_t* b = &s->events[s->current];
    if (b[0] != 33) return Q_EVENT_DONE;   // else or end-if: passed over
    if (Condition(a, GetU32(b + 12), b + 20, nodeIndex)) return Q_EVENT_DONE;
  }
  return Q_EVENT_JUMPED;
}

int EvSkipToEndIf(qEffSequence* s) { return ScanTo(s, IsEndIf) ? Q_EVENT_DONE : Q_EVENT_JUMPED; }

int EvCallback(qEffAnim* a, uint8_t* e) {
  if (a->done) a->done(a, a->doneUser, GetU32(e + 12));
  return Q_EVENT_DONE;
}

int EvMessage(uint8_t* e) {
  const int index = GetI32(e + 12);
  if (index < 0 || index >= static_cast<int>(M().messages.size())) return Q_EVENT_DONE;
  const auto& m = M().messages[size_t(index)];
  const char* text = m.second ? qUtlLocMessage(m.second) : nullptr;
  q2DShowMessage(text ? text : m.first.c_str(), 3.0f);
  return Q_EVENT_DONE;
}


// ---------------------------------------------------------------------------
// Key tracks: keys back to back from offset 32, each with its channels.

uint32_t KeySize(uint32_t channels) {
  return 12 + 28 * (((channels & 1) ? 1 : 0) + ((channels & 2) ? 1 : 0) + ((channels & 4) ? 1 : 0));
}

void ApplyKey(dwNode* n, const uint8_t* key, float t) {
  const uint32_t channels = GetU32(key);
  const uint8_t* c = key + 12;
  if (channels & 1) {
    SetTranslate(n, Add(V3(c), V3(c + 16), t), false);
    c += 28;
  }
  if (channels & 2) {
    const qQuat base{GetF32(c), GetF32(c + 4), GetF32(c + 8), GetF32(c + 12)};
    // The rate is axis times angle per second; the quaternion takes half the angle.
    const qVec3 half = Add({0, 0, 0}, V3(c + 16), 0.5f * t);
    qQuat turn, q;
    qQuatFromRotVec(&half, &turn);
    qQuatMultiply(&turn, &base, &q);
    qMtx3x4 m{};
    qQuatToMatrix(&q, &m);
    qEuler e;
    qAngFromMatrix(&m, &e);
    SetRotate(n, {e.pitch, e.yaw, e.roll}, false);
    c += 28;
  }
  if (channels & 4) SetScale(n, Add(V3(c), V3(c + 16), t));
}

int EvKeyTrack(qEffAnim* a, qEffSequence* s, uint8_t* e, uint32_t size, bool starting) {
  dwNode* n = NodeAt(a, GetI32(e + 12));
  if (starting) {
    PutF32(e + 20, 0.0f);
    PutI32(e + 24, 32);
    PutI32(e + 28, 0);
  }
  const float elapsed = s->eventTime;
  for (;;) {
    const uint32_t at = static_cast<uint32_t>(GetI32(e + 24));
    if (at < 32 || at + 12 > size || at + KeySize(GetU32(e + at)) > size) return Q_EVENT_DONE;
    const uint8_t* key = e + at;
    const float start = GetF32(key + 4), end = GetF32(key + 8);
    if (elapsed < start) {
      M().frameLeft = 0.0f;
      return Q_EVENT_RUNNING;
    }
    if (elapsed <= end) {
      PutF32(e + 20, elapsed - start);
      if (n) ApplyKey(n, key, elapsed - start);
      M().frameLeft = 0.0f;
      return Q_EVENT_RUNNING;
    }
    const uint32_t next = at + KeySize(GetU32(key));
    const bool more = next + 12 <= size && next + KeySize(GetU32(e + next)) <= size;
    if (!more || GetU32(e + next) != GetU32(key)) {
      if (n) ApplyKey(n, key, end - start);
    }
    PutF32(e + 20, 0.0f);
    PutI32(e + 28, GetI32(e + 28) + 1);
    if (!more) {
      bool done;
      TimedStep(s, end, &done);
      return Q_EVENT_DONE;
    }
    PutI32(e + 24, static_cast<int32_t>(next));
  }
}

int EvTextureFrame(qEffAnim* a, uint8_t* e) {
  dwNode* n = NodeAt(a, I16(e + 16));
  if (!(e[12] & 1) || !n || !n->model) return Q_EVENT_DONE;
  dModModelCycleRestart(n->model);
  dModModelSetCycleFrame(n->model, I16(e + 18));
  return Q_EVENT_DONE;
}

// The point of an attached-anim or stretch end: a node's own point, or an
// offset carried through a node, or nothing.
int EvAttachedAnim(qEffAnim* a, uint8_t* e) {
  const int index = CachedAnim(e + 16, e + 48, true);
  qEffAnim* other = index > 0 ? qEffAnimAt(index) : nullptr;
  if (!other) return Q_EVENT_DONE;
  const uint32_t f = GetU32(e + 12);
  qVec3 first = (f & 0x10) ? V3(e + 56) : (f & 0x20) ? a->attachOffset : qVec3{0, 0, 0};
  qVec3 second = (f & 0x400) ? V3(e + 68) : (f & 0x800) ? a->secondOffset : qVec3{0, 0, 0};
  dwNode* firstNode = NodeAt(a, I16(e + 52));
  dwNode* secondNode = NodeAt(a, I16(e + 54));
  dwNode* attach = nullptr;
  if (f & 1) {
    attach = firstNode;
  } else if (f & 2) {
    if (firstNode) dwNodeLocalToWorld(firstNode, &first);
  } else if (f & 4) {
    attach = a->attach;
  } else if ((f & 8) && a->attach) {
    dwNodeLocalToWorld(a->attach, &first);
  }
  dwNode* secondAttach = nullptr;
  if (f & 0x40) {
    secondAttach = secondNode;
  } else if (f & 0x80) {
    if (secondNode) dwNodeLocalToWorld(secondNode, &second);
  } else if (f & 0x100) {
    secondAttach = a->second;
  } else if ((f & 0x200) && a->second) {
    dwNodeLocalToWorld(a->second, &second);
  }
  const float o1[3] = {first.x, first.y, first.z}, o2[3] = {second.x, second.y, second.z};
  qEffAnim* started = qEffAnimStartAttached2(other, nullptr, attach, o1, secondAttach, o2);
  const int slot = I16(e + 50);
  if (slot >= 0 && slot < static_cast<int>(a->slots.size())) a->slots[size_t(slot)].started = started;
  return Q_EVENT_DONE;
}

int EvCameraChange(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  dwNode* c = NodeAt(a, GetI32(e + 16));
  bool done;
  const float step = TimedStep(s, GetF32(e + 104), &done);
  if (!c || c->classType != DW_CLASS_CAMERA) return Q_EVENT_DONE;
  const uint8_t f = e[12];
  auto* cam = static_cast<dwCamera*>(c->classData);
  float current[7] = {cam->nearClip, cam->farClip, cam->lodMultiplier, cam->baseFov[0], cam->baseFov[1],
                      cam->zoom[0], cam->zoom[1]};
  for (int i = 0; i < 7; ++i) {
    if (!(f & (1 << i))) continue;
    const uint8_t* v = e + 20 + 12 * i;
    current[i] = starting ? GetF32(v) : done ? GetF32(v + 4) : current[i] + GetF32(v + 8) * step;
  }
  if (f & 3) dwCameraSetNearFarClip(c, current[0], current[1]);
  if (f & 4) dwCameraSetLODMultiplier(c, current[2]);
  if (f & 0x18) dwCameraSetFOV(c, current[3], current[4]);
  if (f & 0x60) dwCameraSetZoom(c, current[5], current[6]);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

// ---------------------------------------------------------------------------
// Motion: ballistic flight with bounces on the ground below.

// The ground height under p from an altitude query, with the root's own
// surfaces left out; false when nothing is below.
bool GroundBelow(qEffAnim* a, const qVec3& p, float* ground) {
  if (!M().world) return false;
  dClsDIResult result{};
  if (a->root) dwNodeSetAltitudeSurface(a->root, 0);
  const bool hit = dClsDIAltitude(M().world, &result, &p) == 0 && result.count > 0;
  if (a->root) dwNodeSetAltitudeSurface(a->root, 1);
  if (!hit) return false;
  float g = result.hits[0].point.y;
  for (int i = 1; i < result.count && i < DW_DI_MAX_HITS; ++i) {
    const float h = result.hits[i].point.y;
    if (std::fabs(h - p.y) < std::fabs(g - p.y) && h - p.y < 10.0f) g = h;
  }
  *ground = g;
  return true;
}

void MotionStart(qEffAnim* a, dwNode* n, uint8_t* e, uint32_t f) {
  if (!(f & 0x400)) PutF32(e + 248, 0.0f);
  if (f & 0x100) PutV3(e + 196, V3(e + 172));
  if (f & 0x20) PutV3(e + 160, V3(e + 136));
  if (f & 4) {
    PutV3(e + 88, V3(e + 64));
    PutV3(e + 100, V3(e + 76));
  }
  if (f & 8) {
    auto lerp = [](float lo, float hi, float r) { return lo + (hi - lo) * r; };
    const float heading = lerp(GetF32(e + 32), GetF32(e + 36), _qEffAnimRandom()) * 3.14159265f / 180.0f;
    const float elevation = lerp(GetF32(e + 40), GetF32(e + 44), _qEffAnimRandom());
    const float speed = lerp(GetF32(e + 48), GetF32(e + 52), _qEffAnimRandom());
    const float accel = lerp(GetF32(e + 56), GetF32(e + 60), _qEffAnimRandom());
    qVec3 h;
    qAngDirXZ(&h, heading);
    const float fr = elevation / 90.0f, k = 1.0f - std::fabs(fr);
    const qVec3 dir{k * h.x, fr, k * h.z};
    PutV3(e + 112, dir);
    PutV3(e + 64, Add({0, 0, 0}, dir, speed));
    PutV3(e + 88, Add({0, 0, 0}, dir, speed));
    PutV3(e + 76, Add({0, 0, 0}, dir, accel));
    PutV3(e + 100, Add({0, 0, 0}, dir, accel));
  }
  if (f & 0xC0) PutF32(e + 132, GetF32(e + 124));
  if ((f & 1) && !(f & 0x2000)) {
    qVec3 acc = V3(e + 100);
    acc.y += GetF32(e + 24);
    PutV3(e + 100, acc);
  }
  const bool moving = (f & 2) && (a->flags & qAnimFlag::moving);
  if (((f & 0x2000) && (f & 1)) || moving) {
    // The node's rotation to its ancestors, transposed: world vectors into its frame.
    qMtx3x4 m;
    qMtxPush(&m);
    qMtxIdentity();
    dwNodeBuildNodeToAncestorMatrix(n, Q_MTX_MULTIPLY_ROTATION);
    qMtx3x4 r;
    qMtxGetTop(&r);
    qMtxPop();
    auto carry = [&r](const qVec3& v) {
      return qVec3{v.x * r.r0.x + v.y * r.r0.y + v.z * r.r0.z, v.x * r.r1.x + v.y * r.r1.y + v.z * r.r1.z,
                   v.x * r.r2.x + v.y * r.r2.y + v.z * r.r2.z};
    };
    if (moving) PutV3(e + 88, Add(V3(e + 88), carry(a->velocity), 1.0f));
    if (f & 1) PutV3(e + 100, Add(V3(e + 100), carry({0, GetF32(e + 24), 0}), 1.0f));
  }
}

int EvMotion(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  dwNode* n = NodeAt(a, I16(e + 16));
  if (!n || (n->classType != DW_CLASS_CAMERA && n->classType != DW_CLASS_OBJECT3D)) return Q_EVENT_DONE;
  const uint32_t f = GetU32(e + 12);
  if (starting) MotionStart(a, n, e, f);
  const bool fixed = (f & 0x400) != 0;
  bool timedDone = false;
  float step;
  if (fixed) {
    step = TimedStep(s, GetF32(e + 248), &timedDone);
  } else {
    step = M().frameLeft;
    M().frameLeft = 0.0f;
  }
  qVec3 velocity = V3(e + 88);
  bool bounce = false, ended = false;
  qVec3 p{};
  dwNodeGetWorldPosition(n, &p);
  if (f & 0xC) {
    qVec3 d = Add({0, 0, 0}, velocity, step);
    if ((f & 1) && !(f & 0x4000)) {
      float g;
      if (GroundBelow(a, p, &g)) {
        if (d.y < 0.0f && p.y + d.y < g) {
          if (std::fabs(velocity.x) >= 0.1f || std::fabs(velocity.z) >= 0.1f) g += std::fabs(d.y) * 0.5f;
          d.y = g - p.y;
          bounce = true;
        }
      } else if (!fixed) {
        PutF32(e + 248, GetF32(e + 248) + step);
        if (GetF32(e + 248) > 15.0f) ended = true;
      }
    }
    SetTranslate(n, d, true);
    if (f & 0x40) SetRotate(n, {d.z * GetF32(e + 132), 0, -d.x * GetF32(e + 132)}, true);
  }
  if (bounce) {
    const qVec3 acc = V3(e + 100);
    const float speed2 = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    if (speed2 >= acc.x * acc.x + acc.y * acc.y + acc.z * acc.z) {
      velocity = Add({0, 0, 0}, velocity, 0.2f);
    } else {
      ended = true;
    }
    if (f & 0x800) {
      uint8_t* cache = e + 240;
      int index = I16(cache);
      if (index < 0 || index >= static_cast<int>(a->sequences.size())) {
        index = -1;
        const std::string name = Name(e + 208, Q_ANIM_NAME);
        for (size_t i = 0; i < a->sequences.size(); ++i)
          if (a->sequences[i].name == name) index = static_cast<int>(i);
        PutU16(cache, static_cast<uint16_t>(index));
      }
      if (index >= 0 && a->sequences[size_t(index)].state == Q_SEQ_DORMANT)
        a->sequences[size_t(index)].state = Q_SEQ_WAITING;
    }
    const int sound = I16(e + 242);
    if ((f & 0x1000) && M().animSound && sound > 0 && sound < static_cast<int>(a->soundRefs.size()) &&
        a->soundRefs[size_t(sound)].sound) {
      float full = GetF32(e + 244);
      if (full < 0.0f) full = 10.0f * std::fabs(GetF32(e + 24));
      const float speed = std::sqrt(speed2);
      qSndPlayAt(a->soundRefs[size_t(sound)].sound, &p, full > 0.0f && speed < full ? speed / full : 1.0f, nullptr);
    }
  }
  if (ended) return Q_EVENT_DONE;
  PutV3(e + 88, Add(velocity, V3(e + 100), step));
  if (f & 0x20) {
    SetRotate(n, Add({0, 0, 0}, V3(e + 160), step), true);
    PutV3(e + 160, Add(V3(e + 160), V3(e + 148), step));
  }
  if (f & 0x80) {
    const qVec3 u = V3(e + 112);
    const float t = GetF32(e + 132);
    SetRotate(n, {u.z * step * t, 0, -u.x * step * t}, true);
    PutF32(e + 132, t + GetF32(e + 128) * step);
  }
  qVec3 tr, rot, sc;
  if ((f & 0x100) && GetTRS(n, &tr, &rot, &sc)) {
    SetScale(n, Add(sc, V3(e + 196), step));
    PutV3(e + 196, Add(V3(e + 196), V3(e + 184), step));
  }
  float opacity;
  if ((f & 0x200) && n->classType == DW_CLASS_OBJECT3D && dwObject3DGetOpacity(n, &opacity) == DW_OK)
    SetOpacity(n, opacity + GetF32(e + 28) * step);
  return fixed && timedDone ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

// ---------------------------------------------------------------------------
// Stretch: an object3d between two points, facing the second.

float FastLength(float squared) {
  uint32_t bits;
  std::memcpy(&bits, &squared, 4);
  bits = (bits >> 1) + 0x1fc00000u;
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

qVec3 StretchEnd(qEffAnim* a, uint8_t* e, uint32_t f, bool second, bool starting) {
  const uint32_t throughNode = second ? 0x20 : 1, throughAnim = second ? 0x40 : 2, freeze = second ? 0x80 : 4;
  const uint32_t own = second ? 0x100 : 8, anims = second ? 0x200 : 0x10;
  uint8_t* offset = e + (second ? 36 : 24);
  dwNode* startNode = second ? a->second : a->attach;
  if (starting && (f & freeze)) {
    qVec3 p = (f & own) ? V3(offset) : (f & anims) ? (second ? a->secondOffset : a->attachOffset) : qVec3{0, 0, 0};
    if (startNode) dwNodeLocalToWorld(startNode, &p);
    PutV3(offset, p);
    f = (f & ~(freeze | anims)) | own;
    PutU32(e + 12, f);
  }
  qVec3 p = (f & own) ? V3(offset) : (f & anims) ? (second ? a->secondOffset : a->attachOffset) : qVec3{0, 0, 0};
  dwNode* through = (f & throughNode) ? NodeAt(a, I16(e + (second ? 20 : 18))) : (f & throughAnim) ? startNode : nullptr;
  if (through) dwNodeLocalToWorld(through, &p);
  return p;
}

int EvStretch(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  dwNode* n = NodeAt(a, I16(e + 16));
  bool done;
  const float step = TimedStep(s, GetF32(e + 80), &done);
  if (!n || n->classType != DW_CLASS_OBJECT3D) return Q_EVENT_DONE;
  const qVec3 pa = StretchEnd(a, e, GetU32(e + 12), false, starting);
  const qVec3 pb = StretchEnd(a, e, GetU32(e + 12), true, starting);
  const uint32_t f = GetU32(e + 12);
  float from = 0.0f, to = 1.0f;
  if (f & 0x400) from = GetF32(e + 48);
  if (f & 0x800) {
    if (starting) PutF32(e + 60, GetF32(e + 48));
    from = done ? GetF32(e + 52) : GetF32(e + 60) + GetF32(e + 56) * step;
    PutF32(e + 60, from);
  }
  if (f & 0x1000) to = GetF32(e + 64);
  if (f & 0x2000) {
    if (starting) PutF32(e + 76, GetF32(e + 64));
    to = done ? GetF32(e + 68) : GetF32(e + 76) + GetF32(e + 72) * step;
    PutF32(e + 76, to);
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
  dwObject3DScale(n, sx, sy, length > 0.001f ? length : 0.001f);
  if (!done) return Q_EVENT_RUNNING;
  if ((f & 0x8000) && length <= GetF32(e + 84)) return Q_EVENT_RUNNING;
  return Q_EVENT_DONE;
}

// ---------------------------------------------------------------------------
// Screen effects and detonations, handed to the overlay and the weapons.

float Ramp(const uint8_t* v, float t, bool done) { return done ? GetF32(v + 4) : GetF32(v) + GetF32(v + 8) * t; }

int EvScreenTint(qEffSequence* s, uint8_t* e) {
  bool done;
  const float duration = GetF32(e + 60);
  TimedStep(s, duration, &done);
  const float t = s->eventTime < duration ? s->eventTime : duration;
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = Clamp01(Ramp(e + 12 + 12 * i, t, done));
  auto byte = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
  q2DOverlayTint(qVidPackRGB(byte(c[0]), byte(c[1]), byte(c[2])), c[3]);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvScreenRect(qEffAnim* a, qEffSequence* s, uint8_t* e, bool starting) {
  const int16_t f = I16(e + 12);
  const float duration = GetF32(e + 108);
  if (starting && (f & 8) && a->target && duration > 0.0f) {
    qVec3 p;
    dwNodeGetWorldPosition(a->target, &p);
    const float d = FastLength(qVecDistSq(&p, &M().viewer));
    float sx, sy;
    qProjGetScale(&sx, &sy);
    const float limit = static_cast<float>(std::max(qVidRenderWidth(), qVidRenderHeight())) / 4.0f;
    const float from = std::min(GetF32(e + 52) / d * sx, limit), to = std::min(GetF32(e + 56) / d * sx, limit);
    PutF32(e + 60, from);
    PutF32(e + 64, to);
    PutF32(e + 68, (to - from) / duration);
  }
  bool done;
  TimedStep(s, duration, &done);
  const float t = s->eventTime < duration ? s->eventTime : duration;
  int x = 0, y = 0;
  if (f & 2) {
    const qVec3 p = PointThrough(a, I16(e + 14), V3(e + 16));
    qVec3 screen;
    if (dModProjectPoint(&p, &screen) != 0) return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
    x = static_cast<int>(screen.x + 0.5f);
    y = static_cast<int>(screen.y + 0.5f);
  } else if (f & 1) {
    x = static_cast<int>(Ramp(e + 28, t, done));
    y = static_cast<int>(Ramp(e + 40, t, done));
  }
  const int size = static_cast<int>(Ramp(e + 60, t, done));
  const int second = static_cast<int>(Ramp(e + 72, t, done));
  const float third = static_cast<float>(static_cast<int>(Ramp(e + 84, t, done)));
  const float fourth = static_cast<float>(static_cast<int>(Ramp(e + 96, t, done)));
  q2DOverlayAddRect(x, y, 0, size, second, third, fourth);
  return done ? Q_EVENT_DONE : Q_EVENT_RUNNING;
}

int EvDetonate(qEffAnim* a, uint8_t* e) {
  const int index = I16(e + 22);
  dwNode* n = NodeAt(a, index);
  qVec3 p = V3(e + 24);
  if (n) dwNodeLocalToWorld(n, &p);
  char name[11] = {};
  std::memcpy(name, e + 12, 10);
  if (const qWepDef* weapon = qWepFind(name)) qWepDetonateAt(weapon, &p);
  return Q_EVENT_DONE;
}
}  // namespace

uint32_t qEffAnimEventMinSize(int type) {
  static const uint16_t kSizes[42] = {0,  28, 72, 28,  124, 112, 18, 32, 26, 32, 252, 144, 32, 22,
                                      36, 16, 16, 20,  88,  80,  48, 108, 48, 48, 80, 48,  48, 48,
                                      80, 0,  20, 24,  12,  24,  12, 16,  64, 112, 16, 12, 12, 36};
  return type >= 1 && type <= 41 ? kSizes[type] : 0;
}

int _qEffAnimRunEvent(qEffAnim* a, qEffSequence* s, uint8_t* e, uint32_t size, bool starting) {
  const int type = e[0];
  if (size < qEffAnimEventMinSize(type)) return Q_EVENT_INVALID;
  switch (type) {
    case 1: return EvSound(a, e);
    case 2: return EvSoundNode(a, e);
    case 3: return EvEffect(a, e);
    case 4: return EvLight(a, e);
    case 5: return EvLightChange(a, s, e, starting);
    case 6:
      if (dwNode* n = NodeAt(a, I16(e + 16))) dwNodeSetActive(n, static_cast<int>(GetU32(e + 12)));
      return Q_EVENT_DONE;
    case 7: return EvMove(a, e);
    case 8:
      if (dwNode* n = NodeAt(a, I16(e + 24))) SetScale(n, V3(e + 12));
      return Q_EVENT_DONE;
    case 9: return EvRotate(a, e);
    case 10: return EvMotion(a, s, e, starting);
    case 11: return EvInterpolate(a, s, e, starting);
    case 12: return EvKeyTrack(a, s, e, size, starting);
    case 13: return EvOpacity(a, e);
    case 14: return EvOpacityChange(a, s, e, starting);
    case 15: return EvChild(a, e, true);
    case 16: return EvChild(a, e, false);
    case 17: return EvTextureFrame(a, e);
    case 18: return EvStretch(a, s, e, starting);
    case 19: return EvAttachedAnim(a, e);
    case 20: return EvCameraSet(a, e);
    case 21: return EvCameraChange(a, s, e, starting);
    case 22: return EvWakeEnd(a, e, true);
    case 23: return EvWakeEnd(a, e, false);
    case 24: return EvChained(a, s, e, starting);
    case 25:
    case 26:
    case 27: return EvAnimOp(e, type);
    case 28: return EvFog(e);
    case 30: return EvLoop(a, s, e);
    case 31: return EvIf(a, s, e);
    case 32:
    case 33: return EvSkipToEndIf(s);
    case 34: return Q_EVENT_DONE;
    case 35: return EvCallback(a, e);
    case 36: return EvScreenTint(s, e);
    case 37: return EvScreenRect(a, s, e, starting);
    case 38: return EvMessage(e);
    case 39:
    case 40: return Q_EVENT_DONE;
    case 41: return EvDetonate(a, e);
    default: return Q_EVENT_INVALID;
  }
}
