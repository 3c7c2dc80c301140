// The tokenised script cache: written by qinterpc with the interpreter's own
// tokeniser, trusted only while every script it holds is unchanged.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "interp_fixture.h"
#include "run_tool.h"

using interptest::InterpTest;
using interptest::Output;
namespace fs = std::filesystem;

namespace {

// Runs the real qinterpc tool on small scripts and then lets an interpreter run them, telling from
// macro values whether the cached tokens or the text were used. To make the two differ, a script
// is rewritten after the build with its file time put back. The first test pins the byte layout,
// and the damage test computes its offsets from it.
class Cache : public InterpTest {
 protected:
  // Tokenises the scripts (named as scripts name them) into qbd/interp.qbd.
  static int Build(const std::string& scripts) {
    fs::create_directories("qbd");
    return RunTool("qinterpc qbd/interp.qbd " + scripts).status;
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  // The script's text changes while its time stays what the cache recorded.
  static void RewriteKeepingTime(const std::string& path, const std::string& text) {
    // The time has to be taken before the write changes it.
    const auto time = fs::last_write_time(path);
    Write(path, text);
    fs::last_write_time(path, time);
  }
};

TEST_F(Cache, TheFileHoldsOneEntryPerScriptAndItsTokenRecords) {
  Write("support/fog.dw", "set FOG 1   # fog on\n\n# nothing\n");
  ASSERT_EQ(Build("'support\\fog.dw'"), 0);
  const std::string f = Bytes("qbd/interp.qbd");
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  const std::string header("\x19\x11\x97\x08\x07\0\0\0\x01\0\0\0", 12);
  ASSERT_EQ(f.substr(0, 12), header);
  // Built from a pointer, the string stops at the first zero and leaves out the padding of the
  // name field.
  EXPECT_EQ(std::string(f.data() + 12), "support\\fog.dw");
  // 0x8c is 140: the 12-byte header plus one 128-byte entry.
  EXPECT_EQ(f.substr(12 + 120 + 4, 4), std::string("\x8c\0\0\0", 4)) << "records start after the entry";
  // The record gives the text size and the word count, then the words with their end zeros: 4 + 4
  // + 2 = 10 bytes, 3 words. Four zero bytes close the script. The literal is split before the 1
  // because \01 would be read as a single octal character.
  const std::string record("\x0a\0\0\0\x03\0\0\0set\0FOG\0" "1\0\0\0\0\0", 22);
  EXPECT_EQ(f.substr(140), record) << "blank and comment lines are left out; an empty record ends the script";
}

TEST_F(Cache, AValidCacheWinsOverTheText) {
  Write("a.dw", "set FROM cache\nsource b.dw\n");
  Write("b.dw", "set B cache\n");
  ASSERT_EQ(Build("a.dw b.dw"), 0);
  RewriteKeepingTime("a.dw", "set FROM text\nsource b.dw\n");
  ASSERT_EQ(interp_.RunFile("A.DW"), 1) << "paths are compared without case";
  EXPECT_TRUE(interp_.CacheOpen());
  EXPECT_STREQ(interp_.Macro("FROM"), "cache");
  EXPECT_STREQ(interp_.Macro("B"), "cache");
  EXPECT_EQ(interp_.TextScriptCount(), 0);
  // With no file left to compare, the entry counts as unchanged.
  fs::remove("b.dw");
  interp_.RunFile("b.dw");
  EXPECT_EQ(interp_.TextScriptCount(), 0) << "the entry of a script that is gone still serves";
}

TEST_F(Cache, ATouchedScriptDisablesTheWholeCache) {
  Write("a.dw", "set A cache\n");
  Write("b.dw", "set B cache\n");
  ASSERT_EQ(Build("a.dw b.dw"), 0);
  // The time of a.dw still matches, so only b.dw can be the reason that a.dw runs from its text.
  RewriteKeepingTime("a.dw", "set A text\n");
  Write("b.dw", "set B text\n");
  // Moves the time on explicitly, since a quick rewrite might leave the same time stamp.
  fs::last_write_time("b.dw", fs::last_write_time("b.dw") + std::chrono::seconds(5));
  interp_.RunFile("a.dw");
  EXPECT_FALSE(interp_.CacheOpen());
  EXPECT_STREQ(interp_.Macro("A"), "text");
  EXPECT_EQ(interp_.TextScriptCount(), 1);
}

TEST_F(Cache, ABadHeaderIsIgnoredAndTheTextRuns) {
  Write("a.dw", "set A cache\n");
  ASSERT_EQ(Build("a.dw"), 0);
  RewriteKeepingTime("a.dw", "set A text\n");
  const std::string good = Bytes("qbd/interp.qbd");
  // One byte from each of the header's first two four-byte fields.
  for (size_t at : {0u, 4u}) {
    std::string bad = good;
    bad[at] ^= 0x40;
    Put("qbd/interp.qbd", bad);
    CQInterp fresh("interp.qbd", ".;qbd");
    fresh.RunFile("a.dw");
    EXPECT_FALSE(fresh.CacheOpen()) << "byte " << at;
    EXPECT_STREQ(fresh.Macro("A"), "text");
  }
  // 20 bytes hold the whole header but only a piece of the entry.
  Put("qbd/interp.qbd", good.substr(0, 20));
  CQInterp shortFile("interp.qbd", ".;qbd");
  shortFile.RunFile("a.dw");
  EXPECT_FALSE(shortFile.CacheOpen());
}

TEST_F(Cache, DamagedRecordsEndTheScriptWithAMessage) {
  Write("a.dw", "set A 1\nset B 2\n");
  ASSERT_EQ(Build("a.dw"), 0);
  const std::string good = Bytes("qbd/interp.qbd");
  // The first record takes 8 bytes of counts and 8 of text. The damage hits the second record's
  // size field or, four bytes on, its word count.
  const size_t second = 140 + 8 + 8;  // after "set A 1"
  struct Damage {
    size_t at;
    char byte;
  } damages[] = {{second, '\x7f'}, {second + 1, '\x7f'}, {second + 4, '\x09'}, {second + 4, '\x11'}};
  for (const Damage& d : damages) {
    std::string bad = good;
    bad[d.at] = d.byte;
    Put("qbd/interp.qbd", bad);
    CQInterp fresh("interp.qbd", ".;qbd");
    // The buffer is shared, so an earlier round's message would otherwise satisfy the check.
    Output().clear();
    fresh.SetOutput(interptest::Collect);
    fresh.RunFile("a.dw");
    EXPECT_TRUE(fresh.CacheOpen());
    EXPECT_STREQ(fresh.Macro("A"), "1");
    EXPECT_EQ(fresh.Macro("B"), nullptr);
    EXPECT_TRUE(Has("damaged token record")) << Output();
  }
  // Cuts off the closing four bytes and the last two of the second record; the first record must
  // still run.
  Put("qbd/interp.qbd", good.substr(0, good.size() - 6));
  CQInterp cut("interp.qbd", ".;qbd");
  cut.RunFile("a.dw");
  EXPECT_STREQ(cut.Macro("A"), "1");
}

TEST_F(Cache, TheToolRefusesWhatACacheCannotHold) {
  Write("long.dw", "set A " + std::string(1100, 'a') + "\n");
  // The command and its 16 arguments make 17 words.
  Write("many.dw", "c 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n");
  EXPECT_NE(Build("long.dw"), 0);
  EXPECT_NE(Build("many.dw"), 0);
  EXPECT_NE(Build("missing.dw"), 0);
  EXPECT_FALSE(fs::exists("qbd/interp.qbd")) << "a refused build writes nothing";
}

}  // namespace
