// Clocks: the millisecond tick of the frame clock, a high-resolution counter,
// and sleeping. Tests can replace the tick source.
//
// With VXA_FIXED_STEP=<hz> (1 to 1000) the tick is a fixed-step clock, as in a
// time demo: it stands still except that every pass of a loop paced by the
// clock (the main loop, a modal box, the briefing screen, a movie) moves it on
// by exactly 1/hz s, so that a scripted run flies the same path on an idle or
// a loaded machine. The high-resolution counter and sound keep real time.
#pragma once
#include <cstdint>

uint32_t platTimeMs();                 // monotonic milliseconds since an arbitrary start
uint64_t platPerfCounter();            // monotonic nanoseconds
uint64_t platPerfFrequency();          // counts per second of platPerfCounter
void platSleepMs(uint32_t ms);

// One pass of a loop paced by the tick: the fixed-step clock moves on by one
// step; the real clock is not touched.
void platTimePass();
// Seconds per pass of the fixed-step clock; 0 on the real clock.
double platTimeFixedStep();

// A seed for the random sequences: the wall clock's second, or always the
// same value on the fixed-step clock, so that a scripted run repeats its
// random choices as well as its path.
uint32_t platTimeSeed();

using PlatTimeSource = uint32_t (*)();
void platTimeSetSource(PlatTimeSource source);  // null restores the real clock
