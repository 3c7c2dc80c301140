// The game's layers joined as the program starts: the network game and the
// screens hand the shell their tables, the shell hands the flight its
// services, the flight hands the settings its command list and the HUD its
// tables of the vehicles, the mission and the weapons, and the mission hands
// the weapons its table, before any state runs, so that the layers below
// them never name their own code.
#include "Vexlan2App.h"
#include "config.h"
#include "frontend.h"
#include "mission.h"
#include "netgame.h"
#include "veh_controls.h"
#include "vehicle.h"
#include "weapon.h"

namespace {
[[maybe_unused]] const bool s_layersJoined =
    (NetGameRegisterTable(), FrontEndRegisterScreens(), ShellRegisterServices(), CfgSetCommandsHook(CmdDefineAll),
     VehRegisterHudCalls(), MissionRegisterHudCalls(), WpnRegisterHudCalls(),
     MissionRegisterWeaponCalls(), true);
}  // namespace
