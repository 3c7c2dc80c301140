// The engine's error and trace report. Every module reports its errors here
// with its source file and line; the sink keeps nothing in a normal run.
#pragma once
#include <cstdarg>

struct PlatWindow;

void qTraceSink(int flags, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define Q_TRACE(fmt, ...) qTraceSink(0, __FILE__, __LINE__, fmt __VA_OPT__(,) __VA_ARGS__)

// Data that fails to load (a tree, an image, an archive) is named in the error
// log once per distinct report, however often it is asked for again, and goes
// to the trace sink as well.
void qErrDataFault(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define Q_DATA_FAULT(fmt, ...) qErrDataFault(__FILE__, __LINE__, fmt __VA_OPT__(,) __VA_ARGS__)
// Forgets the reports made so far (tests, and a new start of the engine).
void qErrDataFaultReset();

int qErrInit(PlatWindow* window, int flags, const char* logName);
void qErrOld(int code);

// Tests watch the reports through a hook; it receives the formatted text.
using qTraceHook = void (*)(int flags, const char* file, int line, const char* text);
void qTraceSetHook(qTraceHook hook);
