// Sound module set-up: state and settings, the sound device, the sound script
// in its two syntaxes, sound sets loaded by level of detail, lookup by name.
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_file.h"
#include "qArchive.h"
#include "qCfg.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qUtil.h"
#include "qsnd_local.h"

// The module's shared state. qSndInit resets it as a whole, so hooks and other values stored
// before that call are lost.
qSndState g_qSnd;
// Kept outside g_qSnd so that the choice survives qSndInit.
int g_qSndBanks = 1;

// Recursive because calls that take the lock call each other while holding it: qSndShutdown calls
// qSndClose, which calls qSndDeleteSets. The local static is built on first use.
std::recursive_mutex& qSndLock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {

// Indexed by detail level, 0 being the highest; kLodKeys below must keep the same order.
const char* const kBanks[Q_SND_LODS] = {"soundsH.qbd", "soundsM.qbd", "soundsL.qbd"};
const char* const kLodKeys[Q_SND_LODS] = {"HIGH", "MEDIUM", "LOW"};

// ---------------------------------------------------------------------------
// The device.

int CreateDevice() {
  int32_t r = platSoundCreate(&g_qSnd.device);
  if (r != PLAT_SND_OK) return Q_SND_DSERR(r);
  PlatSoundCaps caps{};
  caps.size = sizeof caps;
  PlatSoundBufferDesc desc{PLAT_SNDBUF_PRIMARYBUFFER | PLAT_SNDBUF_CTRLPAN | PLAT_SNDBUF_CTRLVOLUME, 0, nullptr};
  uint32_t size = 0;
  // Each step needs the one before it, and the chain stops at the first failure with its code left
  // in r. The first format call asks for the size, the second fills that many bytes.
  if ((r = platSoundSetCooperativeLevel(g_qSnd.device, g_qSnd.window, PLAT_SNDCOOP_NORMAL)) != PLAT_SND_OK ||
      (r = platSoundGetCaps(g_qSnd.device, &caps)) != PLAT_SND_OK ||
      (r = platSoundCreateBuffer(g_qSnd.device, &desc, &g_qSnd.primary)) != PLAT_SND_OK ||
      (r = platSoundBufferGetFormat(g_qSnd.primary, nullptr, 0, &size)) != PLAT_SND_OK ||
      (r = platSoundBufferGetFormat(g_qSnd.primary, &g_qSnd.primaryFormat, size, nullptr)) != PLAT_SND_OK) {
    Q_SND_DSERR(r);
    // A half-built device is given up and both pointers cleared, so later checks see that there is
    // none.
    platSoundRelease(g_qSnd.device);
    g_qSnd.device = nullptr;
    g_qSnd.primary = nullptr;
    return 0;
  }
  return 1;
}

void ReleaseDevice() {
  if (g_qSnd.device) platSoundRelease(g_qSnd.device);
  g_qSnd.device = nullptr;
  g_qSnd.primary = nullptr;
}

// Switches the output to the playback format of a detail level.
void ApplyPlaybackFormat(int level) {
  if (level < 0 || level >= Q_SND_LODS || !g_qSnd.hasFormat[level] || !g_qSnd.primary) return;
  const qSndFormat& f = g_qSnd.formats[level];
  // Starts from the current format so that fields not set here keep their values.
  PlatWaveFormat w = g_qSnd.primaryFormat;
  w.channels = static_cast<uint16_t>(f.channels);
  w.bitsPerSample = static_cast<uint16_t>(f.bits);
  w.samplesPerSec = static_cast<uint32_t>(f.rate);
  // Bytes per sample frame: 16 bits and 2 channels give 4, and at 22050 samples per second the
  // line below gives 88200 bytes.
  w.blockAlign = static_cast<uint16_t>(f.bits / 8 * f.channels);
  w.avgBytesPerSec = w.blockAlign * w.samplesPerSec;
  // The cooperative level is raised just for the format change and put back to normal afterwards,
  // even if the change failed.
  int32_t r = platSoundSetCooperativeLevel(g_qSnd.device, g_qSnd.window, PLAT_SNDCOOP_EXCLUSIVE);
  if (r == PLAT_SND_OK) {
    r = platSoundBufferSetFormat(g_qSnd.primary, &w);
    // Remembered only on success, so primaryFormat keeps describing what the buffer really uses.
    if (r == PLAT_SND_OK) g_qSnd.primaryFormat = w;
    else Q_SND_DSERR(r);
    r = platSoundSetCooperativeLevel(g_qSnd.device, g_qSnd.window, PLAT_SNDCOOP_NORMAL);
  }
  if (r != PLAT_SND_OK) Q_SND_DSERR(r);
}

// ---------------------------------------------------------------------------
// The script.

bool ReadFormat(const qRdrNode* node, qSndFormat* out) {
  if (qRdrListLen(node) < 3) return false;
  float v[3];
  for (int i = 0; i < 3; ++i)
    if (!qSndNumber(qRdrListAt(node, i + 1), &v[i])) return false;
  qSndFormat f{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
  if (f.rate <= 0 || (f.bits != 8 && f.bits != 16) || (f.channels != 1 && f.channels != 2)) return false;
  *out = f;
  return true;
}

// A detail source is either a word, taken as a file name that replaces an earlier one, or a list
// holding a format.
void ReadDetail(qSndDetail* d, const qRdrNode* value) {
  if (const char* file = qSndWord(value)) {
    std::free(d->fileName);
    d->fileName = qSndDup(file);
  } else if (!ReadFormat(value, &d->format)) {
    Q_TRACE("sounds: a detail source is neither a file name nor a format");
  }
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Keyed entry: (sound name, file name, keys...).
void ReadKeyedEntry(qSndEntry* e, const qRdrNode* node) {
  int n = qRdrListLen(node);
  // Starts behind the sound name and file name. A key that takes a number steps over it only if
  // one is there; otherwise the next item is read as a key itself.
  for (int i = 3; i <= n; ++i) {
    const char* key = qSndWord(qRdrListAt(node, i));
    if (!key) continue;
    const qRdrNode* next = i < n ? qRdrListAt(node, i + 1) : nullptr;
    float v = 0.0f;
    if (!std::strcmp(key, "3D")) e->flags |= Q_SND_3D;
    else if (!std::strcmp(key, "LOOPED")) e->flags |= Q_SND_LOOPED;
    else if (!std::strcmp(key, "FREQUENCY")) e->flags |= Q_SND_FREQUENCY;
    else if (!std::strcmp(key, "HARDWARE")) e->flags |= Q_SND_HARDWARE;
    else if (!std::strcmp(key, "PURGEABLE")) e->flags |= Q_SND_PURGEABLE;
    else if (!std::strcmp(key, "VOICE")) e->flags |= Q_SND_VOICE;
    else if (!std::strcmp(key, "QUEUE")) {
      // The flag holds even without a delay, which is optional.
      e->flags |= Q_SND_QUEUED;
      if (next && qSndNumber(next, &v)) e->queueDelay = v, ++i;
    } else if (!std::strcmp(key, "VOLUME")) {
      if (next && qSndNumber(next, &v)) e->volume = Clamp01(v), ++i;
    } else if (!std::strcmp(key, "A3DDIST")) {
      if (next && qSndNumber(next, &v)) e->a3dDistance = v, ++i;
    } else if (!std::strcmp(key, "RANGE")) {
      float lo = 0.0f, hi = 0.0f;
      // Takes both RANGE (10 50) and RANGE 10 50. The list form uses up one further item, the flat
      // form two.
      if (qRdrListLen(next) >= 2 && qSndNumber(qRdrListAt(next, 1), &lo) && qSndNumber(qRdrListAt(next, 2), &hi)) {
        ++i;
      } else if (i + 2 <= n && qSndNumber(qRdrListAt(node, i + 1), &lo) && qSndNumber(qRdrListAt(node, i + 2), &hi)) {
        i += 2;
      } else {
        Q_TRACE("%s: RANGE needs a minimum and a maximum", e->name);
        continue;
      }
      e->minRange = lo;
      e->maxRange = hi;
      // A range makes the sound 3-D even without the 3D key. The positional syntax does not do
      // this.
      e->flags |= Q_SND_3D;
    } else {
      for (int l = 0; l < Q_SND_LODS; ++l)
        if (!std::strcmp(key, kLodKeys[l]) && next) ReadDetail(&e->detail[l], next), ++i;
    }
  }
  // The game's hook gets the complete entry, so it can pick up keys that the loop above ignores.
  e->gameValue = g_qSnd.scriptHook ? g_qSnd.scriptHook(node) : 0;
}

bool IsTrue(const qRdrNode* node) {
  const char* w = qSndWord(node);
  return w && !std::strcmp(w, "TRUE");
}

// Positional entry: (sound name, file name, [volume], looped, 3-D, purgeable, [minimum, maximum]).
void ReadPositionalEntry(qSndEntry* e, const qRdrNode* node) {
  int n = qRdrListLen(node);
  int i = 3;
  // Only a float counts as the optional volume. When present it moves i from 3 to 4, and the flags
  // behind it shift along.
  if (n >= 3 && qRdrListAt(node, 3)->type == QRDR_FLOAT) e->volume = Clamp01(qRdrListAt(node, i++)->value.f);
  if (i <= n && IsTrue(qRdrListAt(node, i))) e->flags |= Q_SND_LOOPED;
  if (i + 1 <= n && IsTrue(qRdrListAt(node, i + 1))) e->flags |= Q_SND_3D;
  if (i + 2 <= n && IsTrue(qRdrListAt(node, i + 2))) e->flags |= Q_SND_PURGEABLE;
  // Steps over the three flag slots. In (name, file, 0.5, TRUE, FALSE, TRUE, 10, 50) the flags are
  // items 4 to 6 and the range items 7 and 8.
  i += 3;
  float lo = 0.0f, hi = 0.0f;
  if (i + 1 <= n && qSndNumber(qRdrListAt(node, i), &lo) && qSndNumber(qRdrListAt(node, i + 1), &hi)) {
    e->minRange = lo;
    e->maxRange = hi;
  }
}

qSndSet* ReadSet(const char* name, const qRdrNode* list, int syntax) {
  auto* set = static_cast<qSndSet*>(std::calloc(1, sizeof(qSndSet)));
  set->name = qSndDup(name);
  int n = qRdrListLen(list);
  // Sized for all items up front, since group members and callers keep pointers to entries and the
  // array must not move. Rejected items leave unused slots at the end, beyond entryCount.
  set->entries = static_cast<qSndEntry*>(std::calloc(n > 0 ? n : 1, sizeof(qSndEntry)));
  for (int i = 1; i <= n; ++i) {
    const qRdrNode* node = qRdrListAt(list, i);
    const char* sound = qRdrListLen(node) >= 2 ? qSndWord(qRdrListAt(node, 1)) : nullptr;
    const char* file = sound ? qSndWord(qRdrListAt(node, 2)) : nullptr;
    if (!file) {
      Q_TRACE("sounds: set %s, entry %d is not (sound name, file name, ...)", name, i);
      continue;
    }
    qSndEntry* e = &set->entries[set->entryCount++];
    // Defaults come first, because the readers change just what the script mentions.
    qSndEntryDefaults(e);
    e->name = qSndDup(sound);
    e->fileName = qSndDup(file);
    if (syntax == 2) ReadKeyedEntry(e, node);
    else ReadPositionalEntry(e, node);
  }
  return set;
}

void ReadSets(const qRdrNode* sets, int syntax) {
  int n = qRdrListLen(sets);
  // Items come in pairs. A bad pair is skipped as two items so the next one stays aligned, and a
  // name left over at the end is ignored.
  for (int i = 1; i + 1 <= n; i += 2) {
    const char* name = qSndWord(qRdrListAt(sets, i));
    const qRdrNode* list = qRdrListAt(sets, i + 1);
    if (!name || list->type != QRDR_LIST) {
      Q_TRACE("sounds: SETS holds something other than (set name, list of sounds)");
      continue;
    }
    g_qSnd.sets.push_back(ReadSet(name, list, syntax));
  }
}

// Accepts one word or a list of words. The first creates the path and the rest are added to it.
void ReadSoundPath(const qRdrNode* node) {
  if (!node) return;
  auto add = [](const char* dirs) {
    if (!dirs) return;
    if (!g_qSnd.soundPath) g_qSnd.soundPath = qUtlPathNew(dirs);
    else qUtlPathAdd(g_qSnd.soundPath, dirs);
  };
  if (node->type == QRDR_LIST) {
    for (int i = 1; i <= qRdrListLen(node); ++i) add(qSndWord(qRdrListAt(node, i)));
  } else {
    add(qSndWord(node));
  }
}

void ReadPlaybackFormats(const qRdrNode* list) {
  if (!list || list->type != QRDR_LIST) return;
  for (int l = 0; l < Q_SND_LODS; ++l) {
    const qRdrNode* f = qRdrFind(list, kLodKeys[l]);
    // Levels without a valid format keep hasFormat as it was, and ApplyPlaybackFormat then leaves
    // the output alone.
    if (f && ReadFormat(f, &g_qSnd.formats[l])) g_qSnd.hasFormat[l] = 1;
  }
}

void ReadScript(const qRdrNode* root) {
  // Scripts without a SYNTAX entry are read in the positional form.
  int syntax = 1;
  qRdrGetInt(root, "SYNTAX", &syntax);
  qSndCdOpen(qRdrFind(root, "CD_TRACKS"));
  ReadSoundPath(qRdrFind(root, "SOUND_PATH"));
  float speed = 0.0f;
  if (qRdrGetFloat(root, "SPEED_OF_SOUND", &speed) && speed > 0.0f) qSndSetSpeedOfSound(speed);
  if (syntax == 2) ReadPlaybackFormats(qRdrFind(root, "PLAYBACK_FORMAT"));
  if (const qRdrNode* sets = qRdrFind(root, "SETS")) ReadSets(sets, syntax);
  // Groups name their members as text and look them up when played, so they do not depend on the
  // sets read above.
  if (const qRdrNode* groups = qRdrFind(root, "SOUND_GROUPS")) qSndReadGroups(groups);
}

// ---------------------------------------------------------------------------
// Sets.

void LoadEntryFromWav(qSndEntry* e, qSndWav* wav) {
  if (wav->loaded && qSndCreateBuffer(e, wav)) e->flags |= Q_SND_LOADED;
  qSndWavFree(wav);
}

// Opens the first bank from the detail level on that exists; its level or -1.
int OpenBank(CQarArchive* bank) {
  for (int k = 0; k < Q_SND_LODS; ++k) {
    // Starts at the configured level and wraps round: level 1 tries 1, 2, then 0.
    int level = (qSndLod() + k) % Q_SND_LODS;
    std::string file = kBanks[level];
    // The plain name is tried first, then the sound path. A bank that exists but does not open
    // gives way to the next level.
    if (!platFileExists(file.c_str())) {
      const char* found = qUtlPathResolve(g_qSnd.soundPath, file.c_str());
      if (!found) continue;
      file = found;
    }
    if (bank->OpenRead(file.c_str())) return level;
  }
  return -1;
}

// Works in two passes: the bank first, then single files on the sound path for entries the bank
// did not supply. Q_SND_LOADED marks those already done.
void LoadSet(qSndSet* set) {
  int level = -1;
  if (g_qSndBanks) {
    CQarArchive bank;
    level = OpenBank(&bank);
    if (level >= 0) {
      for (int i = 0; i < set->entryCount; ++i) {
        qSndEntry* e = &set->entries[i];
        if (e->kind != Q_SND_SOUND || (e->flags & Q_SND_LOADED)) continue;
        qSndWav wav;
        qSndWavInit(&wav, e->fileName, 0);
        qSndWavReadArchive(&wav, &bank);
        LoadEntryFromWav(e, &wav);
      }
      bank.Close();
    } else {
      Q_DATA_FAULT("no sound bank (%s, %s or %s) can be read", kBanks[0], kBanks[1], kBanks[2]);
    }
  }
  // Uses the level of the bank really opened, which may differ from the configured one, so the
  // output format suits the data.
  ApplyPlaybackFormat(level >= 0 ? level : qSndLod());
  for (int i = 0; i < set->entryCount; ++i) {
    qSndEntry* e = &set->entries[i];
    if (e->kind != Q_SND_SOUND || (e->flags & Q_SND_LOADED)) continue;
    const char* found = qUtlPathResolve(g_qSnd.soundPath, e->fileName);
    // An entry found in neither place simply stays without a buffer, and qSndFind passes over it.
    if (!found) continue;
    qSndWav wav;
    qSndWavInit(&wav, found, 1);
    LoadEntryFromWav(e, &wav);
  }
  // Set even if some entries failed, so another qSndLoadSet does nothing until the set is
  // unloaded.
  set->loaded = 1;
}

void DeleteSet(qSndSet* set) {
  // Entries are parts of one array, so what they hold is given up before the array itself is
  // freed.
  for (int i = 0; i < set->entryCount; ++i) qSndFreeEntry(&set->entries[i]);
  std::free(set->entries);
  std::free(set->name);
  std::free(set);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers.

bool qSndNumber(const qRdrNode* node, float* out) {
  if (!node) return false;
  if (node->type == QRDR_FLOAT) *out = node->value.f;
  else if (node->type == QRDR_INT) *out = static_cast<float>(node->value.i);
  else return false;
  return true;
}

// The text belongs to the script node; callers that keep it make a copy with qSndDup.
const char* qSndWord(const qRdrNode* node) {
  return node && node->type == QRDR_STRING ? node->value.s : nullptr;
}

// The copy comes from strdup, so it is released with std::free.
char* qSndDup(const char* text) { return text ? strdup(text) : nullptr; }

int qSndLod() {
  int lod = g_qSnd.lodSetting ? g_qSnd.lodSetting->value.i : g_qSnd.ownLod;
  // A level outside the table falls back to 0, the highest, which makes the result usable as an
  // index.
  return lod >= 0 && lod < Q_SND_LODS ? lod : 0;
}

float qSndMasterVolume() { return g_qSnd.volumeSetting ? g_qSnd.volumeSetting->value.f : g_qSnd.ownVolume; }

// Writes to the settings store when it has the entry, otherwise to the module's own value.
void qSndStoreMute(int muted) {
  if (g_qSnd.muteSetting) g_qSnd.muteSetting->value.i = muted;
  else g_qSnd.ownMute = muted;
}

// ---------------------------------------------------------------------------
// Module calls.

qSndScriptHook qSndSetScriptHook(qSndScriptHook hook) {
  Q_SND_LOCK();
  qSndScriptHook old = g_qSnd.scriptHook;
  g_qSnd.scriptHook = hook;
  return old;
}

qSndGateHook qSndSetGateHook(qSndGateHook hook) {
  Q_SND_LOCK();
  qSndGateHook old = g_qSnd.gateHook;
  g_qSnd.gateHook = hook;
  return old;
}

int qSndInit(PlatWindow* window) {
  Q_SND_LOCK();
  if (g_qSnd.initialised) return 0;
  // Must come before everything below, as it wipes the whole state.
  g_qSnd = qSndState{};
  g_qSnd.initialised = 1;
  g_qSnd.window = window;
  g_qSnd.ownVolume = 1.0f;
  g_qSnd.lodSetting = qCfgFind("SoundLOD");
  g_qSnd.muteSetting = qCfgFind("MuteSound");
  g_qSnd.volumeSetting = qCfgFind("SoundVolume");
  // A setting of another type is treated as absent, because later code reads value.i or value.f
  // without checking.
  if (g_qSnd.lodSetting && g_qSnd.lodSetting->type != Q_CFG_DWORD) g_qSnd.lodSetting = nullptr;
  if (g_qSnd.muteSetting && g_qSnd.muteSetting->type != Q_CFG_DWORD) g_qSnd.muteSetting = nullptr;
  if (g_qSnd.volumeSetting && g_qSnd.volumeSetting->type != Q_CFG_FLOAT) g_qSnd.volumeSetting = nullptr;
  g_qSnd.muteCount = g_qSnd.muteSetting ? g_qSnd.muteSetting->value.i : 0;
  // A negative stored mute would throw the count off, so it starts from 0.
  if (g_qSnd.muteCount < 0) g_qSnd.muteCount = 0;
  qSndCdInitState();
  qSndPlayInit();
  qSnd3DInit();
  return 1;
}

int qSndOpen(PlatWindow* window, const char* scriptName) {
  Q_SND_LOCK();
  if (!g_qSnd.initialised || g_qSnd.open) return 0;
  if (window) g_qSnd.window = window;
  if (!CreateDevice()) return 0;
  // Set before the script is read: if that fails the call returns 0, but the device is open and
  // qSndClose will still release it.
  g_qSnd.open = 1;
  qRdrNode* script = scriptName ? qRdrLoad(scriptName) : nullptr;
  if (!script) {
    Q_TRACE("qSndOpen: the sound script %s cannot be read", scriptName ? scriptName : "(none)");
    return 0;
  }
  qRdrFree(g_qSnd.script);
  g_qSnd.script = script;
  ReadScript(script);
  return 1;
}

// Returns to the initialised state, keeping the script and the sound path, so qSndOpen can be
// called again.
int qSndClose() {
  Q_SND_LOCK();
  if (!g_qSnd.initialised || !g_qSnd.open) return 0;
  qSndCdClose();
  // Running plays point to definitions, and definitions cache pointers to set entries, so they are
  // freed in this order, with the device last.
  qSndGroupsFreePlays();
  qSndGroupsFreeDefinitions();
  qSndDeleteSets();
  qSndClearFades();
  ReleaseDevice();
  g_qSnd.open = 0;
  return 1;
}

int qSndShutdown() {
  Q_SND_LOCK();
  if (!g_qSnd.initialised) return 1;
  qSndClearQueue(0);
  qSndGroupsShutdown();
  qSndClose();
  // qSndClose does nothing when the module was not open, so the track list and the sets are
  // cleared here as well.
  qSndCdClose();
  qSndDeleteSets();
  qSndPlayShutdown();
  qRdrFree(g_qSnd.script);
  g_qSnd.script = nullptr;
  g_qSnd.soundPath = qUtlPathFree(g_qSnd.soundPath);
  for (int& has : g_qSnd.hasFormat) has = 0;
  // The setting belongs to the settings store, which may end before the next start.
  g_qSnd.volumeSetting = nullptr;
  g_qSnd.initialised = 0;
  return 1;
}

void qSndSetBanksEnabled(int on) {
  Q_SND_LOCK();
  // Takes effect at the next LoadSet; sets already loaded are not touched.
  g_qSndBanks = on ? 1 : 0;
}

int qSndBanksEnabled() {
  Q_SND_LOCK();
  return g_qSndBanks;
}

void qSndStopAll() {
  Q_SND_LOCK();
  if (!qSndReady()) return;
  qSndClearQueue(0);
  // Group plays are only marked as ending here; later updates recycle them once they are silent.
  qSndStopGroups();
  // Gives limited members their plays back and drops cached lookups, so the next start begins with
  // fresh counts.
  qSndGroupsReset();
}

void qSndSetMasterVolume(float volume) {
  Q_SND_LOCK();
  if (g_qSnd.volumeSetting) g_qSnd.volumeSetting->value.f = volume;
  else g_qSnd.ownVolume = volume;
}

int qSndLoadSet(const char* name) {
  Q_SND_LOCK();
  qSndSet* set = qSndFindSet(name);
  // Returns 0 for an unknown set as well as for one already loaded.
  if (!set || set->loaded) return 0;
  LoadSet(set);
  return 1;
}

int qSndUnloadSet(const char* name) {
  Q_SND_LOCK();
  qSndSet* set = qSndFindSet(name);
  if (!set) return 0;
  for (int i = 0; i < set->entryCount; ++i) {
    // References to the entry are dropped before its buffers are released. The entry itself stays,
    // so pointers to it remain valid and the set can be loaded again.
    qSndForgetEntry(&set->entries[i]);
    qSndReleaseBuffers(&set->entries[i]);
  }
  set->loaded = 0;
  return 1;
}

qSndSet* qSndFindSet(const char* name) {
  Q_SND_LOCK();
  if (!qSndReady() || !name) return nullptr;
  for (qSndSet* s : g_qSnd.sets)
    if (!std::strcmp(s->name, name)) return s;
  return nullptr;
}

// Searches the sets in script order, then the groups. A sound without a buffer is passed over, so
// the same name in a later set or among the groups can answer instead.
qSndEntry* qSndFind(const char* name) {
  Q_SND_LOCK();
  if (!qSndReady() || !name) return nullptr;
  for (qSndSet* s : g_qSnd.sets)
    for (int i = 0; i < s->entryCount; ++i) {
      qSndEntry* e = &s->entries[i];
      if (e->voice.buffer && !std::strcmp(e->name, name)) return e;
    }
  return qSndFindGroup(name);
}

int qSndSetCount() {
  Q_SND_LOCK();
  return qSndReady() ? static_cast<int>(g_qSnd.sets.size()) : 0;
}

// Indexes run from 0 in script order, and one out of range gives null.
qSndSet* qSndSetByIndex(int index) {
  Q_SND_LOCK();
  if (!qSndReady() || index < 0 || index >= static_cast<int>(g_qSnd.sets.size())) return nullptr;
  return g_qSnd.sets[static_cast<size_t>(index)];
}

qSndEntry* qSndSetEntry(qSndSet* set, int index) {
  Q_SND_LOCK();
  if (!set || index < 0 || index >= set->entryCount) return nullptr;
  return &set->entries[index];
}

// Entry pointers held elsewhere end here, which is why qSndClose frees the groups first.
void qSndDeleteSets() {
  Q_SND_LOCK();
  for (qSndSet* s : g_qSnd.sets) DeleteSet(s);
  g_qSnd.sets.clear();
}
