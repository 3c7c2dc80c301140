// Effects module start and stop, the switches set before it starts, and the
// effects: short-lived billboards (flashes, splashes, smoke) copied from the
// template nodes named in effects.qrd, grown for a moment and shrunk away.
#include <cstdio>
#include <string>
#include <vector>

#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qeff_private.h"

namespace {

// Turns the entries of an effects list into billboards that play once and are then kept for reuse.
// qEffLoadEffects binds each usable entry to a template node and deactivates it; qEffSpawnEffect
// takes an idle instance of that entry or copies the template, sizes it by the viewer's distance
// and installs qeffEffectCallback. The callback changes the scale over time and, when the lifetime
// is over, puts the instance on the idle list. All of this shares s_fx, so loading comes before
// spawning, and qEffFreeEffects before loading another list.
const char kSource[] = "qEffect\\qeff_init";


enum : uint8_t { kInstance = 1, kOwnsTree = 2 };

struct Effect {
  // Place in the EFFECTS list; -1 marks an entry whose node or model was not found, which lookup
  // and spawning pass over.
  int32_t index = -1;
  std::string nodeName;
  std::string effectName;
  uint8_t flags = 0;
  dwNode* node = nullptr;
  Model3D* model = nullptr;
  float growTime = 0, growRate = 0, shrinkRate = 0, lifetime = 0, elapsed = 0, scale = 0;
  // Both are squared distances, compared with a plain sum of squares: 56.25 is 7.5 units and 1600
  // is 40.
  float hiddenDistance = 0, fullSizeDistance = 0;
};

struct EffectState {
  int loaded = 0;
  std::vector<Effect> entries;
  dwNode* parent = nullptr;
  dwNode* viewer = nullptr;
  // Borrowed pointers: the records are deleted through the instances list.
  std::vector<Effect*> idle;
  std::vector<Effect*> instances;   // every instance made, running or idle
  int made = 0, spawns = 0, reuses = 0;
};
EffectState s_fx;

// A reused instance still holds its run-down values, so each spawn sets them again. At full size
// the scale climbs from 5 to about 6.8 in 0.3 s, then falls by 3.75 a second to about 4.2 at 1 s.
void SetSpawnValues(Effect* e) {
  e->growTime = 0.3f;
  e->growRate = 6.0f;
  e->shrinkRate = 3.75f;
  e->lifetime = 1.0f;
  e->elapsed = 0.0f;
  e->scale = 5.0f;
  e->hiddenDistance = 56.25f;
  e->fullSizeDistance = 1600.0f;
}

void EndInstance(dwNode* node, Effect* e) {
  node->environment = nullptr;
  node->actionCallback = nullptr;
  s_fx.idle.push_back(e);
  dwNodeSetActive(node, 0);
  if (node->parentCount > 0) dwNodeDeleteChild(node->parents[0], node);
}

// Matches on the entry index, because an instance holds a copy of one particular template.
Effect* TakeIdle(int index) {
  for (size_t i = 0; i < s_fx.idle.size(); ++i) {
    if (s_fx.idle[i]->index == index) {
      Effect* e = s_fx.idle[i];
      s_fx.idle.erase(s_fx.idle.begin() + std::ptrdiff_t(i));
      ++s_fx.reuses;
      return e;
    }
  }
  return nullptr;
}

Effect* NewInstance(const Effect& entry) {
  if (!entry.node) return nullptr;
  dwNode* copy = dwNodeCopyTree(entry.node, 1, 1);
  if (!copy) return nullptr;
  // Copying the entry carries over its index, which TakeIdle needs later; node and model must then
  // point into the new tree instead of the template.
  auto* e = new Effect(entry);
  e->flags = kInstance | kOwnsTree;
  e->node = copy;
  e->model = dwNodeFindFirstModel(copy);
  s_fx.instances.push_back(e);
  ++s_fx.made;
  return e;
}

void BindEntry(Effect& e, int index, const qRdrNode* list) {
  const qRdrNode* first = qRdrListAt(list, 1);
  const char* node = first && first->type == QRDR_STRING ? first->value.s : nullptr;
  const char* name = qRdrGetString(list, "NAME");
  e.nodeName = node ? node : "";
  e.effectName = name ? name : "";
  dwNode* n = node ? dwListFindNode(DW_LIST_ALL, node) : nullptr;
  if (!n) {
    std::fprintf(stderr, "%s(%d): Failed to find node (%s) for (%s)\n", kSource, __LINE__, e.nodeName.c_str(),
                 e.effectName.c_str());
    return;
  }
  Model3D* model = dwNodeFindFirstModel(n);
  if (!model) {
    Q_TRACE("Failed to find gfx data for effect (%s)\n", e.effectName.c_str());
    return;
  }
  dwNodeSetAltitudeSurface(n, 0);
  dwNodeSetIntersectSurface(n, 0);
  dwNodeSetActive(n, 0);
  e.index = index;
  e.node = n;
  e.model = model;
  const qRdrNode* maps = qRdrFind(list, "MAPS");
  int frames = qRdrListLen(maps);
  dModModelSetType(model, M3D_TYPE_FACADE);
  dModModelSetCycle(model, frames);
  float speed = 1.0f;
  qRdrGetFloat(list, "SPEED", &speed);
  dModModelSetCycleSpeed(model, speed);
  const char* looping = qRdrGetString(list, "LOOPING");
  dModModelSetCycleLoop(model, looping && std::string(looping) == "ON");
  for (int f = 0; f < frames; ++f) {
    const qRdrNode& frame = *qRdrListAt(maps, f + 1);
    if (frame.type != QRDR_STRING) continue;
    if (TextureDirEntry* texture = qImgTextureAdd(frame.value.s)) dModModelAddCycleFrame(model, texture);
  }
}

}  // namespace

// Releases no instance: qEffFreeEffects does that, and empties their list before it calls this.
void qeffResetEffects() {
  s_fx.loaded = 0;
  s_fx.entries.clear();
  s_fx.idle.clear();
  s_fx.parent = s_fx.viewer = nullptr;
  s_fx.made = s_fx.spawns = s_fx.reuses = 0;
}

int qEffInit() {
  qeffResetEffects();
  qeffAnimInit();
  return 0;
}

int qEffShutdown() {
  qEffFreeEffects();
  qEffAnimFreeAll();
  return 0;
}

// Depth first: a node's own model wins over its children's, and an earlier child's subtree over a
// later one's.
Model3D* dwNodeFindFirstModel(dwNode* node) {
  if (!node) return nullptr;
  if (node->model) return node->model;
  for (int i = 0; i < node->childCount; ++i)
    if (Model3D* m = dwNodeFindFirstModel(node->children[i])) return m;
  return nullptr;
}

int qEffLoadEffects(dwNode* parent, dwNode* viewer, const char* fileName) {
  if (s_fx.loaded) return 0;
  qRdrNode* tree = fileName ? qRdrLoad(fileName) : nullptr;
  if (!tree) {
    std::fprintf(stderr, "%s(%d): Failed to read %s\n", kSource, __LINE__, fileName ? fileName : "(null)");
    return -1;
  }
  s_fx.parent = parent;
  s_fx.viewer = viewer;
  const qRdrNode* list = qRdrFind(tree, "EFFECTS");
  int count = qRdrListLen(list);
  // One slot per list item, bound or not, so an effect's index equals its place in the list.
  s_fx.entries.assign(size_t(count), Effect{});
  for (int i = 0; i < count; ++i) {
    const qRdrNode& item = *qRdrListAt(list, i + 1);
    if (item.type == QRDR_LIST) BindEntry(s_fx.entries[size_t(i)], i, &item);
  }
  qRdrFree(tree);
  qImgTextureLoadAll();
  s_fx.loaded = 1;
  return 0;
}

void qEffFreeEffects() {
  // Running instances go too: their nodes lose the callback that would reach
  // a freed record.
  for (Effect* e : s_fx.instances) {
    if (e->node) {
      e->node->environment = nullptr;
      e->node->actionCallback = nullptr;
      while (e->node->parentCount > 0) dwNodeDeleteChild(e->node->parents[0], e->node);
      if (e->flags & kOwnsTree) dwNodeDeleteTree(e->node);
    }
    delete e;
  }
  s_fx.instances.clear();
  qeffResetEffects();
}

// The first bound entry wins when names repeat. qEffSpawnEffect ignores the -1 of an unknown name,
// so the result can be passed straight on.
int qEffFindEffect(const char* name) {
  if (!name) return -1;
  for (const Effect& e : s_fx.entries)
    if (e.index >= 0 && e.effectName == name) return e.index;
  return -1;
}

void qEffSpawnEffect(int index, const qVec3* position) {
  if (!s_fx.loaded || index < 0 || index >= int(s_fx.entries.size()) || !position) return;
  const Effect& entry = s_fx.entries[size_t(index)];
  if (entry.index < 0) return;
  Effect* e = TakeIdle(index);
  if (!e) e = NewInstance(entry);
  if (!e) return;
  SetSpawnValues(e);
  qVec3 eye{0, 0, 0};
  if (s_fx.viewer) dwNodeGetWorldPosition(s_fx.viewer, &eye);
  float dx = position->x - eye.x, dy = position->y - eye.y, dz = position->z - eye.z;
  float d = dx * dx + dy * dy + dz * dz;
  dwNode* node = e->node;
  if (d < e->hiddenDistance) {
    // Too close to the viewer: nothing is attached or counted, and the zero times make the first
    // callback end the instance.
    e->scale = e->growTime = e->lifetime = 0.0f;
  } else {
    if (d < e->fullSizeDistance) {
      // The factor is a ratio of squared distances: 20 units away gives 400 / 1600 = 0.25, so the
      // scale starts at 1.25 and grows by 1.5 a second. The shrink rate stays at 3.75.
      e->scale *= d / e->fullSizeDistance;
      e->growRate *= d / e->fullSizeDistance;
    }
    dwObject3DScale(node, e->scale, e->scale, e->scale);
    dwObject3DTranslate(node, position->x, position->y, position->z);
    if (e->model) dModModelSetCycleFrame(e->model, 0);
    if (s_fx.parent) dwNodeAddChild(s_fx.parent, node);
    ++s_fx.spawns;
  }
  dwNodeSetActive(node, 1);
  node->environment = e;
  dwNodeSetActionCallback(node, qeffEffectCallback);
}

void qeffEffectCallback(dwNode* node) {
  auto* e = static_cast<Effect*>(node->environment);
  if (!e) return;
  float dt = qUtlGameDelta();
  e->elapsed += dt;
  if (e->elapsed < e->growTime) {
    e->scale += e->growRate * dt;
  } else if (e->elapsed >= e->lifetime) {
    EndInstance(node, e);
    return;
  } else {
    e->scale -= e->shrinkRate * dt;
    // A scaled-down effect can shrink away before its lifetime is over; the floor keeps its scale
    // from reaching zero or turning negative.
    if (e->scale < 0.01f) e->scale = 0.01f;
  }
  dwObject3DScale(node, e->scale, e->scale, e->scale);
}

void qEffEffectStats(int* made, int* spawns, int* reuses) {
  if (made) *made = s_fx.made;
  if (spawns) *spawns = s_fx.spawns;
  if (reuses) *reuses = s_fx.reuses;
}
