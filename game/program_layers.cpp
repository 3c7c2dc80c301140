// The game's layers joined as the program starts: the screens hand the shell
// their table before any state runs, so that the layers below them never name
// the screens' own code.
#include "frontend.h"

namespace {
[[maybe_unused]] const bool s_screensRegistered = (FrontEndRegisterScreens(), true);
}  // namespace
