// Projectile module start and stop, and its snapshot chunk "Weapons"/"WeaponData".
#include "qWeapon.h"

#include <cstdint>
#include <cstring>

#include "qSave.h"

namespace {

void* s_saveContext = nullptr;
uint32_t s_savedCounter = 0;   // the value the "WeaponData" chunk carries

constexpr int kSaveOrder = 1000;

void SaveWeapons(qSaveContext* context, void*) {
  uint8_t data[4];
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(s_savedCounter >> (8 * i));
  qSaveWriteChunk(context, "WeaponData", data, sizeof data);
}

void LoadWeapons(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  if (std::strcmp(chunk, "WeaponData") != 0 || size != 4) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  s_savedCounter = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int qWepSetSaveContext(void* saveRegistry) {
  s_saveContext = saveRegistry;
  return 0;
}

int qWepInit() {
  s_savedCounter = 0;
  if (s_saveContext) qSaveRegister("Weapons", SaveWeapons, LoadWeapons, kSaveOrder, nullptr);
  return 0;
}

int qWepShutdown() { return 0; }
