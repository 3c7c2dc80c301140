// What the weapons answer the HUD: the missiles the warning receiver tracks
// and the stores' descriptions.
#include "hud_calls.h"
#include "weapon.h"
#include "wpn_decoys.h"

void WpnRegisterHudCalls() { HudSetWeaponCalls({MissileTrackedCount, MissileTracked, WpnInfo}); }
