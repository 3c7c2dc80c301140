// The interpreter console: typed lines run on the interpreter, its messages
// print into the console, one line each.
#include <cstdio>
#include <cstring>
#include <string>

#include "qInterpConsole.h"

namespace {

CQInterpConsole* s_console = nullptr;

// Messages may end in, or hold, line ends; each line of text becomes a console line.
void ToConsole(const char* format, va_list args) {
  if (!s_console) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  const char* p = text;
  for (;;) {
    const char* end = std::strchr(p, '\n');
    const std::string line = end ? std::string(p, end) : std::string(p);
    if (!line.empty() || !end) s_console->Printf("%s", line.c_str());
    if (!end || !end[1]) break;
    p = end + 1;
  }
}

}  // namespace

CQInterpConsole* qInterpCurrentConsole() { return s_console; }

CQInterpConsole::CQInterpConsole(CQInterp* interp) : m_interp(interp) {
  s_console = this;
  if (m_interp) {
    m_interp->SetOutput(ToConsole);
    m_interp->SetConsoleFlag(1);
  }
  Printf("Draxil Interpreter");
  Prompt();
}

CQInterpConsole::~CQInterpConsole() {
  if (m_interp) {
    m_interp->SetOutput(nullptr);
    m_interp->SetConsoleFlag(0);
  }
  if (s_console == this) s_console = nullptr;
}

void CQInterpConsole::Submit() {
  std::snprintf(m_line, sizeof m_line, "%s", GetCurrentText());
  CQ2DConsole::Submit();
  if (m_interp && std::strlen(m_line) > 2) m_interp->Execute(m_line + 2);
}
