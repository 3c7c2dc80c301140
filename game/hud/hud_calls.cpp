// The tables of the flight above the HUD, with the answers of a flight that
// has not started while they are empty.
#include "hud_calls.h"

#include "vehicle.h"

namespace {

VehSim s_noSim{};

constexpr HudVehicleCalls kNoVehicles{
    &s_noSim,
    [] { return static_cast<CVehicle*>(nullptr); },
    [] { return 0; },
    [](CVehicle*) {},
    [](int) {},
    [](const char* const*) { return static_cast<dwNode*>(nullptr); },
    [](const CTargetRef&) { return static_cast<const qVec3*>(nullptr); },
    [](const CTargetRef&) { return false; },
    [](const CTargetRef&) { return static_cast<dwNode*>(nullptr); },
    [](const CTargetRef&) { return 0; },
    [](const CTargetRef&) { return 1.0f; },
    [](const CTargetRef&) { return static_cast<const char*>(nullptr); },
};

constexpr HudMissionCalls kNoMission{
    [](int, int, dwNode*, int*, qVec3*, qEuler*) { return -1; },
    [] { return -1; },
    [] {},
    [] { return 0; },
    [] { return static_cast<const VehLaunchEntry*>(nullptr); },
};

constexpr HudWeaponCalls kNoWeapons{
    [] { return 0; },
    [](int) { return static_cast<const CTrackedMissile*>(nullptr); },
    [](const qWepDefinition*) { return static_cast<const CWeaponInfo*>(nullptr); },
};

// Set before any code runs, so that a table filled by another file as the
// program starts is never written over by this file's own start-up.
constinit HudVehicleCalls s_vehicles = kNoVehicles;
constinit HudMissionCalls s_mission = kNoMission;
constinit HudWeaponCalls s_weapons = kNoWeapons;

}  // namespace

void HudSetVehicleCalls(const HudVehicleCalls& calls) { s_vehicles = calls; }
void HudSetMissionCalls(const HudMissionCalls& calls) { s_mission = calls; }
void HudSetWeaponCalls(const HudWeaponCalls& calls) { s_weapons = calls; }
const HudVehicleCalls& HudVehicles() { return s_vehicles; }
const HudMissionCalls& HudMission() { return s_mission; }
const HudWeaponCalls& HudWeapons() { return s_weapons; }
VehSim& HudSim() { return *s_vehicles.sim; }
