// Files and paths. The game names files the way it was written: relative to the
// program's folder, with backslashes, in any letter case. Every name goes
// through platPathMap: backslashes become slashes, and a component that does not
// exist as written is looked up case-insensitively in its folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

std::string platPathMap(const char* path);
FILE* platFileOpen(const char* path, const char* mode);
bool platFileExists(const char* path);              // file or folder
bool platFileIsDir(const char* path);
int64_t platFileSizeOf(const char* path);           // -1 when missing
bool platFileRemove(const char* path);
bool platFileRename(const char* from, const char* to);  // replaces the target atomically
bool platDirCreate(const char* path);                   // with missing parents
// One folder, its parent must exist: 0, or the error number (EEXIST when it is there).
int platDirMake(const char* path);
// Seconds since the epoch of the last change; -1 when missing.
int64_t platFileModTime(const char* path);
std::string platTempDir();                          // with a trailing slash
std::string platProgramDir();                       // the folder of the running program, trailing slash

// Reopens a standard stream on a file (log redirection); false when it cannot.
bool platStreamReopen(FILE* stream, const char* path, const char* mode);
// The host path of the file standard output or standard error was last put on
// by platStreamReopen; empty while it writes where the program was started with.
std::string platStreamPath(FILE* stream);
