// Enemy generators: world objects (a hangar, a bunker) that release computer
// vehicles one by one, in groups, up to a total and never more than a number
// alive at once, opening their doors around each release. The mission's come
// from its egen.qrd; other callers (instant action) describe theirs in a
// GeneratorEntry and create them with GeneratorCreate.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qMath.h"
#include "vehicle.h"

struct dwNode;
struct qEffAnim;

// One generator as the mission file describes it.
struct GeneratorEntry {
  std::string object;          // the name of its world object
  std::string type;            // vehicle type of the released vehicles
  int team = 2, group = 0;
  int total = 0;               // 0 with the enemy level at 0
  int maxAlive = 1, groupSize = 1;
  float groupPause = 0.0f, interval = 0.0f;   // seconds
  bool randomNets = false;     // else the nets are taken in turn
  std::vector<std::string> nets;
  std::string target;          // a vehicle name or a scene node name prefix; empty for none
};

enum GeneratorDoors : int { DOORS_CLOSED = 0, DOORS_OPEN = 1, DOORS_OPENING = 2, DOORS_CLOSING = 3 };

class CEnemyGenerator {
public:
  dwNode* object = nullptr;
  dwNode* healthy = nullptr;   // works while it stands
  std::string typeName;
  int team = 2, group = 0;
  std::vector<qVec3> points;   // the released vehicles' way out, world positions
  VehPath path{};
  std::vector<int> nets;       // net ids
  int nextNet = 0;
  std::string targetName;
  int randomOrder = 0;
  int total = 0, remaining = 0, maxAlive = 1, alive = 0;
  float nextRelease = 0.0f, timer = 0.0f;
  uint8_t enabled = 0;
  uint8_t destroyed = 0;       // its healthy part fell: off for the rest of the mission
  int groupSize = 1, releasedInGroup = 0;
  float groupPause = 0.0f, interval = 0.0f;
  int doors = DOORS_CLOSED;
  qEffAnim* openAnim = nullptr;
  qEffAnim* closeAnim = nullptr;

  void Reset();
  void Update(float dt);
  void OpenDoors();
  void CloseDoors();
  // Releases one vehicle at the start of the path; null when it cannot be made.
  CVehicle* Spawn();
};

// Reads the mission's generators; the number created. A missing file is a
// mission without generators; an entry that names a missing object, path,
// vehicle type or net is refused with a report naming the file and the entry.
int GeneratorsLoad(const char* file);
// Creates a generator from an entry (`source` names it in reports); null when refused.
CEnemyGenerator* GeneratorCreate(const GeneratorEntry& entry, const char* source);
void GeneratorsFree();
// Per frame: every enabled generator's step; the number of generators.
int GeneratorsUpdate();
// Counts and timers back to their start values (restart, console).
void GeneratorsReset();
void GeneratorsEnable(int on);
int GeneratorCount();
CEnemyGenerator* GeneratorAt(int index);
// The generator whose world object has that name (case-sensitive).
CEnemyGenerator* GeneratorFind(const char* name);
CEnemyGenerator* GeneratorFindByObject(const dwNode* node);
// ... of the node or of its nearest ancestor.
CEnemyGenerator* GeneratorFindForNode(const dwNode* node);
// The door anims' done callbacks.
void OnGeneratorDoorOpened(qEffAnim* anim, void* generator, uint32_t value);
void OnGeneratorDoorClosed(qEffAnim* anim, void* generator, uint32_t value);
