// The briefing: the script's steps at a fake frame time, and the handshake of
// the worker thread with the main thread's load (drawing only on the worker,
// the key read only on the main thread, the worker joined at the end).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fe_briefing.h"
#include "qReader.h"
#include "qrdtext.h"

namespace {

struct Record {
  std::mutex m;
  std::vector<std::thread::id> drawThreads;
  std::vector<float> progress;
  std::vector<std::string> messages, sounds;
  std::atomic<int> keysToGive{0}, keyReads{0}, pumps{0}, flushes{0};
  std::thread::id readThread;
};
Record* g_rec = nullptr;

void Draw(const BriefingView& v) {
  std::lock_guard<std::mutex> l(g_rec->m);
  g_rec->drawThreads.push_back(std::this_thread::get_id());
  g_rec->progress.push_back(v.progress);
  g_rec->messages.push_back(v.message);
}
void Sleep(int) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
void Pump() { ++g_rec->pumps; }
bool ReadKey() {
  g_rec->readThread = std::this_thread::get_id();
  ++g_rec->keyReads;
  if (g_rec->keysToGive <= 0) return false;
  --g_rec->keysToGive;
  return true;
}
void Play(const char* name) {
  std::lock_guard<std::mutex> l(g_rec->m);
  g_rec->sounds.emplace_back(name);
}
void Flush() { ++g_rec->flushes; }
const BriefingHooks kHooks = {Draw, Sleep, Pump, ReadKey, Play, Flush};

qRdrNode* Tree(const std::string& text) {
  std::string error;
  qRdrNode* n = qrdtParse(text, "briefing.qrd", &error);
  EXPECT_NE(n, nullptr) << error;
  return n;
}

class Briefing : public ::testing::Test {
protected:
  void SetUp() override {
    g_rec = &rec;
    BriefingSetHooks(&kHooks);
  }
  void TearDown() override {
    BriefingSetHooks(nullptr);
    g_rec = nullptr;
  }
  Record rec;
};

TEST_F(Briefing, ScriptSteps) {
  qRdrNode* t = Tree(R"(( ( TICKERTEXT "ab c~d^e" 0.1 ) ( BOGUS 1 ) ( WAIT 0.25 ) ( WAITFORKEY -1 ) ( CLEARTEXT ) ))");
  CBriefingScript s;
  ASSERT_EQ(s.Load(t), 4);   // the unknown keyword is skipped
  qRdrFree(t);
  s.Update(1.0f, false);
  EXPECT_EQ(s.Ticker(), "") << "nothing before the script is started";
  s.Start();
  s.Update(0.1f, false);
  EXPECT_EQ(s.Ticker(), "A");
  for (int i = 0; i < 7; ++i) s.Update(0.1f, false);
  EXPECT_EQ(s.Ticker(), "AB C\nD\tE");
  EXPECT_EQ(s.Beeps(), 5);   // none for the blank, the break or the tab
  s.Update(0.1f, false);     // WAIT begins
  s.Update(0.1f, false);
  s.Update(0.1f, false);
  EXPECT_FALSE(s.Finished());
  s.Update(0.1f, false);     // below 0: done
  for (int i = 0; i < 50; ++i) s.Update(1.0f, false);
  EXPECT_EQ(s.Ticker(), "AB C\nD\tE") << "a negative key wait waits for the key alone";
  s.Update(0.0f, true);
  s.Update(0.0f, false);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.Ticker(), "");
}

TEST_F(Briefing, TickerStopsAtItsLimit) {
  const std::string text(600, 'x');
  qRdrNode* t = Tree("( ( TICKERTEXT \"" + text + "\" 0.001 ) )");
  CBriefingScript s;
  s.Load(t);
  qRdrFree(t);
  s.Start();
  s.Update(10.0f, false);
  EXPECT_EQ(s.Ticker().size(), static_cast<size_t>(BRIEFING_TICKER_MAX));
  EXPECT_TRUE(s.Finished());
}

TEST_F(Briefing, HandshakeDrawsOnTheWorkerReadsKeysOnTheMainThreadAndJoins) {
  const std::thread::id main = std::this_thread::get_id();
  for (int run = 0; run < 2; ++run) {   // back to back: each end waits for its own worker
    ASSERT_EQ(StartBriefing(9, 9, 0), 1);
    EXPECT_TRUE(BriefingActive());
    BriefingContinue();
    for (float f : {0.1f, 0.5f, 1.0f}) BriefingProgress(f);
    BriefingSetMessage(nullptr);   // ignored
    std::thread key([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      rec.keysToGive = 1;
    });
    EndBriefing();
    key.join();
    EXPECT_FALSE(BriefingActive());
    EXPECT_EQ(rec.readThread, main);
    EXPECT_EQ(rec.keysToGive.load(), 0) << "the end waited for the key";
  }
  EXPECT_EQ(rec.pumps.load(), 6);
  EXPECT_EQ(rec.flushes.load(), 2);
  std::lock_guard<std::mutex> l(rec.m);
  ASSERT_FALSE(rec.drawThreads.empty());
  for (const std::thread::id& id : rec.drawThreads) EXPECT_NE(id, main);
  EXPECT_FLOAT_EQ(rec.progress.back(), 1.0f);
}

TEST_F(Briefing, NetworkGameRunsNoScriptAndWaitsForNoKey) {
  ASSERT_EQ(StartBriefing(1, 89, 1), 1);
  BriefingContinue();
  BriefingProgress(0.5f);
  const int readsBefore = rec.keyReads.load();
  EndBriefing();
  EXPECT_EQ(rec.keyReads.load(), readsBefore);
  EXPECT_FALSE(BriefingActive());
}

}  // namespace
