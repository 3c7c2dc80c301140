// The mission options record.
#include "mission_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qBytes.h"


using namespace qbytes;

// Keeps the one mission options record, built with its defaults on the first call. Its
// reinforcement type names live outside the record in a small fixed pool of lists. AddType takes a
// list from the pool at the first name, and FreeTypes, run by Reset and the destructor, hands it
// back. Encode and Decode move the other fields to and from the chunk at matching offsets, so a
// change to one needs the same change in the other.
CMissionOptions& MissionOptions() {
  static CMissionOptions s_options;
  return s_options;
}

namespace {
// The type lists of the records that hold one; a record's handle is its
// list's index plus one.
char* s_lists[MISSION_OPTIONS_LISTS][MISSION_OPTIONS_TYPES];
bool s_listUsed[MISSION_OPTIONS_LISTS];

char** List(uint32_t handle) {
  return handle >= 1 && handle <= MISSION_OPTIONS_LISTS && s_listUsed[handle - 1] ? s_lists[handle - 1] : nullptr;
}

uint32_t TakeList() {
  for (uint32_t i = 0; i < MISSION_OPTIONS_LISTS; ++i)
    if (!s_listUsed[i]) {
      // Taken before use, so List accepts the handle from now on; index 2 gives handle 3.
      s_listUsed[i] = true;
      // FreeTypes leaves the freed pointers in place, so they must be nulled here or the list
      // would seem to hold names.
      for (char*& name : s_lists[i]) name = nullptr;
      return i + 1;
    }
  return 0;
}
}  // namespace

void CMissionOptions::FreeTypes() {
  char** list = List(typeList);
  if (list) {
    // AddType fills from the front without gaps, so stopping at the first null still frees every
    // name.
    for (int i = 0; i < MISSION_OPTIONS_TYPES && list[i]; ++i) std::free(list[i]);
    s_listUsed[typeList - 1] = false;
  }
  // With the handle at zero, a second call, such as the destructor's after a Reset, frees nothing
  // twice.
  typeList = 0;
}

const char* const* CMissionOptions::Types() const { return List(typeList); }

void CMissionOptions::Reset() {
  FreeTypes();
  enemyLevel = 1;
  enemySkill = 1;
  playerSpeed = 1;
  spare = 1;
  brs = 1;
  autoChaffFlares = 0;
  autoGear = 0;
  defaultView = 1;
  iaEnemy1 = iaEnemy2 = 0;
  ammoMode = ammo1 = ammo2 = 0;
  fuel = 0;
  noTimeLimit = 1;
  timeLimit = 300.0f;
  instantAction = 0;
  mpArmour = 0;
  altitudeScale = 52000.0f;
  mpRadarRange = 1;
  mpSpeed = 0;
  mpVisibility = 0;
  weather = 0;
}

int CMissionOptions::AddType(const char* name) {
  if (!name) return 0;
  // The list is taken at the first name, so a record without types uses up none of the four.
  if (!List(typeList)) typeList = TakeList();
  char** list = List(typeList);
  if (!list) return 0;
  // The last entry stays null: it ends the list.
  for (int i = 0; i < MISSION_OPTIONS_TYPES - 1; ++i)
    if (!list[i]) {
      list[i] = strdup(name);
      // If the copy fails the entry is still null, so the list keeps its proper end.
      return list[i] != nullptr;
    }
  return 0;
}

void CMissionOptions::Encode(uint8_t o[MISSION_OPTIONS_SIZE]) const {
  // The bytes no field covers, such as 25 to 27 after noTimeLimit, stay zero, so equal options
  // give equal chunks.
  std::memset(o, 0, MISSION_OPTIONS_SIZE);
  PutI32(o + 4, enemyLevel);
  PutI32(o + 8, enemySkill);
  const uint8_t bytes[] = {playerSpeed, spare, brs, autoChaffFlares, autoGear, defaultView, iaEnemy1,
                           iaEnemy2, ammoMode, ammo1, ammo2, fuel, noTimeLimit};
  std::memcpy(o + 12, bytes, sizeof bytes);
  PutF32(o + 28, timeLimit);
  o[32] = instantAction;
  PutI32(o + 36, mpArmour);
  PutF32(o + 40, altitudeScale);
  PutI32(o + 44, mpRadarRange);
  o[48] = mpSpeed;
  PutI32(o + 52, mpVisibility);
  o[56] = weather;
}

int CMissionOptions::Decode(const uint8_t* d, uint32_t size) {
  if (!d || size != MISSION_OPTIONS_SIZE) return 0;
  enemyLevel = GetI32(d + 4);
  enemySkill = GetI32(d + 8);
  uint8_t* bytes[] = {&playerSpeed, &spare, &brs, &autoChaffFlares, &autoGear, &defaultView, &iaEnemy1,
                      &iaEnemy2, &ammoMode, &ammo1, &ammo2, &fuel, &noTimeLimit};
  // The 13 bytes run from offset 12 to 24 in Encode's order: iaEnemy1, at index 6, comes from
  // offset 18.
  for (int i = 0; i < 13; ++i) *bytes[i] = d[12 + i];
  timeLimit = GetF32(d + 28);
  instantAction = d[32];
  mpArmour = GetI32(d + 36);
  altitudeScale = GetF32(d + 40);
  mpRadarRange = GetI32(d + 44);
  mpSpeed = d[48];
  mpVisibility = GetI32(d + 52);
  weather = d[56];
  return 1;
}
