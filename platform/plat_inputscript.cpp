// Scripted input for headless runs (see plat_inputscript.h).
#include "plat_inputscript.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_display.h"

namespace {

struct ScriptEvent {
  uint64_t frame;       // 0 for a timed event
  uint32_t ms;          // after the first presented frame
  bool afterMark;       // frame counts from the frame of the last timed event
  bool done;
  std::string verb;
  std::string arg;
  int dx, dy;
};

std::vector<ScriptEvent> Load() {
  std::vector<ScriptEvent> events;
  const char* path = std::getenv("VXA_INPUT_SCRIPT");
  if (!path || !*path) return events;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "input script: cannot read %s\n", path);
    return events;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    ScriptEvent e{};
    std::string when;
    if (!(words >> when)) continue;
    words >> e.verb;
    // Digits only: the number parsers would take a sign and wrap it round.
    const bool timed = when[0] == '+';
    e.afterMark = when[0] == '@';
    const std::string digits = when.substr(timed || e.afterMark ? 1 : 0);
    bool ok = !digits.empty() && digits.size() <= 9 &&
              digits.find_first_not_of("0123456789") == std::string::npos;
    if (ok && timed) {
      e.ms = static_cast<uint32_t>(std::stoul(digits));
    } else if (ok) {
      e.frame = std::stoull(digits);
      ok = e.frame > 0;
    }
    if (e.verb == "move") {
      ok = ok && static_cast<bool>(words >> e.dx >> e.dy);
    } else if (e.verb == "type") {
      std::getline(words >> std::ws, e.arg);
      ok = ok && !e.arg.empty();
    } else if (e.verb == "key" || e.verb == "press" || e.verb == "release" || e.verb == "down" || e.verb == "up") {
      ok = ok && static_cast<bool>(words >> e.arg);
      if (e.verb == "down" || e.verb == "up") ok = ok && (e.arg == "left" || e.arg == "right");
    } else if (e.verb == "lose" || e.verb == "minimize" || e.verb == "restore") {
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "input script: %s:%d: cannot read \"%s\"\n", path, number, line.c_str());
      continue;
    }
    events.push_back(e);
  }
  return events;
}

uint32_t WindowId() {
  SDL_Window* w = SDL_GetKeyboardFocus();
  if (!w) w = SDL_GetMouseFocus();
  return w ? SDL_GetWindowID(w) : 1;
}

void PushKey(SDL_Scancode scan, bool press = true, bool release = true) {
  for (uint32_t type : {static_cast<uint32_t>(SDL_KEYDOWN), static_cast<uint32_t>(SDL_KEYUP)}) {
    if ((type == SDL_KEYDOWN && !press) || (type == SDL_KEYUP && !release)) continue;
    SDL_Event e{};
    e.type = type;
    e.key.windowID = WindowId();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scan);
    e.key.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
  }
}

SDL_Scancode ScanOfChar(char c) {
  if (c == ' ') return SDL_SCANCODE_SPACE;
  if (c == '.') return SDL_SCANCODE_PERIOD;
  if (c == '-') return SDL_SCANCODE_MINUS;
  const char name[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(c))), '\0'};
  return SDL_GetScancodeFromName(name);
}

void Push(const ScriptEvent& s) {
  if (s.verb == "key" || s.verb == "press" || s.verb == "release") {
    const SDL_Scancode scan = SDL_GetScancodeFromName(s.arg.c_str());
    if (scan == SDL_SCANCODE_UNKNOWN) {
      std::fprintf(stderr, "input script: no key named %s\n", s.arg.c_str());
      return;
    }
    PushKey(scan, s.verb != "release", s.verb != "press");
  } else if (s.verb == "type") {
    for (char c : s.arg) {
      const SDL_Scancode scan = ScanOfChar(c);
      if (scan != SDL_SCANCODE_UNKNOWN) PushKey(scan);
    }
  } else if (s.verb == "lose") {
    platDisplayLoseSurfaces();
  } else if (s.verb == "minimize" || s.verb == "restore") {
    // As the host tells a window that it went to the task bar and came back.
    const bool away = s.verb == "minimize";
    for (uint8_t event : {away ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED,
                          away ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED}) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = WindowId();
      e.window.event = event;
      SDL_PushEvent(&e);
    }
  } else if (s.verb == "move") {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.xrel = s.dx;
    e.motion.yrel = s.dy;
    SDL_PushEvent(&e);
  } else {
    SDL_Event e{};
    e.type = s.verb == "down" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowId();
    e.button.button = s.arg == "left" ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    e.button.state = s.verb == "down" ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
  }
}

std::vector<ScriptEvent>& Events() {
  static std::vector<ScriptEvent> events = Load();
  return events;
}

uint32_t s_firstFrameTicks = 0;
bool s_started = false;
uint64_t s_lastFrame = 0;
uint64_t s_mark = 0;  // the frame presented last when a timed event was handed over
bool s_marked = false;

}  // namespace

void platInputScriptFrame(uint64_t frame) {
  if (!s_started) {
    s_started = true;
    s_firstFrameTicks = SDL_GetTicks();
  }
  s_lastFrame = frame;
  for (ScriptEvent& e : Events()) {
    if (!e.afterMark && e.frame == frame) Push(e);
    if (e.afterMark && s_marked && !e.done && e.frame == frame - s_mark) {
      e.done = true;
      Push(e);
    }
  }
}

void platInputScriptPoll() {
  if (!s_started) return;
  const uint32_t now = SDL_GetTicks() - s_firstFrameTicks;
  for (ScriptEvent& e : Events())
    if (e.frame == 0 && !e.done && now >= e.ms) {
      e.done = true;
      s_mark = s_lastFrame;
      s_marked = true;
      Push(e);
    }
}
