// The objectives of a mission file and their per-frame state machine.
#include "objectives.h"

#include <cstdio>
#include <cstring>

#include "generators.h"
#include "qClass.h"
#include "qEffect.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"

namespace {


// An int where a real is expected counts; anything else leaves the value.
bool Num(const qRdrNode* n, float* out) { return qRdrValueFloat(n, out) != 0; }
// Goes through a float and cuts towards zero, so 2.9 gives 2. On failure the output is untouched,
// which is how the readers below keep their defaults.
bool Int(const qRdrNode* n, int* out) {
  float f;
  if (!Num(n, &f)) return false;
  *out = static_cast<int>(f);
  return true;
}
// A number standing alone: a list or a string keeps the default.
bool Scalar(const qRdrNode* n, float* out) { return n && n->type != QRDR_LIST && Num(n, out); }
const char* Str(const qRdrNode* n) { return n && n->type == QRDR_STRING ? n->value.s : nullptr; }
// Uses the first three elements and ignores the rest, so lists that carry angles or a radius after
// the point can be read with it. A failure part way leaves the earlier components written.
bool Vec(const qRdrNode* n, qVec3* v) {
  return qRdrListLen(n) >= 3 && Num(qRdrListAt(n, 1), &v->x) && Num(qRdrListAt(n, 2), &v->y) && Num(qRdrListAt(n, 3), &v->z);
}

// A 1-based link of the file as a 0-based index, -1 when the file has no such objective.
int Link(const qRdrNode* n, int count) {
  int i;
  // Int comes first, so i is not read unless it was set. With five objectives 1 gives 0 and 5
  // gives 4, while 0 and 6 give -1.
  return Int(n, &i) && i >= 1 && i <= count ? i - 1 : -1;
}

// Appends to what the output already holds, so two keys can feed one list and share the limit.
// Links to objectives the file does not have are dropped.
void Links(const qRdrNode* n, int count, std::vector<int>* out) {
  if (!n) return;
  if (n->type != QRDR_LIST) {
    if (int i = Link(n, count); i >= 0) out->push_back(i);
    return;
  }
  for (int k = 1; k <= qRdrListLen(n) && out->size() < OBJ_MAX_LINKS; ++k)
    if (int i = Link(qRdrListAt(n, k), count); i >= 0) out->push_back(i);
}

// The anim-name entries of an animation list; the node-pattern form names
// anims bound to nodes, which the restore finds by name as well.
void AnimNames(const qRdrNode* n, std::vector<std::string>* out) {
  if (const char* one = Str(n)) out->push_back(one);
  for (int k = 1; k <= qRdrListLen(n); ++k) {
    const qRdrNode* e = qRdrListAt(n, k);
    if (const char* name = Str(e)) out->push_back(name);
    else if (qRdrListLen(e) == 3 && Str(qRdrListAt(e, 3))) out->push_back(Str(qRdrListAt(e, 3)));
  }
}

// The seven stations: the defaults, the air or the ground preset, or the
// file's own list of seven (a number, or a number and a count).
void ReadStations(const qRdrNode* root, int weapons[7], int counts[7]) {
  static const int kDefault[7] = {0, 2, 4, 7, 8, 5, 6};
  static const int kAir[7] = {0, 2, 4, 15, 8, 4, 6};
  static const int kGround[7] = {1, 3, 4, 14, 15, 5, 20};
  const int* preset = qRdrFind(root, "PLAYER_WEAPONS_AAM")   ? kAir
                      : qRdrFind(root, "PLAYER_WEAPONS_AGM") ? kGround
                                                             : kDefault;
  // A count of -1 means the file gave none.
  for (int i = 0; i < 7; ++i) weapons[i] = preset[i], counts[i] = -1;
  // A preset wins over PLAYER_WEAPONS, which is then not read at all; the air preset wins when
  // both keys are present.
  if (preset != kDefault) return;
  const qRdrNode* list = qRdrFind(root, "PLAYER_WEAPONS");
  // A list of any other length is ignored whole rather than applied to some stations.
  if (qRdrListLen(list) != 7) return;
  for (int i = 0; i < 7; ++i) {
    const qRdrNode* e = qRdrListAt(list, i + 1);
    Int(e, &weapons[i]);   // a list's first element, or the number itself
    if (qRdrListLen(e) >= 2) Int(qRdrListAt(e, 2), &counts[i]);
  }
}

std::string Text(const qRdrNode* n) {
  const char* s = Str(n);
  if (!s) return "";
  const char* loc = qUtlLocText(s);
  // Text without a localised form is shown as the file has it.
  return FlattenText(loc ? loc : s);
}

// The eye's angles: six numbers give them in degrees, else the eye looks at the view point.
void EyeAngles(const qRdrNode* n, CObjective* ob) {
  qVec3 a;
  if (qRdrListLen(n) >= 6 && Num(qRdrListAt(n, 4), &a.x) && Num(qRdrListAt(n, 5), &a.y) && Num(qRdrListAt(n, 6), &a.z)) {
    // Degrees to radians: 90 becomes about 1.571.
    const float k = 0.0174532925f;
    ob->eyeAngles = qEuler{a.x * k, a.y * k, a.z * k};
    return;
  }
  // Needs both points, so ReadView must have set the view point and the eye point before it calls
  // here.
  qAngLookAt(&ob->eyePoint, &ob->viewPoint, &ob->eyeAngles);
  ob->eyeAngles.roll = 0.0f;
}

// Settles what is looked at first, then where from, since the eye may be given relative to the
// view point. The target is the first that works of a node, a position and a vehicle group;
// hasView stops the later ones from replacing it.
void ReadView(const qRdrNode* o, CObjective* ob) {
  if (const qRdrNode* n = qRdrFind(o, "VIEW_OBJ_NODE")) {
    const char* name = Str(n->type == QRDR_LIST ? qRdrListAt(n, 1) : n);
    dwNode* node = name ? dwListFindNode(DW_LIST_ALL, name) : nullptr;
    if (name) {
      // The name is kept even when the node is not found now, because the review looks a node up
      // again by name.
      ob->viewNode = name;
      ob->hasView = 1;
      for (int k = 2; k <= qRdrListLen(n); ++k)
        if (Str(qRdrListAt(n, k)) && std::strcmp(Str(qRdrListAt(n, k)), "MOVEABLE") == 0) ob->movableView = 1;
      if (node) dwNodeGetWorldPosition(node, &ob->viewPoint);
    }
  }
  if (!ob->hasView && Vec(qRdrFind(o, "VIEW_OBJ_POS"), &ob->viewPoint)) ob->hasView = 1;
  // No view point is known for a group: the review picks a live member when it is shown, and
  // movableView makes it aim the camera then.
  if (!ob->hasView && Int(qRdrFind(o, "VIEW_VEH_GROUP"), &ob->viewVehGroup) && ob->viewVehGroup >= 0) {
    ob->hasView = 1;
    ob->movableView = 1;
  }
  qVec3 d;
  if (const qRdrNode* e = qRdrFind(o, "VIEW_FROM_POS"); Vec(e, &ob->eyePoint)) {
    EyeAngles(e, ob);
  } else if (const qRdrNode* f = qRdrFind(o, "VIEW_FROM_DELTA"); Vec(f, &d)) {
    ob->eyePoint = qVec3{ob->viewPoint.x + d.x, ob->viewPoint.y + d.y, ob->viewPoint.z + d.z};
    EyeAngles(f, ob);
  } else if (ob->hasView) {
    // Without a given eye it stands 20 up and 20 along z: a target at (100, 50, 300) is seen from
    // (100, 70, 320).
    ob->eyePoint = qVec3{ob->viewPoint.x, ob->viewPoint.y + 20.0f, ob->viewPoint.z + 20.0f};
    EyeAngles(nullptr, ob);
  }
  // Only VIEW_ZOOM fixes the zoom; OBJECT_ZOOM is tried when it gives no number.
  if (Num(qRdrFind(o, "VIEW_ZOOM"), &ob->viewZoom)) ob->fixedZoom = 1;
  else Num(qRdrFind(o, "OBJECT_ZOOM"), &ob->viewZoom);
  // An anim that is found makes the objective reviewable by itself. This comes after the eye is
  // placed, so an objective with only an anim does not get the default eye position.
  if (const char* anim = Str(qRdrFind(o, "VIEW_ANIMATION")); anim && (ob->reviewAnim = qEffAnimFind(anim)))
    ob->hasView = 1;
  const qRdrNode* read = qRdrFind(o, "READ_SOUND");
  if (const char* sound = Str(read && read->type == QRDR_LIST ? qRdrListAt(read, 1) : read)) ob->readSound = sound;
  // Without a second element the mission's READ_TIME stays, which Load put there beforehand.
  if (read && read->type == QRDR_LIST) Num(qRdrListAt(read, 2), &ob->readTime);
}

// A sound group key's sound: the first element of its list, or the name alone.
std::string SoundOf(const qRdrNode* n) {
  const char* s = Str(n && n->type == QRDR_LIST ? qRdrListAt(n, 1) : n);
  return s ? s : "";
}

void ReadMarkers(const qRdrNode* root, std::vector<MissionMarker>* out) {
  for (int k = 0; k < 10; ++k) {
    char key[12];
    std::snprintf(key, sizeof key, "MARKER%d", k);
    const qRdrNode* m = qRdrFind(root, key);
    // A missing key is skipped, not taken as the end, so MARKER0 and MARKER3 alone become entries
    // 0 and 1.
    if (!m || m->type != QRDR_LIST) continue;
    MissionMarker mk;
    Vec(qRdrFind(m, "POS"), &mk.pos);
    Vec(qRdrFind(m, "VIEW_FROM_DELTA"), &mk.viewFrom);
    mk.desc = Text(qRdrFind(m, "DESC"));
    out->push_back(mk);
  }
}

void ReadObjective(const qRdrNode* o, int count, CObjective* ob) {
  ob->invisible = qRdrFind(o, "INVISIBLE") != nullptr;
  // The texts are elements 2 to 4 of the list; an invisible objective takes its third text from
  // element 1 instead.
  for (int t = 0; t < 3; ++t) ob->texts[t] = Text(qRdrListAt(o, 2 + t));
  if (ob->invisible) ob->texts[2] = Text(qRdrListAt(o, 1));
  ob->primary = qRdrFind(o, "PRIMARY") != nullptr;
  // Each later key overrides the earlier ones, so an objective with both WON and LOST counts as
  // LOST.
  if (qRdrFind(o, "INSTANTWIN")) ob->outcome = OBJ_INSTANTWIN;
  if (qRdrFind(o, "INSTANTLOSS")) ob->outcome = OBJ_INSTANTLOSS;
  if (qRdrFind(o, "WON")) ob->outcome = OBJ_WON;
  if (qRdrFind(o, "LOST")) ob->outcome = OBJ_LOST;
  // With (10 30 5 -1) the objective wakes when its clock reaches 10, sleeps after 30 awake, wakes
  // again after 5 asleep and has no end time. The clock restarts at each change, and a negative
  // limit is never reached.
  if (const qRdrNode* d = qRdrFind(o, "BEGIN_DORMANT"); d && d->type == QRDR_LIST) {
    ob->state = OBJ_DORMANT;
    Num(qRdrListAt(d, 1), &ob->wakeTime);
    Num(qRdrListAt(d, 2), &ob->napTime);
    Num(qRdrListAt(d, 3), &ob->sleepTime);
    Num(qRdrListAt(d, 4), &ob->endTime);
  }
  Num(qRdrFind(o, "RESET_TIMER"), &ob->resetTimer);
  Num(qRdrFind(o, "TIMER_ADJUST"), &ob->timerAdjust);
  // Links may point forward, as the number of objectives is known before the first one is read.
  ob->tickDependsOn = Link(qRdrFind(o, "TICK_DEPENDS_ON_OBJ"), count);
  Links(qRdrFind(o, "WAKE_OBJECTIVE"), count, &ob->wakeOnComplete);
  Links(qRdrFind(o, "WAKE_OBJECTIVE_WHEN_I_COMPLETE"), count, &ob->wakeOnComplete);
  Links(qRdrFind(o, "WAKE_OBJECTIVE_WHEN_I_SLEEP"), count, &ob->wakeOnSleep);
  // Only the name is stored; Wake looks the generator up when it needs it.
  if (const char* g = qRdrGetString(o, "WAKEUP_GENERATOR")) ob->wakeGenerator = g;
  ob->sleepOnComplete = Link(qRdrFind(o, "SLEEP_OBJECTIVE_WHEN_I_COMPLETE"), count);
  if (const qRdrNode* nap = qRdrFind(o, "NAP_OBJECTIVE_WHEN_I_COMPLETE")) {
    ob->napOnComplete = Link(nap, count);
    Num(qRdrListAt(nap, 2), &ob->napOnCompleteTime);
  }
  ReadView(o, ob);
  ob->wakeDebriefSound = SoundOf(qRdrFind(o, "WAKEUP_SET_DEBRIEF_SOUND_GROUP"));
  ob->completedDebriefSound = SoundOf(qRdrFind(o, "COMPLETED_SET_DEBRIEF_SOUND_GROUP"));
  ob->makePrimary = Link(qRdrFind(o, "MAKE_PRIMARY"), count);
  ob->hide = Link(qRdrFind(o, "HIDE_OBJ"), count);
  for (int k = 1; k <= OBJ_MAX_INACTIVE; ++k) {
    char key[24];
    std::snprintf(key, sizeof key, "INACTIVE%d", k);
    const char* name = Str(qRdrFind(o, key));
    // The keys must run without a gap: a missing INACTIVE2 hides INACTIVE3.
    if (!name) break;
    ob->inactive.emplace_back(name);
  }
  // By default every named node must be off. With three names and a completion count of 2, any two
  // are enough.
  ob->inactiveNeeded = static_cast<int>(ob->inactive.size());
  Int(qRdrFind(o, "INACTIVE_COMPLETION_COUNT"), &ob->inactiveNeeded);
  // TRAVELERS (node approaching (x y z) radius): the node within the radius of the point.
  if (const qRdrNode* t = qRdrFind(o, "TRAVELERS"); qRdrListLen(t) >= 4 && Str(qRdrListAt(t, 1)) && Vec(qRdrListAt(t, 3), &ob->travelPoint)) {
    ob->traveller = Str(qRdrListAt(t, 1));
    // Nonzero asks for the node inside the radius, zero for it outside; see Passed.
    Int(qRdrListAt(t, 2), &ob->approaching);
    Num(qRdrListAt(t, 4), &ob->travelRadius);
  }
}

void ReadNames(const qRdrNode* n, std::vector<std::string>* out) {
  if (const char* one = Str(n)) out->push_back(one);
  for (int i = 1; n && n->type == QRDR_LIST && i <= qRdrListLen(n); ++i)
    if (const char* name = Str(qRdrListAt(n, i))) out->push_back(name);
}

void ReadLaunches(const qRdrNode* list, std::vector<MissionLaunch>* out) {
  for (int i = 1; list && list->type == QRDR_LIST && i <= qRdrListLen(list); ++i) {
    const qRdrNode* e = qRdrListAt(list, i);
    if (!e || e->type != QRDR_LIST) continue;
    MissionLaunch l;
    if (const char* name = Str(qRdrFind(e, "NAME"))) l.name = qUtlLocText(name);
    ReadNames(qRdrFind(e, "HEALTHY"), &l.healthy);
    ReadNames(qRdrFind(e, "START"), &l.start);
    if (const char* lz = Str(qRdrFind(e, "LZ"))) l.lz = lz;
    // A launch without a START list is stored as well; MissionLaunchList leaves it out.
    out->push_back(std::move(l));
  }
}

// A limit of 0 is reached at the first tick, a negative one never.
bool Reached(float clock, float limit) { return limit >= 0.0f && clock >= limit; }

}  // namespace

// Turns each run of spaces and line breaks into one space and drops those at either end. The space
// is only noted and then written before the next character, so a trailing one never gets out: "
// A\r\n B " becomes "A B".
std::string FlattenText(const std::string& text) {
  std::string out;
  bool pendingSpace = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ') {
      pendingSpace = pendingSpace || c == ' ' || !out.empty();
      continue;
    }
    if (pendingSpace && !out.empty()) out += ' ';
    pendingSpace = false;
    out += c;
  }
  return out;
}

int CObjectiveSet::Load(const qRdrNode* root) {
  // Comes before the check of the root, so a failed load leaves an empty set and not the last
  // mission's.
  Clear();
  if (!root || root->type != QRDR_LIST) return 0;
  if (const qRdrNode* t = qRdrFind(root, "MISSION_TIMER")) {
    Num(t, &missionTimer);
    if (t->type == QRDR_LIST && Str(qRdrListAt(t, 2)) && std::strcmp(Str(qRdrListAt(t, 2)), "NOLOSS") == 0) noLoss = 1;
  }
  Scalar(qRdrFind(root, "READ_TIME"), &readTime);
  Scalar(qRdrFind(root, "OBJECTIVE_DELAY"), &objectiveDelay);
  Scalar(qRdrFind(root, "REVIEW_DELAY"), &reviewDelay);
  if (const char* sound = Str(qRdrFind(root, "OBJECTIVE_SOUND"))) objectiveSound = sound;
  Int(qRdrFind(root, "PLAYER_LIVES"), &lives);
  Int(qRdrFind(root, "USE_FURY"), &useFury);
  Int(qRdrFind(root, "PLAYER_LOADOUT"), &loadout);
  if (const char* s = Str(qRdrFind(root, "WIN_ANIM"))) winAnim = s;
  if (const char* s = Str(qRdrFind(root, "LOSS_ANIM"))) lossAnim = s;
  playLossOnRunway = qRdrFind(root, "PLAY_LOSS_ANIM_WHEN_KELDRANE_ON_RUNWAY") != nullptr;
  // PLAYER_INIT (mode (x y z) (pitch yaw roll) throttle speed fuel): degrees and m/s in the file.
  if (const qRdrNode* p = qRdrFind(root, "PLAYER_INIT"); qRdrListLen(p) >= 5 && Vec(qRdrListAt(p, 2), &playerInit.position)) {
    Int(qRdrListAt(p, 1), &startMode);
    qVec3 a{};
    // Zero angles stand in when the file's angles cannot be read.
    Vec(qRdrListAt(p, 3), &a);
    const float k = 0.0174532925f;
    playerInit.pitch = a.x * k, playerInit.yaw = a.y * k, playerInit.roll = a.z * k;
    Num(qRdrListAt(p, 4), &playerInit.throttle);
    Num(qRdrListAt(p, 5), &playerInit.speed);
    // A speed of 250 in the file is stored as 25.
    playerInit.speed *= 0.1f;
    // The sixth element is optional; full fuel is the default.
    playerInit.fuelFraction = 1.0f;
    Num(qRdrListAt(p, 6), &playerInit.fuelFraction);
    // Set only when the list has at least five elements and a readable position;
    // MissionStartPlayer then uses this record for the start.
    hasPlayerInit = true;
  }
  ReadMarkers(root, &markers);
  ReadLaunches(qRdrFind(root, "PLAYER_LAUNCH"), &launches);
  AnimNames(qRdrFind(root, "RESTORE_ANIMS"), &restoreAnims);
  AnimNames(qRdrFind(root, "INVALIDATE_ANIMS"), &invalidateAnims);
  AnimNames(qRdrFind(root, "EXECUTE_ANIMS"), &executeAnims);
  ReadStations(root, stationWeapons, stationCounts);
  AnimNames(qRdrFind(root, "RADAR_JAMMERS"), &radarJammers);
  if (const char* sound = Str(qRdrFind(root, "REVIEW_SOUND"))) reviewSound = sound;
  if (const qRdrNode* w = qRdrFind(root, "WANDERING_WARNING"); qRdrListLen(w) == 4 && Vec(w, &wanderCentre)) {
    float r = 0.0f;
    // Kept squared, so 500 is stored as 250000; MissionWanderingWarning takes zero or less as no
    // warning.
    if (Num(qRdrListAt(w, 4), &r)) wanderRadiusSq = r * r;
  }
  // The lists are gathered first because the links are checked against the final count.
  std::vector<const qRdrNode*> lists;
  for (int k = 1; k <= OBJ_MAX; ++k) {
    char key[24];
    std::snprintf(key, sizeof key, "OBJECTIVE%d", k);
    const qRdrNode* o = qRdrFind(root, key);
    // The first gap ends the objectives: with OBJECTIVE1, 2 and 4 only two are loaded.
    if (!o || o->type != QRDR_LIST) break;
    lists.push_back(o);
  }
  m_obj.resize(lists.size());
  // Must come before ReadObjective, where READ_SOUND may replace the value.
  for (CObjective& o : m_obj) o.readTime = readTime;
  for (size_t i = 0; i < lists.size(); ++i) ReadObjective(lists[i], static_cast<int>(lists.size()), &m_obj[i]);
  return Count();
}

// An index of -1, meaning no link, is ignored, and a done objective stays done. Waking one already
// awake restarts its clock and credits its generator once more.
void CObjectiveSet::Wake(int i) {
  if (i < 0 || i >= Count() || At(i).state == OBJ_DONE) return;
  CObjective& o = At(i);
  o.state = OBJ_AWAKE;
  o.clock = 0.0f;
  if (!o.wakeDebriefSound.empty()) debriefSound = o.wakeDebriefSound;
  if (o.wakeGenerator.empty()) return;
  if (CEnemyGenerator* g = GeneratorFind(o.wakeGenerator.c_str())) {
    ++g->remaining;
    return;
  }
  Q_TRACE("Cannot find generator %s", o.wakeGenerator.c_str());
  // Forgetting the name keeps a later wake from searching and logging again.
  o.wakeGenerator.clear();
}

// Takes -1 for no link, as Wake does. The objective then sleeps until its sleepTime or until
// another one wakes it; with a negative sleepTime only the latter is left.
void CObjectiveSet::Sleep(int i) {
  if (i < 0 || i >= Count() || At(i).state == OBJ_DONE) return;
  At(i).state = OBJ_SLEEPING;
  At(i).clock = 0.0f;
  for (int w : At(i).wakeOnSleep) Wake(w);
}

void CObjectiveSet::BeginReview() {
  reviewState = REVIEW_STARTED;
  nextReviewTime = objectiveDelay;
}

void CObjectiveSet::ReviewAfterCompletion(int index, float objectiveClock) {
  reviewState = REVIEW_COMPLETED;
  currentObjective = index;
  // Completion at 40 with a delay of 5 sets the next review at 45.
  nextReviewTime = objectiveClock + reviewDelay;
}

// The node test and the traveller test must both hold when both are given.
bool CObjectiveSet::Passed(const CObjective& o) const {
  if (!o.inactive.empty()) {
    int off = 0;
    for (const std::string& name : o.inactive) {
      const dwNode* n = dwListFindNode(DW_LIST_ALL, name.c_str());
      // A node that no longer exists counts as switched off.
      off += !n || !(n->flags & dwFlag::active);
    }
    if (off < o.inactiveNeeded) return false;
  }
  if (!o.traveller.empty()) {
    dwNode* n = dwListFindNode(DW_LIST_ALL, o.traveller.c_str());
    // Here a missing node fails the test, unlike in the list above.
    if (!n) return false;
    qVec3 p;
    dwNodeGetWorldPosition(n, &p);
    // Height is ignored: the area is an upright cylinder, and its edge counts as inside.
    const float dx = p.x - o.travelPoint.x, dz = p.z - o.travelPoint.z;
    const bool inside = dx * dx + dz * dz <= o.travelRadius * o.travelRadius;
    if (inside != (o.approaching != 0)) return false;
  }
  // An objective with neither list nor traveller comes this far unchecked, so HasTest has the last
  // word.
  return o.HasTest();
}

// Also 1 when there is no primary objective to be won.
int CObjectiveSet::AllPrimaryWonDone() const {
  for (const CObjective& o : m_obj)
    if (o.primary && o.outcome == OBJ_WON && o.state != OBJ_DONE) return 0;
  return 1;
}

bool CObjectiveSet::Reviewable(int i) const {
  if (i < 0 || i >= Count()) return false;
  const CObjective& o = At(i);
  // Dormant, sleeping and done objectives are not offered for review.
  return o.state == OBJ_AWAKE && o.hasView && !o.invisible && o.visible;
}

int CObjectiveSet::CountOpen() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) n += Reviewable(i);
  return n;
}

// Queues the objective for the next updates, even one that is not awake or has no nodes to switch
// off.
int CObjectiveSet::Force(int index) {
  if (index < 0 || index >= Count() || At(index).state == OBJ_DONE) return 0;
  for (const std::string& name : At(index).inactive)
    if (dwNode* n = dwListFindNode(DW_LIST_ALL, name.c_str()); n && (n->flags & dwFlag::active)) {
      dwNodeSetActive(n, 0);
      // Only nodes this call switched off are noted, so UndoForced does not switch on any that
      // were already off.
      m_switchedOff.push_back(name);
    }
  m_forced.push_back(index);
  return 1;
}

// Restores the nodes only; the completed objectives and the queue of forced ones stay as they are.
void CObjectiveSet::UndoForced() {
  for (const std::string& name : m_switchedOff)
    if (dwNode* n = dwListFindNode(DW_LIST_ALL, name.c_str())) dwNodeSetActive(n, 1);
  m_switchedOff.clear();
}

void CObjectiveSet::Complete(int i, ObjectiveEvents* ev) {
  CObjective& o = At(i);
  // Set before the links are followed, so one that points back here cannot wake it again, and the
  // win check below counts this objective as done.
  o.state = OBJ_DONE;
  ev->completed = i;
  if (!o.completedDebriefSound.empty()) debriefSound = o.completedDebriefSound;
  for (int w : o.wakeOnComplete) Wake(w);
  Sleep(o.sleepOnComplete);
  if (o.napOnComplete >= 0 && At(o.napOnComplete).state != OBJ_DONE) {
    Sleep(o.napOnComplete);
    // Replaces the target's own sleep time for good, so later sleeps last this long too.
    At(o.napOnComplete).sleepTime = o.napOnCompleteTime;
  }
  // Done before the outcome is judged, so an objective made primary just now can still hold back
  // the win.
  if (o.makePrimary >= 0) At(o.makePrimary).primary = 1;
  if (o.hide >= 0) At(o.hide).invisible = 1;
  switch (o.outcome) {
    case OBJ_INSTANTWIN: ev->ended = 1, ev->endDelay = 0.1f; break;
    case OBJ_INSTANTLOSS: ev->ended = 2, ev->endDelay = 0.1f; break;
    case OBJ_LOST: ev->ended = 2, ev->endDelay = 3.0f; break;
    case OBJ_WON:
      // One won objective ends the mission only when no primary one is left to win; otherwise the
      // mission goes on.
      if (AllPrimaryWonDone()) ev->ended = 1, ev->endDelay = 3.0f;
      break;
    default: break;
  }
}

// Moves every clock first and then looks for a completion, so an objective woken in this frame can
// complete in it too.
ObjectiveEvents CObjectiveSet::Update(float dt) {
  ObjectiveEvents ev;
  for (int i = 0; i < Count(); ++i) {
    CObjective& o = At(i);
    if (o.state == OBJ_DONE) continue;
    // Holds back the clock and the timed changes only; an awake objective can still complete below
    // through its test.
    if (o.tickDependsOn >= 0 && At(o.tickDependsOn).state != OBJ_DONE) continue;
    o.clock += dt;
    // One change per visit, but waking another objective with a higher index lets that one tick
    // later in this same pass.
    switch (o.state) {
      case OBJ_DORMANT:
        if (Reached(o.clock, o.wakeTime)) Wake(i);
        break;
      case OBJ_SLEEPING:
        if (Reached(o.clock, o.sleepTime)) Wake(i);
        break;
      case OBJ_AWAKE:
        if (Reached(o.clock, o.napTime)) Sleep(i);
        break;
      default: break;
    }
  }
  // One completion a frame, the lowest index first; a forced one before a passed one.
  int done = -1;
  // A forced objective is taken in any state but done, without asking for its test.
  for (size_t k = 0; k < m_forced.size() && done < 0; ++k)
    if (At(m_forced[k]).state != OBJ_DONE) done = m_forced[k];
  for (int i = 0; i < Count() && done < 0; ++i) {
    const CObjective& o = At(i);
    // The end time completes an awake objective even if its test fails. Others that are ready wait
    // for a later frame, where they are checked afresh.
    if (o.state == OBJ_AWAKE && (Passed(o) || (o.endTime >= 0.0f && o.clock >= o.endTime))) done = i;
  }
  if (done >= 0) {
    // Removes every entry of this index, as Force may have queued it more than once.
    std::erase(m_forced, done);
    Complete(done, &ev);
  }
  return ev;
}
