// Reader trees: loading through the archive list, search order, getter rules and
// the refusal of malformed trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "reader_bytes.h"
#include "temp_folder.h"

namespace {

// Reports caught by the trace hook, in order. The hook is a plain function without a context
// argument, so they have to be kept in a global; the text is copied because the pointer is only
// the caller's.
std::vector<std::string> g_traces;
void CollectTrace(int, const char*, int, const char* text) { g_traces.push_back(text); }

using namespace rdrbytes;

// Lets a unique_ptr release a whole tree through qRdrFree. The pointer skips the deleter when it
// is null, as after a failed load.
struct TreeDeleter {
  void operator()(qRdrNode* n) const { qRdrFree(n); }
};
using Tree = std::unique_ptr<qRdrNode, TreeDeleter>;
// Gives an empty Tree when the bytes are refused. The bytes are often a temporary that is gone
// before the tree is read, so a tree must not point into them.
Tree Parse(const Bytes& b) { return Tree(qRdrParse(b.data(), b.size(), "test")); }

// Each test builds its archives in a temporary folder and loads trees from them by name, or parses
// bytes directly. The archive list and the trace hook are global state, so SetUp and TearDown
// bring both back to a known start; a test that needs archives calls qRdrInit itself.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
    g_traces.clear();
    qTraceSetHook(CollectTrace);
  }
  void TearDown() override {
    // The archives are let go here, before the fixture's members and with them m_temp are
    // destroyed. The hook goes last, so a report made while stopping is still caught.
    qRdrTerm();
    qTraceSetHook(nullptr);
  }

  // Writes an archive of the given name and entries and returns its full path. The checks are
  // EXPECT because ASSERT needs a function returning void. Close comes before the path is handed
  // out, so the reader opens a finished file.
  std::string MakeArchive(const char* file, std::initializer_list<std::pair<const char*, Bytes>> entries) {
    std::string path = m_dir + "/" + file;
    CQarArchive a;
    EXPECT_EQ(a.Create(path.c_str()), 1);
    for (const auto& [name, bytes] : entries)
      EXPECT_EQ(a.AddEntry(name, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(a.Close(), 1);
    return path;
  }

  // The int under key "v" of the tree loaded by that name, or -1 when it does not load.
  static int LoadedValue(const char* name) {
    // The getter leaves v alone when it finds no int, so -1 also stands for a tree without a
    // usable "v". Test values must therefore differ from -1.
    Tree t(qRdrLoad(name));
    int v = -1;
    if (t) qRdrGetInt(t.get(), "v", &v);
    return v;
  }

  TempFolder m_temp{"qreader-test"};
  std::string m_dir;
};

TEST_F(ReaderTest, LoadDropsTheDirectoryAndIgnoresLetterCase) {
  qRdrInit(nullptr);
  ASSERT_EQ(qRdrAddArchive(MakeArchive("r.qbd", {{"dialog.qrd", L({S("v"), I(7)})}}).c_str(), 1), 1);
  for (const char* name : {"dialog.qrd", "DIALOG.QRD", "..\\data\\common\\qrdr\\Dialog.qrd",
                           "c:\\game\\dialog.QRD", "some/dir/dialog.qrd", "d:dialog.qrd"})
    EXPECT_EQ(LoadedValue(name), 7) << name;
  // The extension is part of the name and has to match in full; "dir\" leaves no name once the
  // directory is dropped.
  for (const char* name : {"dialog", "dialog.qrdx", "", "dir\\"})
    EXPECT_EQ(LoadedValue(name), -1) << name;
  EXPECT_EQ(qRdrLoad(nullptr), nullptr);
}

TEST_F(ReaderTest, FirstArchiveAddedWinsAndTheDefaultSurvivesADrop) {
  std::string mission1 = MakeArchive("m1.qbd", {{"x.qrd", L({S("v"), I(10)})}});
  std::string base = MakeArchive("base.qbd", {{"x.qrd", L({S("v"), I(1)})}, {"y.qrd", L({S("v"), I(2)})}});
  std::string mission2 = MakeArchive("m2.qbd", {{"x.qrd", L({S("v"), I(20)})}, {"z.qrd", L({S("v"), I(3)})}});
  qRdrInit(nullptr);
  // The second argument marks the default archive: 0 for the mission, 1 for the base. The mission
  // is added first, so its x.qrd, 10, hides the base's 1.
  ASSERT_EQ(qRdrAddArchive(mission1.c_str(), 0), 1);
  ASSERT_EQ(qRdrAddArchive(base.c_str(), 1), 1);
  EXPECT_EQ(LoadedValue("x.qrd"), 10);
  EXPECT_EQ(LoadedValue("y.qrd"), 2) << "entries missing from the first archive come from the next";

  // Drops all but the default, so mission2 is then added behind base and can supply only what base
  // lacks: z.qrd, but not x.qrd.
  qRdrDropArchives(0);
  EXPECT_EQ(LoadedValue("x.qrd"), 1);
  ASSERT_EQ(qRdrAddArchive(mission2.c_str(), 0), 1);
  EXPECT_EQ(LoadedValue("x.qrd"), 1) << "the default is first after a drop";
  EXPECT_EQ(LoadedValue("z.qrd"), 3);

  // With 1 the default goes too, along with its mark. Otherwise the later drop with 0 could keep
  // an archive that was added as an ordinary one.
  qRdrDropArchives(1);
  EXPECT_EQ(LoadedValue("x.qrd"), -1);
  ASSERT_EQ(qRdrAddArchive(mission2.c_str(), 0), 1);
  qRdrDropArchives(0);
  EXPECT_EQ(LoadedValue("x.qrd"), -1) << "the default was cleared by the full drop";
}

TEST_F(ReaderTest, ArchivesThatCannotBeOpenedAreNotAdded) {
  qRdrInit(nullptr);
  EXPECT_EQ(qRdrAddArchive((m_dir + "/missing.qbd").c_str(), 1), 0);
  std::string junk = m_dir + "/junk.qbd";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not an archive", f);
  std::fclose(f);
  EXPECT_EQ(qRdrAddArchive(junk.c_str(), 1), 0);
  EXPECT_EQ(qRdrAddArchive(nullptr, 1), 0);
  // The refused archives were offered as the default; a drop that spares the default must cope
  // with none having been set.
  qRdrDropArchives(0);
  EXPECT_EQ(LoadedValue("x.qrd"), -1);
}

TEST_F(ReaderTest, StartAndStopAreSafeToRepeat) {
  // The archive file is written before the add is refused, so the same file serves the add after
  // the start below.
  EXPECT_EQ(qRdrAddArchive(MakeArchive("a.qbd", {{"x.qrd", L({S("v"), I(5)})}}).c_str(), 1), 0)
      << "no archive list before the start";
  qRdrDropArchives(0);
  EXPECT_EQ(qRdrInit("..\\data\\common\\qrdr"), 0);
  ASSERT_EQ(qRdrAddArchive((m_dir + "/a.qbd").c_str(), 1), 1);
  EXPECT_EQ(qRdrInit(nullptr), 0);
  EXPECT_EQ(LoadedValue("x.qrd"), 5) << "a second start keeps the archive list";
  EXPECT_EQ(qRdrTerm(), 0);
  EXPECT_EQ(qRdrTerm(), 0);
  // Dropping and loading after the stop must do no harm, with no list to work on.
  qRdrDropArchives(1);
  EXPECT_EQ(LoadedValue("x.qrd"), -1);
  EXPECT_EQ(qRdrInit(nullptr), 0);
  EXPECT_EQ(LoadedValue("x.qrd"), -1) << "a restart begins with no archives";
}

TEST_F(ReaderTest, SearchTakesTheFirstMatchInDocumentOrder) {
  // A list is a flat run in which a key is followed by its value. Index 0 holds the length, so "a"
  // is element 1, its value 2 and the inner list 3.
  Tree t = Parse(L({S("a"), I(1), L({S("b"), I(2), S("a"), I(3)}), S("b"), I(4),
                    L({S("x"), S("k")}), S("k"), I(5),
                    S("name"), S("target"), S("target"), I(6),
                    S("last")}));
  ASSERT_TRUE(t);
  // Type 0 marks a key for which the search must return null.
  struct Case {
    const char* key;
    int type;
    int value;   // int value, or for strings 0
  } cases[] = {
      {"b", QRDR_INT, 2},        // met inside the inner list first
      {"a", QRDR_INT, 1},
      {"k", QRDR_INT, 5},        // the inner "k" ends its list and has no value
      {"target", QRDR_STRING, 0},  // a string value equal to the key matches too
      {"A", 0, 0},               // case-sensitive
      {"last", 0, 0},            // last element: no value
      {"missing", 0, 0},
  };
  for (const Case& c : cases) {
    // The search goes into an inner list when it meets it, before the elements after it. So "b"
    // gives 2 from inside, not the outer 4, and "target" matches first as the value of "name" and
    // returns the string that follows.
    const qRdrNode* v = qRdrFind(t.get(), c.key);
    if (c.type == 0) {
      EXPECT_EQ(v, nullptr) << c.key;
      continue;
    }
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_EQ(v->type, c.type) << c.key;
    if (c.type == QRDR_INT) {
      EXPECT_EQ(v->value.i, c.value) << c.key;
    } else {
      EXPECT_STREQ(v->value.s, "target");
    }
  }
  const qRdrNode* inner = &t->value.list[3];
  // Starting at element 3 passes over the outer "a" and enters the inner list, where "a" has the
  // value 3.
  EXPECT_EQ(qRdrFindFrom(t.get(), "a", 3)->value.i, 3) << "a start index skips earlier elements";
  EXPECT_EQ(qRdrFind(inner, "b")->value.i, 2);
  EXPECT_EQ(qRdrFind(nullptr, "a"), nullptr);
  EXPECT_EQ(qRdrFind(&t->value.list[2], "a"), nullptr) << "an int is not a list";
}

TEST_F(ReaderTest, GettersAcceptOnlySuitableValuesAndKeepTheDefaultOtherwise) {
  Tree t = Parse(L({S("int"), I(42), S("float"), F(2.5f), S("str"), S("text"),
                    S("intList"), L({I(7), S("more")}), S("floatList"), L({F(1.5f)}),
                    S("strList"), L({S("first"), I(2)}), S("empty"), L({}),
                    S("byte"), I(0x1FF), S("neg"), I(-3)}));
  ASSERT_TRUE(t);
  // What each getter makes of one key. A list stands for its first element, an int also serves as
  // a float, but a float does not serve as an int.
  struct Case {
    const char* key;
    int intOk, intValue;
    int floatOk;
    float floatValue;
    const char* text;
  } cases[] = {
      {"int", 1, 42, 1, 42.0f, nullptr},
      {"float", 0, 0, 1, 2.5f, nullptr},
      {"str", 0, 0, 0, 0, "text"},
      {"intList", 1, 7, 1, 7.0f, nullptr},
      {"floatList", 0, 0, 1, 1.5f, nullptr},
      {"strList", 0, 0, 0, 0, "first"},
      {"empty", 0, 0, 0, 0, nullptr},
      {"neg", 1, -3, 1, -3.0f, nullptr},
      {"missing", 0, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    // -99 occurs nowhere in the tree, so finding it afterwards shows that a failed getter did not
    // write to its output. Callers rely on this to set their default first.
    int i = -99;
    EXPECT_EQ(qRdrGetInt(t.get(), c.key, &i), c.intOk) << c.key;
    EXPECT_EQ(i, c.intOk ? c.intValue : -99) << c.key;
    int32_t l = -99;
    EXPECT_EQ(qRdrGetLong(t.get(), c.key, &l), c.intOk) << c.key;
    EXPECT_EQ(l, c.intOk ? c.intValue : -99) << c.key;
    float f = -99.0f;
    EXPECT_EQ(qRdrGetFloat(t.get(), c.key, &f), c.floatOk) << c.key;
    EXPECT_EQ(f, c.floatOk ? c.floatValue : -99.0f) << c.key;
    const char* s = qRdrGetString(t.get(), c.key);
    if (c.text) {
      EXPECT_STREQ(s, c.text) << c.key;
    } else {
      EXPECT_EQ(s, nullptr) << c.key;
    }
  }
  uint8_t b = 9;
  // An int too large for a byte is not refused: 0x1FF keeps its low eight bits, 0xFF.
  EXPECT_EQ(qRdrGetByte(t.get(), "byte", &b), 1);
  EXPECT_EQ(b, 0xFF);
  b = 9;
  EXPECT_EQ(qRdrGetByte(t.get(), "float", &b), 0);
  EXPECT_EQ(b, 9);
  int i = 5;
  EXPECT_EQ(qRdrGetInt(nullptr, "int", &i), 0);
  EXPECT_EQ(i, 5);
}

TEST_F(ReaderTest, Int3TakesIntsTruncatesFloatsAndSkipsTheRest) {
  Tree t = Parse(L({S("mixed"), L({I(1), F(2.9f), S("s"), I(7)}),
                    S("negative"), L({F(-2.9f), I(-1), F(3.0e9f)}),
                    S("short"), L({I(1), I(2)}), S("plain"), I(4)}));
  ASSERT_TRUE(t);
  int v[3] = {-1, -1, -1};
  // The result is 1 although the third slot was skipped. Slots follow the element positions, so
  // the string uses up slot 2 and the 7 behind it is not moved forward.
  EXPECT_EQ(qRdrGetInt3(t.get(), "mixed", v), 1);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], -1);
  int w[3] = {-5, -5, -5};
  EXPECT_EQ(qRdrGetInt3(t.get(), "negative", w), 1);
  EXPECT_EQ(w[0], -2) << "toward zero";
  EXPECT_EQ(w[1], -1);
  // 3.0e9 exceeds the largest int, 2147483647, and converting it would be undefined in C++.
  EXPECT_EQ(w[2], -5) << "a float beyond the int range keeps the slot";
  for (const char* key : {"short", "plain", "missing"}) {
    int u[3] = {8, 8, 8};
    // Two elements are too few: the call fails without writing the first one, so the caller's
    // defaults are not half replaced.
    EXPECT_EQ(qRdrGetInt3(t.get(), key, u), 0) << key;
    EXPECT_EQ(u[0], 8) << key;
  }
}

TEST_F(ReaderTest, TreesReadAsWrittenAndEncodeBack) {
  Bytes bytes = L({S(""), I(-1), F(-0.0f), L({}), L({L({S("deep")})}), S("a\\b c")});
  Tree t = Parse(bytes);
  ASSERT_TRUE(t);
  const qRdrNode* a = t->value.list;
  EXPECT_EQ(a[0].type, QRDR_INT);
  // Six children plus the length slot itself give 7.
  EXPECT_EQ(a[0].value.i, 7) << "element 0 holds the length, children plus one";
  EXPECT_EQ(a[1].type, QRDR_STRING);
  EXPECT_STREQ(a[1].value.s, "") << "an empty string is a terminated empty text";
  EXPECT_EQ(a[4].value.list[0].value.i, 1) << "an empty list has N = 1";
  EXPECT_STREQ(a[6].value.s, "a\\b c");
  std::vector<uint8_t> out;
  ASSERT_EQ(qRdrEncode(t.get(), &out), 1);
  // Comparing bytes also catches what comparing values would miss, such as a lost sign of -0.0,
  // which equals 0.0 as a float.
  EXPECT_EQ(out, bytes);
  EXPECT_EQ(qRdrFree(nullptr), 0);
}

// The count and element access that every reader of lists goes through:
// bounded at both ends, and safe on a node whose elements qRdrFreeNode has
// released (it keeps the node's type).
TEST_F(ReaderTest, ListCountAndElementAccessAreBounded) {
  Tree t = Parse(L({I(7), L({}), S("x")}));
  ASSERT_TRUE(t);
  EXPECT_EQ(qRdrListLen(nullptr), 0);
  // The count leaves out the length slot, so valid indices run from 1 to the count: here 1 to 3,
  // with 0 and 4 refused.
  EXPECT_EQ(qRdrListLen(t.get()), 3);
  ASSERT_NE(qRdrListAt(t.get(), 1), nullptr);
  EXPECT_EQ(qRdrListAt(t.get(), 1)->value.i, 7);
  EXPECT_EQ(qRdrListLen(qRdrListAt(t.get(), 1)), 0) << "an int is no list";
  EXPECT_EQ(qRdrListLen(qRdrListAt(t.get(), 2)), 0) << "the empty list";
  EXPECT_EQ(qRdrListAt(qRdrListAt(t.get(), 2), 1), nullptr);
  EXPECT_STREQ(qRdrListAt(t.get(), 3)->value.s, "x");
  for (int i : {-1, 0, 4}) EXPECT_EQ(qRdrListAt(t.get(), i), nullptr) << i;
  qRdrNode freed{};
  // The node itself is on the stack, so it is released with qRdrFreeNode, which frees the elements
  // and not the node, instead of qRdrFree.
  ASSERT_EQ(qRdrMakeList(&freed, 2), 1);
  EXPECT_EQ(qRdrListLen(&freed), 2);
  qRdrFreeNode(&freed);
  EXPECT_EQ(qRdrListLen(&freed), 0);
  EXPECT_EQ(qRdrListAt(&freed, 1), nullptr);
}

TEST_F(ReaderTest, MalformedTreesFailTheWholeLoad) {
  Bytes nested = I(1);
  // The int inside counts as a level: QRDR_MAX_DEPTH lists around it are one level too many, one
  // list fewer just fits.
  for (int i = 0; i < QRDR_MAX_DEPTH; ++i) nested = L({nested});
  Bytes deepest = I(1);
  for (int i = 0; i < QRDR_MAX_DEPTH - 1; ++i) deepest = L({deepest});
  ASSERT_TRUE(Parse(deepest)) << "the deepest nesting allowed still loads";
  // Each row breaks one rule. A list count includes its length slot, so Raw({4, 3}) promises two
  // children and I(1) supplies one. The count 0x40000000 times four bytes would wrap to 0 in 32
  // bits, so a size check by plain multiplication would let it pass.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"no bytes", {}},
      {"bad type word at the root", Raw({5, 0})},
      {"type word 0", Raw({0, 0})},
      {"bad type word inside a list", Cat(Raw({4, 3, 9}), I(1))},
      {"bad type word before valid data", Cat(Raw({4, 3, 0xFFFFFFFF, 1}), I(2))},
      {"string length 0xFFFFFFFF", Raw({3, 0xFFFFFFFF})},
      {"string one byte longer than the entry", Cat(Raw({3, 5}), Bytes{'a', 'b', 'c', 'd'})},
      {"list count 0", Raw({4, 0})},
      {"list count larger than the entry", Raw({4, 0x40000000})},
      {"list count one too many", Cat(Raw({4, 3}), I(1))},
      {"nested deeper than allowed", nested},
      {"bytes after the root", Cat(I(1), Bytes{0})},
      {"a second root", Cat(I(1), I(2))},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a report left by an earlier one cannot satisfy the check
    // below.
    g_traces.clear();
    EXPECT_FALSE(Parse(c.bytes)) << c.what;
    EXPECT_FALSE(g_traces.empty()) << c.what << ": no report";
  }
  g_traces.clear();
  EXPECT_FALSE(Parse(Raw({7, 0})));
  ASSERT_FALSE(g_traces.empty());
  // The text is compared in full and must be the first report, so rewording it in the reader
  // breaks this test.
  EXPECT_EQ(g_traces[0], "Invalid reader node type in qRdrRead()");

  Bytes good = L({S("key"), L({I(1), F(2.0f), S("xyz")}), S("k2"), L({})});
  // Tries every proper prefix, so a cut falls inside and between all kinds of field. The full tree
  // must load afterwards, which shows that the cut was the cause.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(Parse(Bytes(good.begin(), good.begin() + static_cast<long>(n)))) << "cut at " << n;
  EXPECT_TRUE(Parse(good));
}

TEST_F(ReaderTest, MalformedEntryInAnArchiveLoadsAsNull) {
  qRdrInit(nullptr);
  // Damage inside an entry does not stop the archive from being added; it shows only when that
  // entry is loaded. "cut.qrd" ends after the type word of its only child.
  ASSERT_EQ(qRdrAddArchive(MakeArchive("bad.qbd", {{"bad.qrd", Raw({4, 0})}, {"cut.qrd", Raw({4, 2, 3})},
                                                    {"empty.qrd", {}}}).c_str(), 1), 1);
  for (const char* name : {"bad.qrd", "cut.qrd", "empty.qrd"}) {
    g_traces.clear();
    EXPECT_EQ(qRdrLoad(name), nullptr) << name;
    ASSERT_FALSE(g_traces.empty()) << name;
    // The last report is the one checked, since the parser may already have reported the fault
    // without knowing the entry.
    EXPECT_NE(g_traces.back().find(name), std::string::npos) << "the report names the entry";
  }
}

// The error log names each damaged entry and archive once, however often the
// game asks for them again.
TEST_F(ReaderTest, DamagedTreesAndArchivesAreNamedInTheErrorLogOnce) {
  qRdrInit(nullptr);
  // What has already been logged is remembered across tests, so without the reset a fault logged
  // earlier could be missing here.
  qErrDataFaultReset();
  std::string archive = MakeArchive("bad.qbd", {{"bad.qrd", Raw({4, 0})}, {"cut.qrd", Raw({4, 2, 3})},
                                                {"good.qrd", L({S("v"), I(7)})}});
  std::string junk = m_dir + "/junk.qbd";
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not an archive", f);
  std::fclose(f);
  testing::internal::CaptureStderr();
  ASSERT_EQ(qRdrAddArchive(archive.c_str(), 1), 1);
  // Each pass makes four damaged requests, twelve in all, and they must leave four lines. The good
  // and the absent tree must add none.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(qRdrAddArchive(junk.c_str(), 0), 0);
    EXPECT_EQ(qRdrAddArchive((m_dir + "/missing.qbd").c_str(), 0), 0);
    EXPECT_EQ(LoadedValue("bad.qrd"), -1);
    EXPECT_EQ(LoadedValue("cut.qrd"), -1);
    EXPECT_EQ(LoadedValue("good.qrd"), 7);
    EXPECT_EQ(LoadedValue("absent.qrd"), -1);
  }
  std::string log = testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  // Takes only lines that end in a newline; a last piece without one is not counted.
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(log.substr(at, end - at));
  // Counts the lines that hold both texts. An empty second text is found in any line, so
  // "junk.qbd" is in effect searched for alone.
  auto count = [&](const std::string& a, const std::string& b) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
    });
  };
  // The line has to name the entry and its archive together, so that a damaged file can be found
  // from the log.
  EXPECT_EQ(count("bad.qrd", archive), 1) << log;
  EXPECT_EQ(count("cut.qrd", archive), 1) << log;
  EXPECT_EQ(count("junk.qbd", ""), 1) << log;
  EXPECT_EQ(count("missing.qbd", "not there"), 1) << log;
  // A tree no archive holds is not damage: its readers run on their defaults.
  EXPECT_EQ(lines.size(), 4u) << log;
}

}  // namespace
