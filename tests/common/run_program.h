// Starts the built game headless in a private copy of its run folder and reads
// what it wrote. Shared by the end-to-end tests.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "temp_folder.h"

class RunFolder {
public:
  // Copies build/run (the program's folder and the data beside it) to a new
  // temporary folder (see TempFolder) with its own runtime and settings folders.
  RunFolder();
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& Root() const { return m_root; }
  std::string GameDir() const { return m_root + "/game"; }
  std::string RuntimeDir() const { return m_root + "/runtime"; }
  std::string RegistryDir() const { return m_root + "/registry"; }
  std::string Read(const std::string& relativeToGame) const;
  bool Exists(const std::string& relativeToGame) const;
  void Remove(const std::string& relativeToGame) const;
  // Removes the logs of earlier runs, so that waiting for a line sees only the next run.
  void ClearLogs() const;
  // Both logs, for a failing test's message.
  std::string Logs() const;
  // The frame after which the input script's ON for the text came, from the
  // program's report of it; 0 while it has not come.
  uint64_t FrameOfOn(const std::string& text) const;
  // The environment of a headless run in this folder.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

private:
  TempFolder m_temp;
  std::string m_root;
};

class GameProcess {
public:
  // extraEnv: "NAME=value" entries added to the folder's headless environment.
  GameProcess(const RunFolder& folder, const std::vector<std::string>& args = {},
              const std::vector<std::string>& extraEnv = {});
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Waits for the process to end; false when it still runs after the limit.
  bool Wait(std::chrono::milliseconds limit, int* exitCode);
  bool Running();
  void Signal(int sig);
  // Waits until the file (relative to the game folder) contains the text.
  bool WaitForText(const std::string& file, const std::string& text, std::chrono::milliseconds limit);
  // ... the text after the first place that holds `after`.
  bool WaitForTextAfter(const std::string& file, const std::string& after, const std::string& text,
                        std::chrono::milliseconds limit);
  // Waits until the condition holds; false when it does not by the limit or the
  // program has ended without it.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

private:
  const RunFolder& m_folder;
  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
};

// Writes an input script into the folder; the result is the environment entry
// that hands it to the program.
std::string InputScript(const RunFolder& folder, const std::string& script);

// The fixed-step clock, for runs where the path flown matters.
inline constexpr char kFixedStep[] = "VXA_FIXED_STEP=60";

// How long a test waits for what a run does: ample, since a script step that
// waits in vain ends the run itself, with a message naming what it waited for.
inline constexpr std::chrono::seconds kRunLimit{120};

// The debriefing's value of a key in a program's log, -1 when it is missing.
inline int DebriefValue(const std::string& out, const std::string& key) {
  const size_t at = out.find(" " + key + "=");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
}

// How often a text stands in a log.
inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Lines of input scripts shared by the program tests.
namespace script {
// The intro and standby movies end at a key at their first frames.
inline constexpr char kSkipMovies[] = "6 key Escape\n7 key Escape\n";
// The steps below wait for a line holding the text.
inline std::string On(const std::string& text) { return "ON \"" + text + "\"\n"; }
// ... for the state that took over the program ("state: NAME" in its log).
inline std::string OnState(const std::string& name) { return On("state: " + name); }
// The movies skipped, the main menu's page is up.
inline const std::string kToMainMenu = std::string(kSkipMovies) + OnState("CQMainMenuSubState");
// Keys one after another from `fromMs` after the line above, `stepMs` apart,
// so that a menu has taken each before the next comes (on the fixed-step
// clock, a few passes of the main loop each).
inline std::string Keys(int fromMs, const std::vector<std::string>& keys, int stepMs = 100) {
  std::string lines;
  for (const std::string& key : keys) {
    lines += "+" + std::to_string(fromMs) + " key " + key + "\n";
    fromMs += stepMs;
  }
  return lines;
}
// From the main menu, the developer menu's Fast Start: F10 opens its Game
// menu on the first item, two down is Fast Start.
inline const std::string kFastStart = kToMainMenu + Keys(100, {"F10", "Down", "Down", "Return"});
// Types the text and Return, one key every four frames from frame *frame on,
// counted as @N steps are (a key pressed twice before the keyboard is read
// counts once); *frame moves past it.
inline std::string TypeLine(const std::string& text, int* frame) {
  std::string lines;
  for (char c : text) {
    *frame += 4;
    lines += "@" + std::to_string(*frame) + (c == ' ' ? std::string(" key Space\n") : std::string(" type ") + c + "\n");
  }
  *frame += 4;
  return lines + "@" + std::to_string(*frame) + " key Return\n";
}
}  // namespace script

// Lines of a text, without line ends.
std::vector<std::string> SplitLines(const std::string& text);

// Starts the program (with extraEnv as for GameProcess), waits until its shell
// has started, asks it to end and waits for it: the run that writes a fresh
// folder's settings store. False when it did not start or did not end in
// time; otherwise *exitCode is what it returned.
bool StartAndStop(const RunFolder& folder, int* exitCode, const std::vector<std::string>& extraEnv = {});

// Runs the program on an input script with the fixed step until its log
// holds `last`, then asks it to end and waits for it; *log is then its
// draxil.out. False when `last` never came or the program did not end in time.
bool RunScriptUntil(const RunFolder& folder, const std::string& script, const std::string& last, std::string* log);

// Runs the program once, so that it writes its settings store, then stores
// the DWORD settings given (for example FullScreen 0 for a window with the
// developer menu) and clears the logs. False when a step failed.
bool StoreSettings(RunFolder& folder, const std::vector<std::pair<const char*, uint32_t>>& settings);
