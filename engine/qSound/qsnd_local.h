// The sound module's shared state and the calls between its files.
#pragma once
#include <mutex>
#include <vector>

#include "plat_audio.h"
#include "qSound.h"

struct qCfgSetting;
struct qList;
struct PlatSound;

// One module lock around every public call. It is recursive because calls
// nest (a group plays its members, a cue callback may play a sound).
std::recursive_mutex& qSndLock();
#define Q_SND_LOCK() std::lock_guard<std::recursive_mutex> qSndGuard_(qSndLock())

struct qSndState {
  int initialised;
  int open;
  PlatWindow* window;
  int deviceKind;                    // 0: the sound device; no other kind is built
  PlatSound* device;
  PlatSoundBuffer* primary;
  PlatWaveFormat primaryFormat;
  qSndFormat formats[Q_SND_LODS];
  int hasFormat[Q_SND_LODS];
  // Settings, or the module's own values when they are not registered.
  qCfgSetting* lodSetting;
  qCfgSetting* muteSetting;
  qCfgSetting* volumeSetting;
  int ownLod, ownMute;
  float ownVolume;
  int muteCount;
  qList* soundPath;
  qRdrNode* script;
  std::vector<qSndSet*> sets;
  qSndScriptHook scriptHook;
  qSndGateHook gateHook;
};
extern qSndState g_qSnd;
extern int g_qSndBanks;            // kept across qSndInit: "/q" is applied before it

inline bool qSndReady() { return g_qSnd.initialised && g_qSnd.open; }

// Settings.
int qSndLod();
float qSndMasterVolume();
void qSndStoreMute(int muted);

// Script readers shared by the files.
bool qSndNumber(const qRdrNode* node, float* out);
const char* qSndWord(const qRdrNode* node);   // the text of a string node, else null
char* qSndDup(const char* text);

// Playback (qsnd_play).
void qSndPlayInit();
void qSndPlayShutdown();
void qSndForgetEntry(qSndEntry* entry);     // drops queue requests and the sequence of an entry
qSndVoice* qSndStartVoice(qSndEntry* entry, const qVec3* position, const qVec3* velocity, float volume,
                          uint32_t start);
void qSndClearFades();

// 3-D (qsnd_3d): no listener until the first qSndSetListener.
void qSnd3DInit();

// Buffers (qsnd_create).
void qSndEntryDefaults(qSndEntry* entry);
void qSndFreeEntry(qSndEntry* entry);       // buffers, voices, strings

// Groups (qsnd_grp).
void qSndReadGroups(const qRdrNode* groups);
qSndVoice* qSndGroupStart(qSndEntry* group, float volume, const qVec3* position, const qVec3* velocity);
int qSndGroupStop(qSndGroupPlay* play);
int qSndGroupIsPlaying(qSndGroupPlay* play);
void qSndGroupsReset();
void qSndGroupsFreePlays();
void qSndGroupsFreeDefinitions();

// CD audio (qsnd_cd).
void qSndCdInitState();
int qSndCdOpen(const qRdrNode* tracks);
void qSndCdClose();

#define Q_SND_DSERR(r) qSndDSError((r), __FILE__, __LINE__)
#define Q_SND_MCIERR(r) qSndMciError((r), __FILE__, __LINE__)
