// Clocks: the millisecond tick of the frame clock, a high-resolution counter,
// and sleeping. Tests can replace the tick source.
#pragma once
#include <cstdint>

uint32_t platTimeMs();                 // monotonic milliseconds since an arbitrary start
uint64_t platPerfCounter();            // monotonic nanoseconds
uint64_t platPerfFrequency();          // counts per second of platPerfCounter
void platSleepMs(uint32_t ms);

using PlatTimeSource = uint32_t (*)();
void platTimeSetSource(PlatTimeSource source);  // null restores the real clock
