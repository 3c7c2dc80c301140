// 3-D sound in software: each positioned voice gets a volume and a stereo pan
// from its place relative to the one listener, and optionally a Doppler shift.
#include "qError.h"
#include "qsnd_local.h"

namespace {

struct Listener {
  qMtx3x4 matrix;     // r0 is the listener's right axis, t its position
  qVec3 velocity;
  int set;
};

Listener s_listener{};
float s_speedOfSound = 345.0f;
float s_inverseSpeed = 1.0f / 345.0f;

constexpr int kPanScale = 1600;
constexpr double kDropPerRange = -600.0;   // per multiple of the minimum range

// The Doppler factor applied to the buffer's current frequency, kept inside
// what a buffer accepts (a source closing at the speed of sound would give 0).
void ApplyDoppler(qSndVoice* v, const qVec3& d, float inverseDistance) {
  qVec3 w = qVecSub(v->velocity, s_listener.velocity);
  float factor = 1.0f - qVecDot(w, d) * inverseDistance * s_inverseSpeed;
  uint32_t hz = 0;
  if (platSoundBufferGetFrequency(v->buffer, &hz) != PLAT_SND_OK) return;
  float shifted = static_cast<float>(hz) * factor;
  if (shifted < static_cast<float>(PLAT_SNDFREQ_MIN)) shifted = static_cast<float>(PLAT_SNDFREQ_MIN);
  if (shifted > static_cast<float>(PLAT_SNDFREQ_MAX)) shifted = static_cast<float>(PLAT_SNDFREQ_MAX);
  platSoundBufferSetFrequency(v->buffer, static_cast<uint32_t>(shifted));
}

}  // namespace

void qSnd3DInit() {
  s_listener = Listener{};
  s_speedOfSound = 345.0f;
  s_inverseSpeed = 1.0f / 345.0f;
}

int qSndSetListener(const qMtx3x4* matrix, const qVec3* velocity) {
  Q_SND_LOCK();
  if (matrix) s_listener.matrix = *matrix;
  if (velocity) s_listener.velocity = *velocity;
  s_listener.set = 1;
  return 1;
}

int qSndSetVoicePosition(qSndVoice* voice, const qVec3* position, const qVec3* velocity, int doppler) {
  Q_SND_LOCK();
  if (!voice || voice->kind != Q_SND_SOUND || !voice->buffer) return -1;
  if (!qSndReady()) return 0;
  const qSndEntry* e = voice->entry;
  if (position && !(e->flags & Q_SND_3D)) return 1;
  if (position) {
    voice->position = *position;
    voice->positioned = 1;
  }
  if (velocity) voice->velocity = *velocity;
  const int base = qSndIsMuted() ? Q_SND_SILENT : voice->volume;
  int pan = 0;
  int volume = base;
  if (s_listener.set && voice->positioned) {
    qVec3 d = qVecSub(voice->position, s_listener.matrix.t);
    float s = qVecDot(d, d);
    float distance = 0.0f, inverse = 0.0f;
    if (s == 0.0f) {
      distance = e->minRange;
      inverse = 1.0f / e->minRange;
    } else {
      distance = qMathFastSqrt(s);
      inverse = 1.0f / distance;
      pan = static_cast<int>(qVecDot(d, s_listener.matrix.r0) * inverse * kPanScale);
    }
    if (distance > e->maxRange) {
      platSoundBufferSetVolume(voice->buffer, Q_SND_SILENT);
      return 0;
    }
    if (distance >= e->minRange) {
      volume = base + static_cast<int>((static_cast<double>(distance) / e->minRange - 1.0) * kDropPerRange);
      if (volume < Q_SND_SILENT) volume = Q_SND_SILENT;
    }
    if (doppler && s != 0.0f) ApplyDoppler(voice, d, inverse);
  }
  platSoundBufferSetPan(voice->buffer, pan);
  int32_t r = platSoundBufferSetVolume(voice->buffer, volume);
  return r == PLAT_SND_OK ? 1 : Q_SND_DSERR(r);
}

float qSndGetSpeedOfSound() {
  Q_SND_LOCK();
  return s_speedOfSound;
}

void qSndSetSpeedOfSound(float speed) {
  Q_SND_LOCK();
  if (speed <= 0.0f) return;
  s_speedOfSound = speed;
  s_inverseSpeed = 1.0f / speed;
}
