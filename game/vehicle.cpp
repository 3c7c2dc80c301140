// Vehicle instances and types.
#include "gameshell.h"

void VehFreeAll() {}
