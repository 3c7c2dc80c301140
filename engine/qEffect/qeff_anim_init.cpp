// The animation file: its reader, which checks every count and size against
// what is left of the file and every event against its type, the binding of
// the anims to the scene's nodes, their preparation, their freeing, and the
// writer used by the anim tool.

#include <cstdio>
#include <cstring>
#include <memory>

#include "plat_file.h"
#include "qBytes.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffAnimEvent.h"
#include "qError.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "qeff_private.h"

using namespace qbytes;

namespace {

// Gives the loader and the rest of the code here the one shared module state, which
// qeff_anim_run.cpp defines; the loaded anims, the messages and the switches live there.
qEffAnimModule& M() { return g_qEffAnim; }

// Sizes in bytes as they stand in the file. The record of 308 holds the reset sequence's 64-byte
// header at byte 196, so 196 + 64 = 260 is where the table counts begin.
enum : size_t { kRecord = 308, kSeqHeader = 64, kModule = 60, kSource = 84 };
// One table entry's length for each table. Reader and writer share these numbers, and the reader
// steps by them even where it decodes only part of an entry. A node state is 48 bytes and then 12
// floats, 48 + 12 * 4 = 96.
enum : size_t { kNodeState = 96, kNode = 40, kTableNode = 44, kRef = 36, kCondition = 48, kSlot = 72, kMessage = 36 };

// A name field that must end inside its bytes.
bool FieldName(const uint8_t* p, size_t n, std::string* out) {
  // strnlen gives n when the field has no zero byte, and such a name is refused with out left as
  // it was. A 32-byte field therefore holds at most 31 characters.
  const size_t len = strnlen(reinterpret_cast<const char*>(p), n);
  if (len == n) return false;
  out->assign(reinterpret_cast<const char*>(p), len);
  return true;
}

void PutName(uint8_t* p, size_t n, const std::string& s) {
  // The field is cleared first and the copy stops at n - 1, so the last byte stays zero and
  // FieldName accepts the result. A name of 40 characters in a 32-byte field is cut to 31.
  std::memset(p, 0, n);
  std::memcpy(p, s.data(), std::min(s.size(), n - 1));
}

// Every event of a block has its header, a size that stays in the block, a
// valid type and room for its payload.
bool EventsValid(const std::vector<uint8_t>& events) {
  // An empty block passes, since the loop never runs.
  size_t at = 0;
  while (at < events.size()) {
    // The position never goes past the end, because each size is checked before it is added; so
    // this subtraction cannot wrap around.
    if (events.size() - at < Q_ANIM_EVENT_HEADER) return false;
    const uint32_t size = qEvGet(&events[at], qEv::Header::size);
    const int type = qEvGet(&events[at], qEv::Header::type);
    // The lower bound also keeps the loop moving: a size of 0 would leave the position where it is
    // for ever.
    if (size < Q_ANIM_EVENT_HEADER || size > events.size() - at) return false;
    // A minimum of 0 means that the type has no row in the event list, so the first test refuses
    // unknown types and the second refuses a payload that is too short.
    if (qEffAnimEventMinSize(type) == 0 || size < qEffAnimEventMinSize(type)) return false;
    at += size;
  }
  return true;
}

// There are two kinds of failure. False means that the bytes ran out and the caller gives the anim
// up; *valid set to false means that the content is wrong but the reader stands at the next
// record, so reading can go on.
bool ReadSequence(FileReader& r, qEffSequence* s, bool* valid) {
  uint8_t h[kSeqHeader];
  if (!r.Read(h, sizeof h)) return false;
  if (!FieldName(h, Q_ANIM_NAME, &s->name)) *valid = false;
  s->state = h[32];
  s->rewindState = h[33];
  s->time = GetF32(h + 36);
  s->eventTime = GetF32(h + 40);
  s->loopTime = GetF32(h + 44);
  s->loopCount = static_cast<int16_t>(GetU16(h + 48));
  // The writer stores a position at byte 52, but it is not read back: a loaded sequence begins at
  // its first event.
  s->current = 0;
  const uint32_t size = GetU32(h + 60);
  // One statement marks the reader as failed and returns false, before a damaged size can ask for
  // a huge block.
  if (!r.Room(size, 1)) return r.ok = false;
  s->events.assign(size, 0);
  if (!r.Read(s->events.data(), size)) return false;
  // qeffAnimRewind copies rewindState into state, so a value out of range would later become the
  // sequence's state.
  if (!EventsValid(s->events) || s->rewindState > Q_SEQ_DORMANT) *valid = false;
  return true;
}

// Reads count entries through one buffer and hands each to decode. The result says only whether
// the bytes were there; a decoder that finds bad content has to report it by another way, as names
// does in ReadAnim. Entry 0 is read like the others, although the binding starts most tables at 1.
template <typename T, typename F>
bool ReadTable(FileReader& r, size_t count, size_t entry, std::vector<T>* out, F decode) {
  out->assign(count, T{});
  std::vector<uint8_t> b(entry);
  for (size_t i = 0; i < count; ++i) {
    if (!r.Read(b.data(), entry)) return false;
    decode(b.data(), &(*out)[i]);
  }
  return true;
}

// Reads in the order qEffAnimWriteFile writes: the record, the tables, the reset sequence's
// events, then the sequences. A change in one must be made in the other as well.
bool ReadAnim(FileReader& r, qEffAnim* a) {
  uint8_t b[kRecord];
  if (!r.Read(b, sizeof b)) return false;
  bool valid = FieldName(b, 32, &a->name) && FieldName(b + 32, 32, &a->rootName) &&
               FieldName(b + 68, 32, &a->targetName);
  a->flags = GetU32(b + 148);
  a->state = b[152];
  a->startMode = b[153];
  a->priority = b[154];
  a->gateCountdown = b[155];
  a->nearGate = GetF32(b + 156);
  a->farGate = GetF32(b + 160);
  a->endDelay = GetF32(b + 164);
  a->elapsed = GetF32(b + 168);
  a->triggerTotal = GetF32(b + 172);
  a->triggerLeft = GetF32(b + 176);
  a->velocity = {GetF32(b + 180), GetF32(b + 184), GetF32(b + 188)};
  if (a->priority > 5 || a->startMode > Q_ANIM_AUTOMATIC || a->state > Q_ANIM_RUNNING_DEACTIVATED) valid = false;
  // Each count is a single byte, so a table holds at most 255 entries; the writer refuses an anim
  // with more.
  const size_t seqCount = b[260];
  // Collects bad names from inside the decoders, so that one of them breaks the anim without
  // stopping the read.
  bool names = true;
  auto named = [&names](const uint8_t* p, size_t n, std::string* s) {
    if (!FieldName(p, n, s)) names = false;
  };
  // The && chain is the order of the tables in the file, and it stops at the first one that is cut
  // short.
  const bool tables =
      ReadTable(r, b[261], kNodeState, &a->nodeStates, [&](const uint8_t* e, qEffNodeState* s) {
        named(e, 36, &s->name);
        s->active = GetU32(e + 40);
        s->matrixMode = GetU32(e + 44);
        for (int i = 0; i < 12; ++i) s->values[i] = GetF32(e + 48 + 4 * i);
      }) &&
      ReadTable(r, b[262], kNode, &a->nodes, [&](const uint8_t* e, qEffNamedNode* n) { named(e, 36, &n->name); }) &&
      ReadTable(r, b[263], kTableNode, &a->lights, [&](const uint8_t* e, qEffNamedNode* n) { named(e, 36, &n->name); }) &&
      ReadTable(r, b[264], kTableNode, &a->soundNodes,
                [&](const uint8_t* e, qEffNamedNode* n) { named(e, 36, &n->name); }) &&
      ReadTable(r, b[265], kRef, &a->soundRefs, [&](const uint8_t* e, qEffSoundRef* s) { named(e, 32, &s->name); }) &&
      ReadTable(r, b[266], kRef, &a->effectRefs, [&](const uint8_t* e, qEffEffectRef* s) { named(e, 32, &s->name); }) &&
      ReadTable(r, b[267], kCondition, &a->conditions,
                [&](const uint8_t* e, qEffCondition* c) {
                  c->counted = GetI32(e);
                  c->kind = e[4];
                  // What follows the kind depends on it. Kind 1 has an anim's name at byte 8; kind
                  // 2 has the expected value at byte 8 and a node's name at 12; kind 3 has only a
                  // name, also at 12. The longest ends at 12 + 32 = 44 of the 48 bytes.
                  if (c->kind == 1) named(e + 8, 32, &c->name);
                  if (c->kind == 2) c->expected = GetI32(e + 8);
                  if (c->kind == 2 || c->kind == 3) named(e + 12, 32, &c->name);
                }) &&
      ReadTable(r, b[269], kSlot, &a->slots, [&](const uint8_t* e, qEffChainSlot* s) {
        std::memcpy(s->carried, e, 64);
        s->stopWithParent = GetI32(e + 64);
      });
  a->minConditions = b[268];
  if (!tables) return false;
  // The reset sequence's header sits in the record; its events follow the tables.
  a->reset = qEffSequence{};
  // A reset name that does not end inside its field is left empty and does not break the anim.
  FieldName(b + 196, 32, &a->reset.name);
  a->reset.rewindState = b[196 + 33];
  const uint32_t resetSize = GetU32(b + 196 + 60);
  // Checked against the file before the block is allocated, as a sequence's is.
  if (!r.Room(resetSize, 1)) return r.ok = false;
  a->reset.events.assign(resetSize, 0);
  if (!r.Read(a->reset.events.data(), resetSize)) return false;
  if (!EventsValid(a->reset.events)) valid = false;
  a->sequences.assign(seqCount, qEffSequence{});
  for (qEffSequence& s : a->sequences)
    if (!ReadSequence(r, &s, &valid)) return false;
  // Set only now, when all the anim's bytes have been read, because the next anim begins where
  // this one ends. It also overrides the state taken from the record.
  if (!names || !valid) a->state = Q_ANIM_BROKEN;
  return true;
}

// Each entry is an 80-byte path and the time the source had when the file was made. Only the low
// 32 bits of the times are compared, as no more are stored. A negative time is passed over, so a
// source that gives none does not make the file stale.
bool SourcesCurrent(FileReader& r, uint32_t count) {
  bool current = true;
  uint8_t e[kSource];
  for (uint32_t i = 0; i < count; ++i) {
    if (!r.Read(e, sizeof e)) return false;
    std::string path;
    if (!FieldName(e, 80, &path)) return r.ok = false;
    const int64_t modified = platFileModTime(path.c_str());
    if (modified >= 0 && static_cast<uint32_t>(modified) != GetU32(e + 80)) current = false;
  }
  return current;
}

// Leaves the root, the target, the lights and the sounds alone, since FreeOne still needs them to
// free what the anim owns.
void Unbind(qEffAnim* a) {
  for (auto& e : a->nodeStates) e.node = nullptr;
  for (auto& e : a->nodes) e.node = nullptr;
  for (auto& c : a->conditions) c.node = nullptr;
}

// A kind 3 entry names a node under which the next entry is searched, and a kind 2 entry ends such
// a path. With kind 3 "a", kind 3 "b" and kind 2 "c", c is looked for under b, and b under a.
bool ResolveConditions(qEffAnim* a) {
  dwNode* path = nullptr;
  for (qEffCondition& c : a->conditions) {
    if (c.kind == 1) {
      // The first anim of that name is taken. If there is none the pointer stays null, and
      // ConditionsHold looks again when the anim is started.
      for (size_t i = 1; i < M().anims.size() && !c.anim; ++i)
        if (M().anims[i]->name == c.name) c.anim = M().anims[i];
      continue;
    }
    if (c.kind != 2 && c.kind != 3) continue;
    dwNode* found = path ? dwNodeFindSubNode(path, c.name.c_str()) : qeffAnimFindNode(a, c.name.c_str());
    if (!found) {
      Q_TRACE("ACTIVATION_PREREQUISITE error; couldn't find node.\n  Animation: %s; node: %s\n", a->name.c_str(),
              c.name.c_str());
      // One missing node drops all the conditions, after which ConditionsHold lets each start
      // through. The return must follow at once, as the loop is walking the list just cleared.
      a->conditions.clear();
      return true;
    }
    if (c.kind == 3) {
      path = found;
    } else {
      c.node = found;
      path = nullptr;
    }
  }
  return true;
}

// The anim's nodes; false ends the binding of the anims from this one on.
bool Bind(qEffAnim* a, std::string* lastRoot) {
  // The two tables are taken out until root and target are known, so an early return leaves the
  // anim without lights and sounds.
  std::vector<qEffNamedNode> lights = std::move(a->lights), sounds = std::move(a->soundNodes);
  a->lights.clear();
  a->soundNodes.clear();
  dwNode* root = nullptr;
  // When the root name is the same as the last anim's, the search is first asked to go on, so that
  // anims in a row can take successive nodes of one name. Only when it gives nothing is it started
  // again with the name.
  if (*lastRoot == a->rootName) root = dwListFindByName(nullptr, DW_LIST_ALL);
  if (!root) {
    dwListFindByName(a->rootName.c_str(), DW_LIST_ALL);
    root = dwListFindByName(nullptr, DW_LIST_ALL);
  }
  *lastRoot = a->rootName;
  a->root = root;
  // True, so the anims after this one are still bound; PrepareLoaded gives this one a new object
  // as root and target.
  if (!root) return true;
  dwNode* top = dwNodeGetRoot(root);
  // Only a root that is not in a world's or camera's tree is copied. The owns_tree flag then makes
  // FreeOne delete the copy.
  if (M().copyTrees && top && top->classType != DW_CLASS_WORLD && top->classType != DW_CLASS_CAMERA) {
    if (!(a->root = dwNodeCopyTreeEx(root, 1, 1, 1))) return false;
    a->flags |= qAnimFlag::owns_tree;
  }
  a->target = qeffAnimFindNode(a, a->targetName.c_str());
  if (!a->target) return true;
  // Lights and sounds get their nodes before the names below are looked up, because
  // qeffAnimFindNode searches these tables too and skips entries without a node.
  a->lights = std::move(lights);
  a->soundNodes = std::move(sounds);
  for (size_t i = 1; i < a->lights.size(); ++i) {
    if (!(a->lights[i].node = dwLightNew())) return false;
    dwNodeSetDescription(a->lights[i].node, a->lights[i].name.c_str());
  }
  for (size_t i = 1; i < a->soundNodes.size(); ++i) {
    if (!(a->soundNodes[i].node = dwSoundNew())) return false;
    dwNodeSetDescription(a->soundNodes[i].node, a->soundNodes[i].name.c_str());
    dwSoundSetSample(a->soundNodes[i].node, a->soundNodes[i].name.c_str());
  }
  // A missing node here makes LoadFile mark this anim and the later ones as broken.
  for (size_t i = 1; i < a->nodeStates.size(); ++i)
    if (!(a->nodeStates[i].node = qeffAnimFindNode(a, a->nodeStates[i].name.c_str()))) return false;
  for (size_t i = 1; i < a->nodes.size(); ++i)
    if (!(a->nodes[i].node = qeffAnimFindNode(a, a->nodes[i].name.c_str()))) return false;
  for (size_t i = 1; i < a->soundRefs.size(); ++i) a->soundRefs[i].sound = qSndFind(a->soundRefs[i].name.c_str());
  // A missing effect ends the binding, whereas the result of the sound lookup above is stored
  // unchecked.
  for (size_t i = 1; i < a->effectRefs.size(); ++i) {
    a->effectRefs[i].index = qEffFindEffect(a->effectRefs[i].name.c_str());
    if (a->effectRefs[i].index < 0) return false;
  }
  return ResolveConditions(a);
}

// 0 when the file was read, 1 when none is asked for, -1 when the file asked
// for cannot be read whole (named in the error log).
int LoadFile() {
  if (!M().animFile || M().fileName.empty()) return 1;
  const char* name = M().fileName.c_str();
  FILE* f = platFileOpen(name, "rb");
  if (!f) {
    Q_DATA_FAULT("animation file %s cannot be opened", name);
    return -1;
  }
  // Closes the file on every return below.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  FileReader r{f};
  uint8_t h[12];
  if (!r.Read(h, sizeof h) || GetU32(h) != Q_ANIM_FILE_MAGIC || GetU32(h + 4) != Q_ANIM_FILE_VERSION) {
    Q_DATA_FAULT("animation file %s is not an animation file of this version", name);
    return -1;
  }
  if (!SourcesCurrent(r, GetU32(h + 8))) {
    Q_DATA_FAULT("animation file %s is out of date or damaged", name);
    return -1;
  }
  uint8_t block[kModule] = {};
  // The count is a signed 16-bit number, so a stored value above 32767 turns negative and is
  // refused below together with 0. A block that cannot be read counts as 0 too.
  const int count = r.Read(block, sizeof block) ? static_cast<int16_t>(GetU16(block + 10)) : 0;
  const uint32_t messages = GetU32(block + 16);
  if (count < 1) {
    Q_DATA_FAULT("animation file %s holds no animations", name);
    return -1;
  }
  M().viewerSet = GetI32(block + 32);
  M().zoneSet = GetI32(block + 36);
  M().viewer = {GetF32(block + 40), GetF32(block + 44), GetF32(block + 48)};
  std::memcpy(M().zones, block + 52, 4);
  for (int i = 0; i < count; ++i) {
    auto* a = new qEffAnim;
    M().anims.push_back(a);
    if (!ReadAnim(r, a)) {
      Q_DATA_FAULT("animation file %s: animation %d is cut short; it and the ones after it are left out", name, i);
      delete a;
      M().anims.pop_back();
      return -1;
    }
    if (i > 0 && a->state == Q_ANIM_BROKEN) Unbind(a);
  }
  std::string lastRoot;
  bool binding = true;
  // Anim 0 only fills place 0 of the list: it is read, but not bound, prepared or started here.
  for (size_t i = 1; i < M().anims.size(); ++i) {
    qEffAnim* a = M().anims[i];
    if (a->state == Q_ANIM_BROKEN) continue;
    if (binding && !Bind(a, &lastRoot)) binding = false;
    // An anim the binding did not reach must not run on the names of the file.
    if (!binding) {
      Unbind(a);
      a->state = Q_ANIM_BROKEN;
    }
  }
  uint8_t m[kMessage];
  // If the file ends early, the messages read so far are kept and the result does not change.
  for (uint32_t i = 0; i < messages && r.Read(m, sizeof m); ++i) {
    std::string name;
    if (!FieldName(m, 32, &name)) break;
    M().messages.emplace_back(name, qUtlLocGetID(name.c_str()));
  }
  if (!binding) Q_DATA_FAULT("animation file %s does not fit the world's scene", name);
  return binding ? 0 : -1;
}

// The pointers are null until qEffSetWeaponHooks is called, so each use tests its own.
// PrepareLoaded attaches the handlers during the load, so the hooks have to be set before it.
qEffWeaponHooks s_weaponHooks{};

// The owner is the anim that PrepareLoaded passed when it attached this handler; AnimDamage gets
// it in the same way.
int AnimHit(void* owner, const qWepDefinition* weapon, const dClsDIHit*, float damage) {
  qeffAnimHitHandler(static_cast<qEffAnim*>(owner), damage, qWepDefFlags(weapon));
  return 0;
}

float AnimDamage(void* owner, float amount) { return qeffAnimDamageGetter(static_cast<qEffAnim*>(owner), amount); }

// One matching model anywhere in the tree is enough. PrepareLoaded then sets keep_rotation, and
// PlaceRoot moves the root without turning it.
bool HasFacade(dwNode* n) {
  if (n->model && n->model->renderType == 1 && !(n->model->flags & 0x10)) return true;
  for (int i = 0; i < n->childCount; ++i)
    if (HasFacade(n->children[i])) return true;
  return false;
}

// Works in passes over all the anims, and their order matters: every usable anim has its root and
// anim node before a reset runs, the node states are saved after the resets, and the automatic
// starts come last because their conditions can depend on other anims' states.
void PrepareLoaded() {
  auto each = [](auto fn) {
    for (size_t i = 1; i < M().anims.size(); ++i) {
      qEffAnim* a = M().anims[i];
      if (a->state != Q_ANIM_BROKEN && a->state != ANIM_STATE_INVALID) fn(a);
    }
  };
  each([](qEffAnim* a) {
    if (a->root && HasFacade(a->root)) a->flags |= qAnimFlag::keep_rotation;
    if (!a->root) {
      // Root and target are the same node here, so a later qeffAnimRebind moves both together.
      a->root = a->target = dwObject3DNew();
      if (a->root) dwNodeSetDescription(a->root, a->rootName.c_str());
    }
    if ((a->flags & qAnimFlag::copy_tree_at_load) && a->root) {
      if (dwNode* copy = dwNodeCopyTreeEx(a->root, 1, 1, 1)) {
        a->flags |= qAnimFlag::owns_tree;
        qeffAnimRebind(a, copy);
      }
      // Cleared even when the copy failed; the anim then stays on the shared root.
      a->flags &= ~qAnimFlag::copy_tree_at_load;
    }
    a->animNode = qeffAnimNewAnimNode(a);
    const qEffWeaponHooks& w = s_weaponHooks;
    if (w.attachHitHandler && (a->startMode == Q_ANIM_ON_HIT || a->startMode == Q_ANIM_ON_BOTH))
      w.attachHitHandler(a, a->target, AnimHit);
    if (w.attachDamageObject && (a->startMode == Q_ANIM_ON_DAMAGE || a->startMode == Q_ANIM_ON_BOTH))
      w.attachDamageObject(a, a->target, AnimDamage);
  });
  each([](qEffAnim* a) {
    if ((a->flags & qAnimFlag::reset_before_start) && a->state <= Q_ANIM_IDLE) qeffAnimReset(a, nullptr, 0);
  });
  each([](qEffAnim* a) { qeffAnimSaveNodeStates(a); });
  // Does not go through each, because that skips the broken anims this pass has to name, among
  // them those broken by the binding or by a reset above.
  for (size_t i = 1; i < M().anims.size(); ++i) {
    qEffAnim* a = M().anims[i];
    if (a->state == Q_ANIM_BROKEN) {
      Q_TRACE("Corrupt animation loaded:\n  Animation: %s\n", a->name.c_str());
      continue;
    }
    if (a->state == ANIM_STATE_INVALID) continue;
    if (a->startMode == Q_ANIM_AUTOMATIC && a->state != Q_ANIM_RUNNING) qEffAnimStart(a, nullptr, nullptr);
  }
}

void FreeOne(qEffAnim* a) {
  // Once the node pool is gone the anims' nodes went with it.
  if (!dwNodePoolIsReady()) return;
  if (a->animNode) {
    // The callbacks find their anim through environment, so both links are cut before the node is
    // deleted.
    a->animNode->environment = nullptr;
    dwNodeSetActionCallback(a->animNode, nullptr);
    dwNodeDelete(a->animNode);
  }
  if (a->startMode < Q_ANIM_BY_CALL && a->target && s_weaponHooks.detachHitHandler)
    s_weaponHooks.detachHitHandler(a->target);
  for (auto* table : {&a->lights, &a->soundNodes}) {
    for (size_t i = 1; i < table->size(); ++i) {
      qEffNamedNode& e = (*table)[i];
      if (!e.node) continue;
      // A light or sound that is still in the world is taken out of it before its node is deleted.
      if (e.attached && M().world) {
        table == &a->lights ? dwWorldDeleteLight(M().world, e.node) : dwWorldDeleteSound(M().world, e.node);
      }
      dwNodeDetach(e.node);
      dwNodeDelete(e.node);
    }
  }
  // Without owns_tree the root belongs to the scene or to the caller and must be left alone.
  if ((a->flags & qAnimFlag::owns_tree) && a->root) {
    dwNodeDetach(a->root);
    dwNodeDeleteTree(a->root);
  }
}

// Record bytes of the file.
void EncodeSequenceHeader(uint8_t* h, const qEffSequence& s) {
  // Clearing first makes the unused bytes zero, so the same sequence always gives the same header.
  std::memset(h, 0, kSeqHeader);
  PutName(h, 32, s.name);
  h[32] = s.state;
  h[33] = s.rewindState;
  PutF32(h + 36, s.time);
  PutF32(h + 40, s.eventTime);
  PutF32(h + 44, s.loopTime);
  PutU16(h + 48, static_cast<uint16_t>(s.loopCount));
  PutU32(h + 52, s.current);
  PutU32(h + 60, static_cast<uint32_t>(s.events.size()));
}

}  // namespace

void qEffSetWeaponHooks(const qEffWeaponHooks& hooks) { s_weaponHooks = hooks; }

const qEffWeaponHooks& qeffWeaponHooks() { return s_weaponHooks; }

void qEffAnimEncodeSequenceHeader(uint8_t out[64], const qEffSequence& s) { EncodeSequenceHeader(out, s); }

// The file name comes from the module, not from the argument. Loaded is set even when the read
// failed, so a bad file is not tried again until qEffAnimFreeAll has run; the return value is the
// caller's only sign of it here.
int qEffAnimLoadAll(const char*) {
  if (M().loaded) return 0;
  const int read = LoadFile();
  PrepareLoaded();
  M().loaded = 1;
  return read < 0 ? -1 : 0;
}

void qEffAnimFreeAll() {
  for (size_t i = 1; i < M().anims.size(); ++i) {
    qEffAnim* a = M().anims[i];
    while (a) {
      // Copies hang on the next chain of their anim, so the link is read before its holder is
      // deleted.
      qEffAnim* next = a->next;
      FreeOne(a);
      delete a;
      a = next;
    }
  }
  // Anim 0 was never bound, so it is deleted without FreeOne.
  if (!M().anims.empty()) delete M().anims[0];
  M().anims.clear();
  M().messages.clear();
  qeffClearActivationList();
  M().loaded = 0;
}

void qEffAnimShutdown() {
  if (M().loaded) qEffAnimFreeAll();
}

// The whole file is built in memory and opened only after the counts have passed, so a refused
// image leaves an existing file untouched.
int qEffAnimWriteFile(const char* path, const qEffAnimFileImage& image) {
  std::vector<uint8_t> out;
  auto put = [&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); };
  uint8_t h[12];
  PutU32(h, Q_ANIM_FILE_MAGIC);
  PutU32(h + 4, Q_ANIM_FILE_VERSION);
  PutU32(h + 8, static_cast<uint32_t>(image.sources.size()));
  put(h, sizeof h);
  for (const auto& s : image.sources) {
    uint8_t e[kSource];
    PutName(e, 80, s.first);
    PutU32(e + 80, s.second);
    put(e, sizeof e);
  }
  // The reader takes the count as a signed 16-bit number and needs at least one anim, hence both
  // limits.
  if (image.anims.empty() || image.anims.size() > 32767) return -1;
  uint8_t block[kModule] = {};
  PutU16(block + 10, static_cast<uint16_t>(image.anims.size()));
  PutU32(block + 16, static_cast<uint32_t>(image.messages.size()));
  put(block, sizeof block);
  for (const qEffAnim& a : image.anims) {
    const size_t counts[] = {a.nodeStates.size(), a.nodes.size(),      a.lights.size(),     a.soundNodes.size(),
                             a.soundRefs.size(),  a.effectRefs.size(), a.conditions.size(), a.slots.size(),
                             a.sequences.size()};
    for (size_t c : counts)
      if (c > 255) return -1;
    uint8_t b[kRecord] = {};
    PutName(b, 32, a.name);
    PutName(b + 32, 32, a.rootName);
    PutName(b + 68, 32, a.targetName);
    PutU32(b + 148, a.flags);
    b[152] = a.state;
    b[153] = a.startMode;
    b[154] = a.priority;
    b[155] = a.gateCountdown;
    PutF32(b + 156, a.nearGate);
    PutF32(b + 160, a.farGate);
    PutF32(b + 164, a.endDelay);
    PutF32(b + 168, a.elapsed);
    PutF32(b + 172, a.triggerTotal);
    PutF32(b + 176, a.triggerLeft);
    PutF32(b + 180, a.velocity.x);
    PutF32(b + 184, a.velocity.y);
    PutF32(b + 188, a.velocity.z);
    EncodeSequenceHeader(b + 196, a.reset);
    b[260] = static_cast<uint8_t>(a.sequences.size());
    b[261] = static_cast<uint8_t>(a.nodeStates.size());
    b[262] = static_cast<uint8_t>(a.nodes.size());
    b[263] = static_cast<uint8_t>(a.lights.size());
    b[264] = static_cast<uint8_t>(a.soundNodes.size());
    b[265] = static_cast<uint8_t>(a.soundRefs.size());
    b[266] = static_cast<uint8_t>(a.effectRefs.size());
    b[267] = static_cast<uint8_t>(a.conditions.size());
    b[268] = a.minConditions;
    b[269] = static_cast<uint8_t>(a.slots.size());
    put(b, sizeof b);
    for (const auto& s : a.nodeStates) {
      uint8_t e[kNodeState] = {};
      PutName(e, 36, s.name);
      PutU32(e + 40, s.active);
      PutU32(e + 44, s.matrixMode);
      for (int i = 0; i < 12; ++i) PutF32(e + 48 + 4 * i, s.values[i]);
      put(e, sizeof e);
    }
    for (const auto& n : a.nodes) {
      uint8_t e[kNode] = {};
      PutName(e, 36, n.name);
      put(e, sizeof e);
    }
    for (const auto* table : {&a.lights, &a.soundNodes}) {
      for (const auto& n : *table) {
        uint8_t e[kTableNode] = {};
        PutName(e, 36, n.name);
        put(e, sizeof e);
      }
    }
    for (const auto& s : a.soundRefs) {
      uint8_t e[kRef] = {};
      PutName(e, 32, s.name);
      put(e, sizeof e);
    }
    for (const auto& s : a.effectRefs) {
      uint8_t e[kRef] = {};
      PutName(e, 32, s.name);
      // The index is found by name in Bind, so the file carries only a placeholder that the reader
      // skips.
      PutI32(e + 32, -1);
      put(e, sizeof e);
    }
    for (const auto& c : a.conditions) {
      uint8_t e[kCondition] = {};
      PutI32(e, c.counted);
      e[4] = c.kind;
      // The same layout by kind as the reader's; kinds other than 1, 2 and 3 are written without a
      // name.
      if (c.kind == 1) PutName(e + 8, 32, c.name);
      if (c.kind == 2) PutI32(e + 8, c.expected);
      if (c.kind == 2 || c.kind == 3) PutName(e + 12, 32, c.name);
      put(e, sizeof e);
    }
    for (const auto& s : a.slots) {
      uint8_t e[kSlot] = {};
      std::memcpy(e, s.carried, 64);
      PutI32(e + 64, s.stopWithParent);
      put(e, sizeof e);
    }
    put(a.reset.events.data(), a.reset.events.size());
    for (const auto& s : a.sequences) {
      uint8_t sh[kSeqHeader];
      EncodeSequenceHeader(sh, s);
      put(sh, sizeof sh);
      put(s.events.data(), s.events.size());
    }
  }
  for (const std::string& m : image.messages) {
    uint8_t e[kMessage] = {};
    PutName(e, 32, m);
    put(e, sizeof e);
  }
  FILE* f = platFileOpen(path, "wb");
  if (!f) return -1;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // The close is tested first, so it happens even after a short write, and an error found while
  // closing also gives -1.
  return std::fclose(f) == 0 && ok ? 0 : -1;
}
