// Sound: the sound device, the sound script "sounds.qrd" with its sets and
// groups, voices and the sound queue, 3-D placement around one listener, WAV
// files and sound buffers, and CD audio.
//
// Results: 1 success, 0 failure, -1 no voice (or not open where stated).
// Every call checks that the module is initialised and open and otherwise does
// nothing. The module is locked: the briefing thread updates sound while the
// main thread plays and loads sets, and every call below may come from either.
#pragma once
#include <cstdint>
#include <vector>

#include "qMath.h"

struct PlatWindow;
struct PlatSoundBuffer;
struct PlatWaveFormat;
struct qRdrNode;
class CQarArchive;
struct qSndEntry;
struct dwNode;
struct qSndGroupDef;
struct qSndGroupPlay;
struct qSndSnapshot;

enum { Q_SND_LOD_HIGH = 0, Q_SND_LOD_MEDIUM = 1, Q_SND_LOD_LOW = 2, Q_SND_LODS = 3 };
enum { Q_SND_SOUND = 0, Q_SND_GROUP = 1 };   // entry kinds; voice kinds (1: a group playback)
enum : uint32_t {
  Q_SND_LOOPED = 0x1,
  Q_SND_PURGEABLE = 0x2,      // software buffer
  Q_SND_3D = 0x4,             // positional
  Q_SND_LOADED = 0x8,
  Q_SND_VOICE = 0x10,         // speech
  Q_SND_FREQUENCY = 0x20,     // pitch control
  Q_SND_HARDWARE = 0x40,      // static buffer
  Q_SND_POSITION = 0x100,     // play-position reporting (stream buffers)
  Q_SND_QUEUED = 0x200,
};
enum { Q_SND_MAX_DUPLICATES = 5 };
constexpr int Q_SND_SILENT = -10000;   // hundredths of a decibel

struct qSndFormat {
  int rate, bits, channels;
};

// One source per level of detail: a file name, or else a format.
struct qSndDetail {
  char* fileName;
  qSndFormat format;
};

// One playing voice: the entry's own buffer or a duplicate of it. A voice of
// kind 1 is the handle of a group playback.
struct qSndVoice {
  int reserved;
  int kind;
  PlatSoundBuffer* buffer;
  qVec3 position;
  qVec3 velocity;
  int volume;                 // hundredths of a decibel, as sent to the buffer
  int positioned;
  qSndEntry* entry;
  qSndGroupPlay* group;       // kind 1 only
};

using qSndCueCallback = void (*)(int cue);

// A sound (kind 0) or a sound group (kind 1) of the script.
struct qSndEntry {
  int kind;
  char* fileName;
  char* name;
  uint32_t flags;
  uint32_t gameValue;         // from the game's script hook
  float queueDelay;
  float volume;
  float minRange, maxRange;
  float highFrequency, lowFrequency;
  float sampleRate;
  float a3dDistance;
  qSndCueCallback cueCallback;
  float startOffset;
  int cueCount;               // cue points + 1 (the sound's end), or 0
  float* cueTimes;            // seconds
  float* cueAbsTimes;         // frame-clock times of the current play
  uint32_t* cueOffsets;       // bytes
  qSndVoice voice;
  int duplicateCount;
  qSndVoice* duplicates[Q_SND_MAX_DUPLICATES];
  qSndDetail detail[Q_SND_LODS];
  qSndGroupDef* group;        // kind 1 only
};

struct qSndSet {
  char* name;
  int entryCount;
  qSndEntry* entries;
  int loaded;
};

// A WAV file in memory with its chunks found. Every pointer points into
// `file`, and every length stays inside it.
struct qSndWav {
  char* fileName;
  int loaded;
  uint8_t* file;
  int fileLength;
  const uint8_t* formatChunk;     // the format chunk's data (WAVEFORMATEX layout)
  int formatLength;
  const uint8_t* data;
  int dataLength;
  int cueCount;
  const uint8_t* cues;            // cueCount records of 24 bytes
};
enum { Q_SND_CUE_RECORD = 24 };

// ---------------------------------------------------------------------------
// Device, script and sets.

// The game's hooks for sound-script records: the script hook gives an entry's
// game value from its script node (bit 0 NOROGUE, bit 1 WINGMAN); the gate
// hook refuses a play by returning 0. Both are cleared by qSndInit.
using qSndScriptHook = uint32_t (*)(const qRdrNode* scriptNode);
using qSndGateHook = int (*)(uint32_t gameValue, const qVec3* position);
qSndScriptHook qSndSetScriptHook(qSndScriptHook hook);
qSndGateHook qSndSetGateHook(qSndGateHook hook);

int qSndInit(PlatWindow* window);      // 1 on the first call, 0 when initialised already
int qSndOpen(PlatWindow* window, const char* scriptName);
int qSndClose();
int qSndShutdown();
// Sets load from the banks while this is on (the default), else from loose files.
void qSndSetBanksEnabled(int on);
int qSndBanksEnabled();
void qSndStopAll();
void qSndSetMasterVolume(float volume);
int qSndLoadSet(const char* name);
int qSndUnloadSet(const char* name);
qSndSet* qSndFindSet(const char* name);
qSndEntry* qSndFind(const char* name);
int qSndSetCount();
qSndSet* qSndSetByIndex(int index);
qSndEntry* qSndSetEntry(qSndSet* set, int index);
void qSndDeleteSets();

// ---------------------------------------------------------------------------
// Playing.

qSndVoice* qSndPlay(qSndEntry* entry, float volume);
qSndVoice* qSndPlayAt(qSndEntry* entry, const qVec3* position, float volume, const qVec3* velocity);
int qSndIsPlaying(qSndVoice* voice);
int qSndStop(qSndVoice* voice);
int qSndVolumeToDB(float volume);
int qSndSetPitch(qSndVoice* voice, float x);
int qSndSetVolume(qSndVoice* voice, float volume);
int qSndVoiceLock(qSndVoice* voice);
int qSndVoiceUnlock(qSndVoice* voice);
int qSndSetMute(int on);
int qSndIsMuted();
qSndSnapshot* qSndSnapshotPlaying();
int qSndSnapshotStop(qSndSnapshot* snapshot);
int qSndSnapshotResume(qSndSnapshot* snapshot);
int qSndSnapshotFree(qSndSnapshot* snapshot);
void qSndClearQueue(int stop);
void qSndClearQueueFor(uint32_t categoryMask);
// Moves a voice's volume towards a target (hundredths of a decibel) at 2500 a
// second in qSndUpdate, stopping it at the end when asked.
int qSndFadeVoice(qSndVoice* voice, int targetVolume, int stopAtEnd);
void qSndUpdate(int skipCommit, int runQueue);

// ---------------------------------------------------------------------------
// 3-D sound.

int qSndSetListener(const qMtx3x4* matrix, const qVec3* velocity);
int qSndSetVoicePosition(qSndVoice* voice, const qVec3* position, const qVec3* velocity, int doppler);
float qSndGetSpeedOfSound();
void qSndSetSpeedOfSound(float speed);

// ---------------------------------------------------------------------------
// WAV files and buffers.

void qSndWavInit(qSndWav* wav, const char* fileName, int readNow);
int qSndWavReadFile(qSndWav* wav);
int qSndWavReadArchive(qSndWav* wav, CQarArchive* archive);
// Finds the chunks of the file held in wav->file; 0 without file data.
int qSndWavParse(qSndWav* wav);
void qSndWavUnload(qSndWav* wav);
void qSndWavFree(qSndWav* wav);
// The format chunk decoded; 0 when there is none.
int qSndWavFormat(const qSndWav* wav, PlatWaveFormat* format);
// The sample position of cue point i.
uint32_t qSndWavCuePosition(const qSndWav* wav, int i);
// A RIFF WAVE file of PCM samples with optional cue points (sample positions).
void qSndWavEncode(const PlatWaveFormat& format, const void* samples, uint32_t bytes, const uint32_t* cuePositions,
                   int cueCount, std::vector<uint8_t>* out);

int qSndCreateBuffer(qSndEntry* entry, qSndWav* wav);
int qSndReleaseBuffers(qSndEntry* entry);
qSndEntry* qSndNewStreamBuffer(const PlatWaveFormat* format, const void* data, uint32_t length);
int qSndLockBuffer(qSndEntry* entry, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                   uint32_t* bytes2);
int qSndUnlockBuffer(qSndEntry* entry, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
uint32_t qSndBufferPosition(qSndEntry* entry);
void qSndFreeStreamBuffer(qSndEntry* entry);
// Names a device result and reports "DirectSound Error [%s]"; returns 0.
int qSndDSError(int32_t result, const char* file, int line);
const char* qSndDSErrorName(int32_t result);

// ---------------------------------------------------------------------------
// Sound groups.

qSndEntry* qSndFindGroup(const char* name);
void qSndStopGroups();
void qSndGroupsUpdate();
void qSndGroupsShutdown();
// How the groups make the one scene node they keep from their first play to
// shutdown, and delete it. The scene graph above registers both while its node
// pool is allocated and clears them when the pool goes.
void qSndSetGroupNodeHooks(dwNode* (*create)(), int (*destroy)(dwNode*));

// ---------------------------------------------------------------------------
// CD audio. Modes: 0 stopped, 1 paused, 2 and above playing (2: one track,
// 5 and 6: one track looped, others: to the end of the disc).

int qSndCdPickTrack(const char* listName);
int qSndCdPlay(int track, int mode);
// The end-of-play notification that the frame window passes on.
int qSndCdNotify(uint64_t notifyCode, int64_t deviceId);
int qSndCdStop();
int qSndCdPause();
int qSndCdResume(int mode);
int qSndCdGetVolume(uint16_t* left, uint16_t* right);
int qSndCdSetVolume(uint16_t left, uint16_t right);
int qSndCdMode();
int qSndCdTrack();
// Reports an MCI error on standard error as "%s(%d): MCIError [%s]\n"; returns 0.
int qSndMciError(uint32_t error, const char* file, int line);
