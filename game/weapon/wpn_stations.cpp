// The player's weapon stations: the loadout's seven lines, the stores hung on
// the pylons and taken off them as they are used, the choice of the selected
// station and of the current slot, and where a dropped store would land.
#include <cstdio>
#include <cstring>

#include "hud.h"
#include "qClass.h"
#include "qSound.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "weapon.h"
#include "wpn_mission_calls.h"

namespace {

constexpr float kFuelTank = 1479.0f;
// The slot last loaded on each of the player's lines, -1 for none. It lives outside the vehicle,
// so VehReloadStations can restore the loadout after VehFindPylons has cleared the vehicle's own
// table.
int s_loadout[VEH_LOADOUT_LINES] = {-1, -1, -1, -1, -1, -1, -1};

// A weapon without info has no class bits, so class tests on a null weapon are simply false.
uint32_t ClassOf(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  return info ? info->classFlags : 0;
}

int PriorityOf(const qWepDefinition* w) {
  const CWeaponInfo* info = WpnInfo(w);
  return info ? info->priority : 0;
}

void Play(const char* name) {
  if (qSndEntry* s = qSndFind(name)) qSndPlay(s, 1.0f);
}

// Slot 7 looks up "wep_07". An out-of-range slot, such as the -1 of an empty line, gives null.
qWepDefinition* WeaponOfSlot(int slot) {
  if (slot < 0 || slot >= VEH_MAX_SLOTS) return nullptr;
  char name[8];
  std::snprintf(name, sizeof name, "wep_%02d", slot);
  return qWepFind(name);
}

// The default counts of a line for a slot: {left, right}, or the gun's rounds in the first.
void DefaultCounts(int line, int slot, int out[2]) {
  struct Rule {
    int line, slot, left, right;
  };
  static const Rule kRules[] = {{0, 0, 1800, 0}, {0, 1, 600, 0}, {1, 2, 400, 0}, {1, 3, 300, 0},
                                {2, 4, 1, 1},    {2, 25, 1, 1},  {3, 4, 2, 2},   {3, 7, 2, 2},
                                {3, 14, 1, 1},   {3, 15, 3, 3},  {4, 8, 8, 8},   {4, 15, 5, 5},
                                {4, 18, 1, 1},   {4, 25, 3, 3},  {5, 4, 2, 2},   {5, 27, 2, 2},
                                {5, 5, 5, 5},    {5, 10, 4, 4},  {5, 14, 1, 1},  {6, 6, 1, 0},
                                {6, 11, 1, 0},   {6, 18, 1, 0},  {6, 20, 1, 0}};
  out[0] = line < 2 ? 1000 : 10;
  out[1] = line < 2 ? 0 : (line == 6 ? 0 : 10);
  for (const Rule& r : kRules)
    if (r.line == line && r.slot == slot) out[0] = r.left, out[1] = r.right;
}

void SetFuelCapacity(CVehicle* v) { v->fuelCapacity = v->internalFuel + v->externalFuel; }

// Takes a full tank's worth from both the capacity and the fuel, whatever was really left in it.
// With 1000 units aboard the fuel stops at 0 rather than going negative.
void TakeOffFuelTank(CVehicle* v) {
  v->externalFuel -= kFuelTank;
  SetFuelCapacity(v);
  v->fuel = v->fuel - kFuelTank < 0.0f ? 0.0f : v->fuel - kFuelTank;
}

// Unlinks the model from its pylon before deleting it, so the pylon keeps no dead child. Clearing
// the pointer makes a second call harmless.
void RemoveModel(CPylonSide& side, int i) {
  dwNode*& model = side.models[i];
  if (!model) return;
  if (side.pylons[i]) dwObject3DDeleteChild(side.pylons[i], model);
  dwNodeDeleteTree(model);
  model = nullptr;
}

void RemoveModels(CPylonSide& side) {
  for (int i = 0; i < 3; ++i) RemoveModel(side, i);
}

// Stations 2 and 3 carry their stores on a rack: the world's model of it, when it has one.
dwNode* RackModel(int station) {
  // Names count from 1: station 2 looks for "rack3".
  char name[16];
  std::snprintf(name, sizeof name, "rack%d", station + 1);
  return dwListFindNode(DW_LIST_ALL, name);
}

// Hangs one copy per store, three at most, since a side has three pylons: a count of 5 shows 3
// models. A missing pylon is skipped, and a failed copy ends the loop with the earlier ones in
// place.
void HangModels(CPylonSide& side, dwNode* model) {
  if (!model) return;
  for (int i = 0; i < 3 && i < side.count; ++i) {
    if (!side.pylons[i]) continue;
    dwNode* copy = dwNodeCopyTree(model, 0, 0);
    if (!copy) return;
    dwNodeSetActive(copy, 1);
    dwObject3DAddChild(side.pylons[i], copy);
    side.models[i] = copy;
  }
}

void LoadSide(CVehicle* v, int station, int sideIndex, qWepDefinition* def, int count) {
  CPylonSide& side = v->stations.sides[station][sideIndex];
  side.keepModels = 0;
  // Must run before the weapon and count are cleared below, because they tell whether a tank was
  // hanging here.
  if (side.weapon && (ClassOf(side.weapon) & WpnClass::adds_fuel) && side.count > 0) TakeOffFuelTank(v);
  RemoveModels(side);
  side.count = 0;
  side.weapon = nullptr;
  // The last station has no right side. A null def leaves the side empty, which is how a station
  // is cleared.
  if ((station == 4 && sideIndex == 1) || !def) return;
  side.weapon = def;
  const bool fuelTank = ClassOf(def) & WpnClass::adds_fuel;
  side.count = count;
  if (fuelTank && count > 0) {
    // The capacity grows before the fuel is added; otherwise full tanks would be capped at the old
    // limit. With 5000 internal units and 5000 aboard, both end at 6479.
    v->externalFuel += kFuelTank;
    SetFuelCapacity(v);
    v->fuel = v->fuel + kFuelTank > v->fuelCapacity ? v->fuelCapacity : v->fuel + kFuelTank;
  }
  dwNode* model = def->flyout.model;
  if (!fuelTank && (station == 2 || station == 3)) {
    if (dwNode* rack = RackModel(station)) {
      model = rack;
      // One rack model stands for all the stores on it, so VehStoreReleased must not take models
      // off as they go.
      side.keepModels = 1;
    }
  }
  HangModels(side, model);
}

int LineCount(const CVehicle* v, int line) {
  if (line < 2) {
    const int slot = v->stations.table[line];
    return slot >= 0 && slot < VEH_MAX_SLOTS ? static_cast<int>(v->slots[slot].ammunition) : 0;
  }
  return VehStationCount(v, line - 2);
}

// The stores page names the line's store and counts it.
void ShowLine(const CVehicle* v, int line) {
  // The page shows the player's stores alone, so other vehicles can go through the same loading
  // code without changing it.
  if (v != g_veh.player) return;
  const int slot = v->stations.table[line];
  const qWepDefinition* w = line >= 2                              ? VehStationWeapon(v, line - 2)
                            : slot >= 0 && slot < VEH_MAX_SLOTS ? v->slots[slot].definition
                                                                 : nullptr;
  const CWeaponInfo* info = WpnInfo(w);
  HudStoresSetStation(line, w ? w->displayName : "", w ? w->displayName : "", info ? info->militaryName : "",
                      (ClassOf(w) & WpnClass::aam) != 0);
  HudStoresSetCount(line, LineCount(v, line));
}

bool IsClass(const qWepDefinition* w, uint32_t cls) { return ClassOf(w) & cls; }

// Selects a station and makes it the last one of its mode.
void TakeStation(CVehicle* v, int station) {
  CStations& st = v->stations;
  st.selected = station;
  const bool air = IsClass(VehStationWeapon(v, station), WpnClass::aam);
  // Whatever is not an air-to-air missile counts as air-to-ground here, even a weapon with neither
  // bit.
  st.airToGround = air ? 0 : 1;
  (air ? st.lastAirToAir : st.lastAirToGround) = station;
}

}  // namespace

// Resets the stations to empty, and must run before VehLoadStation, which needs the pylons to hang
// models on.
void VehFindPylons(CVehicle* v) {
  CStations& st = v->stations;
  for (int line = 0; line < VEH_LOADOUT_LINES; ++line) st.table[line] = -1;
  st.selected = st.lastAirToAir = st.lastAirToGround = -1;
  st.gunLine = st.airToGround = 0;
  for (int s = 0; s < VEH_STATIONS; ++s)
    for (int side = 0; side < 2; ++side) {
      CPylonSide& p = st.sides[s][side];
      // The second station letters all three pylons, as in "lpylon2a"; the others leave the first
      // bare, as in "lpylon1", "lpylon1b", "lpylon1c".
      static const char* const kLetters[2][3] = {{"", "b", "c"}, {"a", "b", "c"}};
      for (int i = 0; i < 3; ++i) {
        // A pylon that is already set is kept, so a repeated call searches only for those still
        // missing.
        if (p.pylons[i] || !v->modelNode) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%cpylon%d%s", side ? 'r' : 'l', s + 1, kLetters[s == 1][i]);
        p.pylons[i] = dwNodeFindInTree(v->modelNode, name);
      }
      // The pointers are dropped, not freed: models still hanging have to be taken off with
      // VehDetachWeaponModels first.
      for (dwNode*& m : p.models) m = nullptr;
      p.weapon = nullptr;
      p.count = 0;
      p.keepModels = 0;
    }
}

// Loads one line with the given counts, or the defaults when counts is null. For a gun line only
// the first count is used.
void VehLoadStation(CVehicle* v, int line, int slot, const int* counts) {
  if (!v || line < 0 || line >= VEH_LOADOUT_LINES) return;
  // An unusable slot becomes -1, which empties the line instead of failing.
  if (slot < -1 || slot >= VEH_MAX_SLOTS) slot = -1;
  int n[2];
  DefaultCounts(line, slot, n);
  if (counts) n[0] = counts[0], n[1] = line < 2 ? 0 : counts[1];
  if (v == g_veh.player) s_loadout[line] = slot;
  v->stations.table[line] = slot;
  qWepDefinition* def = WeaponOfSlot(slot);
  if (line < 2) {
    // A gun line has no models: its rounds go straight into the weapon slot.
    if (slot >= 0) v->slots[slot].ammunition = static_cast<float>(n[0]);
  } else {
    for (int side = 0; side < 2; ++side) LoadSide(v, line - 2, side, def, n[side]);
  }
  ShowLine(v, line);
}

void VehReloadStations(CVehicle* v) {
  if (!v || v != g_veh.player) return;
  // Null counts mean that each line comes back with its default load, not with what was left on
  // it.
  for (int line = 0; line < VEH_LOADOUT_LINES; ++line) VehLoadStation(v, line, s_loadout[line], nullptr);
  VehPickFirstWeapons(v);
}

// Prefers an air-to-air station to an air-to-ground one. With neither loaded, the selected station
// stays as it was.
void VehPickFirstWeapons(CVehicle* v) {
  if (!v) return;
  CStations& st = v->stations;
  st.lastAirToAir = st.lastAirToGround = -1;
  // Runs downwards so that the lowest station wins: with missiles of one class on stations 1 and
  // 3, the last write is 1.
  for (int s = VEH_STATIONS - 1; s >= 0; --s) {
    const qWepDefinition* w = VehStationWeapon(v, s);
    if (IsClass(w, WpnClass::aam)) st.lastAirToAir = s;
    if (IsClass(w, WpnClass::agm)) st.lastAirToGround = s;
  }
  st.airToGround = 0;
  if (st.lastAirToAir < 0 && st.lastAirToGround >= 0) {
    st.selected = st.lastAirToGround;
    st.airToGround = 1;
  } else if (st.lastAirToAir >= 0) {
    st.selected = st.lastAirToAir;
  }
  if (st.table[0] >= 0) v->currentSlot = st.table[0];
  st.gunLine = 0;
}

// Removes the models only; the counts and weapons stay, so the stations can still be fired.
void VehDetachWeaponModels(CVehicle* v) {
  if (!v) return;
  for (auto& station : v->stations.sides)
    for (CPylonSide& side : station) RemoveModels(side);
}

// The left side's weapon stands for the station, and the right side's is used if the left has
// none. The weapon stays known after its count reaches 0, and VehAutoSwitchStation relies on that
// to learn the class of the store that ran out.
qWepDefinition* VehStationWeapon(const CVehicle* v, int station) {
  if (!v || station < 0 || station >= VEH_STATIONS) return nullptr;
  const CPylonSide* s = v->stations.sides[station];
  return s[0].weapon ? s[0].weapon : s[1].weapon;
}

int VehStationCount(const CVehicle* v, int station) {
  if (!v || station < 0 || station >= VEH_STATIONS) return 0;
  const CPylonSide* s = v->stations.sides[station];
  return s[0].count + s[1].count;
}

// A null vehicle means the player. The slot must have flag 0x4, a definition and ammunition left;
// otherwise the current slot does not change.
bool VehSelectSlot(CVehicle* v, int slot) {
  if (!v) v = g_veh.player;
  if (!v || slot < 0 || slot >= VEH_MAX_SLOTS) return false;
  const CWeaponSlot& s = v->slots[slot];
  if (!(s.flags & 0x4) || !s.definition || s.ammunition <= 0.0f) return false;
  v->currentSlot = slot;
  return true;
}

// Fuel tanks are refused unless force is set, so stepping through weapons does not land on one.
// The slot is tried before selected is written, so a refusal leaves both as they were. A station
// with stores is still refused if its slot has no ammunition.
bool VehSelectStation(CVehicle* v, int station, int force) {
  if (!v || station < 0 || station >= VEH_STATIONS || VehStationCount(v, station) <= 0) return false;
  if (!force && IsClass(VehStationWeapon(v, station), WpnClass::adds_fuel)) return false;
  if (!VehSelectSlot(v, v->stations.table[station + 2])) return false;
  v->stations.selected = station;
  return true;
}

bool VehSelectStationByKey(CVehicle* v, int station) {
  if (!VehSelectStation(v, station, 0)) {
    Play("sg_empty_weapon");
    return false;
  }
  TakeStation(v, station);
  ShowLine(v, station + 2);
  HudStoresSelect(station + 2);
  Play("sg_select_weapon");
  return true;
}

void VehNextWeapon(CVehicle* v) {
  if (!v) return;
  const int from = v->stations.selected;
  const qWepDefinition* current = VehStationWeapon(v, from);
  // Only a station sharing one of these bits can follow. If the current weapon has neither, the
  // mask is 0, nothing matches and the empty sound plays.
  const uint32_t cls = ClassOf(current) & (WpnClass::aam | WpnClass::agm);
  for (int k = 1; k < VEH_STATIONS; ++k) {
    // Wraps around and stops short of the starting station: from 3 the order is 4, 0, 1, 2.
    const int s = ((from < 0 ? 0 : from) + k) % VEH_STATIONS;
    if (VehStationCount(v, s) <= 0 || !(ClassOf(VehStationWeapon(v, s)) & cls)) continue;
    if (VehSelectStation(v, s, 0)) {
      TakeStation(v, s);
      ShowLine(v, s + 2);
      Play("sg_select_weapon");
      return;
    }
  }
  Play("sg_empty_weapon");
}

// Handles two separate cases: a gun that has run dry gives way to the other gun line, and an empty
// station gives way to the best one still loaded.
void VehAutoSwitchStation(CVehicle* v) {
  if (!v) return;
  CStations& st = v->stations;
  const int gun = st.table[st.gunLine], other = st.table[1 - st.gunLine];
  if (gun >= 0 && v->slots[gun].ammunition <= 0.0f && other >= 0 && v->slots[other].ammunition > 0.0f &&
      VehSelectSlot(v, other)) {
    st.gunLine = 1 - st.gunLine;
    ShowLine(v, st.gunLine);
  }
  if (st.selected < 0 || VehStationCount(v, st.selected) > 0) return;
  const qWepDefinition* old = VehStationWeapon(v, st.selected);
  const bool wasAir = IsClass(old, WpnClass::aam), wasGround = IsClass(old, WpnClass::agm);
  int best = -1, bestPriority = 0;
  for (int s = 0; s < VEH_STATIONS; ++s) {
    if (s == st.selected || VehStationCount(v, s) <= 0) continue;
    const qWepDefinition* w = VehStationWeapon(v, s);
    const bool otherClass = (wasAir && !IsClass(w, WpnClass::aam)) || (wasGround && !IsClass(w, WpnClass::agm));
    // The lowest number wins. Leaving the old class costs 100, so after an air-to-air missile
    // another with priority 20 beats a ground weapon with priority 5, which counts as 105. On a
    // tie the lower station stays.
    const int priority = PriorityOf(w) + (otherClass ? 100 : 0);
    if (best < 0 || priority < bestPriority) best = s, bestPriority = priority;
  }
  if (best < 0 || !VehSelectStation(v, best, 0)) return;
  ShowLine(v, best + 2);
  if (IsClass(VehStationWeapon(v, best), WpnClass::aam)) {
    st.airToGround = 0;
    st.lastAirToAir = best;
    // The switch crossed classes, so the remembered station of the old class is forgotten.
    if (wasGround) st.lastAirToGround = -1;
  } else {
    st.airToGround = 1;
    st.lastAirToGround = best;
    if (wasAir) st.lastAirToAir = -1;
  }
}

// Picks the side and pylon of the next store without using it up; VehStoreReleased does that with
// the returned side. Null, with start untouched, means no vehicle or no selected station. An empty
// station still returns a side, so callers check the count.
CPylonSide* VehStorePylon(CVehicle* v, qVec3* start) {
  if (!v || v->stations.selected < 0) return nullptr;
  CPylonSide* sides = v->stations.sides[v->stations.selected];
  // The fuller side goes first and the left wins a tie, which keeps the load even: 2 and 2 become
  // 1 and 2, then 1 and 1.
  CPylonSide* side = sides[1].count > sides[0].count ? &sides[1] : &sides[0];
  *start = v->position;
  const int next = side->count - 1;
  // The outermost index goes first, the same one whose model VehStoreReleased removes. With more
  // than three stores the index is off the array and the first pylon serves.
  dwNode* pylon = next >= 0 && next < 3 ? side->pylons[next] : nullptr;
  if (!pylon) pylon = side->pylons[0];
  if (pylon) {
    dwNodeUpdateQueued();
    dwNodeGetWorldPosition(pylon, start);
  }
  return side;
}

void VehStoreReleased(CVehicle* v, CPylonSide* side) {
  if (!v || !side || WpnMission().unlimitedStores()) return;
  if (side->count > 0) --side->count;
  // The count is already lowered, so it is the index of the store that left: going from 3 to 2
  // removes model 2. From 5 to 4 nothing is removed, as only three models hang.
  if (!side->keepModels && side->count < 3) RemoveModel(*side, side->count);
  if (ClassOf(side->weapon) & WpnClass::adds_fuel) TakeOffFuelTank(v);
  if (v->stations.selected >= 0) ShowLine(v, v->stations.selected + 2);
}

// Steps the fall in whole seconds and tests each straight piece for a hit. On false, point is not
// written and distance is 0.
bool WpnPredictBombImpact(CVehicle* v, const qWepDefinition* w, qVec3* point, float* distance) {
  *distance = 0.0f;
  if (!v || !w) return false;
  const qVec3 release = qVecAdd(qVecScale(v->matrix.r1, -0.6f), qVecScale(v->velocity, 0.95f));
  qVec3 from;
  if (!VehStorePylon(v, &from)) from = v->position;
  float path = 0.0f;
  for (int t = 1;; ++t) {
    const float s = static_cast<float>(t);
    // Each end is computed afresh from the vehicle's position, so errors do not add up. Only the
    // first piece starts at the pylon.
    qVec3 to = qVecAdd(v->position, qVecScale(release, s));
    // With gravity 10 the drop is 5 units after one second and 20 after two.
    to.y -= 0.5f * w->gravity * s * s;
    dClsDIResult r;
    VehSegmentQuery(v, from, to, &r);
    // The hits are not taken to be sorted, so the one closest to the start of this piece is
    // searched for.
    const dClsDIHit* nearest = nullptr;
    for (int i = 0; i < r.count; ++i)
      if (!nearest || qVecDistSq(&r.hits[i].point, &from) < qVecDistSq(&nearest->point, &from))
        nearest = &r.hits[i];
    if (nearest) {
      *point = nearest->point;
      *distance = path + qMathFastSqrt(qVecDistSq(&nearest->point, &from));
      return true;
    }
    path += qMathFastSqrt(qVecDistSq(&to, &from));
    // The range bounds the length of the path flown and also ends the loop when nothing is below.
    // It is tested after the hit, so a hit on the piece that crosses the limit still counts.
    if (path > w->range) {
      *distance = 0.0f;
      return false;
    }
    from = to;
  }
}
