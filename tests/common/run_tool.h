// Runs one of the project's built data tools (in DRAXIL_TOOL_DIR) the way a
// shell would, for the tests of the tools.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
  int status;           // the exit code; -1 when the tool did not exit
  std::string output;   // standard output and standard error together
};

// `commandLine` is the tool's name and its arguments, quoted as for a shell.
inline ToolRun RunTool(const std::string& commandLine) {
  ToolRun r{-1, ""};
  FILE* p = popen((std::string(DRAXIL_TOOL_DIR) + "/" + commandLine + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.output.append(buffer, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
