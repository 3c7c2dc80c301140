// Running scripted animations: the anims of the loaded animation file, found by
// name and started at a place. No animation file is loaded by this build yet,
// so the array of anims is empty.
#include "qEffect.h"

qEffAnim* qEffAnimFind(const char*) { return nullptr; }

qEffAnim* qEffAnimStartAt(qEffAnim*, dwNode*, const float*, const float*, const float*) { return nullptr; }
