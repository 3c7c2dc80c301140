// Vehicle weapons: the weapons block of a type, gun aiming and firing.
#include "weapon.h"

void VehReadWeapons(CVehicle*, const qRdrNode*) {}
void VehAimGun(CVehicle*, int) {}
void VehUpdateWeapons(CVehicle*) {}
void VehFireSelected(CVehicle*, int) {}
void VehLoadStation(CVehicle*, int, int, const int*) {}
void VehPickFirstWeapons(CVehicle*) {}
void WpnClearAll() {}
void VehAutoCountermeasures(CVehicle*) {}
void DecoySystemInit() {}
void DecoySystemFree() {}
