// The mission options record: the game options of one mission, filled by the
// options, instant-action and session screens and read in flight. Saved whole
// as the 60-byte "OPTIONS" chunk of a mission snapshot.
#pragma once
#include <cstddef>
#include <cstdint>

// MISSION_OPTIONS_LISTS type lists can be held at once: the game's record and
// a few scratch records of the screens.
enum { MISSION_OPTIONS_SIZE = 60, MISSION_OPTIONS_TYPES = 9, MISSION_OPTIONS_LISTS = 4 };

struct CMissionOptions {
  // The reinforcement type list: a handle (0 for none) of a block of 9 heap
  // copies of type names, ending at the first null. A handle, not a pointer,
  // keeps the record the 60 bytes the chunk and the screens lay out.
  uint32_t typeList = 0;
  int32_t enemyLevel;
  int32_t enemySkill;
  uint8_t playerSpeed;
  uint8_t spare;
  uint8_t brs;                 // blackout and redout
  uint8_t autoChaffFlares;
  uint8_t autoGear;
  uint8_t defaultView;
  uint8_t iaEnemy1, iaEnemy2;
  uint8_t ammoMode, ammo1, ammo2;
  uint8_t fuel;                // unlimited fuel
  uint8_t noTimeLimit;
  float timeLimit;
  uint8_t instantAction;
  int32_t mpArmour;
  float altitudeScale;
  int32_t mpRadarRange;
  uint8_t mpSpeed;
  int32_t mpVisibility;
  uint8_t weather;

  CMissionOptions() { Reset(); }
  ~CMissionOptions() { FreeTypes(); }
  CMissionOptions(const CMissionOptions&) = delete;
  CMissionOptions& operator=(const CMissionOptions&) = delete;
  void Reset();
  void FreeTypes();
  // The type names, ending at the first null; null when there is no list.
  const char* const* Types() const;
  // Adds a reinforcement type name; 0 when the list is full.
  int AddType(const char* name);
  // The chunk, little-endian, field by field; the type list is not stored
  // (its reference means nothing in another run): offset 0 is written as zero
  // and a decode keeps the list the record holds.
  void Encode(uint8_t out[MISSION_OPTIONS_SIZE]) const;
  // 0 for a chunk of another size: the record is left as it was.
  int Decode(const uint8_t* data, uint32_t size);
};

static_assert(offsetof(CMissionOptions, typeList) == 0 && offsetof(CMissionOptions, enemyLevel) == 4 &&
              offsetof(CMissionOptions, enemySkill) == 8 && offsetof(CMissionOptions, playerSpeed) == 12 &&
              offsetof(CMissionOptions, spare) == 13 && offsetof(CMissionOptions, brs) == 14 &&
              offsetof(CMissionOptions, autoChaffFlares) == 15 && offsetof(CMissionOptions, autoGear) == 16 &&
              offsetof(CMissionOptions, defaultView) == 17 && offsetof(CMissionOptions, iaEnemy1) == 18 &&
              offsetof(CMissionOptions, iaEnemy2) == 19 && offsetof(CMissionOptions, ammoMode) == 20 &&
              offsetof(CMissionOptions, ammo1) == 21 && offsetof(CMissionOptions, ammo2) == 22 &&
              offsetof(CMissionOptions, fuel) == 23 && offsetof(CMissionOptions, noTimeLimit) == 24 &&
              offsetof(CMissionOptions, timeLimit) == 28 && offsetof(CMissionOptions, instantAction) == 32 &&
              offsetof(CMissionOptions, mpArmour) == 36 && offsetof(CMissionOptions, altitudeScale) == 40 &&
              offsetof(CMissionOptions, mpRadarRange) == 44 && offsetof(CMissionOptions, mpSpeed) == 48 &&
              offsetof(CMissionOptions, mpVisibility) == 52 && offsetof(CMissionOptions, weather) == 56,
              "the mission options record is laid out as its chunk");
static_assert(sizeof(CMissionOptions) == MISSION_OPTIONS_SIZE, "the mission options record is 60 bytes");

CMissionOptions& MissionOptions();
