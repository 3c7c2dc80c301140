// Engine utilities: the frame clock, log redirection, the localisation library,
// file tests, search paths, the engine-running flag and the shared 15-bit
// random generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct PlatWindow;
struct qList;

// Frame clock.
struct qUtlClock {
  float lastTick;
  float realDelta, realTotal;
  float gameDelta, gameTotal;
  float timeScale;
  int clamp;
  float maxDelta;
};
extern qUtlClock g_qUtlClock;
void qUtlClockReset();
void qUtlClockTick();
float qUtlClockSetMinRate(float rate);
void qUtlClockSetScale(float scale);
inline float qUtlGameDelta() { return g_qUtlClock.gameDelta; }
inline float qUtlGameTime() { return g_qUtlClock.gameTotal; }

// Log files: name + ".err" for standard error, name + ".out" for standard output.
void qUtlRedirectLog(const char* name);

// The engine's main window, set by the frame window once it exists.
void qUtlSetMainWindow(PlatWindow* window);
PlatWindow* qUtlMainWindow();

// Localisation library.
int qUtlLocLoad(const char* libraryName);
void qUtlLocFree();
int qUtlLocIsLoaded();
unsigned qUtlLocGetID(const char* textName);
const char* qUtlLocText(const char* textName);
int qUtlLocFormat(char* buffer, size_t size, unsigned number, ...);
// The text of a number in a shared buffer that the next call overwrites; an
// empty text when the number has none, so callers can always use the result.
const char* qUtlLocMessage(unsigned number);

// Files and drives.
int qUtlFileExists(const char* path);
long qUtlFileSize(FILE* stream);
enum { Q_DRIVE_FIXED = 3, Q_DRIVE_CDROM = 5 };
const char* qUtlFindOnDrives(int driveKind, const char* relativePath);

// Search paths.
qList* qUtlPathNew(const char* directories);
void qUtlPathAdd(qList* list, const char* directories);
const char* qUtlPathResolve(qList* list, const char* path);
FILE* qUtlPathOpen(qList* list, const char* path, const char* mode);
qList* qUtlPathFree(qList* list);
void qUtlPathClear(qList* list);

// Module start and stop, and the engine-running flag.
int qUtlInit();
int qUtlTerm();
void qUtlSetRunning(int flag);
int qUtlIsRunning();
// The video layer reports its hardware mode here whenever it changes: the
// engine does not count as running while the mode is 2.
void qUtlSetVideoHardware(int mode);

// The engine's random generator: rand()'s contract of the original platform,
// values 0..32767, one sequence for the whole program.
enum { Q_RAND_MAX = 32767 };
int qUtlRand();
void qUtlSRand(unsigned seed);
