// The network game's start from a lobby launch and its end. They are not
// part of this build yet: these are their entry points.
#include "netgame.h"

void NetGameStartFromLobby() {}
void NetGameEnd() {}
