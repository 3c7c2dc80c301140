// The game's layers joined as the program starts: the network game and the
// screens hand the shell their tables, and the flight hands the settings its
// command list, before any state runs, so that the layers below them never
// name their own code.
#include "config.h"
#include "frontend.h"
#include "netgame.h"
#include "veh_controls.h"

namespace {
[[maybe_unused]] const bool s_layersJoined =
    (NetGameRegisterTable(), FrontEndRegisterScreens(), CfgSetCommandsHook(CmdDefineAll), true);
}  // namespace
