// The engine's error report. Reports are formatted and handed to the test hook
// when one is set; a normal run keeps nothing.
#include <cstdarg>
#include <cstdio>

#include "qError.h"

namespace {
qTraceHook s_hook = nullptr;
}

void qTraceSetHook(qTraceHook hook) { s_hook = hook; }

void qTraceSink(int flags, const char* file, int line, const char* format, ...) {
  if (!s_hook || !format) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_hook(flags, file ? file : "", line, text);
}

int qErrInit(PlatWindow*, int, const char*) { return 0; }

void qErrOld(int code) { qTraceSink(0, __FILE__, __LINE__, "error %d", code); }
