// The trace reports of the code under test, gathered through the trace hook:
// qTraceSetHook(testtrace::Collect) in the set-up, Traces().clear() between
// tests, Reported() to ask for a report. Shared by the module fixtures.
#pragma once
#include <string>
#include <vector>

namespace testtrace {

inline std::vector<std::string>& Traces() {
  static std::vector<std::string> traces;
  return traces;
}

inline void Collect(int, const char*, int, const char* text) { Traces().push_back(text); }

// Whether a report since the last clear contains the text.
inline bool Reported(const std::string& part) {
  for (const std::string& t : Traces())
    if (t.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace testtrace
