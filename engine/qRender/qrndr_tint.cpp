// The pending screen tint. Nothing sets a tint yet, so none is ever pending
// and applying it leaves the effect target as it is.
#include "qRender.h"

void qRndrApplyTint() {}
