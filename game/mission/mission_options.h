// The mission options record: the game options of one mission, filled by the
// options, instant-action and session screens and read in flight. Saved whole
// as the 60-byte "OPTIONS" chunk of a mission snapshot.
#pragma once
#include <cstdint>

enum { MISSION_OPTIONS_SIZE = 60, MISSION_OPTIONS_TYPES = 9 };

struct CMissionOptions {
  char** reinforcementTypes = nullptr;  // up to 9 heap copies of type names, ending at the first null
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
  // Adds a reinforcement type name; 0 when the list is full.
  int AddType(const char* name);
  // The chunk, little-endian, field by field; the type list is not stored
  // (its reference means nothing in another run): offset 0 is written as zero
  // and a decode keeps the list the record holds.
  void Encode(uint8_t out[MISSION_OPTIONS_SIZE]) const;
  // 0 for a chunk of another size: the record is left as it was.
  int Decode(const uint8_t* data, uint32_t size);
};

CMissionOptions& MissionOptions();
