// The save registry: handler order, chunk routing, the header check, failed
// writes and the temporary streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qSave.h"
#include "temp_folder.h"

namespace {

// One call of a load handler. The chunk's bytes are copied with their given size, so empty data
// and embedded zeros can be checked after the load has returned.
struct Delivery {
  std::string handler, chunk, data;
};

// What the test handlers saw; each handler's user data is its name.
std::vector<Delivery> g_loads;
std::vector<std::string> g_saves;
// The name of the handler whose delivery makes LoadRecord stop the load; null lets every chunk
// through.
const char* g_stopAfter = nullptr;

// The user data must be a C string: with "First" the chunk holds "data of First" and lands in the
// archive as "First/chunk".
void SaveOneChunk(qSaveContext* context, void* user) {
  const char* name = static_cast<const char*>(user);
  g_saves.push_back(name);
  std::string data = std::string("data of ") + name;
  qSaveWriteChunk(context, "chunk", data.data(), static_cast<uint32_t>(data.size()));
}

// The delivery is recorded before the stop is asked for, so the chunk that stops a load still
// counts in g_loads.
void LoadRecord(qSaveContext* context, const char* chunk, const void* data, uint32_t size, void* user) {
  const char* name = static_cast<const char*>(user);
  g_loads.push_back({name, chunk, std::string(static_cast<const char*>(data), size)});
  if (g_stopAfter && std::strcmp(g_stopAfter, name) == 0) qSaveStopLoad(context);
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The bytes of a header entry: the size word and the value.
std::string Header(uint32_t first, uint32_t value) {
  std::string h(8, '\0');
  // Both words are stored low byte first: Header(8, 0x01020304) gives 08 00 00 00 04 03 02 01.
  for (int i = 0; i < 4; ++i) {
    h[i] = static_cast<char>(first >> (8 * i));
    h[4 + i] = static_cast<char>(value >> (8 * i));
  }
  return h;
}

class SaveRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    // These globals outlive a fixture object, so what an earlier test left would otherwise show up
    // in this one's counts.
    g_loads.clear();
    g_saves.clear();
    g_stopAfter = nullptr;
    ASSERT_EQ(qSaveInit(), 0);
  }
  void TearDown() override {
    qSaveTerm();
  }
  // The name doubles as the handler's user data. The cast only drops const, since both callbacks
  // just read it; the tests pass string literals, which stay valid until the load.
  void Register(const char* name, int order) {
    ASSERT_EQ(qSaveRegister(name, SaveOneChunk, LoadRecord, order, const_cast<char*>(name)), 1) << name;
  }
  std::vector<std::string> EntryNames(const std::string& file) {
    CQarArchive ar;
    std::vector<std::string> names;
    EXPECT_TRUE(ar.OpenRead(file.c_str()));
    // The length is capped at 64, so a name with no terminator within that span doesn't run on
    // into other memory.
    for (int i = 0; i < ar.GetCount(); ++i) names.push_back(std::string(ar.GetEntry(i)->name, strnlen(ar.GetEntry(i)->name, 64)));
    return names;
  }
  // Writes an archive by hand: each entry a name and its bytes.
  void WriteArchive(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Entries keep the order given and bypass the registry, so a test can leave out the header,
    // damage it, or use names no handler has.
    CQarArchive ar;
    ASSERT_TRUE(ar.Create(file.c_str()));
    for (const auto& [name, data] : entries)
      ASSERT_TRUE(ar.AddEntry(name.c_str(), data.data(), static_cast<uint32_t>(data.size())));
    ASSERT_TRUE(ar.Close());
  }
  // Must stay declared before dir, which is initialised from it; members are built in declaration
  // order.
  TempFolder m_temp{"qsave-test"};
  const std::string dir = m_temp.Path() + "/";
};

TEST_F(SaveRegistry, HandlersSaveInAscendingOrderWhateverTheirRegistration) {
  Register("Late", 2000);
  Register("Early", 1000);
  Register("AlsoEarly", 1000);
  Register("First", 50);
  std::string file = dir + "snap.102";
  ASSERT_EQ(qSaveGame(file.c_str(), 0x01020304), 1);
  // Early and AlsoEarly share order 1000 and come out in the order they were registered.
  EXPECT_EQ(g_saves, (std::vector<std::string>{"First", "Early", "AlsoEarly", "Late"}));
  EXPECT_EQ(EntryNames(file), (std::vector<std::string>{"qSaveHeader", "First/chunk", "Early/chunk",
                                                         "AlsoEarly/chunk", "Late/chunk"}));
  CQarArchive ar;
  ASSERT_TRUE(ar.OpenRead(file.c_str()));
  char header[8];
  // Goes in as the room in the buffer.
  uint32_t size = sizeof header;
  ASSERT_EQ(ar.ReadEntry(0, header, &size), QAR_OK);
  EXPECT_EQ(std::string(header, 8), Header(8, 0x01020304));
  ar.Close();
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  ASSERT_EQ(qSaveLoad(file.c_str(), 0x01020304), 1);
  ASSERT_EQ(g_loads.size(), 4u);
  EXPECT_EQ(g_loads[0].handler, "First");
  EXPECT_EQ(g_loads[0].chunk, "chunk");
  EXPECT_EQ(g_loads[0].data, "data of First");
}

// The refused registration leaves the first handler in place, as OPTIONS still saves. Names are
// case-sensitive, so "options" is a separate handler, and its order 5 puts it ahead of 100.
TEST_F(SaveRegistry, ASecondHandlerOfTheSameNameIsRefused) {
  Register("OPTIONS", 100);
  EXPECT_EQ(qSaveRegister("OPTIONS", nullptr, nullptr, 5, nullptr), 0);
  EXPECT_EQ(qSaveRegister("options", SaveOneChunk, LoadRecord, 5, const_cast<char*>("options")), 1);
  std::string file = dir + "snap";
  ASSERT_EQ(qSaveGame(file.c_str(), 1), 1);
  EXPECT_EQ(g_saves, (std::vector<std::string>{"options", "OPTIONS"}));
}

TEST_F(SaveRegistry, ChunksAreRoutedByTheNameBeforeTheSlash) {
  Register("Weapons", 1000);
  Register("Anim", 52);
  std::string file = dir + "routed";
  // Deliveries follow the archive, not the handler orders: Weapons (1000) is served before Anim
  // (52). The chunk name ends at the first space, an entry without a slash gets an empty chunk
  // name, and entries whose handler name has no exact match are passed over without failing the
  // load.
  WriteArchive(file, {{"qSaveHeader", Header(8, 3)},
                      {"Weapons/WeaponData and more text", "wd"},
                      {"Nobody/chunk", "skipped"},
                      {"Anim", "no slash"},
                      {"Anim/Running", ""},
                      {"weapons/lower", "other case"}});
  ASSERT_EQ(qSaveLoad(file.c_str(), -1), 1);
  ASSERT_EQ(g_loads.size(), 3u);
  EXPECT_EQ(g_loads[0].handler, "Weapons");
  EXPECT_EQ(g_loads[0].chunk, "WeaponData");
  EXPECT_EQ(g_loads[0].data, "wd");
  EXPECT_EQ(g_loads[1].chunk, "");
  EXPECT_EQ(g_loads[1].data, "no slash");
  EXPECT_EQ(g_loads[2].chunk, "Running");
  EXPECT_EQ(g_loads[2].data, "");
}

TEST_F(SaveRegistry, ALoadCallbackCanStopTheLoad) {
  Register("A", 1);
  Register("B", 2);
  std::string file = dir + "stop";
  ASSERT_EQ(qSaveGame(file.c_str(), 0), 1);
  g_stopAfter = "A";
  // A stopped load still reports success; B's chunk is in the file but is not delivered.
  ASSERT_EQ(qSaveLoad(file.c_str(), 0), 1);
  ASSERT_EQ(g_loads.size(), 1u);
  EXPECT_EQ(g_loads[0].handler, "A");
}

// One header rule: the header entry's raw bytes, written only if withHeader is set, the value
// asked of qSaveLoad and the result it must give.
struct HeaderCase {
  const char* what;
  bool withHeader;
  std::string header;
  int loadValue;
  int expectResult;
};

// GoogleTest finds this by name and prints the description for a failing case instead of the
// struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.what; }

class SaveHeader : public SaveRegistry, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(SaveHeader, DecidesWhetherTheSnapshotLoads) {
  const HeaderCase& c = GetParam();
  Register("H", 1);
  std::string file = dir + "header";
  std::vector<std::pair<std::string, std::string>> entries;
  if (c.withHeader) entries.push_back({"qSaveHeader", c.header});
  entries.push_back({"H/chunk", "x"});
  WriteArchive(file, entries);
  EXPECT_EQ(qSaveLoad(file.c_str(), c.loadValue), c.expectResult);
  // A refused header must stop the load before any chunk reaches a handler, so the count is
  // checked as well as the result.
  EXPECT_EQ(g_loads.size(), c.expectResult ? 1u : 0u);
}

// Asking for -1 accepts any stored value and even a missing header, but a stored -1 matches
// nothing except itself. The malformed headers ask for the value that would otherwise match, so
// only the size can refuse them: the short one asks for 0, which its missing word would give if it
// were read as zeros.
INSTANTIATE_TEST_SUITE_P(
    Rules, SaveHeader,
    ::testing::Values(HeaderCase{"same value", true, Header(8, 7), 7, 1},
                      HeaderCase{"other value", true, Header(8, 7), 8, 0},
                      HeaderCase{"any value", true, Header(8, 7), -1, 1},
                      HeaderCase{"no header", false, "", 5, 0},
                      HeaderCase{"no header any value", false, "", -1, 1},
                      HeaderCase{"short header", true, std::string("\x08\0\0\0", 4), 0, 0},
                      HeaderCase{"long header", true, Header(8, 5) + "x", 5, 0},
                      HeaderCase{"bad header size word", true, Header(9, 5), 5, 0},
                      HeaderCase{"stored minus one", true, Header(8, 0xffffffff), 4, 0}));

TEST_F(SaveRegistry, AnUnreadableFileLoadsNothing) {
  Register("H", 1);
  std::string file = dir + "junk";
  std::ofstream(file, std::ios::binary) << std::string(200, '\x7f');
  EXPECT_EQ(qSaveLoad(file.c_str(), -1), 0);
  EXPECT_EQ(qSaveLoad((dir + "missing").c_str(), -1), 0);

  // A directory that claims an entry larger than the file is refused whole.
  std::string lying = dir + "lying";
  // There is no header here, which -1 allows, so a refusal can only come from the damaged
  // directory.
  WriteArchive(lying, {{"H/chunk", "abcd"}});
  std::string bytes = Slurp(lying);
  // The index is 4 for the directory's start, 4 for the size field and 3 for its high byte,
  // turning a size of 4 into 0x7F000004.
  bytes[4 + 4 + 3] = '\x7f';  // the high byte of the first record's size, 4 bytes into the directory
  std::ofstream(lying, std::ios::binary) << bytes;
  EXPECT_EQ(qSaveLoad(lying.c_str(), -1), 0);
  EXPECT_TRUE(g_loads.empty());
}

// With the handler's name and the slash in front, the entry name is 10 + 61 = 71 characters. The
// callback ignores the write's result, so the save itself has to remember the failure.
void SaveLongName(qSaveContext* context, void*) {
  qSaveWriteChunk(context, "a_chunk_name_that_is_much_too_long_for_the_archive_name_field", "x", 1);
}

TEST_F(SaveRegistry, AChunkThatCannotBeWrittenFailsTheSaveAndKeepsTheOldSnapshot) {
  Register("Good", 1);
  std::string file = dir + "kept";
  ASSERT_EQ(qSaveGame(file.c_str(), 1), 1);
  std::string before = Slurp(file);
  // Order 2 places the failing handler after Good, so the save breaks down when one chunk has
  // already been written.
  ASSERT_EQ(qSaveRegister("LongNames", SaveLongName, nullptr, 2, nullptr), 1);
  EXPECT_EQ(qSaveGame(file.c_str(), 2), 0);
  EXPECT_EQ(Slurp(file), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  EXPECT_EQ(qSaveGame((dir + "no/such/folder/snap").c_str(), 1), 0);
}

std::string g_bigChunk;
void SaveBig(qSaveContext* context, void*) {
  qSaveWriteChunk(context, "big", g_bigChunk.data(), static_cast<uint32_t>(g_bigChunk.size()));
}

// A full disk, made by a file size limit: the chunk write or the final flush fails.
TEST_F(SaveRegistry, AFullDiskIsAFailedSave) {
  ASSERT_EQ(qSaveRegister("Big", SaveBig, nullptr, 1, nullptr), 1);
  std::string file = dir + "full";
  g_bigChunk = "small";
  ASSERT_EQ(qSaveGame(file.c_str(), 1), 1);
  std::string before = Slurp(file);

  // SIGXFSZ ends the process by default; when it is ignored, a write past the limit returns an
  // error instead.
  struct sigaction ignore {}, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit limit = oldLimit;
  // Only the soft limit is lowered, so the process may raise it again afterwards without
  // privileges.
  limit.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Results are kept and checked after the limit is lifted, because it applies to every file the
  // process writes, a test log included.
  int results[2];
  for (int i = 0; i < 2; ++i) {
    // Both sizes exceed the 1000-byte limit, but the smaller one shows its error only at the
    // close, so that result has to count too.
    g_bigChunk.assign(i == 0 ? 64 * 1024 : 1500, 'b');   // written at once / left for the close
    results[i] = qSaveGame(file.c_str(), 2);
  }
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  ::sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(Slurp(file), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

FILE* g_streamA;
FILE* g_streamB;
// Both streams are open at once. Writing A out as a chunk must leave B usable, so that B ends up
// as "second stream" from its two separate writes.
void SaveTwoStreams(qSaveContext* context, void*) {
  g_streamA = qSaveTmpFile();
  g_streamB = qSaveTmpFile();
  std::fputs("first stream", g_streamA);
  std::fputs("second ", g_streamB);
  EXPECT_EQ(qSaveWriteStream(g_streamA, context, "A"), 1);
  // The other stream is still open and keeps what was written to it.
  EXPECT_GE(std::fputs("stream", g_streamB), 0);
  EXPECT_EQ(qSaveWriteStream(g_streamB, context, "B"), 1);
}

void LoadThroughStream(qSaveContext*, const char* chunk, const void* data, uint32_t size, void*) {
  FILE* s = qSaveReadStream(data, size);
  ASSERT_NE(s, nullptr);
  char text[64] = {};
  // One byte is held back, so at most 63 are read; the string is built from the count returned,
  // after the stream is closed.
  size_t n = std::fread(text, 1, sizeof text - 1, s);
  qSaveCloseStream(s);
  g_loads.push_back({"Streams", chunk, std::string(text, n)});
}

TEST_F(SaveRegistry, AStreamChunkClosesOnlyItsOwnStream) {
  ASSERT_EQ(qSaveRegister("Streams", SaveTwoStreams, LoadThroughStream, 1, nullptr), 1);
  std::string file = dir + "streams";
  ASSERT_EQ(qSaveGame(file.c_str(), 0), 1);
  ASSERT_EQ(qSaveLoad(file.c_str(), 0), 1);
  ASSERT_EQ(g_loads.size(), 2u);
  EXPECT_EQ(g_loads[0].chunk, "A");
  EXPECT_EQ(g_loads[0].data, "first stream");
  EXPECT_EQ(g_loads[1].chunk, "B");
  EXPECT_EQ(g_loads[1].data, "second stream");
}

TEST(SaveWithoutRegistry, EverythingFails) {
  // This test has no fixture, so it drops any registry itself before checking that each call
  // fails.
  qSaveTerm();
  const TempFolder temp("qsave-test");
  const std::string file = temp / "never-written";
  EXPECT_EQ(qSaveGetRegistry(), nullptr);
  EXPECT_EQ(qSaveRegister("X", SaveOneChunk, LoadRecord, 1, nullptr), 0);
  EXPECT_EQ(qSaveGame(file.c_str(), 0), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(qSaveLoad(file.c_str(), -1), 0);
  EXPECT_EQ(qSaveTmpFile(), nullptr);
  EXPECT_EQ(qSaveReadStream("x", 1), nullptr);
}

TEST(SaveLifecycle, InitAndTermMayRunTwice) {
  ASSERT_EQ(qSaveInit(), 0);
  qSaveRegistry* reg = qSaveGetRegistry();
  ASSERT_EQ(qSaveRegister("Kept", SaveOneChunk, nullptr, 1, nullptr), 1);
  // A second init keeps the existing registry with its handlers, which is why "Kept" is refused
  // below.
  ASSERT_EQ(qSaveInit(), 0);
  EXPECT_EQ(qSaveGetRegistry(), reg);
  EXPECT_EQ(qSaveRegister("Kept", SaveOneChunk, nullptr, 1, nullptr), 0);
  qSaveTerm();
  qSaveTerm();
  EXPECT_EQ(qSaveGetRegistry(), nullptr);
}

}  // namespace
