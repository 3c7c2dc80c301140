// Glow points and lens flares as the camera renders see them. No module adds
// glow points yet, so every render finds none: the count is 0, the cull and
// the source collection have nothing to look at and no flare is enabled.
#include "qRender.h"

int qRndrGlowCount() { return 0; }

void qRndrGlowCull(int) {}

int qRndrFlareSources(int) { return 0; }

int qRndrFlareSourcePoint(int, float*) { return 0; }

void qRndrFlareDraw(int) {}

void qRndrFlareDrawAll() {}
