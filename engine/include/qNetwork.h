// The network layer: sessions, players and messages over real sockets.
#pragma once

class CWinApp;

int qNetReceive(int count);
int qNetIsHost();
const char* qNetGetSessionName(int index);
bool qNetLobbyCreate(CWinApp* app);
bool qNetLobbyConnect(CWinApp* app);
