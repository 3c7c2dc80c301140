// The registered network game.
#include "network_game.h"

namespace {
NetworkGameTable s_networkGame{};
}  // namespace

void NetworkGameRegister(const NetworkGameTable& table) { s_networkGame = table; }

const NetworkGameTable& NetworkGame() { return s_networkGame; }
