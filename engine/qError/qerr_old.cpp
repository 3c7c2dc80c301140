// The engine's error report. Reports are formatted and handed to the test hook
// when one is set; a normal run keeps nothing.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "qError.h"

namespace {
// Formats error reports into a fixed buffer and passes them to one hook. qErrOld and qErrDataFault
// both go through qTraceSink, which does nothing without a hook; data faults are also printed to
// stderr, once per distinct text.
qTraceHook s_hook = nullptr;
std::mutex s_faultLock;
std::set<std::string> s_faultsReported;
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

void qErrDataFault(const char* file, int line, const char* format, ...) {
  if (!format) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Goes through "%s" because the finished text may itself contain percent signs.
  qTraceSink(0, file, line, "%s", text);
  {
    std::lock_guard<std::mutex> hold(s_faultLock);
    // Compares the formatted text, so one format with different values prints separately; the hook
    // above still gets the repeats.
    if (!s_faultsReported.insert(text).second) return;
  }
  std::fprintf(stderr, "data: %s\n", text);
  std::fflush(stderr);
}

void qErrDataFaultReset() {
  std::lock_guard<std::mutex> hold(s_faultLock);
  s_faultsReported.clear();
}
