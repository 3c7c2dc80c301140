// Animation saves: the activation records of the starts and activations,
// and the snapshot chunks of the activations, of the anims running at the
// save with their clocks and sequences, and of the node states of the others.
#include <cstdio>
#include <cstring>
#include <vector>

#include "qBytes.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qError.h"
#include "qSave.h"
#include "qeff_private.h"

using namespace qbytes;

// Saves and restores effect animations as byte chunks through three pairs of handlers. Starts and
// activations are stored in one shared record list, which qeffRecordActivation fills as they
// happen and the save writes out. A restore first replays those records, then writes clocks,
// sequences and attached lights and sounds straight into the anims, and last resets or repositions
// anims that neither step took care of. The restored flag ties the steps together: the first two
// set it, and the third skips an anim that carries it.
void qEffAnimEncodeSequenceHeader(uint8_t out[64], const qEffSequence& s);

namespace {

qEffAnimModule& M() { return g_qEffAnim; }

// One recorded call, kept so that Replay can make it again. Nodes are held as pool indices, with
// -1 for none, because pointers would mean nothing in a save. The layout of args depends on kind
// and fills at most nine 4-byte values.
struct Activation {
  int32_t kind = 0;
  int32_t number = 0;
  std::string anim;
  int32_t root = -1;
  uint8_t args[36] = {};
};
// A record's position here gives the number in its chunk name, so the first one is written as
// Activation0000, the name RestoreActivations waits for.
std::vector<Activation> s_activations;

int NodeIndex(const dwNode* n) { return n ? dwNodePoolIndex(n) : -1; }
// Only negative indices skip the lookup, so the -1 written by NodeIndex comes back as null.
dwNode* IndexNode(int32_t i) { return i >= 0 ? dClsIndexToNode(i) : nullptr; }

// A null vector is stored as three zeros, so a replay passes a zero vector in its place.
void PutVec(uint8_t* p, const float* v) {
  for (int i = 0; i < 3; ++i) PutF32(p + 4 * i, v ? v[i] : 0.0f);
}
void PutVec(uint8_t* p, const qVec3& v) {
  PutF32(p, v.x);
  PutF32(p + 4, v.y);
  PutF32(p + 8, v.z);
}
qVec3 GetVec(const uint8_t* p) { return {GetF32(p), GetF32(p + 4), GetF32(p + 8)}; }

// The override flag settles the answer through the value flag alone, even for a placed or unnamed
// anim or one with invalid nodes. Without it the default must be on and the other conditions must
// hold; a name is needed because records find their anim by name.
bool Decide(const qEffAnim* a, uint32_t overrideFlag, uint32_t valueFlag, int byDefault, bool nodesValid) {
  if (a->flags & overrideFlag) return (a->flags & valueFlag) != 0;
  return byDefault && !(a->flags & qAnimFlag::placed) && !a->name.empty() && nodesValid;
}

// Copies at most n - 1 bytes, so the field always ends in a zero: a 40-character name in a 32-byte
// field keeps its first 31.
void PutName(uint8_t* p, size_t n, const std::string& s) {
  std::memset(p, 0, n);
  std::memcpy(p, s.data(), std::min(s.size(), n - 1));
}

// strnlen stops at the field's end, so a field without a closing zero is not read past.
std::string GetName(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

// 68-byte node-state entries of the current nodes of the anim's table.
void PutNodeStates(std::vector<uint8_t>* out, const qEffAnim* a, bool withModel) {
  // A null or non-object node still gets an entry, with index -1, so the number of entries matches
  // the count the callers store.
  for (const qEffNodeState& s : a->nodeStates) {
    uint8_t e[68] = {};
    dwNode* n = s.node;
    const bool object = n && n->classType == DW_CLASS_OBJECT3D;
    PutI32(e, object ? NodeIndex(n) : -1);
    if (object) {
      const auto* o = static_cast<const dwObject3D*>(n->classData);
      PutU32(e + 4, (n->flags & dwFlag::active) ? 1 : 0);
      // The word at 8 tells the reader how to take the twelve floats at 12: as a full matrix, or
      // as translation, rotation and scale in the first nine with the last three left zero.
      const bool matrix = (o->flags & dwObjFlag::explicit_matrix) != 0;
      PutU32(e + 8, matrix ? 1 : 0);
      float v[12] = {};
      if (matrix) {
        std::memcpy(v, &o->matrix, sizeof v);
      } else {
        dwObject3DGetTranslate(n, &v[0], &v[1], &v[2]);
        dwObject3DGetRotate(n, &v[3], &v[4], &v[5]);
        dwObject3DGetScale(n, &v[6], &v[7], &v[8]);
      }
      for (int i = 0; i < 12; ++i) PutF32(e + 12 + 4 * i, v[i]);
      if (withModel && n->model) {
        PutU32(e + 60, (o->flags & dwObjFlag::opacity_on) ? 1 : 0);
        PutF32(e + 64, o->opacity);
      }
    }
    out->insert(out->end(), e, e + sizeof e);
  }
}

// Both the entry count n and the bytes left in room limit the loop: with n = 3 and room = 140, two
// entries are applied, since a third would need 204 bytes.
void ApplyNodeStates(const uint8_t* p, size_t n, uint32_t room, bool withModel) {
  for (size_t i = 0; i < n && (i + 1) * 68 <= room; ++i, p += 68) {
    dwNode* node = IndexNode(GetI32(p));
    if (!node || node->classType != DW_CLASS_OBJECT3D) continue;
    const uint32_t active = GetU32(p + 4);
    dwNodeSetActive(node, static_cast<int>(active));
    Q_TRACE("Restore node: %s %d", node->desc, static_cast<int>(active));
    // An inactive node is only switched off; its saved transform is not applied.
    if (active) {
      float v[12];
      for (int k = 0; k < 12; ++k) v[k] = GetF32(p + 12 + 4 * k);
      if (GetU32(p + 8)) {
        qMtx3x4 m;
        std::memcpy(&m, v, sizeof m);
        dwObject3DSetMatrix(node, &m);
      } else {
        dwObject3DTranslate(node, v[0], v[1], v[2]);
        dwObject3DRotate(node, v[3], v[4], v[5]);
        dwObject3DScale(node, v[6], v[7], v[8]);
      }
    }
    // Opacity is set only if it was on at the save, and a node whose opacity was off keeps what it
    // has now. This also runs for inactive nodes.
    if (withModel && node->model && (GetU32(p + 60) & 1)) {
      dwObject3DSetOpacityIsSet(node, 1);
      dwObject3DSetOpacity(node, GetF32(p + 64));
    }
  }
}

// False only when the override flag is set and the value flag is clear; without an override an
// anim counts as saved.
bool Saved(const qEffAnim* a) {
  return !((a->flags & qAnimFlag::record_override) && !(a->flags & qAnimFlag::record_value));
}

// The fields fill exactly 80 bytes: kind, number, 32 bytes of name, root and 36 bytes of args. The
// number keeps its low 24 bits, so 0x1000001 is stored as 1.
void EncodeActivation(const Activation& r, uint8_t* out) {
  std::memset(out, 0, 80);
  PutI32(out, r.kind);
  PutI32(out + 4, r.number & 0xffffff);
  PutName(out + 8, 32, r.anim);
  PutI32(out + 40, r.root);
  std::memcpy(out + 44, r.args, 36);
}

Activation DecodeActivation(const uint8_t* p) {
  Activation r;
  r.kind = GetI32(p);
  r.number = GetI32(p + 4);
  r.anim = GetName(p + 8, 32);
  r.root = GetI32(p + 40);
  std::memcpy(r.args, p + 44, 36);
  return r;
}

void SaveActivations(qSaveContext* context, void*) {
  for (size_t i = 0; i < s_activations.size(); ++i) {
    const Activation& r = s_activations[i];
    qEffAnim* a = qEffAnimFind(r.anim.c_str());
    // Several records can name the same anim with different roots, so it is bound to this record's
    // root before its node states are read.
    if (a && r.root >= 0) qeffAnimRebind(a, IndexNode(r.root));
    std::vector<uint8_t> chunk(88, 0);
    EncodeActivation(r, chunk.data());
    const bool states = a && r.kind != 5 && !a->nodeStates.empty();
    chunk[84] = a ? a->state : 0;
    chunk[85] = states ? static_cast<uint8_t>(a->nodeStates.size()) : 0;
    if (states) PutNodeStates(&chunk, a, true);
    char name[32];
    std::snprintf(name, sizeof name, "Activation%04d", static_cast<int>(i));
    qSaveWriteChunk(context, name, chunk.data(), static_cast<uint32_t>(chunk.size()));
  }
}

// Builds a 104-byte header, then for each sequence a 64-byte header followed by its event bytes,
// then the light entries and the sound entries. RestoreRunning reads in this same order, using the
// counts at 100 to 102, so both must change together.
std::vector<uint8_t> RunningChunk(const qEffAnim* a, int index, int own) {
  std::vector<uint8_t> c(104, 0);
  PutU32(c.data(), static_cast<uint32_t>(index));
  PutU32(c.data() + 4, static_cast<uint32_t>(own));
  PutName(c.data() + 8, 32, a->name);
  PutI32(c.data() + 40, NodeIndex(a->root));
  PutI32(c.data() + 44, NodeIndex(a->attach));
  PutVec(c.data() + 48, a->attachOffset);
  PutI32(c.data() + 60, NodeIndex(a->second));
  PutVec(c.data() + 64, a->secondOffset);
  PutU32(c.data() + 76, a->state);
  PutF32(c.data() + 80, a->elapsed);
  PutF32(c.data() + 84, a->triggerLeft);
  PutVec(c.data() + 88, a->velocity);
  c[100] = static_cast<uint8_t>(a->sequences.size());
  c[101] = static_cast<uint8_t>(a->lights.size());
  c[102] = static_cast<uint8_t>(a->soundNodes.size());
  for (const qEffSequence& s : a->sequences) {
    uint8_t h[64];
    qEffAnimEncodeSequenceHeader(h, s);
    c.insert(c.end(), h, h + 64);
    c.insert(c.end(), s.events.begin(), s.events.end());
  }
  for (const auto* table : {&a->lights, &a->soundNodes}) {
    const bool light = table == &a->lights;
    for (const qEffNamedNode& e : *table) {
      std::vector<uint8_t> b(light ? 56 : 60, 0);
      PutName(b.data(), 36, e.name);
      PutI32(b.data() + 36, e.attached);
      qVec3 t{};
      uint32_t positionSet = 0;
      if (e.node && light) t = static_cast<const dwLight*>(e.node->classData)->translate;
      if (e.node && !light) {
        const auto* s = static_cast<const dwSound*>(e.node->classData);
        positionSet = (s->flags & dwSoundFlag::position_set) ? 1 : 0;
        t = s->positionOffset;
      }
      // Sound entries carry an extra position flag at 40, which moves the vector to 44 and the
      // parent index to 56. Light entries have them at 40 and 52, hence 60 bytes against 56.
      size_t at = 40;
      if (!light) PutU32(b.data() + at, positionSet), at += 4;
      PutVec(b.data() + at, t);
      PutI32(b.data() + at + 12, e.node && e.node->parentCount > 0 ? NodeIndex(e.node->parents[0]) : -1);
      c.insert(c.end(), b.begin(), b.end());
    }
  }
  return c;
}

void SaveRunning(qSaveContext* context, void*) {
  if (!M().recordDefault) return;
  for (size_t i = 1; i < M().anims.size(); ++i) {
    qEffAnim* a = M().anims[i];
    if (!Saved(a)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "Running%03d", static_cast<int>(i));
    // Members of one chain are written under the same chunk name and told apart on restore by
    // their root index. The save flags are checked on the head alone.
    for (qEffAnim* m = a; m; m = m->next) {
      if (m->state != Q_ANIM_RUNNING && m->state != Q_ANIM_RUNNING_DEACTIVATED) continue;
      const std::vector<uint8_t> c = RunningChunk(m, static_cast<int>(i), m == a ? 1 : 0);
      qSaveWriteChunk(context, name, c.data(), static_cast<uint32_t>(c.size()));
    }
  }
}

void SaveAnims(qSaveContext* context, void*) {
  if (!M().recordDefault) return;
  for (size_t i = 1; i < M().anims.size(); ++i) {
    qEffAnim* a = M().anims[i];
    if (a->state == Q_ANIM_BROKEN || !Saved(a)) continue;
    std::vector<uint8_t> c(88, 0);
    PutName(c.data() + 8, 32, a->name);
    PutU32(c.data() + 80, static_cast<uint32_t>(i));
    c[84] = a->state;
    c[85] = static_cast<uint8_t>(a->nodeStates.size());
    PutNodeStates(&c, a, false);
    char name[32];
    // Numbering goes on after the activations: with 5 records, anim 3 becomes Anim0008. The
    // restore takes the anim's index from offset 80, not from this name.
    std::snprintf(name, sizeof name, "Anim%04d", static_cast<int>(i + s_activations.size()));
    qSaveWriteChunk(context, name, c.data(), static_cast<uint32_t>(c.size()));
  }
}

// Returns the chain member bound to root, or the last member if none is, so a non-null chain never
// gives null.
qEffAnim* MemberWithRoot(qEffAnim* a, dwNode* root) {
  qEffAnim* m = a;
  for (qEffAnim* p = a; p; p = p->next) {
    if (p->root == root) return p;
    m = p;
  }
  return m;
}

// Puts back a light or sound that was attached at the save. Entries saved as unattached, names
// that give index 0 or less, and nodes already attached are left alone.
void AttachTableNode(qEffAnim* a, const uint8_t* e, bool light) {
  if (!GetI32(e + 36)) return;
  const std::string name = GetName(e, 36);
  const int index = light ? qeffAnimLightIndex(a, name.c_str()) : qeffAnimSoundIndex(a, name.c_str());
  if (index <= 0) return;
  qEffNamedNode& n = light ? a->lights[size_t(index)] : a->soundNodes[size_t(index)];
  if (n.attached) return;
  const size_t at = light ? 40 : 44;
  const qVec3 t = GetVec(e + at);
  dwNode* parent = IndexNode(GetI32(e + at + 12));
  light ? dwNodeSetActive(n.node, 1) : dwSoundSetActive(n.node, 1);
  // A node that already has a parent stays under it; the saved parent is used only for a loose
  // one.
  if (parent && n.node->parentCount == 0) dwNodeAddChild(parent, n.node);
  if (light) dwLightSetTranslate(n.node, t.x, t.y, t.z);
  if (!light && GetU32(e + 40)) dwSoundSetPosition(n.node, t.x, t.y, t.z);
  // The node is marked attached only if a world exists and accepts it.
  if (M().world && (light ? dwWorldAddLight(M().world, n.node) : dwWorldAddSound(M().world, n.node)) == DW_OK)
    n.attached = 1;
}

void RestoreRunning(qSaveContext*, const char*, const void* data, uint32_t size, void*) {
  Reader c(data, size);
  const uint8_t* h = c.Take(104);
  if (!h) return;
  qEffAnim* a = qEffAnimAt(static_cast<int>(GetU32(h)));
  // The table slot must still hold an anim of the saved name, or the chunk is ignored.
  if (!a || a->name != GetName(h + 8, 32) || a->state == Q_ANIM_BROKEN) return;
  qEffAnim* m = MemberWithRoot(a, IndexNode(GetI32(h + 40)));
  // Sequences are matched by position, so a different count means the saved data does not fit this
  // anim.
  if (h[100] != m->sequences.size()) return;
  m->flags |= qAnimFlag::restored;
  m->attach = IndexNode(GetI32(h + 44));
  m->attachOffset = GetVec(h + 48);
  m->second = IndexNode(GetI32(h + 60));
  m->secondOffset = GetVec(h + 64);
  m->state = h[76];
  m->elapsed = GetF32(h + 80);
  m->triggerLeft = GetF32(h + 84);
  m->velocity = GetVec(h + 88);
  for (qEffSequence& s : m->sequences) {
    const uint8_t* sh = c.Take(64);
    if (!sh) return;
    const uint32_t bytes = GetU32(sh + 60);
    const uint8_t* events = c.Take(bytes);
    // The saved current value is checked against the number of event bytes: 48 with only 40 bytes
    // present ends the restore here.
    if (!events || GetU32(sh + 52) > bytes) return;
    s.state = sh[32];
    s.rewindState = sh[33];
    s.time = GetF32(sh + 36);
    s.eventTime = GetF32(sh + 40);
    s.loopTime = GetF32(sh + 44);
    s.loopCount = static_cast<int16_t>(GetU16(sh + 48));
    s.current = GetU32(sh + 52);
    s.events.assign(events, events + bytes);
  }
  for (int i = 0; i < h[101]; ++i)
    if (const uint8_t* e = c.Take(56)) AttachTableNode(m, e, true);
  for (int i = 0; i < h[102]; ++i)
    if (const uint8_t* e = c.Take(60)) AttachTableNode(m, e, false);
  // This path sets the running state directly instead of calling a start function, so the action
  // node and its callback are set up here.
  if (!m->animNode) m->animNode = qeffAnimNewAnimNode(m);
  if (m->animNode) {
    m->animNode->environment = m;
    dwNodeSetActionCallbackLast(m->animNode, qeffAnimNodeCallback);
  }
}

void RestoreAnims(qSaveContext*, const char*, const void* data, uint32_t size, void*) {
  if (size < 88) return;
  const auto* p = static_cast<const uint8_t*>(data);
  qEffAnim* a = qEffAnimAt(static_cast<int>(GetU32(p + 80)));
  if (!a || a->name != GetName(p + 8, 32) || (a->flags & qAnimFlag::restored)) return;
  // The anim was idle at the save but is not now, so it is brought back by a reset.
  if (p[84] == Q_ANIM_IDLE && a->state != Q_ANIM_IDLE) {
    if (a->state == ANIM_STATE_INVALID) a->state = ANIM_STATE_EXECUTED;
    qeffAnimReset(a, a->root, 1);
  }
  // A member running now without the restored flag was not brought back by the earlier steps, so
  // its run began after the save and is undone.
  for (qEffAnim* m = a; m; m = m->next)
    if ((m->state == Q_ANIM_RUNNING) && !(m->flags & qAnimFlag::restored)) qeffAnimReset(m, m->root, 1);
  ApplyNodeStates(p + 88, p[85], size - 88, false);
}

// Makes the recorded call again, unpacking args as qeffRecordActivation packed them. Kind 3, for
// example, has a node index at 0, an offset at 4 and a velocity at 16. Kind 5 and unknown kinds
// return null, so the caller has no started anim to adjust.
qEffAnim* Replay(const Activation& r) {
  qEffAnim* a = qEffAnimFind(r.anim.c_str());
  dwNode* root = IndexNode(r.root);
  const uint8_t* g = r.args;
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = GetF32(g + 4 * i);
  switch (r.kind) {
    case 1: return qEffAnimStartAt(a, root, v, v + 3, v + 6);
    case 2: return qEffAnimStart(a, root, v);
    case 3: {
      const qVec3 o = GetVec(g + 4), vel = GetVec(g + 16);
      const float off[3] = {o.x, o.y, o.z}, velocity[3] = {vel.x, vel.y, vel.z};
      return qEffAnimStartAttached(a, root, IndexNode(GetI32(g)), off, velocity);
    }
    case 4: {
      const qVec3 o = GetVec(g + 4), o2 = GetVec(g + 20);
      const float off[3] = {o.x, o.y, o.z}, off2[3] = {o2.x, o2.y, o2.z};
      return qEffAnimStartAttached2(a, root, IndexNode(GetI32(g)), off, IndexNode(GetI32(g + 16)), off2);
    }
    case 5: qEffAnimActivate(a, root); return nullptr;
    default: return nullptr;
  }
}

void RestoreActivations(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  if (size < 88) return;
  const auto* p = static_cast<const uint8_t*>(data);
  // The first chunk also opens the restore: the current activations are undone, the list is
  // emptied and old restored flags are cleared. It must therefore arrive before the other chunks,
  // or their work would be wiped.
  if (std::strcmp(chunk, "Activation0000") == 0) {
    // The loop walks a copy, so it stays valid even if a reset changes the list.
    const std::vector<Activation> undo = s_activations;
    for (const Activation& r : undo) {
      Q_TRACE("qEffResetActivationRecord: %s", r.anim.c_str());
      qeffAnimReset(qEffAnimFind(r.anim.c_str()), IndexNode(r.root), 1);
    }
    s_activations.clear();
    for (qEffAnim* a : M().anims)
      for (qEffAnim* m = a; m; m = m->next) m->flags &= ~qAnimFlag::restored;
  }
  const Activation r = DecodeActivation(p);
  if (r.kind == 5) {
    Replay(r);
    return;
  }
  qEffAnim* a = qEffAnimFind(r.anim.c_str());
  if (!a) return;
  if (dwNode* root = IndexNode(r.root)) qeffAnimReset(MemberWithRoot(a, root), root, 1);
  qEffAnim* started = Replay(r);
  if (!started) return;
  started->flags |= qAnimFlag::restored;
  // A record without a root falls back to the root the started anim ended up with.
  dwNode* node = IndexNode(r.root) ? IndexNode(r.root) : started->root;
  auto reset = [&](int restore) {
    Q_TRACE("qeffAnimReset: %s", started->name.c_str());
    qeffAnimReset(started, node, restore);
  };
  // For an anim that had finished or was invalid at the save. The stop comes before the assignment
  // so that the saved state is the one that remains, and the record is added back under its new
  // position.
  auto settle = [&](uint8_t state, const char* trace) {
    qEffAnimStop(started);
    started->state = state;
    Q_TRACE("%s", trace);
    Activation copy = r;
    copy.number = static_cast<int32_t>(s_activations.size());
    s_activations.push_back(copy);
  };
  const uint8_t saved = p[84];
  const bool running = started->state == Q_ANIM_RUNNING || started->state == Q_ANIM_RUNNING_DEACTIVATED;
  switch (saved) {
    case Q_ANIM_RUNNING:
      // The replay normally leaves the anim running; if it did not, a reset and a second replay
      // follow.
      if (!running) {
        reset(1);
        Replay(r);
      }
      break;
    case ANIM_STATE_EXECUTED: settle(ANIM_STATE_EXECUTED, "Set anim_state = ANIM_STATE_EXECUTED"); break;
    case ANIM_STATE_INVALID: settle(ANIM_STATE_INVALID, "Set anim_state = ANIM_STATE_INVALID"); break;
    case Q_ANIM_IDLE: {
      if (started->state == ANIM_STATE_INVALID) started->state = ANIM_STATE_EXECUTED;
      reset(1);
      Activation copy = r;
      copy.number = static_cast<int32_t>(s_activations.size());
      s_activations.push_back(copy);
      break;
    }
    case Q_ANIM_RUNNING_DEACTIVATED:
      if (started->state == ANIM_STATE_INVALID) started->state = ANIM_STATE_EXECUTED;
      reset(0);
      Replay(r);
      break;
    default: break;
  }
  // Node states go last, since the replays and resets above may move the same nodes.
  ApplyNodeStates(p + 88, p[85], size - 88, true);
}

}  // namespace

void qeffRecordActivation(int kind, qEffAnim* anim, dwNode* root, const float* a, const float* b,
                           const float* c, dwNode* n1, dwNode* n2) {
  if (!anim) return;
  // Null nodes pass, but a given node must have an index above 0.
  const bool nodesValid = (!root || NodeIndex(root) > 0) && (!n1 || NodeIndex(n1) > 0) && (!n2 || NodeIndex(n2) > 0);
  // Forwarded records would go to an activation hook, which nothing installs:
  // only the decision to store a record has an effect.
  const int recordDefault = kind == 3 ? 1 : M().recordDefault;
  if (!Decide(anim, qAnimFlag::record_override, qAnimFlag::record_value, recordDefault, nodesValid)) return;
  Activation r;
  r.kind = kind;
  r.number = static_cast<int32_t>(s_activations.size());
  r.anim = anim->name;
  r.root = NodeIndex(root);
  uint8_t* g = r.args;
  // Each layout here must match the one Replay reads. Kind 5 needs no arguments and leaves args
  // zero.
  switch (kind) {
    case 1: PutVec(g, a), PutVec(g + 12, b), PutVec(g + 24, c); break;
    case 2: PutVec(g, a); break;
    case 3: PutI32(g, NodeIndex(n1)), PutVec(g + 4, a), PutVec(g + 16, b); break;
    case 4: PutI32(g, NodeIndex(n1)), PutVec(g + 4, a), PutI32(g + 16, NodeIndex(n2)), PutVec(g + 20, b); break;
    default: break;
  }
  if (s_activations.capacity() == 0) s_activations.reserve(1000);
  s_activations.push_back(r);
}

void qeffClearActivationList() { s_activations.clear(); }
void qEffClearActivations() { s_activations.clear(); }
int qEffGetActivationCount() { return static_cast<int>(s_activations.size()); }
// An index out of range gives 0, which is none of the kinds Replay handles.
int qEffGetActivationKind(int index) {
  return index >= 0 && index < qEffGetActivationCount() ? s_activations[size_t(index)].kind : 0;
}

// Returns the previous setting so that a caller can put it back. Turning it off also keeps
// SaveRunning and SaveAnims from writing anything, while records already stored are still saved.
int qEffSetRecordActivations(int on) {
  const int was = M().recordDefault;
  M().recordDefault = on;
  return was;
}

int qEffSetForwardActivations(int on) {
  const int was = M().forwardDefault;
  M().forwardDefault = on;
  return was;
}

// The restores depend on this sequence: activations clear and set the restored flags, running
// anims add theirs, and the last handler reads them.
void qeffRegisterSaves() {
  qSaveRegister("AnimActivation", SaveActivations, RestoreActivations, 50, nullptr);
  qSaveRegister("RunningAnim", SaveRunning, RestoreRunning, 51, nullptr);
  qSaveRegister("Anim", SaveAnims, RestoreAnims, 52, nullptr);
}
