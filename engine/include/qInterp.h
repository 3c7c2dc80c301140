// The command-script interpreter.
#pragma once

class CQInterp {
public:
  virtual ~CQInterp() = default;
  virtual int RunFile(const char* path);
  virtual void Reset();
};
