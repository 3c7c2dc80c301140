// Helpers shared by the data tools.
#include "tool_util.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qError.h"

namespace {

// Moves whole files between disk and memory for command-line tools, and installs a trace hook that
// prints each report after the program's name.
const char* s_program = "tool";

void PrintTrace(int, const char*, int, const char* text) { std::fprintf(stderr, "%s: %s\n", s_program, text); }

}  // namespace

bool toolReadFile(const std::string& path, std::string* data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  data->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data->append(buffer, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and needs the file
  // still open.
  bool ok = !std::ferror(f);
  if (!ok) *error = path + ": read error";
  std::fclose(f);
  return ok;
}

// The process id keeps tools writing the same path at once from sharing a temporary.
std::string toolTempName(const std::string& path) { return path + ".tmp" + std::to_string(getpid()); }

bool toolWriteFile(const std::string& path, const void* data, size_t size, std::string* error) {
  std::string temp = toolTempName(path);
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    *error = temp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  // Buffered bytes may reach the disk only in fclose, so its result counts too.
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  *error = path + ": cannot write: " + std::strerror(errno);
  std::remove(temp.c_str());
  return false;
}

void toolReportTraces(const char* program) {
  // Keeps the pointer, not a copy, so the string must outlive later traces.
  s_program = program;
  qTraceSetHook(PrintTrace);
}
