// Threads. The host scheduler needs no priority boost for the game loop, so the
// requested priority is only recorded.
#include "plat_thread.h"

#include <thread>

namespace {
thread_local PlatThreadPriority t_priority = PLAT_PRIORITY_NORMAL;
}

void platThreadSetPriority(PlatThreadPriority priority) { t_priority = priority; }
PlatThreadPriority platThreadPriority() { return t_priority; }

bool platThreadStart(PlatThreadFn fn, void* arg) {
  try {
    std::thread(fn, arg).detach();
    return true;
  } catch (...) {
    return false;
  }
}
