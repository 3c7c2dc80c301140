// Engine utilities: frame clock, log files, localised texts, files and search paths.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_dynlib.h"
#include "plat_file.h"
#include "plat_time.h"
#include "qError.h"
#include "qList.h"
#include "qUtil.h"

// ---------------------------------------------------------------------------
// Frame clock. The tick is kept in whole milliseconds as well, so that deltas
// stay exact however long the program runs. On the fixed-step clock of
// scripted runs every tick is one pass of exactly one step.

qUtlClock g_qUtlClock = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1, 0.125f};

namespace {
// Deltas are taken from this integer: past 16384 seconds neighbouring float values lie about 2 ms
// apart, too coarse for lastTick to serve.
uint32_t s_lastTickMs = 0;
}

// Call this before the first tick; otherwise the first delta spans everything platTimeMs has
// counted so far. Scale and clamp settings are left as they are.
void qUtlClockReset() {
  s_lastTickMs = platTimeMs();
  g_qUtlClock.lastTick = s_lastTickMs * 0.001f;
  g_qUtlClock.realDelta = g_qUtlClock.realTotal = 0.0f;
  g_qUtlClock.gameDelta = g_qUtlClock.gameTotal = 0.0f;
}

// The scale applies to one tick and then returns to 1, so a lasting slowdown has to set it every
// frame. The clamp acts after scaling and on game time alone: 500 ms at scale 0.5 gives 0.25, cut
// to 0.125 if that is maxDelta, while realTotal still grows by 0.5.
void qUtlClockTick() {
  qUtlClock& c = g_qUtlClock;
  platTimePass();
  const uint32_t now = platTimeMs();
  const double step = platTimeFixedStep();
  // Unsigned subtraction survives the wrap of the millisecond counter: from 4294967290 to 10 is 16
  // ms.
  c.realDelta = step > 0.0 ? static_cast<float>(step) : static_cast<float>(now - s_lastTickMs) * 0.001f;
  c.realTotal += c.realDelta;
  c.gameDelta = c.realDelta * c.timeScale;
  c.timeScale = 1.0f;
  if (c.clamp && c.gameDelta > c.maxDelta) c.gameDelta = c.maxDelta;
  c.gameTotal += c.gameDelta;
  s_lastTickMs = now;
  c.lastTick = now * 0.001f;
}

// Turns a lowest frame rate into the longest game step: 8 per second gives 0.125 s. Zero or a
// negative rate changes nothing and returns the rate in force.
float qUtlClockSetMinRate(float rate) {
  if (rate > 0.0f) {
    g_qUtlClock.maxDelta = 1.0f / rate;
    return rate;
  }
  return 1.0f / g_qUtlClock.maxDelta;
}

void qUtlClockSetScale(float scale) { g_qUtlClock.timeScale = scale; }

// ---------------------------------------------------------------------------
// Log files.

namespace {
PlatWindow* s_mainWindow = nullptr;

void RedirectStream(FILE* stream, const std::string& name, const char* suffix, const char* fallback) {
  bool ok = platStreamReopen(stream, (name + suffix).c_str(), "w");
  if (!ok) ok = platStreamReopen(stream, (platTempDir() + fallback).c_str(), "w");
  if (!ok) return;
  std::fputs("File started\n---\n", stream);
  // Flushed so that the heading reaches the file even if the program stops soon after.
  std::fflush(stream);
}
}  // namespace

// Also forgets the main window, even for a null name, so qUtlSetMainWindow has to be called
// afterwards.
void qUtlRedirectLog(const char* name) {
  s_mainWindow = nullptr;
  if (!name) return;
  RedirectStream(stderr, name, ".err", "draxil.err");
  RedirectStream(stdout, name, ".out", "draxil.out");
}

void qUtlSetMainWindow(PlatWindow* window) { s_mainWindow = window; }
PlatWindow* qUtlMainWindow() { return s_mainWindow; }

// ---------------------------------------------------------------------------
// Localisation library.

namespace {
PlatLib* s_locLib = nullptr;
using GetIdFn = unsigned (*)(const char*);
// Stays null if the library lacks the symbol. Loading still succeeds then, and qUtlLocGetID
// answers 0 for every name.
GetIdFn s_getId = nullptr;
// Shared by all message lookups: each call overwrites the text returned by the one before.
char s_locBuffer[256];
}  // namespace

// The old library goes first, so a failed load leaves none loaded.
int qUtlLocLoad(const char* libraryName) {
  qUtlLocFree();
  s_locLib = platLibOpen(libraryName);
  if (!s_locLib) return 0;
  s_getId = reinterpret_cast<GetIdFn>(platLibSymbol(s_locLib, "QLocGetID"));
  return 1;
}

void qUtlLocFree() {
  if (s_locLib) platLibClose(s_locLib);
  s_locLib = nullptr;
  s_getId = nullptr;
}

int qUtlLocIsLoaded() { return s_locLib != nullptr; }

unsigned qUtlLocGetID(const char* textName) { return (s_getId && textName) ? s_getId(textName) : 0; }

int qUtlLocFormat(char* buffer, size_t size, unsigned number, ...) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  va_list args;
  va_start(args, number);
  size_t n = platLibFormatMessage(s_locLib, number, buffer, size, &args);
  va_end(args);
  // Cuts a closing CR LF: "OK\r\n" has n = 4 and a CR at index 2, leaving "OK" and n = 2. A
  // message of CR LF alone is left as it is.
  if (n > 2 && buffer[n - 2] == '\r') {
    n -= 2;
    buffer[n] = '\0';
  }
  return static_cast<int>(n);
}

const char* qUtlLocMessage(unsigned number) {
  if (qUtlLocFormat(s_locBuffer, sizeof s_locBuffer, number) == 0) s_locBuffer[0] = '\0';
  return s_locBuffer;
}

// Falls back to the name itself when it has no number. The result is thus either the caller's own
// pointer or the shared buffer, and must not be freed.
const char* qUtlLocText(const char* textName) {
  unsigned number = qUtlLocGetID(textName);
  return number ? qUtlLocMessage(number) : textName;
}

// ---------------------------------------------------------------------------
// Files and drives.

int qUtlFileExists(const char* path) { return platFileExists(path) ? 1 : 0; }

// Puts the read position back where it was. A null stream and a failed ftell both give 0, the same
// as an empty file.
long qUtlFileSize(FILE* stream) {
  if (!stream) return 0;
  long pos = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long size = std::ftell(stream);
  std::fseek(stream, pos, SEEK_SET);
  return size < 0 ? 0 : size;
}

// The host has no drive letters: the only root walked is the one that ends the
// drive list, the relative path on the current drive.
const char* qUtlFindOnDrives(int /*driveKind*/, const char* relativePath) {
  // Static, so the returned pointer holds until the next call changes the string.
  static std::string s_found;
  if (!relativePath) return nullptr;
  s_found = relativePath;
  return platFileExists(s_found.c_str()) ? s_found.c_str() : nullptr;
}

// ---------------------------------------------------------------------------
// Search paths.

namespace {
qList* s_globalPaths = nullptr;
// Holds the last path found; a pointer from qUtlPathResolve is good until another search succeeds.
std::string s_resolved;

// Gives strcmp's result, so 0 means equal.
int SameString(void* value, void* user) {
  return std::strcmp(static_cast<const char*>(value), static_cast<const char*>(user));
}

void AddUnique(qList* list, const std::string& dir) {
  if (qListFindIf(list, SameString, const_cast<char*>(dir.c_str()))) return;
  // The list owns this copy, which FreeStrings later releases with free.
  qListPushBack(list, strdup(dir.c_str()));
}

// The first directory in list order that has the file wins. One closing slash is dropped, so
// "data/" and "data" both give "data\a.txt".
const char* ResolveIn(qList* list, const std::string& file) {
  for (int i = 0; i < qListCount(list); ++i) {
    std::string dir = static_cast<const char*>(qListNth(list, i));
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    std::string candidate = dir + "\\" + file;
    if (platFileExists(candidate.c_str())) {
      s_resolved = candidate;
      return s_resolved.c_str();
    }
  }
  return nullptr;
}

void FreeStrings(qList* list) {
  while (qListCount(list) > 0) std::free(qListPopFront(list));
}
}  // namespace

qList* qUtlPathNew(const char* directories) {
  qList* list = qListNew();
  qUtlPathAdd(list, directories);
  return list;
}

// Adds each directory to the given list and to the global one; a null list means the global one
// alone. A directory that does not exist at this moment is dropped and not tried again later.
void qUtlPathAdd(qList* list, const char* directories) {
  if (!directories) return;
  if (!s_globalPaths) s_globalPaths = qListNew();
  std::string text(directories);
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty pieces, as in "a;;b" or
  // after a closing semicolon, are passed over below.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string dir = text.substr(start, end - start);
    if (!dir.empty() && platFileExists(dir.c_str())) {
      if (list) AddUnique(list, dir);
      AddUnique(s_globalPaths, dir);
    }
    start = end + 1;
  }
}

// Searches for the bare file name, dropping any directory in path: "maps/e1.map" is looked up as
// "e1.map". A path that ends in a separator has no file name and gives null. The given list takes
// precedence over the global one.
const char* qUtlPathResolve(qList* list, const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  std::string file(name);
  if (file.empty()) return nullptr;
  qList* first = list ? list : s_globalPaths;
  if (const char* r = ResolveIn(first, file)) return r;
  if (first != s_globalPaths) return ResolveIn(s_globalPaths, file);
  return nullptr;
}

// A name found on no search path is opened exactly as given, which also lets new files be created.
FILE* qUtlPathOpen(qList* list, const char* path, const char* mode) {
  const char* resolved = qUtlPathResolve(list, path);
  return platFileOpen(resolved ? resolved : path, mode);
}

qList* qUtlPathFree(qList* list) {
  if (!list) return nullptr;
  FreeStrings(list);
  qListFree(list);
  // Without this the global pointer would dangle; once it is null, the next qUtlPathAdd makes a
  // new list.
  if (list == s_globalPaths) s_globalPaths = nullptr;
  return nullptr;
}

// Frees the strings but keeps the list itself, so directories can be added again.
void qUtlPathClear(qList* list) { FreeStrings(list ? list : s_globalPaths); }

// ---------------------------------------------------------------------------
// Module start and stop, the engine-running flag.

namespace {
int s_running = 0;
int s_videoHardware = 0;
}

int qUtlInit() { return 0; }

int qUtlTerm() {
  if (s_globalPaths) qUtlPathFree(s_globalPaths);
  return 0;
}

void qUtlSetRunning(int flag) { s_running = flag; }

void qUtlSetVideoHardware(int mode) { s_videoHardware = mode; }

// Video mode 2 reports the engine as not running, whatever the flag says.
int qUtlIsRunning() { return s_videoHardware == 2 ? 0 : s_running; }

// ---------------------------------------------------------------------------
// The engine's random generator: a linear congruential sequence whose results
// cover 0..32767, the range that the engine's random formulas are written for.

namespace {
uint32_t s_randState = 1;
}

int qUtlRand() {
  // Unsigned arithmetic wraps modulo 2^32, as the sequence needs. From state 1 the new state is
  // 2745024, and its upper bits give 41. The low 16 bits are left out because they repeat in short
  // cycles.
  s_randState = s_randState * 214013u + 2531011u;
  return static_cast<int>((s_randState >> 16) & Q_RAND_MAX);
}

// The same seed repeats the same sequence, which all callers share, so one extra draw shifts the
// results of everyone after it.
void qUtlSRand(unsigned seed) { s_randState = seed; }
