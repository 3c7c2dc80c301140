// Sound groups: named, scripted plays that pick a member by weighted chance,
// play it and the sounds chained after it with their delays, and repeat or
// linger before they end.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qUtil.h"
#include "qsnd_local.h"

// One step of a group's script. The heads sit in the group's members array and compete by weight;
// the members behind next are allocated one by one and play in order after their head. A chained
// member's weight is read but Pick looks at heads alone.
struct qSndMember {
  int16_t playCount;       // configured; -1 unlimited
  // Counts down in the definition, so all running plays of the same group share it. ResetChain
  // restores it from playCount.
  int16_t playsLeft;
  float delay;
  float weight;
  int playSolo;
  char* soundName;
  qSndEntry* entry;        // once looked up
  // Set even when the lookup found nothing, so a missing sound is searched for once and then stays
  // silent until ResetChain clears this.
  int lookedUp;
  qSndMember* next;        // the chain
};

struct qSndGroupDef {
  int dynamicWeights;
  int playSolo;
  float dynamicFactor;
  int16_t repeat;          // -1 endless
  float delayRepeat;
  float delayTermination;
  int memberCount;
  qSndMember* members;
};

enum { GROUP_START = 0, GROUP_PLAYING = 1, GROUP_REPEAT = 2, GROUP_TERMINATE = 3, GROUP_ENDING = 4 };

// One running instance of a group. It moves between s_active and s_free instead of being freed
// when it ends, and the voices list stays with it for reuse.
struct qSndGroupPlay {
  qSndVoice handle;        // kind 1: what the play calls hand out
  int hasPosition, hasVelocity;
  qVec3 position, velocity;
  float volume;
  float elapsed;
  // The member to play next; null once the chain is through.
  qSndMember* current;
  // Copied from the last played member's playSolo: the next one must wait until this play's voices
  // are silent.
  int wait;
  qList* voices;
  int state;
  // Repeats begun so far, compared with the group's repeat: 0 plays one pass, 2 plays three.
  int repeatCounter;
  qSndEntry* group;
};

namespace {

qList* s_definitions = nullptr;   // group entries (kind 1)
qList* s_active = nullptr;
qList* s_free = nullptr;
dwNode* s_node = nullptr;
dwNode* (*s_newNode)() = nullptr;
int (*s_deleteNode)(dwNode*) = nullptr;

// ---------------------------------------------------------------------------
// Reading.

// A count of the script in the 16-bit field that holds it: a damaged count
// past the field's range is cut to its end rather than left undefined.
int16_t Count16(float v) {
  // NaN passes through clamp unchanged, and casting it to an integer is undefined, so it is caught
  // first.
  if (std::isnan(v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

// Fills m from a script list. Keys take the following item when it is a number; any other word is
// the sound name, the last one winning. A value that is not a number is not skipped, so the loop
// reads it as an item of its own.
qSndMember* ReadMember(const qRdrNode* list, qSndMember* m) {
  int n = qRdrListLen(list);
  float v = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const qRdrNode* node = qRdrListAt(list, i);
    if (node->type == QRDR_LIST) {
      // The first nested list becomes the next link of the chain, read by recursion. One in first
      // position, or a second one at the same level, is ignored.
      if (i > 1 && !m->next) {
        m->next = static_cast<qSndMember*>(std::calloc(1, sizeof(qSndMember)));
        ReadMember(node, m->next);
      }
      continue;
    }
    const char* word = qSndWord(node);
    if (!word) continue;
    const qRdrNode* next = i < n ? qRdrListAt(list, i + 1) : nullptr;
    if (!std::strcmp(word, "DELAY_PLAY")) {
      if (qSndNumber(next, &v)) m->delay = v, ++i;
    } else if (!std::strcmp(word, "PLAY_COUNT")) {
      if (qSndNumber(next, &v)) m->playCount = Count16(std::round(v)), ++i;
    } else if (!std::strcmp(word, "WEIGHT")) {
      if (qSndNumber(next, &v)) m->weight = v, ++i;
    } else if (!std::strcmp(word, "PLAY_SOLO")) {
      m->playSolo = 1;
    } else {
      std::free(m->soundName);
      m->soundName = qSndDup(word);
    }
  }
  // Zero, missing and negative counts become -1, since a playsLeft of 0 means used up.
  if (m->playCount <= 0) m->playCount = -1;
  m->playsLeft = m->playCount;
  return m;
}

void ReadGroup(const qRdrNode* list) {
  int n = qRdrListLen(list);
  auto* def = static_cast<qSndGroupDef*>(std::calloc(1, sizeof(qSndGroupDef)));
  // Each list item adds at most one member, so n slots are enough and the array need not grow
  // while members are read.
  def->members = static_cast<qSndMember*>(std::calloc(n > 0 ? n : 1, sizeof(qSndMember)));
  char* name = nullptr;
  float v = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const qRdrNode* node = qRdrListAt(list, i);
    if (node->type == QRDR_LIST) {
      ReadMember(node, &def->members[def->memberCount++]);
      continue;
    }
    const char* word = qSndWord(node);
    if (!word) continue;
    const qRdrNode* next = i < n ? qRdrListAt(list, i + 1) : nullptr;
    if (!std::strcmp(word, "DELAY_REPEAT")) {
      if (qSndNumber(next, &v)) def->delayRepeat = v, ++i;
    } else if (!std::strcmp(word, "DELAY_TERMINATION")) {
      if (qSndNumber(next, &v)) def->delayTermination = v, ++i;
    } else if (!std::strcmp(word, "DYNAMIC_WEIGHTS")) {
      def->dynamicWeights = 1;
      // Without a number the factor stays 0 from calloc, so a picked head drops to weight zero
      // until a later pick lifts it.
      if (qSndNumber(next, &v)) def->dynamicFactor = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v, ++i;
    } else if (!std::strcmp(word, "REPEAT")) {
      if (qSndNumber(next, &v)) def->repeat = Count16(v), ++i;
    } else if (!std::strcmp(word, "PLAY_SOLO")) {
      def->playSolo = 1;
    } else {
      std::free(name);
      name = qSndDup(word);
    }
  }
  bool even = false;
  // One head with a missing or near-zero weight makes the whole group even: with four heads each
  // gets 25, and weights given for the others are discarded.
  for (int i = 0; i < def->memberCount; ++i) even = even || def->members[i].weight <= 0.0001f;
  if (even)
    for (int i = 0; i < def->memberCount; ++i) def->members[i].weight = 100.0f / static_cast<float>(def->memberCount);
  auto* e = static_cast<qSndEntry*>(std::calloc(1, sizeof(qSndEntry)));
  e->kind = Q_SND_GROUP;
  e->name = name ? name : qSndDup("");
  e->volume = 1.0f;
  e->group = def;
  if (!s_definitions) s_definitions = qListNew();
  qListPushBack(s_definitions, e);
}

// Frees separately allocated links. Heads belong to the members array, so callers pass head.next,
// not the head.
void FreeChain(qSndMember* m) {
  while (m) {
    qSndMember* next = m->next;
    std::free(m->soundName);
    std::free(m);
    m = next;
  }
}

// Restores the play counts and forgets the lookups, so names are searched again at the next play.
// Weights shifted by Pick stay as they are.
void ResetChain(qSndMember* m) {
  for (; m; m = m->next) {
    m->playsLeft = m->playCount;
    m->entry = nullptr;
    m->lookedUp = 0;
  }
}

// ---------------------------------------------------------------------------
// Picking and playing.

qSndMember* Pick(qSndGroupDef* def) {
  if (def->memberCount == 1) return def->members[0].playsLeft != 0 ? &def->members[0] : nullptr;
  float sum = 0.0f;
  for (int i = 0; i < def->memberCount; ++i)
    if (def->members[i].playsLeft != 0) sum += def->members[i].weight;
  // Scaled by the sum of the eligible weights, so these need not add up to 100.
  float target = static_cast<float>(qUtlRand()) * 0.00003051851f * sum;
  float total = 0.0f;
  qSndMember* chosen = nullptr;
  for (int i = 0; i < def->memberCount && !chosen; ++i) {
    qSndMember* m = &def->members[i];
    if (m->playsLeft == 0) continue;
    total += m->weight;
    // The slack of a thousandth of the sum keeps float rounding from leaving the target just
    // beyond the last eligible head.
    if (total + 0.001f * sum >= target) chosen = m;
  }
  if (!chosen || !def->dynamicWeights) return chosen;
  // Two heads at 50 with a factor of 0.5: the chosen one falls to 25, the sum is 75, and rescaling
  // to 100 gives about 33.3 and 66.7.
  chosen->weight *= def->dynamicFactor;
  float newSum = 0.0f;
  for (int i = 0; i < def->memberCount; ++i) {
    qSndMember* m = &def->members[i];
    if (m->playsLeft == 0) continue;
    // The floor lets a head that had reached zero become likely again through later rescaling.
    if (m != chosen && m->weight < 0.001f) m->weight = 0.001f;
    newSum += m->weight;
  }
  if (newSum > 0.0f)
    for (int i = 0; i < def->memberCount; ++i)
      if (def->members[i].playsLeft != 0) def->members[i].weight *= 100.0f / newSum;
  return chosen;
}

bool AnyVoicePlays(qSndGroupPlay* p) {
  for (int i = 0; i < qListCount(p->voices); ++i)
    if (qSndIsPlaying(static_cast<qSndVoice*>(qListNth(p->voices, i))) == 1) return true;
  return false;
}

void DropStoppedVoices(qSndGroupPlay* p) {
  // Goes backwards so that a removal does not shift the entries still to be visited.
  for (int i = qListCount(p->voices) - 1; i >= 0; --i) {
    auto* v = static_cast<qSndVoice*>(qListNth(p->voices, i));
    if (qSndIsPlaying(v) != 1) qListRemove(p->voices, v);
  }
}

// Plays one member and keeps its voice in the play's list. A member without an entry makes no
// sound but still uses up a play and its place in the timing.
void PlayMember(qSndGroupPlay* p, qSndMember* m) {
  if (m->playsLeft == 0) return;
  if (!m->lookedUp) {
    m->lookedUp = 1;
    // The name NULL stands for deliberate silence. qSndFind skips sounds without a buffer, so a
    // member first played before its set is loaded stays silent until the lookups are reset.
    m->entry = m->soundName && std::strcmp(m->soundName, "NULL") ? qSndFind(m->soundName) : nullptr;
    if (m->entry == p->group) m->entry = nullptr;   // a group never plays itself
  }
  if (m->entry) {
    qSndVoice* v = p->hasPosition ? qSndPlayAt(m->entry, &p->position, p->volume,
                                               p->hasVelocity ? &p->velocity : nullptr)
                                  : qSndPlay(m->entry, p->volume);
    if (v) qListPushBack(p->voices, v);
  }
  // Leaves -1 alone, which keeps unlimited members unlimited.
  if (m->playsLeft > 0) --m->playsLeft;
}

void StartPick(qSndGroupPlay* p) {
  p->current = Pick(p->group->group);
  if (p->current) {
    p->state = GROUP_PLAYING;
    p->wait = p->current->playSolo;
  } else {
    p->state = GROUP_ENDING;
  }
}

// Advances the chain. Time stands still while a solo member waits for the voices, so its delay
// counts from the moment they are silent rather than from the previous start.
void StepPlaying(qSndGroupPlay* p, float delta) {
  const qSndGroupDef* def = p->group->group;
  bool waiting = p->wait || (p->current && p->current->playSolo);
  if (waiting && AnyVoicePlays(p)) return;
  p->elapsed += delta;
  // Members with no delay follow at once in the same update, because elapsed is set to 0 and 0 >=
  // 0 holds. A positive delay waits for a later update, and time left over is dropped.
  while (p->current && p->elapsed >= p->current->delay) {
    qSndMember* m = p->current;
    PlayMember(p, m);
    p->elapsed = 0.0f;
    p->wait = m->playSolo;
    p->current = m->next;
    // Leaves the loop so that the next update checks the solo member's voices before going on.
    if (p->current && p->wait) return;
  }
  if (p->current) return;
  // An endless group has repeat -1 while the counter stays 0, so the two do not meet. With repeat
  // 2 the counter goes 0, 1, 2 and the third pass is the last.
  if (p->repeatCounter != def->repeat) {
    if (def->repeat != -1) ++p->repeatCounter;
    p->state = GROUP_REPEAT;
  } else if (def->delayTermination > 0.0f) {
    p->elapsed = 0.0f;
    p->state = GROUP_TERMINATE;
  } else {
    p->state = GROUP_ENDING;
  }
}

// Runs one instance; returns it when it ended and may go to the free list.
bool StepPlay(qSndGroupPlay* p, float delta, bool canFree) {
  const qSndGroupDef* def = p->group->group;
  DropStoppedVoices(p);
  switch (p->state) {
    case GROUP_START:
      p->elapsed = 0.0f;
      p->repeatCounter = 0;
      StartPick(p);
      break;
    case GROUP_PLAYING:
      StepPlaying(p, delta);
      break;
    case GROUP_REPEAT:
      // The repeat delay runs from the start of the last member, since elapsed was cleared when it
      // was played; its voice may still be sounding.
      p->elapsed += delta;
      if (p->elapsed >= def->delayRepeat) {
        p->elapsed = 0.0f;
        StartPick(p);
      }
      break;
    case GROUP_TERMINATE:
      p->elapsed += delta;
      if (p->elapsed >= def->delayTermination) {
        p->elapsed = 0.0f;
        p->state = GROUP_ENDING;
      }
      break;
    default:
      // An ending play lingers until its voices are silent. The voice list is then emptied but
      // kept for the next user of this instance.
      if (canFree && !AnyVoicePlays(p)) {
        while (qListCount(p->voices) > 0) qListPopFront(p->voices);
        return true;
      }
      break;
  }
  return false;
}

// Compares the pointer without reading through it, so it can be asked about a play that has
// already been freed.
bool IsActive(qSndGroupPlay* p) {
  for (int i = 0; i < qListCount(s_active); ++i)
    if (qListNth(s_active, i) == p) return true;
  return false;
}

void FreePlay(qSndGroupPlay* p) {
  qListFree(p->voices);
  std::free(p);
}

void EnsureLists() {
  if (!s_active) s_active = qListNew();
  if (!s_free) s_free = qListNew();
}

}  // namespace

// ---------------------------------------------------------------------------
// Module calls.

void qSndReadGroups(const qRdrNode* groups) {
  int n = qRdrListLen(groups);
  for (int i = 1; i <= n; ++i)
    if (qRdrListAt(groups, i)->type == QRDR_LIST) ReadGroup(qRdrListAt(groups, i));
}

qSndEntry* qSndFindGroup(const char* name) {
  Q_SND_LOCK();
  if (!name) return nullptr;
  // Finds the first definition of that name, so with duplicates the earlier one in the script
  // wins.
  for (int i = 0; i < qListCount(s_definitions); ++i) {
    auto* e = static_cast<qSndEntry*>(qListNth(s_definitions, i));
    if (!std::strcmp(e->name, name)) return e;
  }
  return nullptr;
}

// Prepares a play and returns its handle, which lives inside the instance and is not the caller's
// to free. No sound starts here; qSndGroupsUpdate does that.
qSndVoice* qSndGroupStart(qSndEntry* group, float volume, const qVec3* position, const qVec3* velocity) {
  if (!group || group->kind != Q_SND_GROUP || !group->group) return nullptr;
  EnsureLists();
  // A solo group refuses a second start while an instance is still active, including its delays
  // and its final fading out.
  if (group->group->playSolo)
    for (int i = 0; i < qListCount(s_active); ++i)
      if (static_cast<qSndGroupPlay*>(qListNth(s_active, i))->group == group) return nullptr;
  if (!s_node && s_newNode) s_node = s_newNode();
  auto* p = static_cast<qSndGroupPlay*>(qListPopFront(s_free));
  // The list pointer is saved across the memset, which would otherwise lose a recycled instance's
  // list.
  qList* voices = p ? p->voices : qListNew();
  if (!p) p = static_cast<qSndGroupPlay*>(std::calloc(1, sizeof(qSndGroupPlay)));
  std::memset(p, 0, sizeof *p);
  p->voices = voices;
  p->handle.kind = Q_SND_GROUP;
  p->handle.group = p;
  p->handle.entry = group;
  p->group = group;
  p->volume = volume;
  if (position) p->hasPosition = 1, p->position = *position;
  if (velocity) p->hasVelocity = 1, p->velocity = *velocity;
  p->state = GROUP_START;
  qListPushFront(s_active, p);
  return &p->handle;
}

// Stops the voices and marks the play as ending. It stays in s_active until an update moves it to
// the free list.
int qSndGroupStop(qSndGroupPlay* p) {
  if (!p || !IsActive(p)) return 0;
  for (int i = 0; i < qListCount(p->voices); ++i) {
    auto* v = static_cast<qSndVoice*>(qListNth(p->voices, i));
    if (qSndIsPlaying(v) == 1) qSndStop(v);
  }
  p->state = GROUP_ENDING;
  return 1;
}

// Tells whether a voice sounds right now, so it gives 0 during a delay although the play is still
// running.
int qSndGroupIsPlaying(qSndGroupPlay* p) { return p && IsActive(p) && AnyVoicePlays(p) ? 1 : 0; }

void qSndStopGroups() {
  Q_SND_LOCK();
  for (int i = 0; i < qListCount(s_active); ++i) qSndGroupStop(static_cast<qSndGroupPlay*>(qListNth(s_active, i)));
}

void qSndGroupsReset() {
  for (int i = 0; i < qListCount(s_definitions); ++i) {
    qSndGroupDef* def = static_cast<qSndEntry*>(qListNth(s_definitions, i))->group;
    for (int m = 0; m < def->memberCount; ++m) ResetChain(&def->members[m]);
  }
}

void qSndGroupsUpdate() {
  Q_SND_LOCK();
  // One delta for all plays of this update. Instances started during the walk are not in the copy
  // and get their first step next time.
  const float delta = qUtlGameDelta();
  qSndGroupPlay* ended = nullptr;
  // Walks a copy of the list: a member may itself be a group and start an instance.
  std::vector<qSndGroupPlay*> plays;
  for (int i = 0; i < qListCount(s_active); ++i) plays.push_back(static_cast<qSndGroupPlay*>(qListNth(s_active, i)));
  for (qSndGroupPlay* p : plays)
    if (StepPlay(p, delta, ended == nullptr)) ended = p;
  if (ended) {
    qListRemove(s_active, ended);
    qListPushFront(s_free, ended);
  }
}

// Frees running and recycled instances alike. Must run before the definitions go, since each play
// points to its group.
void qSndGroupsFreePlays() {
  for (qList* list : {s_active, s_free})
    while (qListCount(list) > 0) FreePlay(static_cast<qSndGroupPlay*>(qListPopFront(list)));
}

void qSndGroupsFreeDefinitions() {
  while (qListCount(s_definitions) > 0) {
    auto* e = static_cast<qSndEntry*>(qListPopFront(s_definitions));
    qSndGroupDef* def = e->group;
    for (int m = 0; m < def->memberCount; ++m) {
      // The head's name is freed by hand because the head itself goes with the array below.
      std::free(def->members[m].soundName);
      FreeChain(def->members[m].next);
    }
    std::free(def->members);
    std::free(def);
    std::free(e->name);
    std::free(e);
  }
}

void qSndSetGroupNodeHooks(dwNode* (*create)(), int (*destroy)(dwNode*)) {
  s_newNode = create;
  s_deleteNode = destroy;
}

void qSndGroupsShutdown() {
  Q_SND_LOCK();
  if (s_node && s_deleteNode) s_deleteNode(s_node);
  s_node = nullptr;
  qSndGroupsFreePlays();
  qSndGroupsFreeDefinitions();
  for (qList** list : {&s_active, &s_free, &s_definitions}) {
    // The lists are empty by now. Nulling the pointers lets EnsureLists and ReadGroup create new
    // ones after a restart.
    qListFree(*list);
    *list = nullptr;
  }
}
