// Sound nodes: a sample that plays from a place in the scene while the node
// is attached to a world; the world's render pass starts and moves its voice.
#include <cstdlib>
#include <cstring>
#include "cls_private.h"
#include "qError.h"
#include "qSound.h"

namespace {
// A sound node holds at most one voice. dclsSoundUpdate gives up a finished voice, settles whether
// the sound has a place, then moves the running voice or starts a new one, while the setters
// mostly store values for it to pick up. Whatever ends a voice goes through StopVoice, which keeps
// the voice pointer and the voice_reserved flag in step.
dwSound* Record(const dwNode* node, int* result) {
  return static_cast<dwSound*>(dclsClassData(node, DW_CLASS_SOUND, result));
}

void StopVoice(dwSound* s) {
  if (!s->voice) return;
  qSndStop(s->voice);
  // Unlocked only if the lock was obtained, so locks and unlocks stay paired, and only after the
  // stop, while the voice is still held by this node.
  if (s->flags & dwSoundFlag::voice_reserved) qSndVoiceUnlock(s->voice);
  s->flags &= ~dwSoundFlag::voice_reserved;
  s->voice = nullptr;
}
}  // namespace

dwNode* dwSoundNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_SOUND, sizeof(dwSound));
  if (!node) return nullptr;
  dclsNodeSetMarkerBox(node);
  auto* s = static_cast<dwSound*>(node->classData);
  s->flags = dwSoundFlag::changed;
  s->rangeKind = 1;
  s->rangeValues[0] = 32.0f;
  s->rangeValues[1] = 64.0f;
  s->rangeValues[2] = 4096.0f;
  s->rangeValues[3] = 0.03125f;
  dwNodeSetActive(node, 1);
  dclsListAddNode(DW_LIST_SOUND, node);
  return node;
}

int dwSoundDelete(dwNode* sound) {
  int r;
  dwSound* s = Record(sound, &r);
  if (!s) return r;
  StopVoice(s);
  // The node must be detached from its worlds first. A refusal leaves the node and its worlds
  // array intact, though its voice has already been stopped.
  if (s->worldCount > 0) {
    Q_TRACE("%s: Line %d: ERROR deleting sound; Sound attached to %d world nodes.\n", __FILE__, __LINE__,
            s->worldCount);
    return DW_REFUSED;
  }
  std::free(s->worlds);
  s->worlds = nullptr;
  return dclsNodeFree(sound);
}

int dwSoundDeleteChild(dwNode* sound, dwNode* child) {
  int r;
  if (!Record(sound, &r)) return r;
  return dclsNodeUnlinkChild(sound, child);
}

int dwSoundSetSample(dwNode* sound, const char* name) {
  int r;
  dwSound* s = Record(sound, &r);
  if (!s) return r;
  if (!name) return DW_REFUSED;
  // A name one character short of DW_SOUND_NAME_SIZE is kept whole; a longer one is cut to two
  // short of it. The memset supplies the ending zero, and the lookup below uses the cut name.
  const size_t keep = std::strlen(name) >= DW_SOUND_NAME_SIZE ? DW_SOUND_NAME_SIZE - 2 : std::strlen(name);
  std::memset(s->sampleName, 0, sizeof s->sampleName);
  std::memcpy(s->sampleName, name, keep);
  // The voice of the old sample is stopped: once forgotten nothing could stop it.
  StopVoice(s);
  // When nothing is found the update starts no voice, because it tests sample first.
  s->sample = qSndFind(s->sampleName);
  s->flags |= dwSoundFlag::changed;
  return DW_OK;
}

int dwSoundSetActive(dwNode* sound, int on) {
  int r;
  dwSound* s = Record(sound, &r);
  if (!s) return r;
  // Values other than 0 and 1 change nothing and still return DW_OK.
  if (on == 0) {
    // The voice must be stopped here, as dclsSoundUpdate returns early for an inactive node and
    // would leave it playing.
    StopVoice(s);
    sound->flags &= ~dwFlag::active;
  } else if (on == 1) {
    sound->flags |= dwFlag::active;
  }
  return DW_OK;
}

int dwSoundSetPosition(dwNode* sound, float x, float y, float z) {
  int r;
  dwSound* s = Record(sound, &r);
  if (!s) return r;
  s->positionOffset = {x, y, z};
  // position_set makes the sound positional even without a parent, from the next voice started.
  s->flags |= dwSoundFlag::changed | dwSoundFlag::position_set;
  return DW_OK;
}

int dwSoundGetPosition(const dwNode* sound, float* x, float* y, float* z) {
  int r;
  const dwSound* s = Record(sound, &r);
  if (!s) return r;
  if (x) *x = s->positionOffset.x;
  if (y) *y = s->positionOffset.y;
  if (z) *z = s->positionOffset.z;
  return DW_OK;
}

int dclsSoundUpdate(dwNode* sound) {
  int r;
  dwSound* s = Record(sound, &r);
  if (!s) return r;
  if (!(sound->flags & dwFlag::active)) return DW_OK;
  // A voice that ran out (a sample without a loop) is given up, so that the
  // node starts it again.
  if (s->voice && !qSndIsPlaying(s->voice)) StopVoice(s);
  // The kind is settled only while there is no voice, so a voice started without a place is never
  // given one midway.
  if (!s->voice) {
    const bool positional = sound->parentCount > 0 || (s->flags & dwSoundFlag::position_set);
    if (positional)
      s->flags |= dwSoundFlag::positional;
    else
      s->flags &= ~dwSoundFlag::positional;
  }
  qSndVoice* started = nullptr;
  if (s->flags & dwSoundFlag::positional) {
    // Started afresh from the offset on each update, since dwNodeLocalToWorld works in place and
    // would otherwise add one transform to another.
    s->worldPosition = s->positionOffset;
    dwNodeLocalToWorld(sound, &s->worldPosition);
    if (s->voice)
      qSndSetVoicePosition(s->voice, &s->worldPosition, nullptr, 0);
    else if (s->sample)
      started = qSndPlayAt(s->sample, &s->worldPosition, 1.0f, nullptr);
  } else if (!s->voice && s->sample) {
    started = qSndPlay(s->sample, 1.0f);
  }
  if (started) {
    s->voice = started;
    // A voice that could not be locked is still used; the flag just tells StopVoice whether an
    // unlock is due.
    if (qSndVoiceLock(started)) s->flags |= dwSoundFlag::voice_reserved;
  }
  s->flags &= ~dwSoundFlag::changed;
  return DW_OK;
}
