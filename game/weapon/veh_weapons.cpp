// Vehicle weapons: the weapons block of a type, gun aiming and firing.
#include "veh_hooks.h"

void VehReadWeapons(CVehicle*, const qRdrNode*) {}
void VehAimGun(CVehicle*, int) {}
void VehUpdateWeapons(CVehicle*) {}
void VehFireSelected(CVehicle*, int) {}
void VehApplyLoadout(CVehicle*) {}
