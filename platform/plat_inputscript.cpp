// Scripted input for headless runs (see plat_inputscript.h).
#include "plat_inputscript.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "plat_display.h"
#include "plat_file.h"
#include "plat_time.h"

namespace {

constexpr int kWaitExitCode = 3;
constexpr char kReportPrefix[] = "input script: ";
constexpr uint32_t kDefaultWaitSeconds = 60;

struct ScriptEvent {
  size_t block;         // 0 before the first ON, else the ON it follows
  uint64_t frame;       // 0 for a timed event
  uint32_t ms;          // after the first presented frame or the block's moment
  bool afterMark;       // frame counts from the anchor
  int anchor;           // the timed step above in the block, -1 for the block's start
  uint64_t handedAt;    // the frame presented last when a timed step was handed over
  bool done;
  std::string verb;
  std::string arg;
  SDL_Scancode scan;
  int dx, dy;
};

// The part before the first ON, then one block per ON.
struct Block {
  std::string text;     // the line awaited; empty for the first block
  int line = 0;
  bool fired = false;
  uint32_t moment = 0;  // platTimeMs when it fired
  uint64_t frame = 0;   // the frame presented last when it fired
};

// A log the program writes, read as it grows.
struct LogTail {
  FILE* stream;
  std::string path;
  std::ifstream in;
  std::string partial;
};

struct Script {
  std::string path;
  std::vector<ScriptEvent> events;
  std::vector<Block> blocks{Block{}};
  size_t waiting = 1;            // the first block not yet fired
  uint64_t waitStartNs = 0;      // wall time when it began to wait
  uint64_t waitLimitNs = 0;
  LogTail logs[2] = {{stdout, {}, {}, {}}, {stderr, {}, {}, {}}};
};

void Complain(const std::string& path, int number, const std::string& line, const char* why) {
  std::fprintf(stderr, "%s%s:%d: %s \"%s\"\n", kReportPrefix, path.c_str(), number, why, line.c_str());
}

// The line without its comment: '#' inside a quoted text is part of it.
std::string StripComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// ON "TEXT": the text between the quotes, nothing after them.
bool ReadOn(const std::string& rest, std::string* text) {
  const std::string r = Trim(rest);
  if (r.size() < 3 || r.front() != '"' || r.back() != '"') return false;
  *text = r.substr(1, r.size() - 2);
  return text->find('"') == std::string::npos;
}

// Reads WHEN, the verb and its arguments; why names what is wrong.
bool ReadStep(const std::string& line, bool afterOn, ScriptEvent* e, const char** why) {
  std::istringstream words(line);
  std::string when;
  words >> when >> e->verb;
  *why = "cannot read";
  // Digits only: the number parsers would take a sign and wrap it round.
  const bool timed = when[0] == '+';
  e->afterMark = when[0] == '@';
  const std::string digits = when.substr(timed || e->afterMark ? 1 : 0);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (timed) {
    e->ms = static_cast<uint32_t>(std::stoul(digits));
  } else {
    e->frame = std::stoull(digits);
    if (e->frame == 0) return false;
    if (afterOn && !e->afterMark) {
      *why = "a frame number cannot follow an ON (use @N or +MS):";
      return false;
    }
  }
  std::string rest;
  std::getline(words >> std::ws, rest);
  rest = Trim(rest);
  if (e->verb == "move") {
    std::istringstream numbers(rest);
    std::string extra;
    return static_cast<bool>(numbers >> e->dx >> e->dy) && !(numbers >> extra);
  }
  if (e->verb == "type") {
    e->arg = rest;
    return !rest.empty();
  }
  if (e->verb == "key" || e->verb == "press" || e->verb == "release") {
    e->arg = rest;
    e->scan = SDL_GetScancodeFromName(rest.c_str());
    if (rest.empty() || e->scan == SDL_SCANCODE_UNKNOWN) {
      *why = "no key of that name in";
      return false;
    }
    return true;
  }
  if (e->verb == "down" || e->verb == "up") {
    e->arg = rest;
    return rest == "left" || rest == "right";
  }
  return (e->verb == "lose" || e->verb == "minimize" || e->verb == "restore") && rest.empty();
}

uint32_t WaitSeconds() {
  const char* text = std::getenv("VXA_INPUT_SCRIPT_WAIT");
  if (!text || !*text) return kDefaultWaitSeconds;
  const size_t length = std::strlen(text);
  if (length <= 5 && std::strspn(text, "0123456789") == length && std::strtoul(text, nullptr, 10) > 0)
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  std::fprintf(stderr, "VXA_INPUT_SCRIPT_WAIT: \"%s\" is not a number of seconds; %u are used\n", text,
               kDefaultWaitSeconds);
  return kDefaultWaitSeconds;
}

Script Load() {
  Script script;
  const char* path = std::getenv("VXA_INPUT_SCRIPT");
  if (!path || !*path) return script;
  script.path = path;
  script.waitLimitNs = static_cast<uint64_t>(WaitSeconds()) * 1000000000u;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "input script: cannot read %s\n", path);
    return script;
  }
  std::string line;
  int anchor = -1;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = Trim(StripComment(line));
    if (text.empty()) continue;
    if (text.rfind("ON", 0) == 0 && (text.size() == 2 || std::isspace(static_cast<unsigned char>(text[2])))) {
      Block b;
      b.line = number;
      if (!ReadOn(text.substr(2), &b.text)) {
        Complain(script.path, number, line, "ON needs one text in double quotes:");
        continue;
      }
      script.blocks.push_back(b);
      anchor = -1;
      continue;
    }
    ScriptEvent e{};
    e.block = script.blocks.size() - 1;
    e.anchor = anchor;
    const char* why = nullptr;
    if (!ReadStep(text, e.block > 0, &e, &why)) {
      Complain(script.path, number, line, why);
      continue;
    }
    if (e.frame == 0) anchor = static_cast<int>(script.events.size());
    script.events.push_back(e);
  }
  return script;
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
    e.key.timestamp = platTimeMs();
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
    PushKey(s.scan, s.verb != "release", s.verb != "press");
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

std::mutex s_mutex;   // the briefing thread presents frames while the main thread pumps
bool s_started = false;
uint32_t s_firstFrameMs = 0;
uint64_t s_lastFrame = 0;

Script& TheScript() {
  static Script script = Load();
  return script;
}

// The complete lines a log gained since the last read.
std::vector<std::string> NewLines(LogTail& log) {
  std::vector<std::string> lines;
  std::fflush(log.stream);
  const std::string path = platStreamPath(log.stream);
  if (path.empty()) return lines;
  if (path != log.path) {
    log.path = path;
    log.in = std::ifstream(path, std::ios::binary);
    log.partial.clear();
  }
  if (!log.in.is_open()) return lines;
  log.in.clear();
  char buffer[4096];
  while (log.in.read(buffer, sizeof buffer) || log.in.gcount() > 0) {
    log.partial.append(buffer, static_cast<size_t>(log.in.gcount()));
    if (!log.in) break;
  }
  size_t start = 0;
  for (size_t end; (end = log.partial.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(log.partial.substr(start, end - start));
  log.partial.erase(0, start);
  return lines;
}

// The report names the frame, so that a test can find the frames dumped after it.
void Fire(const Script& s, Block& b) {
  b.fired = true;
  b.moment = platTimeMs();
  b.frame = s_lastFrame;
  std::fprintf(stderr, "%s%s:%d: ON \"%s\" came after frame %llu\n", kReportPrefix, s.path.c_str(), b.line,
               b.text.c_str(), static_cast<unsigned long long>(b.frame));
}

// Lines logged since the last look release the ONs they hold, in order.
void WatchLogs(Script& s) {
  if (s.waiting >= s.blocks.size()) return;
  for (LogTail& log : s.logs)
    for (const std::string& line : NewLines(log))
      // The script's own reports name the texts it waits for: they release nothing.
      if (s.waiting < s.blocks.size() && line.rfind(kReportPrefix, 0) != 0 &&
          line.find(s.blocks[s.waiting].text) != std::string::npos) {
        Fire(s, s.blocks[s.waiting]);
        ++s.waiting;
        s.waitStartNs = 0;
      }
  if (s.waiting >= s.blocks.size()) return;
  const uint64_t now = platPerfCounter();
  if (!s.waitStartNs) s.waitStartNs = now;
  if (now - s.waitStartNs < s.waitLimitNs) return;
  const Block& b = s.blocks[s.waiting];
  std::fprintf(stderr, "%s%s:%d: ON \"%s\": the program logged no such line in %llu s; the run ends\n",
               kReportPrefix, s.path.c_str(), b.line, b.text.c_str(),
               static_cast<unsigned long long>(s.waitLimitNs / 1000000000u));
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kWaitExitCode);
}

}  // namespace

void platInputScriptFrame(uint64_t frame) {
  std::lock_guard<std::mutex> lock(s_mutex);
  Script& s = TheScript();
  if (!s_started) {
    s_started = true;
    s_firstFrameMs = platTimeMs();
    s.blocks[0].fired = true;
    s.blocks[0].moment = s_firstFrameMs;
  }
  s_lastFrame = frame;
  for (ScriptEvent& e : s.events) {
    const Block& b = s.blocks[e.block];
    if (e.done || !b.fired) continue;
    bool due = e.frame == frame;
    if (e.afterMark) {
      const ScriptEvent* anchor = e.anchor >= 0 ? &s.events[static_cast<size_t>(e.anchor)] : nullptr;
      due = (!anchor || anchor->done) && e.frame == frame - (anchor ? anchor->handedAt : b.frame);
    }
    if (!due) continue;
    e.done = true;
    Push(e);
  }
}

void platInputScriptPoll() {
  std::lock_guard<std::mutex> lock(s_mutex);
  Script& s = TheScript();
  if (s.path.empty()) return;
  WatchLogs(s);
  const uint32_t now = platTimeMs();
  for (ScriptEvent& e : s.events) {
    Block& b = s.blocks[e.block];
    // The first block's clock starts at the first frame; an ON's when it fired.
    if (e.frame != 0 || e.done || !b.fired || now - b.moment < e.ms) continue;
    e.done = true;
    e.handedAt = s_lastFrame;
    Push(e);
  }
}
