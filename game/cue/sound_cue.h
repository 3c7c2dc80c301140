// Timed sound cues: short sounds by id that play for a while and move about.
// Any folder of the flight may play one; the cues call nothing of the game.
#pragma once
#include "qMath.h"

struct qSndEntry;
struct qSndVoice;

enum { SND_CUE_SLOTS = 15 };
struct SndCue {
  int id;
  qSndVoice* voice;  // null: the slot is free
  float endTime;     // on the cue clock
};
void SndCueReset();
int SndCueNewId();
void SndCuePlay(int id, qSndEntry* sound, float duration, const qVec3* position, const qVec3* velocity);
void SndCueExpire();
void SndCueStopAll();
void SndCueTick(float delta);
const SndCue* SndCueSlots();
float SndCueClock();
// While held() answers true the cue clock stands and no cue expires: the
// application says so when a menu over the flight holds the paused voices.
void SndCueSetHold(bool (*held)());
