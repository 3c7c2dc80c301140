// The interpreter console: the 2-D console attached to an interpreter, whose
// typed lines run as script lines and whose output shows the interpreter's
// messages. One is meant to exist at a time.
#pragma once
#include "qInterp.h"
#include "qTwoDConsole.h"

class CQInterpConsole : public CQ2DConsole {
 public:
  explicit CQInterpConsole(CQInterp* interp);
  ~CQInterpConsole() override;
  // Enter: the line after the two-character prompt runs on the interpreter.
  void Submit() override;

  CQInterp* Interp() const { return m_interp; }

 private:
  CQInterp* m_interp;
  char m_line[CQ2DConsole::LAST_SIZE] = {};
};

// The console attached last, or null.
CQInterpConsole* qInterpCurrentConsole();
