// Enemy generators: the world objects that release the mission's waves of
// computer vehicles along their paths, their doors opening before each.
#include "generators.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ai_net.h"
#include "mission_options.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"
#include "veh_world.h"

namespace {

// Points are numbered 0 to 98, so the number that ends a point's name has at most two digits.
constexpr int kMaxPathPoints = 99;

// Held by pointer because door callbacks and released vehicles keep a generator's address, which
// must not change when the list grows.
std::vector<std::unique_ptr<CEnemyGenerator>> s_generators;
// Counts the releases of all generators together and numbers the vehicles' names; a load sets it
// back to zero.
int s_released = 0;

// Among the nodes whose names begin with the name, the one that has exactly
// that name; null for none or two.
dwNode* UniqueObject(const std::string& name) {
  dwNode* found = nullptr;
  // The call with a name sets the prefix; the calls with null then hand out the matches one by
  // one.
  dwListFindByPrefix(name.c_str(), DW_LIST_ALL);
  while (dwNode* n = dwListFindByPrefix(nullptr, DW_LIST_ALL)) {
    if (name != n->desc) continue;
    if (found) return nullptr;
    found = n;
  }
  return found;
}

// The path "ABYYZ_aipath" of the object "AB...YYZ", and its points
// "ABYYZ_aip0", "ABYYZ_aip1", ... until one is missing.
bool ReadPath(dwNode* object, const std::string& name, std::vector<qVec3>* points) {
  char pathName[16];
  // "EGEN_01" gives the path "EG_01_aipath", whose first nine characters begin the point names
  // "EG_01_aip0", "EG_01_aip1". The suffix needs a name of three characters or more, which
  // GeneratorCreate checks beforehand.
  std::snprintf(pathName, sizeof pathName, "%.2s%.3s_aipath", name.c_str(), name.c_str() + name.size() - 3);
  dwNode* path = dwNodeFindInTree(object, pathName);
  if (!path) return false;
  dwNodeUpdateQueued();
  for (int i = 0; i < kMaxPathPoints; ++i) {
    char pointName[24];
    std::snprintf(pointName, sizeof pointName, "%.9s%d", pathName, i);
    dwNode* p = dwNodeFindInTree(path, pointName);
    if (!p) break;
    qVec3 at;
    dwNodeGetWorldPosition(p, &at);
    points->push_back(at);
  }
  // Two points are the least that give a direction: Spawn takes the heading from the first to the
  // second.
  return points->size() >= 2;
}

int NetIdOf(const std::string& name) {
  for (const CCEIndexEntry<CCENet>& e : g_ceNets.entries)
    if (e.name == name) return e.id;
  return -1;
}

// "ABCDE_openYZ" and "ABCDE_closeYZ" of the object "ABCDE...YZ".
void FindDoorAnims(CEnemyGenerator* g, const std::string& name) {
  char open[24], close[24];
  // "HANGAR07" gives "HANGA_open07", whose first six characters then begin "HANGA_close07". This
  // needs a name of at least five characters: with four, the sixth character would be the "o" of
  // "open".
  std::snprintf(open, sizeof open, "%.5s_open%.2s", name.c_str(), name.c_str() + name.size() - 2);
  std::snprintf(close, sizeof close, "%.6sclose%.2s", open, name.c_str() + name.size() - 2);
  g->openAnim = qEffAnimFind(open);
  g->closeAnim = qEffAnimFind(close);
}

const char* StringAt(const qRdrNode* list, int i) {
  const qRdrNode* v = qRdrListAt(list, i);
  return v && v->type == QRDR_STRING ? v->value.s : nullptr;
}

bool IntAt(const qRdrNode* list, int i, int* out) {
  const qRdrNode* v = qRdrListAt(list, i);
  if (!v || v->type != QRDR_INT) return false;
  *out = v->value.i;
  return true;
}

bool FloatAt(const qRdrNode* list, int i, float* out) {
  const qRdrNode* v = qRdrListAt(list, i);
  return v && v->type != QRDR_LIST && v->type != QRDR_STRING && qRdrValueFloat(v, out);
}

// One entry of the file's list; false for an entry whose elements are not
// the ones the file's layout asks for.
bool ParseEntry(const qRdrNode* e, GeneratorEntry* out) {
  // Elements count from 1. The texts and the net list are checked before anything is copied; only
  // the target, element 12, may be absent.
  const char* object = StringAt(e, 1);
  const char* type = StringAt(e, 2);
  const char* order = StringAt(e, 10);
  const qRdrNode* nets = qRdrListAt(e, 11);
  if (!object || !type || !order || !nets || nets->type != QRDR_LIST) return false;
  out->object = object;
  out->type = type;
  if (!IntAt(e, 3, &out->team) || !IntAt(e, 4, &out->group) || !IntAt(e, 5, &out->total) ||
      !IntAt(e, 6, &out->maxAlive) || !IntAt(e, 7, &out->groupSize) || !FloatAt(e, 8, &out->groupPause) ||
      !FloatAt(e, 9, &out->interval))
    return false;
  out->randomNets = order[0] == 'R' || order[0] == 'r';
  for (int i = 1; i <= qRdrListLen(nets); ++i) {
    const char* net = StringAt(nets, i);
    if (!net) return false;
    out->nets.emplace_back(net);
  }
  if (const char* target = StringAt(e, 12)) out->target = target;
  // A total of zero passes and yields a generator that releases nothing, since `remaining` then
  // stays below the group size, which is at least 1.
  return out->groupSize > 0 && out->maxAlive > 0 && out->total >= 0;
}

// The first vehicle whose model bears exactly the name, else the first scene
// node whose name begins with it.
CTargetRef TargetNamed(const std::string& name) {
  // Searched at each release, so the target may be a vehicle created after the generators were
  // loaded.
  for (CVehicle* v = VehFirst(); v; v = v->next)
    if (v->modelNode && name == v->modelNode->desc) return CTargetRef::Vehicle(v);
  dwListFindByPrefix(name.c_str(), DW_LIST_ALL);
  if (dwNode* n = dwListFindByPrefix(nullptr, DW_LIST_ALL)) return CTargetRef::Node(TARGET_OBJECT, n);
  return CTargetRef{};
}

int AliveOf(const CEnemyGenerator* g) {
  int alive = 0;
  for (const CVehicle* v = VehFirst(); v; v = v->next)
    if (v->generator == g && v->state != VEH_STATE_DEAD) ++alive;
  return alive;
}

}  // namespace

// ---------------------------------------------------------------------------
// One generator.

void CEnemyGenerator::Reset() {
  // A restart rebinds every anim's done callback to the scene events; the
  // doors' are this generator's again.
  if (openAnim) qEffAnimSetDoneCallback(openAnim, OnGeneratorDoorOpened, this);
  if (closeAnim) qEffAnimSetDoneCallback(closeAnim, OnGeneratorDoorClosed, this);
  // The state is set without running an animation. A done callback that arrives afterwards finds
  // the doors neither opening nor closing and changes nothing.
  doors = DOORS_CLOSED;
  alive = 0;
  remaining = total;
  releasedInGroup = 0;
  timer = 0.0f;
  // The first group waits as long as later ones do: a pause of 30 and an interval of 5 make it due
  // after 35 seconds.
  nextRelease = groupPause + interval;
}

void CEnemyGenerator::OpenDoors() {
  if (doors != DOORS_CLOSED) return;
  // Without an animation, or when it does not start, the doors count as open at once; otherwise
  // Update holds the release until OnGeneratorDoorOpened is called.
  doors = openAnim && qEffAnimStart(openAnim, nullptr, nullptr) ? DOORS_OPENING : DOORS_OPEN;
  std::printf("generator %s: doors %s\n", object->desc, doors == DOORS_OPEN ? "open" : "opening");
  std::fflush(stdout);
}

void CEnemyGenerator::CloseDoors() {
  if (doors != DOORS_OPEN) return;
  doors = closeAnim && qEffAnimStart(closeAnim, nullptr, nullptr) ? DOORS_CLOSING : DOORS_CLOSED;
}

void CEnemyGenerator::Update(float dt) {
  if (!enabled) return;
  // A generator without a "healthy" part cannot be destroyed here. `destroyed` also keeps
  // GeneratorsEnable from turning it on again.
  if (healthy && !IsNodeAliveChain(healthy)) {
    enabled = 0;
    destroyed = 1;
    std::printf("generator %s: destroyed\n", object->desc);
    std::fflush(stdout);
    return;
  }
  // Counted afresh: a vehicle leaves the living however it goes (shot down,
  // crashed, removed), and each is counted once.
  alive = AliveOf(this);
  // The clock stops once it reaches `nextRelease`, so a release held up by the limits or the doors
  // stays due.
  if (timer < nextRelease) timer += dt;
  const int rest = groupSize - releasedInGroup;
  // The whole rest of the group must fit, not just the next vehicle: with groups of 4, a limit of
  // 6 and 3 alive, 3 + 4 is too many and the group waits. Each release raises `alive` and lowers
  // `rest` by one, so a group once begun is not cut off by its own vehicles. A remainder smaller
  // than a group stays unreleased.
  if (alive + rest > maxAlive || remaining < rest) {
    if (doors == DOORS_OPEN && timer >= 5.0f) CloseDoors();
    return;
  }
  // Doors close 5 seconds after a release only if more than 8 seconds are left. With an interval
  // of 20 they close at 5 and open again at 16; with 10 they stay open.
  if (doors == DOORS_OPEN && timer >= 5.0f && timer + 8.0f < nextRelease) CloseDoors();
  if (doors == DOORS_CLOSED && nextRelease - timer <= 4.0f) OpenDoors();
  if (doors != DOORS_OPEN || timer < nextRelease) return;
  // Taken off before Spawn, whose log line prints what is left. A vehicle that cannot be created
  // still uses up its place in the total and the group.
  --remaining;
  ++alive;
  timer = 0.0f;
  Spawn();
  ++s_released;
  if (++releasedInGroup < groupSize) {
    nextRelease = interval;
  } else {
    releasedInGroup = 0;
    nextRelease = interval + groupPause;
  }
}

CVehicle* CEnemyGenerator::Spawn() {
  char name[48];
  std::snprintf(name, sizeof name, "%s_eg%d", typeName.c_str(), s_released);
  qEuler heading{};
  qAngLookAt(&points[0], &points[1], &heading);
  int net = -1;
  if (!nets.empty()) {
    if (randomOrder) {
      net = nets[static_cast<size_t>(qUtlRand()) % nets.size()];
    } else {
      // Three nets are handed out as 0, 1, 2, 0 and so on.
      net = nets[static_cast<size_t>(nextNet)];
      nextNet = (nextNet + 1) % static_cast<int>(nets.size());
    }
  }
  // Only the yaw is kept, so the vehicle starts level even where the path slopes.
  const qEuler level{0.0f, heading.yaw, 0.0f};
  CVehicle* v = VehCreate(typeName.c_str(), name, net, points[0], level, team, group);
  if (!v) {
    Q_TRACE("generator %s: cannot create %s of type %s", object->desc, name, typeName.c_str());
    return nullptr;
  }
  v->generator = this;
  // The path belongs to the generator; GeneratorsFree takes this pointer back before the generator
  // goes.
  v->path = &path;
  if (v->modelNode) v->PlaceOnGround();
  // The generator's target replaces any target name the vehicle already has, and the old string is
  // freed here.
  if (!targetName.empty()) {
    std::free(v->primaryTargetName);
    v->primaryTargetName = nullptr;
    v->primaryTarget = TargetNamed(targetName);
  }
  v->throttleDemand = v->throttle = 1.0f;
  if (v->mode == VEH_JET || v->mode == VEH_WINGMAN) v->position.y += 0.2f;
  if (v->mode == VEH_HELI) v->position.y += 0.4f;
  v->angles = level;
  v->speed = 0.0f;
  v->onPath = 1;
  v->pathIndex = 0;
  VehUpdateContrails(v);
  std::printf("generator %s: releases %s (%d to come)\n", object->desc, name, remaining);
  std::fflush(stdout);
  return v;
}

// Acts only on doors still opening, so a call that comes after a Reset is ignored.
void OnGeneratorDoorOpened(qEffAnim*, void* generator, uint32_t) {
  auto* g = static_cast<CEnemyGenerator*>(generator);
  if (g && g->doors == DOORS_OPENING) g->doors = DOORS_OPEN;
}

void OnGeneratorDoorClosed(qEffAnim*, void* generator, uint32_t) {
  auto* g = static_cast<CEnemyGenerator*>(generator);
  if (g && g->doors == DOORS_CLOSING) g->doors = DOORS_CLOSED;
}

// ---------------------------------------------------------------------------
// The list.

CEnemyGenerator* GeneratorCreate(const GeneratorEntry& e, const char* source) {
  const char* name = e.object.c_str();
  auto refuse = [&](const char* why) -> CEnemyGenerator* {
    Q_TRACE("generators: %s: generator %s refused: %s", source, name, why);
    return nullptr;
  };
  if (e.object.size() <= 4) return refuse("its name is too short to name its path and doors");
  dwNode* object = UniqueObject(e.object);
  if (!object) return refuse("no single scene object has that name");
  if (!VehTypeFind(e.type.c_str())) return refuse(("no vehicle type " + e.type).c_str());
  auto g = std::make_unique<CEnemyGenerator>();
  if (!ReadPath(object, e.object, &g->points)) return refuse("its path has fewer than two points");
  g->healthy = dwNodeFindInTree(object, "healthy");
  // Unknown net names are dropped and one match is enough, so the AI nets must be loaded before
  // the generators.
  for (const std::string& net : e.nets)
    if (const int id = NetIdOf(net); id >= 0) g->nets.push_back(id);
  if (g->nets.empty()) return refuse("none of its AI nets exists");
  g->object = object;
  g->typeName = e.type;
  g->team = e.team;
  g->group = e.group;
  // Points into the generator's own vector, so `points` must not change size from here on.
  g->path = {g->points.data(), static_cast<int>(g->points.size())};
  g->targetName = e.target;
  g->randomOrder = e.randomNets ? 1 : 0;
  // At enemy level 0 the generator still exists and can be found, but has nothing to release.
  g->total = MissionOptions().enemyLevel == 0 ? 0 : e.total;
  g->maxAlive = e.maxAlive;
  g->groupSize = e.groupSize;
  g->groupPause = e.groupPause;
  g->interval = e.interval;
  FindDoorAnims(g.get(), e.object);
  // Comes last because Reset copies the total and the times and binds the door animations found
  // just above.
  g->Reset();
  s_generators.push_back(std::move(g));
  return s_generators.back().get();
}

// Adds to the generators already held; GeneratorsFree is what empties the list.
int GeneratorsLoad(const char* file) {
  s_released = 0;
  qRdrNode* root = qRdrLoad(file);
  if (!root) return 0;
  const qRdrNode* list = qRdrListAt(root, 1);
  if (!list || list->type != QRDR_LIST) {
    Q_TRACE("generators: %s: the file's first element is not the list of generators", file);
    qRdrFree(root);
    return 0;
  }
  int created = 0;
  for (int i = 1; i <= qRdrListLen(list); ++i) {
    GeneratorEntry entry;
    if (!ParseEntry(qRdrListAt(list, i), &entry)) {
      Q_TRACE("generators: %s: entry %d is not (object type team group total alive group-size pause interval "
              "order (nets) [target])",
              file, i);
      continue;
    }
    if (GeneratorCreate(entry, file)) ++created;
  }
  // The tree can go because each entry's texts were copied into strings.
  qRdrFree(root);
  std::printf("generators: %d from %s\n", created, file);
  std::fflush(stdout);
  return created;
}

void GeneratorsFree() {
  // Vehicles can outlive their generator, so their pointers into it are cleared before the list is
  // destroyed.
  for (CVehicle* v = VehFirst(); v; v = v->next) {
    v->generator = nullptr;
    v->path = nullptr;
    v->onPath = 0;
  }
  s_generators.clear();
}

int GeneratorsUpdate() {
  const float dt = qUtlGameDelta();
  for (auto& g : s_generators) g->Update(dt);
  return static_cast<int>(s_generators.size());
}

void GeneratorsReset() {
  for (auto& g : s_generators) g->Reset();
}

void GeneratorsEnable(int on) {
  for (auto& g : s_generators) g->enabled = on && !g->destroyed ? 1 : 0;
}

int GeneratorCount() { return static_cast<int>(s_generators.size()); }
CEnemyGenerator* GeneratorAt(int index) {
  return index >= 0 && index < GeneratorCount() ? s_generators[static_cast<size_t>(index)].get() : nullptr;
}

CEnemyGenerator* GeneratorFind(const char* name) {
  for (auto& g : s_generators)
    if (name && std::strcmp(g->object->desc, name) == 0) return g.get();
  return nullptr;
}

CEnemyGenerator* GeneratorFindByObject(const dwNode* node) {
  for (auto& g : s_generators)
    if (g->object == node) return g.get();
  return nullptr;
}

// Climbs from the node through first parents, so a part such as a door leads to the generator
// whose object contains it.
CEnemyGenerator* GeneratorFindForNode(const dwNode* node) {
  for (; node; node = node->parentCount > 0 ? node->parents[0] : nullptr)
    if (CEnemyGenerator* g = GeneratorFindByObject(node)) return g;
  return nullptr;
}
