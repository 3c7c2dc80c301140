// Projectile module start and stop, and its snapshot chunk "Weapons"/"WeaponData".
#include "qWeapon.h"

#include <cstdint>
#include <cstring>

#include "qBytes.h"
#include "qSave.h"

namespace {

void* s_saveContext = nullptr;
uint32_t s_savedCounter = 0;   // the value the "WeaponData" chunk carries

constexpr int kSaveOrder = 1000;

void SaveWeapons(qSaveContext* context, void*) {
  uint8_t data[4];
  qbytes::PutU32(data, s_savedCounter);
  qSaveWriteChunk(context, "WeaponData", data, sizeof data);
}

void LoadWeapons(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  if (std::strcmp(chunk, "WeaponData") != 0 || size != 4) return;
  s_savedCounter = qbytes::GetU32(static_cast<const uint8_t*>(data));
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

int qWepLoad(dwNode*, const char*, int) { return 0; }
void qWepClearAll() {}
void qWepResetShotCount() {}
void qWepUnload() {}

const qWepDef* qWepFind(const char*) { return nullptr; }
uint32_t qWepDefFlags(const qWepDef*) { return 0; }
int qWepDetonateAt(const qWepDef*, const qVec3*) { return 0; }
int qWepAttachHitHandler(void*, dwNode*, qWepHitCallback) { return 0; }
int qWepAttachDamageObject(void*, dwNode*, qWepDamageGetter) { return 0; }
int qWepDetachHitHandler(dwNode*) { return 0; }
