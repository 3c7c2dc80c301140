// The objective and waypoint list: filled by the mission load, updated every
// frame from the player's position, stepped by the objective commands, and
// read by the inset's objective view and the heading tape.
#include "hud_objlist.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "hud.h"
#include "hud_calls.h"
#include "objectives.h"
#include "qClass.h"
#include "qSound.h"
#include "vehicle.h"

namespace {

// Holds the navigable entries in one static list that every function here reaches through List().
// HudObjListAdd fills it and HudObjListSort orders it by id. HudObjListUpdate then refreshes
// targets, ranges and bearings, and the nearest-entry search relies on those stored ranges, so it
// must run first. A selection is kept twice, as a flag on the entry and as an index from which
// next and previous step, and making one also announces it in the inset. ObjectiveCameraStep
// finally turns an entry's eye, look and zoom into camera settings.
struct CObjectiveList {
  std::vector<CObjectiveEntry> entries;
  // Next id per type. The hundreds keep the types apart when sorted by id: primaries count from 0,
  // secondaries from 100, which holds up to a hundred entries a type.
  int next[4] = {0, 100, 200, 300};
  int current = 0;
  dwNode* insetCamera = nullptr;
};

CObjectiveList& List() {
  static CObjectiveList list;
  return list;
}

// Indexed by entry type, so only valid for primary and secondary objectives.
const char* kPrefix[2] = {"PRI", "SEC"};

// A node's point: its position, or the centre of its box when it sits at the origin.
qVec3 NodePoint(dwNode* n) {
  qVec3 p{0, 0, 0};
  dwNodeGetWorldPosition(n, &p);
  if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) dwNodeGetWorldBBoxCentre(n, &p);
  return p;
}

// Roll is cleared so that the inset's horizon stays level.
void LookFromEye(CObjectiveEntry* e) {
  qAngLookAt(&e->eye, &e->target, &e->look);
  e->look.roll = 0.0f;
}

// A description is shown for 8 seconds with insetFlag at 0, after which ObjectiveCameraStep swaps
// in the label. With no description the label goes up at once, and the zero timer keeps that swap
// from running.
void Announce(CObjectiveEntry& e) {
  HudInsetSetTitle(7);
  if (!e.text.empty()) {
    HudInsetShowText(e.text.c_str(), 0.0f);
    e.insetFlag = 0;
    e.displayTimer = 8.0f;
  } else if (!e.label.empty()) {
    HudInsetShowText(e.label.c_str(), 0.0f);
    e.insetFlag = 1;
    e.displayTimer = 0.0f;
  }
  if (CamGetInsetMode() != 0) HudInsetOpen(7);
}

// Clears every flag before setting one, so at most one entry is ever selected. The first match
// wins if ids repeat, and an unknown id leaves nothing selected. The callers set the current index
// themselves.
void SelectById(int id, int sound) {
  CObjectiveEntry* chosen = nullptr;
  for (CObjectiveEntry& e : List().entries) {
    e.selected = 0;
    if (e.id == id && !chosen) chosen = &e;
  }
  if (!chosen) return;
  chosen->selected = 1;
  HudMfdObjectivesChanged();
  if (sound)
    if (qSndEntry* s = qSndFind("snd_objective")) qSndPlay(s, 1.0f);
  Announce(*chosen);
}

int Count() { return static_cast<int>(List().entries.size()); }

// Selects the first valid entry of [from, to) (upwards) and makes it current.
bool SelectIn(int from, int to, int step, int sound) {
  // The loop stops only on equality, so stepping from one end must land exactly on the other; a
  // downward search to the first entry passes -1 as its end. Equal ends search nothing.
  for (int i = from; i != to; i += step) {
    CObjectiveEntry& e = List().entries[static_cast<size_t>(i)];
    if (!HudObjEntryValid(e)) continue;
    List().current = i;
    SelectById(e.id, sound);
    return true;
  }
  return false;
}

// Compares the ranges stored by the last update, where an entry not yet measured still has 0. On a
// tie the earlier entry stays.
bool SelectNearestOfType(int type) {
  int best = -1;
  for (int i = 0; i < Count(); ++i) {
    const CObjectiveEntry& e = List().entries[static_cast<size_t>(i)];
    if (e.type != type || !HudObjEntryValid(e)) continue;
    if (best < 0 || e.range < List().entries[static_cast<size_t>(best)].range) best = i;
  }
  if (best < 0) return false;
  List().current = best;
  SelectById(List().entries[static_cast<size_t>(best)].id, 1);
  return true;
}

// The nearest live vehicle of the group that is not dead.
CVehicle* NearestOfGroup(int group, const qVec3& from) {
  CVehicle* best = nullptr;
  float bestD = FLT_MAX;
  for (CVehicle* v = HudVehicles().first(); v; v = v->next) {
    if (v->group != group || v->state == VEH_STATE_DEAD) continue;
    const float dx = v->position.x - from.x, dy = v->position.y - from.y, dz = v->position.z - from.z;
    // The squared distance, height included, is enough to compare and saves the root.
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < bestD) bestD = d, best = v;
  }
  return best;
}

// Works in both directions between primary and secondary: the entry takes an id from the other
// type's hundred and the matching prefix.
void Promote(CObjectiveEntry& e, int type) {
  CObjectiveList& l = List();
  --l.next[e.type];
  e.type = type;
  e.id = ++l.next[type];
  e.label = std::string(kPrefix[type]) + " " + e.objective->texts[0];
  // The sort moves entries inside the vector, so the reference passed in may name another entry
  // afterwards.
  HudObjListSort();
}

// Later sources override earlier ones: the fixed view point, then the nearest active node, then
// the framed vehicle or node. The caller has already checked that the objective is not null.
void UpdateObjectiveEntry(CObjectiveEntry& e, const qVec3& player) {
  CObjective& o = *e.objective;
  e.target = o.viewPoint;
  // Only nodes found by name with their active flag set compete; if none qualifies, the view point
  // stands as the target.
  if (!o.inactive.empty()) {
    float best = FLT_MAX;
    for (const std::string& name : o.inactive) {
      dwNode* n = dwListFindNode(DW_LIST_ALL, name.c_str());
      if (!n || !(n->flags & dwFlag::active)) continue;
      const qVec3 p = NodePoint(n);
      const float dx = p.x - player.x, dy = p.y - player.y, dz = p.z - player.z;
      if (dx * dx + dy * dy + dz * dz < best) best = dx * dx + dy * dy + dz * dz, e.targetNode = n, e.target = p;
    }
    e.targetVisible = o.visible;
  }
  if (e.tracked) {
    dwNode* framed = nullptr;
    // A negative group means none. The named node is also the fallback when the group has no
    // living vehicle left.
    if (CVehicle* v = o.viewVehGroup >= 0 ? NearestOfGroup(o.viewVehGroup, player) : nullptr) {
      e.target = v->position;
      dwNode* d = v->modelNode ? dwNodeFindInTree(v->modelNode, "destroyed") : nullptr;
      framed = d ? d : v->modelNode;
    } else if (!o.viewNode.empty()) {
      framed = dwListFindNode(DW_LIST_ALL, o.viewNode.c_str());
    }
    if (framed) {
      dwNode* eye = HudSim().player ? HudSim().player->modelNode : nullptr;
      // Fills eye, look and radius together; ObjectiveCameraStep later derives the zoom from that
      // radius.
      CamFramePoint(eye, framed, &e.eye, &e.look, &e.radius);
      dwNodeGetWorldBBoxCentre(framed, &e.target);
    }
  }
  // Must stay last, because Promote sorts the list and the reference can no longer be relied on.
  if (e.type == OBJE_PRIMARY && !o.primary) Promote(e, OBJE_SECONDARY);
  else if (e.type == OBJE_SECONDARY && o.primary) Promote(e, OBJE_PRIMARY);
}

void UpdateEntry(int i, const qVec3& player) {
  CObjectiveEntry& e = List().entries[static_cast<size_t>(i)];
  if (e.type <= OBJE_SECONDARY) {
    if (!HudObjEntryValid(e)) {
      // An objective that became invalid while selected hands the selection on; it is not measured
      // again and keeps its old range.
      if (e.selected) HudObjListSelectNearest();
      return;
    }
    UpdateObjectiveEntry(e, player);
  }
  // A promotion re-sorts the list: the entry at i may now be another, measured all the same.
  CObjectiveEntry& m = List().entries[static_cast<size_t>(i)];
  HudObjRangeBearing(player, m.target, &m.range, &m.bearing);
}

}  // namespace

// Tested live on each call, so a completed or hidden objective drops out without being removed
// from the list.
int HudObjEntryValid(const CObjectiveEntry& e) {
  if (e.type == OBJE_WAYPOINT || e.type == OBJE_LANDING) return 1;
  const CObjective* o = e.objective;
  return o && o->state == OBJ_AWAKE && o->hasView && !o->invisible;
}

// Range is measured in plan, ignoring height. One nautical mile is 185.2 units, so a target 1852
// units along x is 10 nm away at bearing 90.
void HudObjRangeBearing(const qVec3& player, const qVec3& target, float* range, float* bearing) {
  const float dx = target.x - player.x, dz = target.z - player.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  *range = (d == 0.0f ? 0.1f : d) * 0.005399568f;
  // In floats, so that due north comes out as 0 and not a hair under 360.
  float b = 90.0f - static_cast<float>(std::atan2(-dz, dx) * 57.29577951307855);
  // To the north-west atan2 gives 135 degrees, so b is -45 and becomes 315.
  if (b < 0.0f) b += 360.0f;
  *bearing = b;
}

// Resets the id counters and the current index too. Entry pointers handed out earlier are invalid
// after this.
void HudObjListClear() {
  List() = CObjectiveList{};
}

// The type decides how source is cast, so the two must agree. Texts are copied, while the
// objective and node pointers are only borrowed.
void HudObjListAdd(int type, void* source, int addFlag, const char* name) {
  CObjectiveList& l = List();
  CObjectiveEntry e;
  // The number is taken before the source is checked, so a null objective or marker leaves a gap
  // in the ids.
  e.id = type >= 0 && type <= 3 ? l.next[type]++ : type;
  e.type = type;
  e.addFlag = addFlag;
  if (type == OBJE_PRIMARY || type == OBJE_SECONDARY) {
    CObjective* o = static_cast<CObjective*>(source);
    if (!o) return;
    e.objective = o;
    e.label = std::string(kPrefix[type]) + " " + o->texts[0];
    e.text = o->texts[1];
    e.viewZoom = o->viewZoom;
    e.fixedZoom = o->fixedZoom;
    // A vehicle group has no fixed point, so target and eye wait for the first update.
    if (o->viewVehGroup >= 0) {
      e.tracked = 1;
    } else {
      dwNode* n = o->viewNode.empty() ? nullptr : dwListFindNode(DW_LIST_ALL, o->viewNode.c_str());
      e.tracked = n ? o->movableView : 0;
      e.target = n ? NodePoint(n) : o->viewPoint;
      e.eye = o->eyePoint;
    }
  } else if (type == OBJE_WAYPOINT) {
    const MissionMarker* m = static_cast<const MissionMarker*>(source);
    if (!m) return;
    e.label = "WP " + m->desc;
    e.target = m->pos;
    // viewFrom is an offset from the marker, not a world position.
    e.eye = qVec3{m->pos.x + m->viewFrom.x, m->pos.y + m->viewFrom.y, m->pos.z + m->viewFrom.z};
  } else if (type == OBJE_LANDING) {
    e.zone = static_cast<dwNode*>(source);
    e.label = name ? std::string("LZ ") + name : std::string("LZ Runway");
    if (e.zone) e.target = NodePoint(e.zone);
    e.eye = qVec3{e.target.x + 100.0f, e.target.y + 100.0f, e.target.z + 100.0f};
  }
  // Tracked entries get their look from CamFramePoint during the update instead.
  if (!e.tracked) LookFromEye(&e);
  l.entries.push_back(std::move(e));
}

// Stable, so equal ids keep their order: 100, 0, 200, 1 becomes 0, 1, 100, 200.
void HudObjListSort() {
  std::stable_sort(List().entries.begin(), List().entries.end(),
                   [](const CObjectiveEntry& a, const CObjectiveEntry& b) { return a.id < b.id; });
}

void HudObjListSelectFirst() {
  List().current = 0;
  SelectIn(0, Count(), 1, 0);
}

// The pointer goes into the vector, so don't hold it across an add, sort or clear.
CObjectiveEntry* HudObjListGet(int index) {
  return index >= 0 && index < Count() ? &List().entries[static_cast<size_t>(index)] : nullptr;
}

int HudObjListCount() { return Count(); }

// More than a getter: if no valid entry is selected it silently selects and announces the first
// valid one. Null means that no entry is valid.
CObjectiveEntry* HudObjListCurrent() {
  // A selected objective that was completed or hidden is no current entry.
  for (CObjectiveEntry& e : List().entries) {
    if (e.selected && HudObjEntryValid(e)) return &e;
    e.selected = 0;
  }
  List().current = 0;
  if (!SelectIn(0, Count(), 1, 0)) return nullptr;
  return HudObjListGet(List().current);
}

void HudObjListShowCurrent() {
  if (CObjectiveEntry* e = HudObjListCurrent()) Announce(*e);
}

// Wraps round and tries the current entry last. With five entries and current at 3 it tries 4,
// then 0 to 3, so a sole valid entry is selected again.
void HudObjListNext() {
  CObjectiveList& l = List();
  if (l.entries.empty()) return;
  const int from = l.current + 1 >= Count() ? 0 : l.current + 1;
  l.current = from;
  if (!SelectIn(from, Count(), 1, 1)) SelectIn(0, from, 1, 1);
}

// The mirror of the step forward: with five entries and current at 3 it tries 2, 1, 0, then 4 and
// 3.
void HudObjListPrevious() {
  CObjectiveList& l = List();
  if (l.entries.empty()) return;
  const int from = l.current - 1 < 0 ? Count() - 1 : l.current - 1;
  l.current = from;
  if (!SelectIn(from, -1, -1, 1)) SelectIn(Count() - 1, from, -1, 1);
}

// Type outranks distance: a valid primary 50 nm away is chosen before a waypoint at 2 nm.
int HudObjListSelectNearest() {
  for (int type : {OBJE_PRIMARY, OBJE_SECONDARY, OBJE_WAYPOINT, OBJE_LANDING})
    if (SelectNearestOfType(type)) return 1;
  return 0;
}

// A negative index updates the whole list and one past the end does nothing. Without a player,
// ranges are measured from the world origin.
void HudObjListUpdate(int index) {
  const qVec3 player = HudSim().player ? HudSim().player->position : qVec3{0, 0, 0};
  if (index >= 0) {
    if (index < Count()) UpdateEntry(index, player);
    return;
  }
  for (int i = 0; i < Count(); ++i) UpdateEntry(i, player);
}

// Returns FLT_MAX when the list has no landing zone.
float HudObjListNearestLandingRange() {
  float best = FLT_MAX;
  for (const CObjectiveEntry& e : List().entries)
    if (e.type == OBJE_LANDING) best = std::fmin(best, e.range);
  return best;
}

// The label is a copy of the objective's text, so it must be rebuilt when that text changes.
// Returns the first matching entry, or null.
CObjectiveEntry* HudObjListRelabel(const CObjective* objective) {
  for (CObjectiveEntry& e : List().entries) {
    if (e.objective != objective || e.type > OBJE_SECONDARY) continue;
    e.label = std::string(kPrefix[e.type]) + " " + objective->texts[0];
    return &e;
  }
  return nullptr;
}

void ObjectiveCameraStep(CObjectiveEntry* e, dwNode* camera, float dt) {
  if (!e || !camera) return;
  if (e->displayTimer > 0.0f) {
    e->displayTimer -= dt;
    if (e->displayTimer <= 0.0f && !e->insetFlag) {
      HudInsetShowText(e->label.c_str(), 0.0f);
      e->insetFlag = 1;
    }
  }
  dwCameraSetTranslate(camera, e->eye.x, e->eye.y, e->eye.z);
  dwCameraSetRotate(camera, e->look.pitch, e->look.yaw, 0.0f);
  float zoom = e->viewZoom;
  if (!e->fixedZoom) {
    float h = 1.0f, v = 1.0f;
    dwCameraGetFOV(camera, &h, &v);
    // Without a framed node the view takes in a hangar-sized stretch around the point.
    const float size = e->radius > 0.0f ? e->radius : 30.0f;
    zoom = CamZoomForTarget(&e->eye, &e->target, size, 0, e->viewZoom, h);
  }
  dwCameraSetZoom(camera, zoom, zoom);
  dwCameraSetLODMultiplier(camera, 3.0f * zoom);
}
