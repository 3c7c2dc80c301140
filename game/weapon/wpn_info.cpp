// The game's class of each weapon definition: what it is for (air, ground,
// fuel, cannon), how it locks and how wide the cannon and the pipper spread.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "weapon.h"

namespace {

// The block's own value of a key (never one inside a sub-block).
const qRdrNode* Own(const qRdrNode* block, const char* key) {
  // The scan does not step in pairs: it compares each string at this level, keys and values alike,
  // and the first match wins. The element after it is the value.
  for (int i = 1; i < qRdrListLen(block); ++i) {
    const qRdrNode* e = qRdrListAt(block, i);
    if (e->type == QRDR_STRING && std::strcmp(e->value.s, key) == 0) return qRdrListAt(block, i + 1);
  }
  return nullptr;
}

// May write to out even when it returns false, for instance with an infinite value, so callers use
// the number only on true.
bool Number(const qRdrNode* block, const char* key, float* out) {
  return qRdrValueFloat(Own(block, key), out) && std::isfinite(*out);
}

// The negated cosine grows with the angle, from -1 at 0 degrees to 0 at 90, so a wider spread
// still compares as the larger value.
float MinusCosineOfDegrees(float degrees) { return -std::cos(degrees * 3.14159265f / 180.0f); }

}  // namespace

// The zeroed allocation supplies the defaults: a key that is absent or unreadable leaves its field
// at 0. If the allocation fails, gameData is not touched.
void WpnReadWeaponInfo(const qRdrNode* block, qWepDefinition* weapon) {
  auto* info = static_cast<CWeaponInfo*>(std::calloc(1, sizeof(CWeaponInfo)));
  if (!info) return;
  static const struct {
    const char* key;
    uint32_t bit;
  } kClasses[] = {{"AAM", WpnClass::aam},
                  {"AGM", WpnClass::agm},
                  {"HEAT_SEEKING", WpnClass::heat_seeking},
                  {"RADAR_SEEKING", WpnClass::radar_seeking},
                  {"ADDS_FUEL", WpnClass::adds_fuel},
                  {"GLIDE_BOMB", WpnClass::glide_bomb},
                  {"CANNON", WpnClass::cannon},
                  {"CANT_JAM", WpnClass::cant_jam},
                  {"LOCKS_SAM", WpnClass::locks_sam},
                  {"LOCKS_JAMMER", WpnClass::locks_jammer}};
  // The key's presence alone sets the bit; its value is not looked at.
  for (const auto& c : kClasses)
    if (Own(block, c.key)) info->classFlags |= c.bit;
  float f;
  if (Number(block, "PRIORITY", &f)) info->priority = static_cast<int>(f);
  if (Number(block, "LOCK_ON_RANGE", &f)) info->lockOnRange = f, info->lockOnRangeSquared = f * f;
  if (Number(block, "CANNON_SPREAD", &f)) info->cannonSpread = MinusCosineOfDegrees(f);
  if (Number(block, "PIPPER_SPREAD", &f)) info->pipperSpread = MinusCosineOfDegrees(f);
  const qRdrNode* name = Own(block, "MILITARY_NAME");
  // The name may be wrapped in a list, in which case element 1 holds it.
  if (name && name->type == QRDR_LIST) name = qRdrListAt(name, 1);
  if (name && name->type == QRDR_STRING) {
    const char* text = qUtlLocText(name->value.s);
    // Without a localised text, or with an empty one, the raw string is shown. Either is cut to
    // fit the field.
    std::snprintf(info->militaryName, sizeof info->militaryName, "%s", text && *text ? text : name->value.s);
  }
  weapon->gameData = info;
}

// Null for a null weapon or one without gameData, so callers must test the result.
const CWeaponInfo* WpnInfo(const qWepDefinition* weapon) {
  return weapon ? static_cast<const CWeaponInfo*>(weapon->gameData) : nullptr;
}

// Returns 0 for a cannon, 2 for a glide bomb and 1 for the rest, including a weapon without info.
// Cannon is tested first and wins if both bits are set.
int WpnShotKind(const qWepDefinition* weapon) {
  const CWeaponInfo* info = WpnInfo(weapon);
  if (!info) return 1;
  if (info->classFlags & WpnClass::cannon) return 0;
  return (info->classFlags & WpnClass::glide_bomb) ? 2 : 1;
}
