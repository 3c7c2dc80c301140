// The timed sound cues and their clock.
#include "sound_cue.h"

#include "qSound.h"

namespace {
// Keeps up to 15 sounding cues by id and stops each once the clock driven by SndCueTick has passed
// its end time.
SndCue s_cues[SND_CUE_SLOTS] = {};
float s_cueClock = 0.0f;
int s_cueIds = 0;
bool (*s_held)() = nullptr;

void FreeSlot(SndCue& c) { c = SndCue{}; }
}  // namespace


const SndCue* SndCueSlots() { return s_cues; }
float SndCueClock() { return s_cueClock; }

void SndCueReset() {
  for (SndCue& c : s_cues) FreeSlot(c);
  s_cueClock = 0.0f;
  s_cueIds = 0;
}

int SndCueNewId() { return s_cueIds++; }

// A cue already sounding under this id is moved and its end time reset. Otherwise the first free
// slot is used; with all slots taken, the new cue is dropped.
void SndCuePlay(int id, qSndEntry* sound, float duration, const qVec3* position, const qVec3* velocity) {
  for (SndCue& c : s_cues) {
    if (c.voice && c.id == id) {
      qSndSetVoicePosition(c.voice, position, velocity, 1);
      c.endTime = s_cueClock + duration;
      return;
    }
  }
  for (SndCue& c : s_cues) {
    if (c.voice) continue;
    qSndVoice* v = sound ? qSndPlay(sound, 1.0f) : nullptr;
    if (!v) return;
    c = SndCue{id, v, s_cueClock + duration};
    qSndSetVoicePosition(v, position, velocity, 1);
    return;
  }
}

void SndCueExpire() {
  for (SndCue& c : s_cues) {
    if (c.voice && c.endTime < s_cueClock) {
      qSndStop(c.voice);
      FreeSlot(c);
    }
  }
}

void SndCueStopAll() {
  for (SndCue& c : s_cues) {
    if (c.voice) qSndStop(c.voice);
    FreeSlot(c);
  }
}

// Expiry comes before the advance, so a cue is checked against the clock of the previous tick.
void SndCueTick(float delta) {
  if (s_held && s_held()) return;
  SndCueExpire();
  s_cueClock += delta;
}

void SndCueSetHold(bool (*held)()) { s_held = held; }
