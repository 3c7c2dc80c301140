// The registered shell.
#include "shell_services.h"

namespace {
ShellTable s_shell{};
}  // namespace

void ShellRegister(const ShellTable& table) { s_shell = table; }

const ShellTable& Shell() { return s_shell; }
