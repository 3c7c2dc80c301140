// Voice parameters: linear volume to attenuation, pitch, volume, reservation,
// muting, and the snapshots that pause and resume every playing voice.
#include <cmath>
#include <vector>

#include "qError.h"
#include "qsnd_local.h"

// Applies linear volumes, pitch and muting to the voices' sound buffers, and remembers the playing
// voices so they can be stopped and started again. Muting and snapshots both walk the loaded sets
// through ForEachVoice. A voice keeps its attenuation in its volume field while muted, which is
// how unmuting and resuming find the level again. A snapshot is taken, stopped, resumed and freed
// in that order; it holds plain pointers into the sets' entries, so it must not be used once those
// are gone.
struct qSndSnapshot {
  std::vector<qSndVoice*> voices;
  float masterVolume;
};

namespace {

// A failed status query counts as not playing.
bool Plays(qSndVoice* v) {
  uint32_t status = 0;
  return v->buffer && platSoundBufferGetStatus(v->buffer, &status) == PLAT_SND_OK && (status & PLAT_SNDSTATUS_PLAYING);
}

// Duplicates are made from the first voice's buffer, so an entry without that buffer is skipped
// whole.
template <typename Fn>
void ForEachVoice(Fn fn) {
  for (qSndSet* s : g_qSnd.sets)
    for (int i = 0; i < s->entryCount; ++i) {
      qSndEntry* e = &s->entries[i];
      if (e->kind != Q_SND_SOUND || !e->voice.buffer) continue;
      fn(&e->voice);
      for (int d = 0; d < e->duplicateCount; ++d) fn(e->duplicates[d]);
    }
}

}  // namespace

int qSndVolumeToDB(float volume) {
  if (volume >= 1.0f) return 0;
  if (volume <= 0.0009765625f) return Q_SND_SILENT;
  // Each halving costs 1000 units. The cast cuts toward zero, so subtracting 0.5 rounds to
  // nearest: volume 0.5 gives -1000.5 and then -1000.
  return static_cast<int>(1000.0f * std::log2(volume) - 0.5f);
}

int qSndSetPitch(qSndVoice* voice, float x) {
  Q_SND_LOCK();
  if (!qSndReady()) return 0;
  if (!voice || voice->kind != Q_SND_SOUND || !voice->entry || voice->entry->kind != Q_SND_SOUND || !voice->buffer)
    return -1;
  x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
  const qSndEntry* e = voice->entry;
  // Linear between the entry's two limits: 11025 to 22050 Hz at x = 0.5 gives 16537.
  auto hz = static_cast<uint32_t>(e->lowFrequency + x * (e->highFrequency - e->lowFrequency));
  int32_t r = platSoundBufferSetFrequency(voice->buffer, hz);
  return r == PLAT_SND_OK ? 1 : Q_SND_DSERR(r);
}

int qSndSetVolume(qSndVoice* voice, float volume) {
  Q_SND_LOCK();
  if (!qSndReady() || !voice || voice->kind != Q_SND_SOUND) return 0;
  voice->volume = qSndVolumeToDB(volume * qSndMasterVolume());
  return qSndSetVoicePosition(voice, nullptr, nullptr, 0);
}

// TakeVoice treats a reserved voice as busy even while it is silent. Returns 0 if it was already
// reserved.
int qSndVoiceLock(qSndVoice* voice) {
  Q_SND_LOCK();
  if (!voice || voice->reserved) return 0;
  voice->reserved = 1;
  return 1;
}

int qSndVoiceUnlock(qSndVoice* voice) {
  Q_SND_LOCK();
  if (!voice || !voice->reserved) return 0;
  voice->reserved = 0;
  return 1;
}

// Calls nest: on, on, off leaves a count of 1, still muted. Returns the state before the call.
int qSndSetMute(int on) {
  Q_SND_LOCK();
  if (!g_qSnd.initialised) return 0;
  int before = g_qSnd.muteCount > 0;
  // Unbalanced "off" calls (the settings hand over 0 at start) never take the
  // count below zero, so the next "on" always mutes.
  g_qSnd.muteCount += on ? 1 : -1;
  if (g_qSnd.muteCount < 0) g_qSnd.muteCount = 0;
  int muted = g_qSnd.muteCount > 0;
  qSndStoreMute(muted);
  ForEachVoice([&](qSndVoice* v) {
    if (Plays(v)) platSoundBufferSetVolume(v->buffer, muted ? Q_SND_SILENT : v->volume);
  });
  return before;
}

int qSndIsMuted() {
  Q_SND_LOCK();
  return g_qSnd.initialised && g_qSnd.muteCount > 0;
}

qSndSnapshot* qSndSnapshotPlaying() {
  Q_SND_LOCK();
  if (!qSndReady()) return nullptr;
  auto* s = new qSndSnapshot;
  s->masterVolume = qSndMasterVolume();
  ForEachVoice([&](qSndVoice* v) {
    if (Plays(v)) s->voices.push_back(v);
  });
  return s;
}

int qSndSnapshotStop(qSndSnapshot* snapshot) {
  Q_SND_LOCK();
  if (!snapshot) return 0;
  for (qSndVoice* v : snapshot->voices)
    if (qSndReady() && Plays(v)) qSndStop(v);
  return 1;
}

// Only the voices that were playing start again (not every voice of their
// entries), at their volume moved by the change of the master volume.
int qSndSnapshotResume(qSndSnapshot* snapshot) {
  Q_SND_LOCK();
  if (!snapshot) return 0;
  if (!qSndReady()) return 1;
  // A master volume of 0.75 at the snapshot and 0.5 now gives -2500, so a voice at -500 resumes at
  // -3000.
  const int raise = static_cast<int>((qSndMasterVolume() - snapshot->masterVolume) * 10000.0f);
  for (qSndVoice* v : snapshot->voices) {
    if (!v->buffer || v->volume == Q_SND_SILENT) continue;
    v->volume += raise;
    v->volume = v->volume < Q_SND_SILENT ? Q_SND_SILENT : v->volume > 0 ? 0 : v->volume;
    platSoundBufferSetVolume(v->buffer, qSndIsMuted() ? Q_SND_SILENT : v->volume);
    // Playback begins again at the start of the sound, not where it was stopped.
    platSoundBufferSetCurrentPosition(v->buffer, 0);
    int32_t r = platSoundBufferPlay(v->buffer, (v->entry->flags & Q_SND_LOOPED) ? uint32_t{PLAT_SNDPLAY_LOOPING} : 0u);
    if (r != PLAT_SND_OK) Q_SND_DSERR(r);
  }
  return 1;
}

int qSndSnapshotFree(qSndSnapshot* snapshot) {
  Q_SND_LOCK();
  delete snapshot;
  return 1;
}
