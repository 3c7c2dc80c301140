// The animation entry points; the animation player fills them in. Until then
// no anim is found, so callers go on as for a mission without anims.
#include "qEffect.h"

qEffAnim* qEffAnimFind(const char*) { return nullptr; }
qEffActivation* qEffAnimStart(qEffAnim*, dwNode*, const qVec3*) { return nullptr; }
void qEffAnimSetDoneCallback(qEffAnim*, qEffAnimDoneFn, void*) {}
