// The mission options record.
#include "mission_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qBytes.h"


using namespace qbytes;

CMissionOptions& MissionOptions() {
  static CMissionOptions s_options;
  return s_options;
}

void CMissionOptions::FreeTypes() {
  if (!reinforcementTypes) return;
  for (int i = 0; i < MISSION_OPTIONS_TYPES && reinforcementTypes[i]; ++i) std::free(reinforcementTypes[i]);
  std::free(reinforcementTypes);
  reinforcementTypes = nullptr;
}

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
  if (!reinforcementTypes) {
    reinforcementTypes = static_cast<char**>(std::calloc(MISSION_OPTIONS_TYPES, sizeof(char*)));
    if (!reinforcementTypes) return 0;
  }
  for (int i = 0; i < MISSION_OPTIONS_TYPES; ++i)
    if (!reinforcementTypes[i]) {
      reinforcementTypes[i] = strdup(name);
      return reinforcementTypes[i] != nullptr;
    }
  return 0;
}

void CMissionOptions::Encode(uint8_t o[MISSION_OPTIONS_SIZE]) const {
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
