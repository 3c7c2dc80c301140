// The save registry: modules register named handlers that write their state as
// chunks of a snapshot file and read it back. A snapshot is an archive whose
// first entry "qSaveHeader" holds {u32 8, u32 the caller's value}, followed by
// the chunks of each handler in ascending order, each an entry named
// "<handler>/<chunk>".
#pragma once
#include <cstdint>
#include <cstdio>

struct qSaveRegistry;
struct qSaveContext;   // the registry and the handler being served

using qSaveSaveFn = void (*)(qSaveContext* context, void* user);
using qSaveLoadFn = void (*)(qSaveContext* context, const char* chunk, const void* data, uint32_t size,
                             void* user);

struct qSaveHandler {
  const char* name;
  qSaveSaveFn save;
  qSaveLoadFn load;
  int order;      // position in the save sequence, ascending
  void* user;     // handed back to both callbacks
};

// Creates the registry; a second call while it exists changes nothing. Returns 0.
int qSaveInit();
// Frees the registry and every handler; safe to call again.
void qSaveTerm();
// The registry, or null before qSaveInit and after qSaveTerm.
qSaveRegistry* qSaveGetRegistry();

// Appends a handler; 0 without a registry or when a handler of that name
// (exact, case-sensitive) exists.
int qSaveRegister(const char* name, qSaveSaveFn save, qSaveLoadFn load, int order, void* user);

// Writes a snapshot: the header, then every handler's chunks in ascending
// order (equal orders in registration order). The file is written beside its
// final name and put in place only when complete: 1 on success, 0 when the
// file could not be created or any chunk or the directory failed to write, in
// which case an older snapshot of that name stays as it was.
int qSaveGame(const char* fileName, int value);
// Reads a snapshot and hands each chunk to the handler named before its "/"
// (the chunk name runs to the first blank). With a value other than -1 the
// header must hold that value. 1 when the archive was read.
int qSaveLoad(const char* fileName, int value);

// From a save callback: adds the chunk "<handler>/<chunk>". 0 when it cannot
// be written (the save then fails); a name longer than the archive's 64-byte
// name field is refused rather than cut.
int qSaveWriteChunk(qSaveContext* context, const char* chunk, const void* data, uint32_t size);
// From a load callback: no further chunks are read.
void qSaveStopLoad(qSaveContext* context);

// Temporary streams for handlers that build or read a chunk with stream calls.
FILE* qSaveTmpFile();                                                  // null without a registry
// Writes the whole stream as a chunk and closes it; 1 when the chunk was written.
int qSaveWriteStream(FILE* stream, qSaveContext* context, const char* chunk);
FILE* qSaveReadStream(const void* data, uint32_t size);               // rewound; null without a registry
void qSaveCloseStream(FILE* stream);                                   // closes and removes that stream only
