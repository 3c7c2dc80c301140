// Playing sounds: voice hand-out with duplicates, play and stop, the sound
// queue that speaks one request at a time, the timed cue sequence, fades, and
// the per-frame update.
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qList.h"
#include "qUtil.h"
#include "qsnd_local.h"

namespace {

// Starts, stops and fades sounds, with the timed work driven by qSndUpdate. qSndPlayAt either
// starts a voice at once through qSndStartVoice or, for queued entries, stores a request that
// StepQueue starts later. The queue, the single cue sequence and the fades live in file-wide
// variables, which the public calls touch under the module lock. They hold plain pointers to
// entries and voices, so qSndForgetEntry has to run before an entry is freed, and qSndPlayInit has
// to create the queue before anything is queued.
constexpr float kQueueGap = 0.5f;      // seconds between two queued voices
// Stop index given to every sequence here. StepSequence compares the cue index with it, so a
// sequence of up to 1000 cues runs to its last cue.
constexpr int kSequenceIdle = 999;
// A fade from 0 to -5000 takes two seconds.
constexpr float kFadeRate = 2500.0f;   // hundredths of a decibel a second

// Position and velocity are copied because the request outlives the caller's pointers. The expiry
// is a time on s_queueClock, not game time.
struct QueueRequest {
  qSndEntry* entry;
  float volume;
  int hasPosition, hasVelocity;
  qVec3 position, velocity;
  uint32_t start;
  float expiry;
};

struct Fade {
  float target, current;
  qSndVoice* voice;
  int stopAtEnd;
};

struct Sequence {
  qSndEntry* entry;
  qSndVoice* voice;
  int cue;
  int stop;
};

qList* s_queue = nullptr;
float s_queueClock = 0.0f;
qSndVoice* s_queueVoice = nullptr;
float s_queueStart = 0.0f;
Sequence s_sequence{nullptr, nullptr, 0, kSequenceIdle};
qList* s_fades = nullptr;
// Finished fade records wait here for qSndFadeVoice to use again.
qList* s_freeFades = nullptr;

bool VoicePlays(qSndVoice* v) {
  uint32_t status = 0;
  return v->buffer && platSoundBufferGetStatus(v->buffer, &status) == PLAT_SND_OK && (status & PLAT_SNDSTATUS_PLAYING);
}

bool Busy(qSndVoice* v) { return v->reserved || VoicePlays(v); }

// The first voice, a free duplicate, or a new duplicate while there are fewer than five.
qSndVoice* TakeVoice(qSndEntry* e) {
  if (!Busy(&e->voice)) return &e->voice;
  for (int i = 0; i < e->duplicateCount; ++i)
    if (!Busy(e->duplicates[i])) return e->duplicates[i];
  // On null, qSndStartVoice falls back to the entry's first voice.
  if (e->duplicateCount >= Q_SND_MAX_DUPLICATES) return nullptr;
  PlatSoundBuffer* b = nullptr;
  if (platSoundDuplicateBuffer(g_qSnd.device, e->voice.buffer, &b) != PLAT_SND_OK) return nullptr;
  // The count goes up only after the buffer was duplicated. A slot that already has a block keeps
  // it, and the clearing below removes its old state.
  qSndVoice*& slot = e->duplicates[e->duplicateCount++];
  if (!slot) slot = static_cast<qSndVoice*>(std::calloc(1, sizeof(qSndVoice)));
  std::memset(slot, 0, sizeof *slot);
  slot->buffer = b;
  slot->entry = e;
  return slot;
}

bool VoiceOf(const qSndVoice* v, const qSndEntry* e) { return v && v->entry == e; }

void EndSequence() { s_sequence = Sequence{nullptr, nullptr, 0, kSequenceIdle}; }

void FreeRequests() {
  while (qListCount(s_queue) > 0) std::free(qListPopFront(s_queue));
}

void StepFades(float delta) {
  // Walks backwards because finished fades are removed on the way.
  for (int i = qListCount(s_fades) - 1; i >= 0; --i) {
    auto* f = static_cast<Fade*>(qListNth(s_fades, i));
    float step = kFadeRate * delta;
    // The step is cut off at the target, so the equality test below is sure to succeed: from -1000
    // towards -1050 with a step of 250 it lands on -1050.
    if (f->current < f->target) f->current = f->current + step > f->target ? f->target : f->current + step;
    else if (f->current > f->target) f->current = f->current - step < f->target ? f->target : f->current - step;
    if (f->current < static_cast<float>(Q_SND_SILENT)) f->current = static_cast<float>(Q_SND_SILENT);
    if (f->current > 0.0f) f->current = 0.0f;
    if (f->voice->buffer) platSoundBufferSetVolume(f->voice->buffer, static_cast<int32_t>(f->current));
    if (f->current == f->target) {
      if (f->stopAtEnd) qSndStop(f->voice);
      qListRemove(s_fades, f);
      qListPushFront(s_freeFades, f);
    }
  }
}

// Fires at most one cue per call, even when several are due; the rest follow on later updates.
void StepSequence() {
  qSndEntry* e = s_sequence.entry;
  if (!e) return;
  if (!e->cueAbsTimes) {
    EndSequence();
    return;
  }
  int cue = s_sequence.cue;
  if (qUtlGameTime() < e->cueAbsTimes[cue]) return;
  if (e->cueCallback) e->cueCallback(cue);
  if (s_sequence.entry != e) return;   // the callback stopped or replaced it
  if (cue + 1 >= e->cueCount) {
    EndSequence();
  } else if (cue >= s_sequence.stop) {
    // The voice is copied first because EndSequence clears it.
    qSndVoice* v = s_sequence.voice;
    EndSequence();
    qSndStop(v);
  } else {
    s_sequence.cue = cue + 1;
  }
}

void StepQueue() {
  // The clock advances only when the queue is run, so gaps and expiry times stand still while
  // qSndUpdate is called with runQueue zero.
  s_queueClock += qUtlGameDelta();
  if (s_queueVoice) {
    if (VoicePlays(s_queueVoice)) return;
    s_queueVoice = nullptr;
    // A voice found finished at 10.0 holds the next one back until 10.5.
    s_queueStart = s_queueClock + kQueueGap;
    return;
  }
  if (s_queueClock < s_queueStart) return;
  // Expired requests and those that fail to start are dropped, and the next is tried in the same
  // call, until one voice starts or the queue is empty.
  while (qListCount(s_queue) > 0) {
    auto* r = static_cast<QueueRequest*>(qListPopFront(s_queue));
    qSndVoice* v = nullptr;
    if (s_queueClock <= r->expiry)
      v = qSndStartVoice(r->entry, r->hasPosition ? &r->position : nullptr, r->hasVelocity ? &r->velocity : nullptr,
                         r->volume, r->start);
    std::free(r);
    if (v) {
      s_queueVoice = v;
      break;
    }
  }
}

}  // namespace

// Can be called again: the list is kept, while its requests, the clock and the sequence are reset.
void qSndPlayInit() {
  if (!s_queue) s_queue = qListNew();
  FreeRequests();
  s_queueClock = 0.0f;
  s_queueStart = 0.0f;
  s_queueVoice = nullptr;
  EndSequence();
}

// Ends in qSndClearFades, which reads the fading voices, so it must run while they still exist.
void qSndPlayShutdown() {
  if (s_queue) {
    FreeRequests();
    qListFree(s_queue);
    s_queue = nullptr;
  }
  s_queueVoice = nullptr;
  EndSequence();
  qSndClearFades();
}

// The queued voice is only forgotten here, not stopped. Fade records of the entry are freed rather
// than kept for reuse.
void qSndForgetEntry(qSndEntry* entry) {
  for (int i = qListCount(s_queue) - 1; i >= 0; --i) {
    auto* r = static_cast<QueueRequest*>(qListNth(s_queue, i));
    if (r->entry == entry) {
      qListRemove(s_queue, r);
      std::free(r);
    }
  }
  if (VoiceOf(s_queueVoice, entry)) s_queueVoice = nullptr;
  if (s_sequence.entry == entry) EndSequence();
  for (int i = qListCount(s_fades) - 1; i >= 0; --i) {
    auto* f = static_cast<Fade*>(qListNth(s_fades, i));
    if (VoiceOf(f->voice, entry)) {
      qListRemove(s_fades, f);
      std::free(f);
    }
  }
}

// The volume is linear and already includes the entry and master volumes. Returns null when the
// entry has no buffer or a positioned one-shot is given up.
qSndVoice* qSndStartVoice(qSndEntry* e, const qVec3* position, const qVec3* velocity, float volume, uint32_t start) {
  if (e->kind != Q_SND_SOUND || !e->voice.buffer) return nullptr;
  qSndVoice* v = TakeVoice(e);
  // With no voice free, the first one is started over, cutting off what it was playing.
  if (!v) v = &e->voice;
  v->kind = Q_SND_SOUND;
  v->entry = e;
  v->volume = qSndVolumeToDB(volume);
  uint32_t status = 0;
  if (platSoundBufferGetStatus(v->buffer, &status) == PLAT_SND_OK && (status & PLAT_SNDSTATUS_BUFFERLOST))
    platSoundBufferRestore(v->buffer);
  if (!position) {
    v->positioned = 0;
    platSoundBufferSetVolume(v->buffer, qSndIsMuted() ? Q_SND_SILENT : v->volume);
  } else if (qSndSetVoicePosition(v, position, velocity, 0) == 0 && !(e->flags & Q_SND_LOOPED)) {
    return nullptr;
  }
  platSoundBufferSetCurrentPosition(v->buffer, start);
  if (e->cueCount > 0 && e->cueCallback && e->cueAbsTimes) {
    // Cue times become game times: a cue at 2.0 with the game at 100.0 and a start offset of 0.5
    // is due at 101.5.
    for (int i = 0; i < e->cueCount; ++i) e->cueAbsTimes[i] = e->cueTimes[i] + qUtlGameTime() - e->startOffset;
    // Only one sequence exists, so this replaces the one of any earlier sound.
    s_sequence = Sequence{e, v, 0, kSequenceIdle};
  }
  int32_t r = platSoundBufferPlay(v->buffer, (e->flags & Q_SND_LOOPED) ? uint32_t{PLAT_SNDPLAY_LOOPING} : 0u);
  if (r != PLAT_SND_OK) Q_SND_DSERR(r);
  return v;
}

qSndVoice* qSndPlay(qSndEntry* entry, float volume) {
  Q_SND_LOCK();
  if (!qSndReady() || !entry) return nullptr;
  if (entry->kind == Q_SND_GROUP) return qSndGroupStart(entry, volume, nullptr, nullptr);
  return qSndPlayAt(entry, nullptr, volume, nullptr);
}

// Null does not always mean failure: a queued sound also returns null, since its voice is not
// chosen until StepQueue reaches it.
qSndVoice* qSndPlayAt(qSndEntry* entry, const qVec3* position, float volume, const qVec3* velocity) {
  Q_SND_LOCK();
  if (!qSndReady() || !entry) return nullptr;
  if (entry->kind == Q_SND_GROUP) return qSndGroupStart(entry, volume, position, velocity);
  if (!(entry->flags & Q_SND_LOADED)) return nullptr;
  entry->startOffset = 0.0f;
  if (g_qSnd.gateHook && !g_qSnd.gateHook(entry->gameValue, position)) return nullptr;
  // Fixed at the time of the call, so a queued sound keeps the master volume of that moment.
  float v = entry->volume * volume * qSndMasterVolume();
  if (entry->flags & Q_SND_QUEUED) {
    if (entry->flags & Q_SND_LOOPED) Q_TRACE("%s: queued sound is also looped.", entry->name);
    auto* r = static_cast<QueueRequest*>(std::calloc(1, sizeof(QueueRequest)));
    r->entry = entry;
    r->volume = v;
    r->hasPosition = position != nullptr;
    r->hasVelocity = velocity != nullptr;
    if (position) r->position = *position;
    if (velocity) r->velocity = *velocity;
    // A clock of 12 and a delay of 3 let the request start up to 15.
    r->expiry = s_queueClock + entry->queueDelay;
    qListPushBack(s_queue, r);
    return nullptr;
  }
  return qSndStartVoice(entry, position, velocity, v, 0);
}

// Returns -1 when the module is not ready or the voice is null, otherwise 1 or 0, or the error
// result.
int qSndIsPlaying(qSndVoice* voice) {
  Q_SND_LOCK();
  if (!qSndReady() || !voice) return -1;
  if (voice->kind == Q_SND_GROUP) return qSndGroupIsPlaying(voice->group);
  if (!voice->buffer) return 0;
  uint32_t status = 0;
  int32_t r = platSoundBufferGetStatus(voice->buffer, &status);
  if (r != PLAT_SND_OK) return Q_SND_DSERR(r);
  return (status & PLAT_SNDSTATUS_PLAYING) ? 1 : 0;
}

int qSndStop(qSndVoice* voice) {
  Q_SND_LOCK();
  if (!qSndReady() || !voice) return -1;
  if (voice->kind == Q_SND_GROUP) return qSndGroupStop(voice->group);
  // Compares entries, not voices, so stopping any duplicate ends the cues of its entry.
  if (s_sequence.entry && s_sequence.entry == voice->entry) EndSequence();
  if (!voice->buffer) return 0;
  uint32_t status = 0;
  if (platSoundBufferGetStatus(voice->buffer, &status) == PLAT_SND_OK && status == PLAT_SNDSTATUS_BUFFERLOST)
    platSoundBufferRestore(voice->buffer);
  platSoundBufferStop(voice->buffer);
  return 0;
}

// With stop zero, the current voice plays on but the queue no longer waits for it.
void qSndClearQueue(int stop) {
  Q_SND_LOCK();
  if (stop && s_queueVoice && VoicePlays(s_queueVoice)) {
    platSoundBufferStop(s_queueVoice->buffer);
    s_queueStart = s_queueClock + kQueueGap;
  }
  s_queueVoice = nullptr;
  FreeRequests();
}

// One shared bit is enough: mask 6 matches game value 2 but not 8.
void qSndClearQueueFor(uint32_t categoryMask) {
  Q_SND_LOCK();
  if (s_queueVoice && s_queueVoice->entry && (s_queueVoice->entry->gameValue & categoryMask)) {
    if (VoicePlays(s_queueVoice)) {
      platSoundBufferStop(s_queueVoice->buffer);
      s_queueStart = s_queueClock + kQueueGap;
    }
    s_queueVoice = nullptr;
  }
  for (int i = qListCount(s_queue) - 1; i >= 0; --i) {
    auto* r = static_cast<QueueRequest*>(qListNth(s_queue, i));
    if (r->entry->gameValue & categoryMask) {
      qListRemove(s_queue, r);
      std::free(r);
    }
  }
}

int qSndFadeVoice(qSndVoice* voice, int targetVolume, int stopAtEnd) {
  Q_SND_LOCK();
  if (!qSndReady() || !voice || voice->kind != Q_SND_SOUND || !voice->buffer) return 0;
  if (!s_fades) s_fades = qListNew();
  if (!s_freeFades) s_freeFades = qListNew();
  auto* f = static_cast<Fade*>(qListPopFront(s_freeFades));
  if (!f) f = static_cast<Fade*>(std::calloc(1, sizeof(Fade)));
  // Kept within the range StepFades clamps to; a target outside it would never be reached.
  int target = targetVolume < Q_SND_SILENT ? Q_SND_SILENT : targetVolume > 0 ? 0 : targetVolume;
  *f = Fade{static_cast<float>(target), static_cast<float>(voice->volume), voice, stopAtEnd};
  qListPushBack(s_fades, f);
  return 1;
}

void qSndClearFades() {
  while (qListCount(s_fades) > 0) {
    auto* f = static_cast<Fade*>(qListPopFront(s_fades));
    // Fading voices are stopped here whether or not they asked for a stop at the end.
    if (f->voice->buffer) platSoundBufferStop(f->voice->buffer);
    std::free(f);
  }
  while (qListCount(s_freeFades) > 0) std::free(qListPopFront(s_freeFades));
  if (s_fades) qListFree(s_fades);
  if (s_freeFades) qListFree(s_freeFades);
  s_fades = s_freeFades = nullptr;
}

void qSndUpdate(int, int runQueue) {
  Q_SND_LOCK();
  if (!qSndReady()) return;
  // Fades and cues advance on every update; only the queue depends on runQueue.
  StepFades(qUtlGameDelta());
  StepSequence();
  if (runQueue) StepQueue();
  qSndGroupsUpdate();
}
