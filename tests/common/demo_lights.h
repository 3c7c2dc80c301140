// The demo world's lights and weather: glow points along the runway and on
// the tower, a sun with its lens flare, and the snow and rain a developer can
// switch on.
#pragma once
#include "qClass.h"

// Adds the runway and tower lights to the world and the sun to the sky's
// model, and names the four flare textures (loaded with the world's
// textures). False when a table ran out.
bool demoLightsAdd(dwNode* world, dwNode* sky);

// Switches the precipitation of the effects overlay: "snow", "rain" or "off",
// following the camera node. False (and nothing changed) for another name.
bool demoWeatherSet(const char* kind, dwNode* camera);
