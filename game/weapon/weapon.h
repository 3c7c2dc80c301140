// Vehicle weapons: the weapons block of a type, stations, gun aiming and
// firing, countermeasures and the projectiles in flight.
#pragma once

struct CVehicle;
struct qRdrNode;

void VehReadWeapons(CVehicle* type, const qRdrNode* block);
void VehAimGun(CVehicle* v, int mount);
void VehUpdateWeapons(CVehicle* v);
void VehFireSelected(CVehicle* v, int unguided);
// Releases chaff and flares against the missiles closing on the vehicle.
void VehAutoCountermeasures(CVehicle* v);
// Loads a station with a weapon and its two sides' counts (null: the
// station's own counts), and picks the first weapons of the loadout.
void VehLoadStation(CVehicle* v, int station, int weapon, const int* counts);
void VehPickFirstWeapons(CVehicle* v);
// Removes every projectile in flight.
void WpnClearAll();
void DecoySystemInit();
void DecoySystemFree();
