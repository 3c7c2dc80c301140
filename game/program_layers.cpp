// The game's layers joined as the program starts: the network game and the
// screens hand the shell their tables before any state runs, so that the
// layers below them never name their own code.
#include "frontend.h"
#include "netgame.h"

namespace {
[[maybe_unused]] const bool s_layersJoined = (NetGameRegisterTable(), FrontEndRegisterScreens(), true);
}  // namespace
