// Sequence nodes, which show one child at a time on a timetable, and animate
// nodes, driven by a keyframe track. Both are stepped once a frame by the
// scene step.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "cls_private.h"
#include "qError.h"
#include "qUtil.h"

namespace {
// Sequence and animate nodes each keep their own clock, which their step function advances by
// g_qUtlClock.gameDelta. A sequence holds a steps array, pairing a child with its show time,
// beside the node's child links; adding and deleting change both together. Its current must stay a
// valid index while there are steps, since dclsSequenceStep reads the array unchecked. An animate
// node owns a copy of its keys, and dclsAnimateStep blends the two around the present time into a
// matrix, then marks the subtree and queues the node.
dwSequence* SeqRecord(const dwNode* node, int* result) {
  return static_cast<dwSequence*>(dclsClassData(node, DW_CLASS_SEQUENCE, result));
}
dwAnimate* AnimRecord(const dwNode* node, int* result) {
  return static_cast<dwAnimate*>(dclsClassData(node, DW_CLASS_ANIMATE, result));
}

// The pointer to member lets the four switches below share one lookup. The value is stored as
// given; the step only tests it for zero.
int SetWord(dwNode* node, int32_t dwSequence::*field, int value) {
  int r;
  dwSequence* s = SeqRecord(node, &r);
  if (!s) return r;
  s->*field = value;
  return DW_OK;
}

float Lerp(float a, float b, float f) { return a + (b - a) * f; }

// The factor scales the blended value, not the difference: 10 and 20 at f 0.5 with factor 2 give
// 30, and factor 0 gives 0.
void Blend(const qVec3& a, const qVec3& b, float f, const qVec3& factor, qVec3* out) {
  out->x = Lerp(a.x, b.x, f) * factor.x;
  out->y = Lerp(a.y, b.y, f) * factor.y;
  out->z = Lerp(a.z, b.z, f) * factor.z;
}
}  // namespace

dwNode* dwSequenceNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_SEQUENCE, sizeof(dwSequence));
  if (!node) return nullptr;
  // dclsSequenceStep adds this to current; with 0 the sequence would never leave its child.
  static_cast<dwSequence*>(node->classData)->direction = 1;
  dclsListAddNode(DW_LIST_SEQUENCE, node);
  return node;
}

int dwSequenceAddChild(dwNode* sequence, dwNode* child, int index, float time) {
  int r;
  dwSequence* s = SeqRecord(sequence, &r);
  if (!s) return r;
  if (!child) return DW_NULL;
  // An index equal to childCount is allowed and appends.
  if (index < 0 || index > s->childCount) return DW_REFUSED;
  auto* grown = static_cast<dwSequenceStep*>(std::realloc(s->steps, sizeof(dwSequenceStep) * (s->childCount + 1)));
  if (!grown) return DW_REFUSED;
  // Stored at once, since realloc may have freed the old block. If linking then fails, childCount
  // has not grown and the extra room is simply unused.
  s->steps = grown;
  if ((r = dclsNodeLinkChild(sequence, child)) != DW_OK) return r;
  // With 4 steps and index 1, the 3 entries from 1 on move up to 2, leaving slot 1 free.
  std::memmove(&s->steps[index + 1], &s->steps[index], sizeof(dwSequenceStep) * (s->childCount - index));
  s->steps[index] = {child, time};
  ++s->childCount;
  return DW_OK;
}

int dwSequenceDeleteChild(dwNode* sequence, dwNode* child) {
  int r;
  dwSequence* s = SeqRecord(sequence, &r);
  if (!s) return r;
  // Unlinking comes first, so a refusal leaves the steps as they were.
  if ((r = dclsNodeUnlinkChild(sequence, child)) != DW_OK) return r;
  for (int i = 0; i < s->childCount; ++i) {
    if (s->steps[i].child != child) continue;
    std::memmove(&s->steps[i], &s->steps[i + 1], sizeof(dwSequenceStep) * (s->childCount - i - 1));
    --s->childCount;
    break;
  }
  // Deleting from 3 steps with current at 2 leaves 2 steps, so current would point past the end;
  // it goes back to the first.
  if (s->current >= s->childCount) s->current = 0;
  return DW_OK;
}

// Only the flag changes: current, elapsed and direction stay, so a sequence switched on again goes
// on from where it stopped.
int dwSequenceSetActive(dwNode* sequence, int on) { return SetWord(sequence, &dwSequence::active, on); }
int dwSequenceSetRepeat(dwNode* sequence, int on) { return SetWord(sequence, &dwSequence::repeat, on); }
int dwSequenceSetLoop(dwNode* sequence, int on) { return SetWord(sequence, &dwSequence::loop, on); }
int dwSequenceSetPause(dwNode* sequence, int on) { return SetWord(sequence, &dwSequence::pause, on); }

int dclsSequenceStep(dwNode* sequence) {
  int r;
  dwSequence* s = SeqRecord(sequence, &r);
  if (!s) return r;
  if (s->pause || !s->active || s->childCount <= 0) return DW_OK;
  s->elapsed += g_qUtlClock.gameDelta;
  // One long frame may pass several children: with times of 1.0 each, an elapsed 2.5 moves on
  // twice and leaves 0.5 for the third.
  while (s->active && s->elapsed > s->steps[s->current].time) {
    const float shown = s->steps[s->current].time;
    s->elapsed -= shown;
    s->current += s->direction;
    const bool pastEnd = s->current >= s->childCount || s->current < 0;
    if (pastEnd) {
      // With loop set the sequence wraps to the other end; without it, it turns round. Of 3
      // children going forward, current reaches 3, is set back to 2 and the direction becomes -1,
      // so the end child is shown a second time.
      if (s->loop) {
        s->current = s->current < 0 ? s->childCount - 1 : 0;
      } else {
        s->current = s->current < 0 ? 0 : s->childCount - 1;
        s->direction = -s->direction;
      }
      // Reaching either end counts as one run. current has already been put back in range, so a
      // stopped sequence still names a valid child.
      if (!s->repeat) s->active = 0;
    }
    // A child shown for no time would hold the loop for ever.
    if (shown <= 0.0f && s->steps[s->current].time <= 0.0f) break;
  }
  return DW_OK;
}

// ---------------------------------------------------------------------------
// Animate nodes.

dwNode* dwAnimateNew() {
  dwNode* node = dclsNodeNewClass(DW_CLASS_ANIMATE, sizeof(dwAnimate));
  if (!node) return nullptr;
  auto* a = static_cast<dwAnimate*>(node->classData);
  a->positionFactor = a->rotationFactor = a->scaleFactor = {1.0f, 1.0f, 1.0f};
  a->scale = {1.0f, 1.0f, 1.0f};
  // The step compares with -1 to play the track once; any other value, 0 included, makes it loop.
  a->loop = -1;
  a->matrix = qMtx3x4{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  dclsListAddNode(DW_LIST_ANIMATE, node);
  return node;
}

int dwAnimateSetTrack(dwNode* animate, const dwAnimateKey* keys, int count, float duration) {
  int r;
  dwAnimate* a = AnimRecord(animate, &r);
  if (!a) return r;
  // A blend needs two keys and the step divides by duration. The negated test also refuses a NaN
  // duration.
  if (!keys || count < 2 || !(duration > 0.0f)) return DW_REFUSED;
  auto* copy = static_cast<dwAnimateKey*>(std::malloc(sizeof(dwAnimateKey) * count));
  if (!copy) return DW_REFUSED;
  std::memcpy(copy, keys, sizeof(dwAnimateKey) * count);
  // The old keys are freed only once the copy is complete, so a failed allocation leaves the old
  // track in use and keys may point into it.
  std::free(a->keys);
  a->keys = copy;
  a->keyCount = count;
  a->duration = duration;
  a->time = 0.0f;
  a->state = 0;
  a->flags |= dwAnimateFlag::running;
  return DW_OK;
}

int dwAnimateDelete(dwNode* animate) {
  int r;
  dwAnimate* a = AnimRecord(animate, &r);
  if (!a) return r;
  std::free(a->keys);
  // If dclsNodeFree refuses, the node lives on with null keys, which the step checks for.
  a->keys = nullptr;
  return dclsNodeFree(animate);
}

int dwAnimateAddChild(dwNode* animate, dwNode* child) {
  int r;
  if (!AnimRecord(animate, &r)) return r;
  return dclsNodeLinkChild(animate, child);
}

int dwAnimateDeleteChild(dwNode* animate, dwNode* child) {
  int r;
  if (!AnimRecord(animate, &r)) return r;
  return dclsNodeUnlinkChild(animate, child);
}

int dclsAnimateStep(dwNode* animate) {
  int r;
  dwAnimate* a = AnimRecord(animate, &r);
  if (!a) return r;
  if (!(animate->flags & dwFlag::active) || !(a->flags & dwAnimateFlag::running)) return DW_OK;
  if (a->state != 2) {
    a->time += g_qUtlClock.gameDelta;
    if (a->time > a->duration) {
      // A track played once is marked finished here; the test below then clears running and
      // returns before the blend, so the matrix keeps the last pose computed.
      if (a->loop == -1) {
        a->time = 0.0f;
        a->state = 2;
      } else {
        // The overshoot is carried over so looping does not drift: duration 2, time 2.1 and
        // loopStart 0.5 give 0.6.
        a->time = a->loopStart + (a->time - a->duration);
      }
    } else if (a->loop != -1 && a->time > a->loopEnd) {
      a->time = a->time - a->loopEnd + a->loopStart;
    }
  }
  if (a->state == 2 || !a->keys || a->keyCount < 2 || !(a->duration > 0.0f)) {
    a->flags &= ~dwAnimateFlag::running;
    return DW_OK;
  }
  // Keys are spread evenly over the duration. With 5 keys, duration 2 and time 0.75, at is 1.5, so
  // keys 1 and 2 are blended half and half.
  const float at = a->time * static_cast<float>(a->keyCount - 1) / a->duration;
  int k = static_cast<int>(at);
  // At time equal to duration, at is the last key's index and k + 1 would run off the array.
  // Stepping k back makes f 1, which gives exactly the last key.
  if (k > a->keyCount - 2) k = a->keyCount - 2;
  if (k < 0) k = 0;
  const float f = at - static_cast<float>(k);
  const dwAnimateKey& k0 = a->keys[k];
  const dwAnimateKey& k1 = a->keys[k + 1];
  Blend(k0.position, k1.position, f, a->positionFactor, &a->position);
  Blend(k0.rotation, k1.rotation, f, a->rotationFactor, &a->rotation);
  Blend(k0.scale, k1.scale, f, a->scaleFactor, &a->scale);
  qMtx3x4 m;
  qMtxPush(&m);
  qMtxIdentity();
  const qEuler angles{a->rotation.x, a->rotation.y, a->rotation.z};
  qMtxTransformEuler(&angles, &a->position, &a->scale);
  // The matrix is built in the local m on the stack and must be copied out before the pop.
  qMtxGetTop(&a->matrix);
  qMtxPop();
  a->changed = 1;
  dclsNodeMarkSubtreeDirty(animate);
  dclsNodeQueue(animate);
  return DW_OK;
}
