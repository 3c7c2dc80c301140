// The demo world's weather: the snow and rain a developer can switch on.
#pragma once
#include "qClass.h"

// Switches the precipitation of the effects overlay: "snow", "rain" or "off",
// following the camera node. False (and nothing changed) for another name.
bool demoWeatherSet(const char* kind, dwNode* camera);
