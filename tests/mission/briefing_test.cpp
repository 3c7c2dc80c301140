// The briefing: the script's steps at a fake frame time, the loading gauge,
// and the handshake of the worker thread with the main thread's load (drawing
// only on the worker, the key read only on the main thread, the worker joined
// at the end). scripts/tsan runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fe_briefing.h"
#include "qReader.h"
#include "qrdtext.h"

namespace {

// Runs the briefing against fake hooks and checks its script, its gauge and the work shared
// between the worker and the main thread. The hooks write what they are asked to do, and on which
// thread, into the Record of the running test; the mutex guards the vectors that hooks append to
// while a test may be reading, and the counters are atomic. Script tests step a CBriefingScript by
// hand with chosen frame times, while the thread tests go from StartBriefing through
// BriefingContinue and progress to EndBriefing. The last test checks the shipped data instead.
struct Record {
  std::mutex m;
  std::vector<std::thread::id> drawThreads;
  std::vector<BriefingView> views;
  std::vector<std::string> sounds;
  std::vector<float> volumes;
  std::atomic<int> keysToGive{0}, keyReads{0}, pumps{0}, flushes{0}, opens{0}, closes{0};
  std::thread::id readThread, openThread, closeThread;
  bool threadStarts = true;
  std::string file;   // the text of "briefing.qrd"; empty for none
  int gaugeFrames = 3;
};
// The hooks are plain functions without a context argument, so they reach the current test's
// record through this pointer. It must be set for as long as the hooks are installed.
Record* g_rec = nullptr;

void Draw(const BriefingView& v) {
  // The worker appends here while DrawnSoon reads the newest view on the test's thread.
  std::lock_guard<std::mutex> l(g_rec->m);
  g_rec->drawThreads.push_back(std::this_thread::get_id());
  g_rec->views.push_back(v);
}
// Ignores the time asked for and sleeps one millisecond, which keeps the tests short while still
// giving up the processor.
void Sleep(int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
void Pump() { ++g_rec->pumps; }
bool ReadKey() {
  g_rec->readThread = std::this_thread::get_id();
  ++g_rec->keyReads;
  // Each key given is used up by one read, so a count of 0 after the end shows that the press was
  // really taken.
  if (g_rec->keysToGive <= 0) return false;
  --g_rec->keysToGive;
  return true;
}
void Play(const char* name, float volume, bool) {
  std::lock_guard<std::mutex> l(g_rec->m);
  g_rec->sounds.emplace_back(name);
  g_rec->volumes.push_back(volume);
}
void Flush() { ++g_rec->flushes; }
int Open(const char*, const CBriefingScript&, const BriefingTimerDef* timer) {
  g_rec->openThread = std::this_thread::get_id();
  ++g_rec->opens;
  // The returned frame count feeds the gauge; a section without a TIMER has none.
  return timer ? g_rec->gaugeFrames : 0;
}
void Close() {
  g_rec->closeThread = std::this_thread::get_id();
  ++g_rec->closes;
}
bool StartThread() { return g_rec->threadStarts; }
qRdrNode* Load() {
  // An empty text stands for a missing briefing.qrd.
  if (g_rec->file.empty()) return nullptr;
  std::string error;
  return qrdtParse(g_rec->file, "briefing.qrd", &error);
}
// The entries are matched by position, so their order has to follow the fields of BriefingHooks.
const BriefingHooks kHooks = {Draw, Sleep, Pump, ReadKey, Play, Flush, Open, Close, StartThread, Load};

qRdrNode* Tree(const std::string& text) {
  std::string error;
  qRdrNode* n = qrdtParse(text, "briefing.qrd", &error);
  EXPECT_NE(n, nullptr) << error;
  return n;
}

// The section is named for campaign 1, mission 1. Its short interval lets the ticker finish within
// a few frames.
const char* const kSection = R"((
  C1M1 (
    SCRIPT ( ( TICKERTEXT "go" 0.01 0 0 0 ) )
    TIMER ( BITMAP "g" GUAGEBITMAP "bar" BITMAPLOC ( 40 400 ) LABELFONT 2 )
  )
))";

class Briefing : public ::testing::Test {
protected:
  void SetUp() override {
    // The record is in place before the hooks that use it, and TearDown removes the hooks before
    // clearing the pointer.
    g_rec = &rec;
    BriefingSetHooks(&kHooks);
  }
  void TearDown() override {
    BriefingSetHooks(nullptr);
    g_rec = nullptr;
  }
  // Waits (a few seconds at most) until the worker drew a view that passes.
  template <class F>
  bool DrawnSoon(F pass) {
    // Only the newest view is tested, and views in between can be missed, so a condition has to
    // describe something that lasts. The lock is released before the sleep; otherwise the worker
    // could not draw.
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard<std::mutex> l(rec.m);
        if (!rec.views.empty() && pass(rec.views.back())) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Ends the briefing with a key given from another thread a little later.
  void EndWithKey() {
    // EndBriefing blocks the main thread until a key arrives, so the key has to come from another
    // thread. That thread is joined because destroying a joinable std::thread ends the program.
    std::thread key([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      rec.keysToGive = 1;
    });
    EndBriefing();
    key.join();
  }
  Record rec;
};

TEST_F(Briefing, ScriptSteps) {
  // The ticker shows capitals, turns ~ into a line break and ^ into a tab.
  qRdrNode* t = Tree(R"(( ( TICKERTEXT "ab c~d^e" 0.1 ) ( BOGUS 1 ) ( WAIT 0.25 ) ( WAITFORKEY "KEY" 10 20 -1 ) ( CLEARTEXT ) ))");
  CBriefingScript s;
  ASSERT_EQ(s.Load(t), 4);   // the unknown keyword is skipped
  qRdrFree(t);
  s.Update(1.0f, false);
  EXPECT_EQ(s.Ticker(), "") << "nothing before the script is started";
  s.Start();
  s.Update(0.05f, false);
  EXPECT_EQ(s.Ticker(), "") << "the first character waits for its interval";
  s.Update(0.05f, false);
  EXPECT_EQ(s.Ticker(), "A");
  s.Update(5.0f, false);
  EXPECT_EQ(s.Ticker(), "AB") << "one character an update however long the frame";
  // Eight characters in all: two have been shown, and these six updates bring the blank, C, the
  // break, D, the tab and E.
  for (int i = 0; i < 6; ++i) s.Update(0.1f, false);
  EXPECT_EQ(s.Ticker(), "AB C\nD\tE");
  EXPECT_EQ(s.Beeps(), 5);   // none for the blank, the break or the tab
  EXPECT_EQ(rec.sounds.size(), 5u);
  EXPECT_EQ(rec.sounds.back(), "snd_brief_beep");
  s.Update(0.1f, false);     // WAIT begins
  s.Update(0.1f, false);
  s.Update(0.1f, false);
  EXPECT_EQ(s.Prompt(), "");
  s.Update(0.1f, false);     // below 0: done
  for (int i = 0; i < 50; ++i) s.Update(1.0f, false);
  EXPECT_EQ(s.Prompt(), "KEY") << "a negative key wait waits for the key alone";
  EXPECT_EQ(s.Ticker(), "AB C\nD\tE");
  // The key ends the wait and removes the prompt; the clearing of the text is a step of its own
  // and needs the next update.
  s.Update(0.0f, true);
  EXPECT_EQ(s.Prompt(), "");
  s.Update(0.0f, false);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.Ticker(), "");
}

TEST_F(Briefing, TickerTakesTheWholeTextButShowsNoMoreThanItsLimit) {
  const std::string text(600, 'x');
  qRdrNode* t = Tree("( ( TICKERTEXT \"" + text + "\" 0.001 ) )");
  CBriefingScript s;
  s.Load(t);
  qRdrFree(t);
  s.Start();
  // Each update takes one character even past the display limit, so 600 characters need 600
  // updates. After 599 the script must still be running, and the characters beyond the limit make
  // no beep.
  for (int i = 0; i < 599; ++i) s.Update(0.01f, false);
  EXPECT_EQ(s.Ticker().size(), static_cast<size_t>(BRIEFING_TICKER_MAX));
  EXPECT_FALSE(s.Finished());
  s.Update(0.01f, false);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.Beeps(), BRIEFING_TICKER_MAX);
}

TEST_F(Briefing, LoadPlacesTheStepsAfterAnOffsetAndShowsThePictures) {
  qRdrNode* t = Tree(R"(( ( FRAMEON "frame" 1 2 ) ( OFFSET 20 10 ) ( BLITIMAGE "map" 30 40 )
      ( TICKERTEXT "t" 0.5 5 6 2 ) ( PLAYSOUND "hum" 0.4 ) ( BLITIMAGE "map2" 0 0 )
      ( WAITFORKEY "GO" 400 300 0.5 ) ( OFFSET 0 0 ) ( FRAMEON "frame" 0 0 ) ))");
  CBriefingScript s;
  // Nine entries give seven steps, because the two OFFSET entries only change the places of what
  // follows them. With (20 10) in force the picture at (30 40) goes to (50 50). The second OFFSET
  // replaces the first rather than adding to it, which puts the last frame at (0 0).
  ASSERT_EQ(s.Load(t), 7);
  qRdrFree(t);
  const auto& st = s.Steps();
  struct Want {
    BriefingStep::Kind kind;
    int x, y;
  } const want[] = {{BriefingStep::FRAMEON, 1, 2},     {BriefingStep::BLITIMAGE, 50, 50},
                    {BriefingStep::TICKERTEXT, 25, 16}, {BriefingStep::PLAYSOUND, 0, 0},
                    {BriefingStep::BLITIMAGE, 20, 10},  {BriefingStep::WAITFORKEY, 400, 300},
                    {BriefingStep::FRAMEON, 0, 0}};
  for (size_t i = 0; i < st.size(); ++i) {
    EXPECT_EQ(st[i].kind, want[i].kind) << i;
    EXPECT_EQ(st[i].x, want[i].x) << i << " (the key prompt is not moved by the offset)";
    EXPECT_EQ(st[i].y, want[i].y) << i;
  }
  EXPECT_EQ(st[2].font, 2);
  s.Start();
  // Each of these picture steps takes an update of its own: after the first the frame is up but
  // there is no image yet.
  s.Update(0.0f, false);
  EXPECT_EQ(s.Frame(), "frame");
  EXPECT_EQ(s.Image(), "");
  s.Update(0.0f, false);
  EXPECT_EQ(s.Image(), "map");
  for (int i = 0; i < 3; ++i) s.Update(0.5f, false);   // the ticker's one character, then the sound
  // The first sound is the beep for the ticker's one character, the second is the script's own.
  ASSERT_EQ(rec.sounds.size(), 2u);
  EXPECT_EQ(rec.sounds[1], "hum");
  EXPECT_FLOAT_EQ(rec.volumes[1], 0.4f);
  s.Update(0.0f, false);
  EXPECT_EQ(s.Image(), "map2") << "the next picture replaces the last";
  // Both updates count against the half second: 0.3 leaves 0.2, and the next 0.3 takes it below
  // zero.
  s.Update(0.3f, false);
  EXPECT_EQ(s.Prompt(), "GO");
  s.Update(0.3f, false);
  EXPECT_EQ(s.Prompt(), "") << "a timed key wait ends when its time has run out";
}

TEST_F(Briefing, GaugeCyclesItsFramesAndDrawsTheBarToTheProgress) {
  CBriefingGauge three(3), none(0);
  // The starting frame is left open; the test only asks that the steps go round in threes from it.
  const int first = three.Step();
  std::vector<int> seen{first};
  for (int i = 0; i < 6; ++i) seen.push_back(three.Step());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], static_cast<int>((first + i) % 3));
  // A gauge without frames must give 0 and not divide by its count.
  EXPECT_EQ(none.Step(), 0);
  // Progress is held between 0 and 1 before it scales the width, so 1.5 draws the full 480 and
  // -0.2 nothing. NaN also has to give 0.
  const struct {
    int width;
    float progress;
    int drawn;
  } table[] = {{480, 0.0f, 0}, {480, 0.1f, 48}, {480, 0.5f, 240}, {480, 1.0f, 480},
               {480, 1.5f, 480}, {480, -0.2f, 0}, {480, std::nanf(""), 0}, {0, 0.5f, 0}};
  for (const auto& c : table)
    EXPECT_EQ(CBriefingGauge::DrawnWidth(c.width, c.progress), c.drawn) << c.progress;
}

TEST_F(Briefing, HandshakeDrawsOnTheWorkerReadsKeysOnTheMainThreadAndJoins) {
  const std::thread::id main = std::this_thread::get_id();
  rec.file = kSection;
  for (int run = 0; run < 2; ++run) {   // back to back: each end waits for its own worker
    ASSERT_EQ(StartBriefing(1, 1, 0), 1);
    EXPECT_TRUE(BriefingActive());
    EXPECT_TRUE(DrawnSoon([](const BriefingView&) { return true; })) << "the worker runs at once";
    // Before BriefingContinue the worker already draws, but the script stands still and the ticker
    // stays empty.
    EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.ticker.empty(); }));
    BriefingContinue();
    EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.ticker == "GO"; })) << "the script runs after Continue";
    for (float f : {0.1f, 0.5f}) BriefingProgress(f);
    EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.progress == 0.5f; }));
    BriefingSetMessage(nullptr);   // ignored
    // The null message before it must do no harm; this one shows because the section has a gauge.
    BriefingSetMessage("loaded");
    EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.message == "loaded" && v.gauge; }));
    EndWithKey();
    EXPECT_FALSE(BriefingActive());
    EXPECT_EQ(rec.readThread, main);
    EXPECT_EQ(rec.keysToGive.load(), 0) << "the end waited for the key";
    EXPECT_EQ(rec.closes.load(), run + 1) << "the page is freed once the worker has gone";
  }
  // One pump for each BriefingProgress call: two calls in each of two runs. The flushes come to
  // one a run.
  EXPECT_EQ(rec.pumps.load(), 4);
  EXPECT_EQ(rec.flushes.load(), 2);
  EXPECT_EQ(rec.openThread, main);
  EXPECT_EQ(rec.closeThread, main);
  std::lock_guard<std::mutex> l(rec.m);
  for (const std::thread::id& id : rec.drawThreads) EXPECT_NE(id, main);
  // The gauge's three frames, one an update.
  std::vector<int> frames;
  for (const BriefingView& v : rec.views) frames.push_back(v.gaugeFrame);
  ASSERT_GE(frames.size(), 4u);
  // The views of both runs are in one list, so the frame order has to carry on across the second
  // start as well.
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], (frames[i - 1] + 1) % 3);
}

TEST_F(Briefing, MissingSectionShowsAnEmptyPageAndStillWaitsForTheKey) {
  rec.file = kSection;
  // The file holds C1M1 alone, so mission 2 finds no section; the start still succeeds and the
  // page stays empty.
  ASSERT_EQ(StartBriefing(1, 2, 0), 1);
  BriefingContinue();
  BriefingProgress(0.7f);
  BriefingSetMessage("ignored without a gauge");
  // Progress reaches the view even when there is no gauge to draw it.
  EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.progress == 0.7f; }));
  EndWithKey();
  EXPECT_EQ(rec.keysToGive.load(), 0);
  std::lock_guard<std::mutex> l(rec.m);
  for (const BriefingView& v : rec.views) {
    EXPECT_FALSE(v.gauge);
    EXPECT_EQ(v.message, "");
    EXPECT_EQ(v.ticker, "");
  }
}

TEST_F(Briefing, NetworkGameRunsNoScriptAndWaitsForNoKey) {
  rec.file = kSection;
  ASSERT_EQ(StartBriefing(1, 1, 1), 1);
  BriefingContinue();
  BriefingProgress(0.5f);
  EXPECT_TRUE(DrawnSoon([](const BriefingView& v) { return v.progress == 0.5f; }));
  // Gives the script, with its 0.01 second interval, time to show a character if it were running
  // after all.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The reads are counted on both sides of EndBriefing, so one made while ending would be noticed.
  const int readsBefore = rec.keyReads.load();
  EndBriefing();
  EXPECT_EQ(rec.keyReads.load(), readsBefore);
  EXPECT_FALSE(BriefingActive());
  std::lock_guard<std::mutex> l(rec.m);
  for (const BriefingView& v : rec.views) EXPECT_EQ(v.ticker, "");
}

TEST_F(Briefing, AWorkerThatCannotStartLeavesTheLoadWithoutABriefing) {
  rec.file = kSection;
  rec.threadStarts = false;
  // A failed start returns 0 without opening a page. The calls after it must then do nothing, so a
  // load can go on making them without asking whether there is a briefing.
  EXPECT_EQ(StartBriefing(1, 1, 0), 0);
  EXPECT_FALSE(BriefingActive());
  BriefingContinue();
  BriefingProgress(0.5f);
  BriefingSetMessage("x");
  EndBriefing();   // returns at once: no key is waited for
  EXPECT_EQ(rec.keyReads.load(), 0);
  EXPECT_EQ(rec.pumps.load(), 0);
  EXPECT_EQ(rec.opens.load(), 0);
  EXPECT_TRUE(rec.views.empty());
}

// Every mission the build ships (a folder qbd/c<campaign>/m<mission>) has its
// briefing page in the shipped briefing.qrd: its background, its gauge and,
// outside the network map (whose script never runs), a script that types
// and waits for the key.
TEST(BriefingData, EveryShippedMissionHasItsPage) {
  namespace fs = std::filesystem;
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive(DRAXIL_RUN_DIR "/qbd/qrdr.qbd", 1), 1);
  qRdrNode* root = qRdrLoad("briefing.qrd");
  ASSERT_NE(root, nullptr);
  int missions = 0;
  for (const auto& c : fs::directory_iterator(DRAXIL_RUN_DIR "/qbd")) {
    int campaign = 0, mission = 0;
    // A plain file, or a folder whose name is not c followed by a number, is passed over.
    if (!c.is_directory() || std::sscanf(c.path().filename().c_str(), "c%d", &campaign) != 1) continue;
    for (const auto& m : fs::directory_iterator(c.path())) {
      if (!m.is_directory() || std::sscanf(m.path().filename().c_str(), "m%d", &mission) != 1) continue;
      ++missions;
      // The folder c1/m2 becomes C1M2, the form the sections are named in.
      const std::string name = "C" + std::to_string(campaign) + "M" + std::to_string(mission);
      const qRdrNode* section = qRdrFind(root, name.c_str());
      ASSERT_NE(section, nullptr) << name;
      EXPECT_NE(qRdrFind(section, "BACKGROUND_IMAGES"), nullptr) << name;
      EXPECT_NE(qRdrFind(section, "TIMER"), nullptr) << name;
      // The background and the gauge have been checked by this point, so the network map is
      // excused only from the script.
      if (mission == 89) continue;
      CBriefingScript script;
      script.Load(qRdrFind(section, "SCRIPT"));
      bool types = false, waits = false;
      for (const BriefingStep& step : script.Steps()) {
        types = types || step.kind == BriefingStep::TICKERTEXT;
        waits = waits || step.kind == BriefingStep::WAITFORKEY;
      }
      EXPECT_TRUE(types && waits) << name;
    }
  }
  // Without this an empty data folder would pass, since the loops would have nothing to check.
  EXPECT_GE(missions, 3);
  qRdrFree(root);
  qRdrDropArchives(1);
  qRdrTerm();
}

}  // namespace
