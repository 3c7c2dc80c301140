// The loadout screen.
#include "frontend.h"

void PushLoadoutScreen() {}
