// Threads: priorities (the host schedules fairly, so these are recorded only)
// and plain threads for the few places that run one.
#pragma once

enum PlatThreadPriority { PLAT_PRIORITY_NORMAL = 0, PLAT_PRIORITY_HIGHEST = 2, PLAT_PRIORITY_TIME_CRITICAL = 15 };
void platThreadSetPriority(PlatThreadPriority priority);
PlatThreadPriority platThreadPriority();

using PlatThreadFn = void (*)(void* arg);
bool platThreadStart(PlatThreadFn fn, void* arg);   // detached thread
