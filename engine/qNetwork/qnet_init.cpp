// Network layer: the receive pump and the lobby probe.
// No lobby program exists on this host, so a start is never a lobby launch.
#include "qNetwork.h"

int qNetReceive(int) { return 0; }
int qNetIsHost() { return 0; }
const char* qNetGetSessionName(int) { return nullptr; }
bool qNetLobbyCreate(CWinApp*) { return false; }
bool qNetLobbyConnect(CWinApp*) { return false; }
