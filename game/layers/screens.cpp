// The registered front-end screens.
#include "screens.h"

namespace {
ScreenTable s_screens{};
}  // namespace

void ScreensRegister(const ScreenTable& table) { s_screens = table; }

const ScreenTable& Screens() { return s_screens; }
