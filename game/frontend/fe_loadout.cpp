// The loadout screen.
#include "veh_hooks.h"

void PushLoadoutScreen() {}
