// The mission file's objectives: each one sleeps, wakes, naps and completes on
// its own clock; completing one wakes, sleeps or promotes others, and the
// outcomes of completed objectives win or lose the mission.
#pragma once
#include <string>
#include <vector>

#include "qMath.h"
#include "veh_start.h"

struct qRdrNode;
struct qEffAnim;

enum ObjectiveState { OBJ_DORMANT = 0, OBJ_AWAKE = 1, OBJ_SLEEPING = 2, OBJ_DONE = 3 };
enum ObjectiveOutcome { OBJ_NONE = 0, OBJ_LOST = 1, OBJ_WON = 2, OBJ_INSTANTWIN = 3, OBJ_INSTANTLOSS = 4 };
enum { OBJ_MAX = 30, OBJ_MAX_LINKS = 11, OBJ_MAX_INACTIVE = 100 };

struct CObjective {
  int state = OBJ_AWAKE;
  int primary = 0, invisible = 0, outcome = OBJ_NONE;
  std::string texts[3];
  float clock = 0.0f;          // seconds in the current state
  // BEGIN_DORMANT: seconds to the first wake, awake before a nap, asleep, and awake before done.
  float wakeTime = -1.0f, napTime = -1.0f, sleepTime = -1.0f, endTime = -1.0f;
  float resetTimer = -1.0f;    // the mission clock set to this on completion
  float timerAdjust = 0.0f;    // seconds added to the mission clock on completion
  int tickDependsOn = -1;      // the clock runs only once that objective is done
  std::vector<int> wakeOnComplete, wakeOnSleep;   // 0-based, bounded to the count
  int sleepOnComplete = -1, napOnComplete = -1, makePrimary = -1, hide = -1;
  float napOnCompleteTime = 0.0f;
  std::string wakeGenerator;   // each wake gives this enemy generator one more vehicle to release
  // Completion tests: named nodes switched off, and a traveller near a point.
  std::vector<std::string> inactive;
  int inactiveNeeded = 0;
  std::string traveller;
  int approaching = 1;
  qVec3 travelPoint{};
  float travelRadius = 0.0f;
  // The inset's view of it: a node, a point or a vehicle group, seen from the eye.
  int hasView = 0, movableView = 0, viewVehGroup = -1, fixedZoom = 0, visible = 1;
  std::string viewNode;
  qVec3 viewPoint{}, eyePoint{};
  qEuler eyeAngles{};
  float viewZoom = 0.5f;
  // The inset's review of the mission targets: the anim that shows this one
  // (VIEW_ANIMATION, when the mission's anims hold it) and the sound that
  // announces it (READ_SOUND's first element).
  qEffAnim* reviewAnim = nullptr;
  std::string readSound;
  float readTime = 0.0f;       // READ_SOUND's second element, else the mission's read time
  // The debriefing's sound once this one wakes or completes (the first element
  // of WAKEUP_SET_DEBRIEF_SOUND_GROUP and COMPLETED_SET_DEBRIEF_SOUND_GROUP).
  std::string wakeDebriefSound, completedDebriefSound;
  bool HasTest() const { return !inactive.empty() || !traveller.empty(); }
};

// A waypoint of the mission file (MARKER0..9).
struct MissionMarker {
  qVec3 pos{0, 0, 0};
  qVec3 viewFrom{100, 100, 100};
  std::string desc;
};

// What the objectives ask of the mission: the end of the mission and the clock.
struct ObjectiveEvents {
  int ended = 0;          // 1 won, 2 lost
  float endDelay = 0.0f;
  int completed = -1;     // the objective completed this frame
};

// One PLAYER_LAUNCH entry: the node paths that must stand, where the flight
// starts, and the landing site it serves.
struct MissionLaunch {
  std::string name;   // localised; a named entry is a landing zone on the objective list
  std::vector<std::string> healthy, start;
  std::string lz;
};

class CObjectiveSet {
public:
  // Reads the mission-level keys and OBJECTIVE1..30; the number of objectives.
  int Load(const qRdrNode* root);
  void Clear() { *this = CObjectiveSet{}; }
  int Count() const { return static_cast<int>(m_obj.size()); }
  CObjective& At(int i) { return m_obj[static_cast<size_t>(i)]; }
  const CObjective& At(int i) const { return m_obj[static_cast<size_t>(i)]; }

  // One frame: the timers, at most one completion (the lowest index), the outcome rules.
  ObjectiveEvents Update(float dt);
  // Completes an objective now (its INACTIVE nodes are switched off); 0 for a bad index.
  int Force(int index);
  // Switches back on what Force switched off: the world outlives the mission.
  void UndoForced();
  void Wake(int index);
  void Sleep(int index);
  // Awake, not done, shown to the player and with a view: what the review steps over.
  bool Reviewable(int index) const;
  int CountOpen() const;
  int AllPrimaryWonDone() const;

  float missionTimer = -1.0f;
  int noLoss = 0;
  int lives = 1;
  int loadout = 0;
  bool hasPlayerInit = false;
  VehStartRecord playerInit{};
  int startMode = 0;          // PLAYER_INIT's mode; cleared once the player starts from it
  std::string winAnim, lossAnim;
  std::vector<MissionMarker> markers;
  int playLossOnRunway = 0;
  // The world restore's anims: activated, switched off and started.
  std::vector<std::string> restoreAnims, invalidateAnims, executeAnims;
  int stationWeapons[7] = {0, 2, 4, 7, 8, 5, 6};
  int stationCounts[7] = {-1, -1, -1, -1, -1, -1, -1};
  qVec3 wanderCentre{};
  float wanderRadiusSq = 0.0f;
  std::vector<MissionLaunch> launches;   // an entry without START is no launch point
  std::vector<std::string> radarJammers;   // RADAR_JAMMERS: the jamming nodes' names
  std::string reviewSound;   // REVIEW_SOUND: for a reviewed objective without a sound of its own
  std::string objectiveSound;   // OBJECTIVE_SOUND
  int useFury = 0;              // USE_FURY: the player flies the fury
  // The review's timing: the objectives' read time (READ_SOUND's default), the
  // delay before the first review and the one after each completion. Every
  // load starts from 10 s, so a mission without the keys does not inherit the
  // values of the mission flown before it.
  float readTime = 10.0f, objectiveDelay = 10.0f, reviewDelay = 10.0f;
  // The review bookkeeping: 100 from the player's start, 103 after a
  // completion, with the objective completed and the clock's time of the next review.
  enum { REVIEW_STARTED = 100, REVIEW_COMPLETED = 103 };
  int reviewState = 0, currentObjective = 0;
  float nextReviewTime = 0.0f;
  void BeginReview();
  void ReviewAfterCompletion(int index, float objectiveClock);
  // The debriefing's sound, as the objectives woken and completed chose it; empty for none.
  std::string debriefSound;
  // Set at the player's start: the start clears the outcome, so nothing is tested before it.
  int playerStarted = 0;

private:
  bool Passed(const CObjective& o) const;
  void Complete(int index, ObjectiveEvents* ev);
  std::vector<CObjective> m_obj;
  std::vector<int> m_forced;
  std::vector<std::string> m_switchedOff;
};

// Folds the line breaks of a text into single spaces: none at the start or
// the end, none doubled, none beside a space.
std::string FlattenText(const std::string& text);
