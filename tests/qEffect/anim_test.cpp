// Scripted animations: event timing, callbacks, loops and branches, the
// animation file's checks, and the snapshot round trip of a running anim.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../qClass/scene_fixture.h"
#include "qBytes.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qSave.h"
#include "qUtil.h"
#include "temp_folder.h"

namespace {

// One event: the header and a payload of the given size, fields set by the caller.
std::vector<uint8_t> Event(int type, int timing, float start, uint32_t size) {
  // Zero-filled, so a field the caller doesn't set reads as 0. The header takes 12 bytes: type,
  // timing, size at 4 and start time at 8; payloads begin at offset 12.
  std::vector<uint8_t> e(size, 0);
  e[0] = static_cast<uint8_t>(type);
  e[1] = static_cast<uint8_t>(timing);
  // The size counts the header too, so the smallest event used here is 12 bytes long. It must
  // match the vector's length, since events are packed one behind the other.
  qbytes::PutU32(e.data() + 4, size);
  qbytes::PutF32(e.data() + 8, start);
  return e;
}

// With the default timing 3 and start 0 the event runs as soon as the one before it is done, or at
// once if it is the first.
std::vector<uint8_t> Callback(uint32_t value, int timing = 3, float start = 0) {
  auto e = Event(35, timing, start, 16);
  qbytes::PutU32(e.data() + 12, value);
  return e;
}

// Ends a loop body made of the events before it. The limit counts the passes in total, so 3 means
// three runs and not three repeats after the first.
std::vector<uint8_t> Loop(int16_t limit) {
  auto e = Event(30, 3, 0, 20);
  qbytes::PutU32(e.data() + 12, 1);
  qbytes::PutU16(e.data() + 16, static_cast<uint16_t>(limit));
  return e;
}

// An interpolation of the node's x from a to b over the duration.
std::vector<uint8_t> MoveX(int node, float a, float b, float seconds, float start = 0) {
  auto e = Event(11, 3, start, 144);
  e[12] = 1;
  qbytes::PutI32(e.data() + 16, node);
  qbytes::PutF32(e.data() + 32, a);
  qbytes::PutF32(e.data() + 44, b);
  // The rate is stored beside the two end values and has to agree with them: 0 to 10 in 0.25 s
  // gives 40 per second. The duration must not be zero.
  qbytes::PutF32(e.data() + 56, (b - a) / seconds);
  qbytes::PutF32(e.data() + 140, seconds);
  return e;
}

// Joins the events without padding, in the order in which the sequence will run them.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

qEffAnim Anim(const char* name, const char* root, std::vector<uint8_t> events) {
  qEffAnim a;
  a.name = name;
  a.rootName = a.targetName = root;
  // Node 0 stays unnamed and node 1 is the root, which is why the tests pass 1 as the node of
  // their events.
  a.nodes.resize(2);
  a.nodes[1].name = root;
  a.sequences.emplace_back();
  a.sequences[0].name = "main";
  a.sequences[0].events = std::move(events);
  return a;
}

struct Calls {
  std::vector<uint32_t> values;
};

// The user pointer is the fixture's calls member, handed over in Started. Callback events arrive
// with their own value and the stop of the anim with 0, so a trailing 0 in the list marks the end.
void Record(qEffAnim*, void* user, uint32_t value) { static_cast<Calls*>(user)->values.push_back(value); }

// Takes anims through the real path: they are written to a file, loaded back, started by name and
// advanced by running the nodes' action callbacks. What happened is read from the recorded calls,
// the position of the crate and the state of the anim.
class Anims : public scene_test::Scene {
 protected:
  dwNode* world = nullptr;
  dwNode* box = nullptr;
  TempFolder temp{"qanim-test"};
  const std::filesystem::path dir = temp.Path();
  std::filesystem::path old;
  Calls calls;

  int PoolSize() const override { return 256; }

  void SetUp() override {
    Scene::SetUp();
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    qEffInit();
    // A fixed seed keeps random choices the same from run to run.
    qEffAnimSeedRandom(7);
    world = dwWorldNew();
    dwWorldSetExtents(world, 1000.0f, -1000.0f);
    dwWorldSetPartition(world, 500.0f, -500.0f);
    box = BoxedObject("crate", {-1, -1, -1}, {1, 1, 1});
    dwNodeUpdateQueued();
    dwWorldAddChild(world, box);
    qEffSetWorld(world);
    // Each frame lasts 0.1 s. The expected positions and frame counts in the tests are worked out
    // from this value.
    g_qUtlClock.gameDelta = 0.1f;
  }
  void TearDown() override {
    // Anims hold pointers to their root nodes, so they are freed before the scene is torn down.
    qEffAnimFreeAll();
    // The clock is global and would carry the step over into the next test.
    g_qUtlClock.gameDelta = 0.0f;
    Scene::TearDown();
    std::filesystem::current_path(old);
  }

  // Writes the anims (record 0 added) and loads them.
  void Load(std::vector<qEffAnim> anims) {
    qEffAnimFileImage image;
    image.anims.emplace_back();
    for (auto& a : anims) image.anims.push_back(std::move(a));
    ASSERT_EQ(qEffAnimWriteFile("anim.qrd", image), 0);
    ASSERT_EQ(qEffSetAnimQbdFile("anim.qrd"), 0);
    ASSERT_EQ(qEffAnimLoadAll(nullptr), 0);
  }

  qEffAnim* Started(const char* name) {
    qEffAnim* a = qEffAnimFind(name);
    EXPECT_NE(a, nullptr);
    // Set before the start, so that no value of the run can be missed.
    qEffAnimSetDoneCallback(a, Record, &calls);
    return qEffAnimStart(a, nullptr, nullptr);
  }

  // Lets n * 0.1 s of game time pass, as the anims advance from the node action callbacks.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) dwNodeRunActionCallbacks();
  }

  float X() {
    float x, y, z;
    dwObject3DGetTranslate(box, &x, &y, &z);
    return x;
  }

  // Matches any part of a trace line, so a test can give just the beginning of a long message.
  bool Traced(const std::string& text) {
    for (const std::string& t : scene_test::Traces())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Anims, CallbackEventsPassTheirValueAndTheStopPassesZero) {
  Load({Anim("cb", "crate", Join({Callback(7), Callback(9)}))});
  qEffAnim* a = Started("cb");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->state, Q_ANIM_RUNNING);
  Frames(1);
  // Both instantaneous events run in the first frame; the stop follows at once.
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{7, 9, 0}));
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED) << "a negative end delay leaves the anim executed";
}

TEST_F(Anims, EventClocksDecideWhenAnEventStarts) {
  // The stop's 0 is counted in calls, so 2 means that the event fired and the anim ended. For a
  // start at 0.45 s, four frames reach 0.4 s and are too few; the fifth reaches 0.5 s.
  struct Case {
    const char* what;
    int timing;
    float start;
    int frames;
    size_t calls;
  } cases[] = {
      {"a first event on the event clock waits for ever", 3, 0.5f, 20, 0},
      {"a first event on the sequence clock waits for ever", 2, 0.5f, 20, 0},
      {"on the anim clock it starts at its time", 1, 0.45f, 4, 0},
      {"on the anim clock it starts at its time", 1, 0.45f, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.values.clear();
    Load({Anim("t", "crate", Callback(1, c.timing, c.start))});
    Started("t");
    Frames(c.frames);
    EXPECT_EQ(calls.values.size(), c.calls);
    // Every case loads an anim of the same name, so the old one has to go before the next
    // qEffAnimFind.
    qEffAnimFreeAll();
  }
}

TEST_F(Anims, ATimedEventHandsTheRestOfItsFrameToTheNext) {
  // 0.25 s of movement, then one that starts as soon as the first is done.
  Load({Anim("m", "crate", Join({MoveX(1, 0, 10, 0.25f), MoveX(1, 50, 60, 1.0f)}))});
  Started("m");
  Frames(1);
  EXPECT_NEAR(X(), 4.0f, 1e-4) << "0.1 s at 40 per second";
  Frames(2);
  // The first ends 0.05 s into the third frame, and the second moves for the rest of it.
  EXPECT_NEAR(X(), 50.0f + 10.0f * 0.05f, 1e-3);
  // A whole frame at 10 per second adds 1 to the 50.5 reached before.
  Frames(1);
  EXPECT_NEAR(X(), 51.5f, 1e-3);
}

TEST_F(Anims, ALoopWithALimitRunsItsBodyThatManyTimes) {
  Load({Anim("l", "crate", Join({Callback(5), Loop(3)}))});
  qEffAnim* a = Started("l");
  // More frames than the loop needs, so a loop that ignored its limit would show up as extra
  // fives.
  Frames(10);
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{5, 5, 5, 0}));
  EXPECT_EQ(a->sequences[0].loopCount, 3);
}

TEST_F(Anims, IfElseTakesTheBranchOfItsCondition) {
  // The flag 2 used below selects the distance test. The threshold of 1e9 is so large that the
  // test passes as soon as there is a viewer position at all.
  auto ifEvent = [](uint32_t flags, float threshold) {
    auto e = Event(31, 3, 0, 24);
    qbytes::PutU32(e.data() + 12, flags);
    qbytes::PutF32(e.data() + 20, threshold);
    return e;
  };
  // Distance test without a viewer position: false, so the else branch runs.
  Load({Anim("i", "crate",
             Join({ifEvent(2, 1e9f), Callback(1), Event(32, 3, 0, 12), Callback(2), Event(34, 3, 0, 12), Callback(3)}))});
  Started("i");
  Frames(1);
  // The 3 stands behind the closing event of type 34 and is therefore recorded whichever branch
  // was taken.
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{2, 3, 0}));
  qEffAnimFreeAll();
  calls.values.clear();
  Load({Anim("i", "crate",
             Join({ifEvent(2, 1e9f), Callback(1), Event(32, 3, 0, 12), Callback(2), Event(34, 3, 0, 12), Callback(3)}))});
  // The run without a viewer has to come first, since nothing in this test takes a position away
  // again.
  qEffSetViewerPosition(0, 0, 0);
  Started("i");
  Frames(1);
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{1, 3, 0}));
}

TEST_F(Anims, AMalformedAnimIsReportedAndSkippedAndTheOthersLoad) {
  std::vector<uint8_t> bad = Callback(1);
  bad[0] = 99;   // no such event type
  std::vector<uint8_t> overlong = Callback(1);
  qbytes::PutU32(overlong.data() + 4, 400);   // runs past its block
  Load({Anim("bad", "crate", bad), Anim("long", "crate", overlong), Anim("good", "crate", Callback(4))});
  // A broken anim stays in the list and can be found by name; its state alone marks it as
  // unusable.
  EXPECT_EQ(qEffAnimFind("bad")->state, Q_ANIM_BROKEN);
  EXPECT_EQ(qEffAnimFind("long")->state, Q_ANIM_BROKEN);
  EXPECT_TRUE(Traced("Corrupt animation loaded:\n  Animation: bad"));
  EXPECT_EQ(qEffAnimStart(qEffAnimFind("bad"), nullptr, nullptr), nullptr) << "a broken anim never starts";
  EXPECT_NE(Started("good"), nullptr);
  Frames(1);
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{4, 0}));
}

TEST_F(Anims, ATruncatedOrForeignFileLoadsNothingPastItsEnd) {
  qEffAnimFileImage image;
  image.anims.emplace_back();
  image.anims.push_back(Anim("a", "crate", Callback(1)));
  image.anims.push_back(Anim("b", "crate", Callback(2)));
  ASSERT_EQ(qEffAnimWriteFile("full.qrd", image), 0);
  const auto size = std::filesystem::file_size("full.qrd");
  std::filesystem::copy_file("full.qrd", "cut.qrd");
  // The 20 bytes are missing from the end of the file, and so from the record of b, which was
  // written last.
  std::filesystem::resize_file("cut.qrd", size - 20);
  // The load's result is not checked here; what counts is which anims exist afterwards.
  qEffSetAnimQbdFile("cut.qrd");
  qEffAnimLoadAll(nullptr);
  ASSERT_NE(qEffAnimFind("a"), nullptr) << "the anim before the cut is kept";
  EXPECT_EQ(qEffAnimFind("b"), nullptr);
  qEffAnimFreeAll();
  FILE* f = std::fopen("foreign.qrd", "wb");
  const uint8_t junk[16] = {1, 2, 3, 4};
  std::fwrite(junk, 1, sizeof junk, f);
  std::fclose(f);
  qEffSetAnimQbdFile("foreign.qrd");
  qEffAnimLoadAll(nullptr);
  EXPECT_EQ(qEffAnimCount(), 0);
}

TEST_F(Anims, ABlockSizeBeyondTheFileEndsTheLoadBeforeItsBytesAreTaken) {
  qEffAnimFileImage image;
  image.anims.emplace_back();
  image.anims.push_back(Anim("a", "crate", Callback(1)));
  image.anims.push_back(Anim("b", "crate", Callback(2)));
  // A name that occurs once in the file, so that the header of the reset block can be found by a
  // text search.
  image.anims.back().reset.name = "reset_of_b";
  ASSERT_EQ(qEffAnimWriteFile("sized.qrd", image), 0);
  std::vector<uint8_t> bytes(std::filesystem::file_size("sized.qrd"));
  FILE* f = std::fopen("sized.qrd", "rb");
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  // Built from a range and not from a C string, so the zero bytes of the file don't end the text
  // early.
  const std::string text(bytes.begin(), bytes.end());
  const size_t name = text.find("reset_of_b");
  ASSERT_NE(name, std::string::npos);
  // The reset block's size sits 60 bytes into its header, after the name.
  for (uint32_t size : {0xFFFFFFFFu, 0x00FFFFFFu, static_cast<uint32_t>(bytes.size())}) {
    // Overwrites the same four bytes on each pass. The last size tried equals the length of the
    // file, which is still too much because the block begins some way into it.
    qbytes::PutU32(bytes.data() + name + 60, size);
    f = std::fopen("sized.qrd", "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    qEffSetAnimQbdFile("sized.qrd");
    qEffAnimLoadAll(nullptr);
    EXPECT_NE(qEffAnimFind("a"), nullptr) << size;
    EXPECT_EQ(qEffAnimFind("b"), nullptr) << size;
    qEffAnimFreeAll();
  }
}

TEST_F(Anims, EndDelayAndDeactivationDecideTheStateAfterTheStop) {
  // The first and third cases share the end delay of -1 and differ just in the deactivation, so it
  // is the deactivation that turns executed into invalid.
  struct Case {
    float endDelay;
    bool deactivate;
    uint8_t after;
  } cases[] = {{-1.0f, false, ANIM_STATE_EXECUTED}, {0.0f, false, Q_ANIM_IDLE}, {-1.0f, true, ANIM_STATE_INVALID}};
  for (const Case& c : cases) {
    qEffAnim a = Anim("s", "crate", MoveX(1, 0, 1, 0.15f));
    a.endDelay = c.endDelay;
    Load({a});
    qEffAnim* s = Started("s");
    if (c.deactivate) qEffAnimDeactivate(s);
    // 0.3 s, enough for the movement of 0.15 s to end and the state to settle.
    Frames(3);
    EXPECT_EQ(s->state, c.after) << "end delay " << c.endDelay;
    qEffAnimFreeAll();
  }
}

TEST_F(Anims, ASecondStartOnTheSameRootIsRefusedAndAnotherRootGetsACopy) {
  Load({Anim("c", "crate", MoveX(1, 0, 1, 5.0f))});
  qEffAnim* a = qEffAnimFind("c");
  ASSERT_EQ(qEffAnimStart(a, box, nullptr), a);
  // The anim is still running on box, as no frame has passed since its start, and the same root is
  // refused.
  EXPECT_EQ(qEffAnimStart(a, box, nullptr), nullptr);
  dwNode* other = BoxedObject("crate", {-1, -1, -1}, {1, 1, 1});
  dwNodeUpdateQueued();
  dwWorldAddChild(world, other);
  qEffAnim* copy = qEffAnimStart(a, other, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  // The copy is linked in directly behind the anim it was made from.
  EXPECT_EQ(a->next, copy);
  EXPECT_EQ(copy->root, other);
}

TEST_F(Anims, ARunningAnimComesBackFromASnapshotWhereItWas) {
  // Has to come before qEffInit, which registers its handlers with the save registry. SetUp has
  // already called qEffInit, but without this registry, so it is called again along with
  // qEffSetWorld.
  qSaveInit();
  qEffInit();   // registers the anim handlers with the registry
  qEffSetWorld(world);
  qEffAnim r = Anim("r", "crate", Join({MoveX(1, 0, 10, 1.0f), MoveX(1, 10, 0, 1.0f)}));
  // One state for each of the two nodes, in the same order, with the root's name at index 1 as in
  // Anim.
  r.nodeStates.resize(2);
  r.nodeStates[1].name = "crate";
  Load({r});
  qEffAnim* a = Started("r");
  // 1.3 s: the first movement ends after 1.0 s and the second has run for 0.3 s, so x is about 10
  // - 3 = 7.
  Frames(13);
  const float x = X();
  const float elapsed = a->elapsed;
  const uint32_t current = a->sequences[0].current;
  ASSERT_GT(current, 0u) << "the snapshot is taken in the second event";
  ASSERT_EQ(qSaveGame("snap.sav", 1), 1);
  // Moves the anim on, so that the load has something to undo.
  Frames(5);
  ASSERT_NE(a->elapsed, elapsed);
  ASSERT_EQ(qSaveLoad("snap.sav", 1), 1);
  EXPECT_EQ(a->state, Q_ANIM_RUNNING);
  EXPECT_FLOAT_EQ(a->elapsed, elapsed);
  EXPECT_EQ(a->sequences[0].current, current);
  EXPECT_NEAR(X(), x, 1e-4) << "the node state of the activation is restored";
  Frames(1);
  EXPECT_NEAR(X(), x - 1.0f, 1e-3) << "and the sequence goes on from there";
  qEffAnimFreeAll();
  qSaveTerm();
}

TEST_F(Anims, AHitUsesUpTheTriggerBeforeTheStart) {
  qEffAnim h = Anim("h", "crate", MoveX(1, 0, 1, 0.15f));
  h.startMode = Q_ANIM_ON_HIT;
  h.triggerTotal = h.triggerLeft = 50.0f;
  Load({h});
  // 50 are loaded and the first hit of 30 leaves 20. The second hit of 30 is more than that, so it
  // starts the anim.
  qEffAnim* a = qEffAnimFind("h");
  qeffAnimHitHandler(a, 30.0f, 0);
  EXPECT_FLOAT_EQ(qEffAnimGetTriggerLeft(a), 20.0f);
  EXPECT_NE(a->state, Q_ANIM_RUNNING);
  qeffAnimHitHandler(a, 30.0f, 0);
  EXPECT_EQ(a->state, Q_ANIM_RUNNING);
  Frames(3);
  EXPECT_FLOAT_EQ(qEffAnimGetTriggerLeft(a), 50.0f) << "the finish reloads the trigger";
}


// A key track of two keys: translate only, then translate and scale.
std::vector<uint8_t> KeyTrack() {
  // A head of 32 bytes and two keys. A key has 12 bytes for its channel mask, start and end, then
  // 28 for each channel: 12 + 28 = 40 with translate alone, 12 + 2 * 28 = 68 with scale as well.
  auto e = Event(12, 3, 0, 32 + 40 + 68);
  qbytes::PutI32(e.data() + 12, 1);
  uint8_t* k = e.data() + 32;
  qbytes::PutU32(k, 1);
  qbytes::PutF32(k + 4, 0.0f);
  qbytes::PutF32(k + 8, 0.5f);
  // Within a channel the base values come first and the rates follow 16 bytes later.
  qbytes::PutF32(k + 12 + 16, 10.0f);   // x rate
  k += 40;
  qbytes::PutU32(k, 1 | 4);
  qbytes::PutF32(k + 4, 0.5f);
  qbytes::PutF32(k + 8, 1.0f);
  qbytes::PutF32(k + 12, 100.0f);        // x base
  // The scale channel begins at 12 + 28 = 40. Its base is set to 1 because the zero-filled bytes
  // would otherwise scale the crate to nothing.
  for (int i = 0; i < 3; ++i) qbytes::PutF32(k + 40 + 4 * i, 1.0f);   // scale base
  return e;
}

TEST_F(Anims, AKeyTrackEndsAKeyAtItsEndValuesBeforeAKeyOfOtherChannels) {
  Load({Anim("k", "crate", KeyTrack())});
  qEffAnim* a = Started("k");
  Frames(3);
  EXPECT_NEAR(X(), 3.0f, 1e-4) << "base 0 plus 10 per second";
  Frames(3);
  // The first key was left at its end (x 5) and the second took over at 100.
  EXPECT_NEAR(X(), 100.0f, 1e-4);
  // Eleven frames in all, 1.1 s, which is past the end of the second key at 1.0 s.
  Frames(5);
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED) << "the track is done after its last key";
}

TEST_F(Anims, AMotionWithoutGroundFallsWithItsGravity) {
  auto e = Event(10, 3, 0, 252);
  qbytes::PutU32(e.data() + 12, 0x1 | 0x4 | 0x400 | 0x4000);
  qbytes::PutU16(e.data() + 16, 1);
  qbytes::PutF32(e.data() + 24, -10.0f);   // gravity
  qbytes::PutF32(e.data() + 64, 5.0f);     // initial x velocity
  qbytes::PutF32(e.data() + 248, 1.0f);    // a fixed second
  Load({Anim("f", "crate", e)});
  Started("f");
  // Ten frames make up the second. The y velocity used in them runs 0, -1, -2 up to -9, which sums
  // to -45 and, at 0.1 s each, moves the crate by -4.5 where the exact formula gives -5.
  Frames(10);
  float x, y, z;
  dwObject3DGetTranslate(box, &x, &y, &z);
  EXPECT_NEAR(x, 5.0f, 1e-3);
  // Euler steps of 0.1 s: the velocity is taken before the acceleration is added.
  EXPECT_NEAR(y, -4.5f, 1e-3);
}

TEST_F(Anims, ADistanceGateFreezesTheAnimUntilTheViewerComesNear) {
  qEffAnim g = Anim("g", "crate", MoveX(1, 0, 10, 1.0f));
  g.flags = qAnimFlag::distance_gate;
  g.farGate = 100.0f;   // squared: within 10 units
  Load({g});
  qEffAnim* a = Started("g");
  Frames(5);
  EXPECT_FLOAT_EQ(a->elapsed, 0.0f) << "no viewer position keeps it frozen";
  // The squared distance of 250000 is far beyond the gate of 100.
  qEffSetViewerPosition(500, 0, 0);
  std::vector<int> countdown;
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    // Read after each frame. In the expected list a fresh test falls on frames 1, 2, 4 and 7,
    // which set the countdown to 0, 1, 2 and 3; the frames between just count down.
    countdown.push_back(a->gateCountdown);
  }
  EXPECT_FLOAT_EQ(a->elapsed, 0.0f);
  // Each failed test waits as many frames as the shared counter says, and the counter grows.
  EXPECT_EQ(countdown, (std::vector<int>{0, 1, 0, 2, 1, 0, 3, 2, 1, 0}));
  // Now 9 against the gate of 100. The countdown has reached 0, so the next frame tests again, and
  // 12 frames leave ample room.
  qEffSetViewerPosition(3, 0, 0);
  Frames(12);
  EXPECT_GT(a->elapsed, 0.0f) << "in range once the countdown has run out";
}

TEST_F(Anims, ConsecutiveAnimsOfOneRootNameTakeSuccessiveNodes) {
  std::vector<dwNode*> crates = {box};
  for (int i = 0; i < 2; ++i) {
    crates.push_back(BoxedObject("crate", {-1, -1, -1}, {1, 1, 1}));
    dwNodeUpdateQueued();
    dwWorldAddChild(world, crates.back());
  }
  Load({Anim("a1", "crate", Callback(1)), Anim("a2", "crate", Callback(1)), Anim("a3", "crate", Callback(1)),
        Anim("a4", "crate", Callback(1))});
  std::vector<dwNode*> roots;
  // The roots are read without starting anything: they are bound while the file is loaded, in the
  // order of its anims.
  for (const char* n : {"a1", "a2", "a3", "a4"}) roots.push_back(qEffAnimFind(n)->root);
  // New nodes go to the front of the list of all nodes.
  EXPECT_EQ(roots[0], crates[2]);
  EXPECT_EQ(roots[1], crates[1]);
  EXPECT_EQ(roots[2], crates[0]);
  EXPECT_EQ(roots[3], crates[2]) << "when the nodes run out the search starts again";
}

TEST_F(Anims, WithBothDefaultsOffOnlyAttachedStartsAreRecorded) {
  qEffSetRecordActivations(0);
  qEffSetForwardActivations(0);
  Load({Anim("r", "crate", MoveX(1, 0, 1, 9.0f))});
  qEffAnim* a = qEffAnimFind("r");
  const float zero[3] = {0, 0, 0};
  qEffClearActivations();
  ASSERT_NE(qEffAnimStartAt(a, nullptr, zero, zero, zero), nullptr);
  qEffAnimStop(a);
  // Makes the stopped anim ready for another start; the activation by itself must not be recorded
  // either.
  qEffAnimActivate(a, nullptr);
  EXPECT_EQ(qEffGetActivationCount(), 0);
  ASSERT_NE(qEffAnimStartAttached(a, nullptr, box, zero, zero), nullptr);
  ASSERT_EQ(qEffGetActivationCount(), 1);
  EXPECT_EQ(qEffGetActivationKind(0), 3);
  qEffAnimStop(a);
  qEffAnimActivate(a, nullptr);
  // The override flag makes the anim's own record_value count in place of the global default,
  // which is still off.
  a->flags |= qAnimFlag::record_override | qAnimFlag::record_value;
  qEffAnimStart(a, nullptr, nullptr);
  EXPECT_EQ(qEffGetActivationCount(), 2) << "the anim's own flags ask for it";
  // Both defaults are global and TearDown doesn't restore them, so they are switched back on here
  // for the tests that follow.
  qEffSetRecordActivations(1);
  qEffSetForwardActivations(1);
}

TEST_F(Anims, AnAnimExecutedAtTheSaveIsExecutedAfterTheRestore) {
  qSaveInit();
  qEffInit();
  qEffSetWorld(world);
  Load({Anim("once", "crate", Callback(1)), Anim("later", "crate", MoveX(1, 0, 1, 9.0f))});
  qEffAnim* once = Started("once");
  Frames(1);
  ASSERT_EQ(once->state, ANIM_STATE_EXECUTED);
  ASSERT_EQ(qSaveGame("snap.sav", 1), 1);
  // Takes the anim out of the executed state, so that finding it executed after the load proves
  // the restore.
  qEffAnimActivate(once, nullptr);
  ASSERT_EQ(once->state, Q_ANIM_IDLE);
  // Started after the save, so the snapshot knows nothing of it and the load has to end it.
  qEffAnim* later = qEffAnimStart(qEffAnimFind("later"), nullptr, nullptr);
  ASSERT_EQ(later->state, Q_ANIM_RUNNING);
  ASSERT_EQ(qSaveLoad("snap.sav", 1), 1);
  EXPECT_EQ(once->state, ANIM_STATE_EXECUTED);
  EXPECT_NE(later->state, Q_ANIM_RUNNING) << "the activations of the running mission are undone first";
  qEffAnimFreeAll();
  qSaveTerm();
}

TEST_F(Anims, ADormantSequenceRunsOnlyWhenWoken) {
  auto wake = Event(22, 3, 0, 48);
  // Five bytes take in the terminating zero; the rest of the name field up to offset 44 is already
  // zero.
  std::memcpy(wake.data() + 12, "side", 5);
  qbytes::PutI32(wake.data() + 44, -1);
  qEffAnim a = Anim("w", "crate", Join({Callback(1), wake}));
  a.sequences.emplace_back();
  a.sequences[1].name = "side";
  // Both fields are needed: state keeps the sequence asleep at the start, and rewindState is what
  // it goes back to after its last event.
  a.sequences[1].state = a.sequences[1].rewindState = Q_SEQ_DORMANT;
  a.sequences[1].events = Callback(2);
  qEffAnim sleeper = a;
  sleeper.name = "z";
  // Drops "main" and leaves the dormant "side" as the single sequence, so there is nothing left
  // that could wake it.
  sleeper.sequences.erase(sleeper.sequences.begin());
  Load({a, sleeper});
  Started("w");
  Frames(1);
  // The woken sequence runs within the same frame, and the stop waits until it is done too.
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{1, 2, 0}));
  EXPECT_EQ(qEffAnimFind("w")->sequences[1].state, Q_SEQ_DORMANT) << "back to sleep after its last event";
  calls.values.clear();
  Started("z");
  Frames(1);
  EXPECT_EQ(calls.values, (std::vector<uint32_t>{0})) << "an anim whose sequences all sleep stops at once";
}

TEST_F(Anims, ASourceOfAnotherTimeRejectsTheFileAndAMissingOneIsPassedOver) {
  FILE* f = std::fopen("source.txt", "wb");
  std::fputs("anim", f);
  std::fclose(f);
  struct stat st {};
  ASSERT_EQ(stat("source.txt", &st), 0);
  // The file stores source times as 32-bit seconds, so the comparison value is cut to the same
  // width.
  const auto mtime = static_cast<uint32_t>(st.st_mtime);
  struct Case {
    const char* path;
    int64_t shift;
    bool loads;
  } cases[] = {{"source.txt", 0, true}, {"source.txt", 100, false}, {"gone\\source.txt", 100, true}};
  for (const Case& c : cases) {
    qEffAnimFileImage image;
    // The shift falsifies the recorded time, not the file. The third case records a path that
    // can't be found, and its wrong time is then ignored, although its last part names a file that
    // exists here.
    image.sources.emplace_back(c.path, static_cast<uint32_t>(mtime + c.shift));
    image.anims.emplace_back();
    image.anims.push_back(Anim("a", "crate", Callback(1)));
    ASSERT_EQ(qEffAnimWriteFile("src.qrd", image), 0);
    qEffSetAnimQbdFile("src.qrd");
    qEffAnimLoadAll(nullptr);
    EXPECT_EQ(qEffAnimFind("a") != nullptr, c.loads) << c.path << " " << c.shift;
    qEffAnimFreeAll();
  }
}
}  // namespace
