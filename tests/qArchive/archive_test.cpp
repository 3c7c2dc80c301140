// Archive files: the layout written, the read protocol, name search, rejection
// of damaged files and detection of write errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qArchive.h"
#include "qError.h"
#include "temp_folder.h"

namespace {

// Builds small archives, either through CQarArchive or byte by byte with Put32 and PutRecord, and
// checks them both as raw bytes and through the read calls. The layout is entry data, then a
// directory of 148-byte records, then the version and the entry count as 32-bit numbers. A writer
// has to be closed before its file is examined, because the end of the file is complete only then.
// The fixture's trace hook collects error reports in g_traces for the tests to inspect.
std::vector<std::string> g_traces;
void CollectTrace(int, const char*, int, const char* text) { g_traces.push_back(text); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // An int, so that the byte 0xff stays distinct from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Returns void because ASSERT needs that. A failed ASSERT leaves only this helper, and the calling
// test runs on.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

// Lowest byte first. The top byte is cast before the shift because 0x80 or more shifted by 24
// would not fit an int. Nothing checks the range, so the caller must know that four bytes follow.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void Put32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A directory record as the file holds it.
void PutRecord(std::vector<uint8_t>* b, uint32_t offset, uint32_t size, const char* name) {
  Put32(b, offset);
  Put32(b, size);
  // Zero padding fills the name field. The name may have at most 64 characters, since memcpy
  // copies its whole length.
  std::vector<uint8_t> field(64, 0);
  std::memcpy(field.data(), name, std::strlen(name));
  b->insert(b->end(), field.begin(), field.end());
  // The rest of a record without a second name: a 32-bit field, the 64-byte second name and 8
  // extra bytes, all zero. With 4 + 4 + 64 before them this makes 148.
  b->insert(b->end(), 4 + 64 + 8, 0);
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
    g_traces.clear();
    qTraceSetHook(CollectTrace);
  }
  void TearDown() override {
    // The hook is global and would otherwise stay active after the test.
    qTraceSetHook(nullptr);
  }
  std::string Path(const char* name) const { return m_dir + "/" + name; }

  // Two entries of 4 and 364 bytes; the second carries a second name.
  std::string WriteTwoEntries() {
    std::string path = Path("two.qbd");
    CQarArchive a;
    EXPECT_EQ(a.Create(path.c_str()), 1);
    EXPECT_EQ(a.AddEntry("first.qrd", "abcd", 4), 1);
    std::vector<uint8_t> big(364);
    // Only the low byte is kept, so byte 5 is 35 and byte 40 is 280 - 256 = 24. Tests look for the
    // 35.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    const uint8_t extra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(a.AddEntry("Second.WAV", big.data(), 364, "alias", extra), 1);
    EXPECT_EQ(a.Close(), 1);
    return path;
  }

  TempFolder m_temp{"qarchive-test"};
  std::string m_dir;
};

TEST_F(ArchiveTest, TwoEntryArchiveHasTheExactLayout) {
  std::vector<uint8_t> b = ReadFile(WriteTwoEntries());
  ASSERT_EQ(b.size(), 672u);  // 4 + 364 + 2 x 148 + 8
  EXPECT_EQ(std::memcmp(b.data(), "abcd", 4), 0);
  EXPECT_EQ(b[4 + 5], 35);    // data of the second entry follows at once
  // 4 + 364 bytes of data come first. The second record then starts at 368 + 148 = 516 and the
  // trailer at 664.
  const size_t d = 368;       // directory
  EXPECT_EQ(Get32(b, d + 0), 0u);
  EXPECT_EQ(Get32(b, d + 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[d + 8])), "first.qrd");
  // "first.qrd" has 9 characters, so everything from the tenth byte of the field on must be zero.
  for (size_t i = d + 8 + 9; i < d + 72; ++i) ASSERT_EQ(b[i], 0) << "name padding at " << i;
  EXPECT_EQ(Get32(b, d + 72), 0u);
  for (size_t i = d + 76; i < d + 148; ++i) ASSERT_EQ(b[i], 0) << "empty second name at " << i;
  const size_t e = d + 148;
  EXPECT_EQ(Get32(b, e + 0), 4u);
  EXPECT_EQ(Get32(b, e + 4), 364u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[e + 8])), "Second.WAV");
  // This field is 2 for the entry with a second name and extra bytes, and 0 for the one without.
  EXPECT_EQ(Get32(b, e + 72), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[e + 76])), "alias");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[e + 140 + i], i + 1);
  EXPECT_EQ(Get32(b, 664), 1u);
  EXPECT_EQ(Get32(b, 668), 2u);
}

TEST_F(ArchiveTest, ReadEntryReportsTheSizeBeforeReading) {
  std::string path = WriteTwoEntries();
  CQarArchive a;
  ASSERT_EQ(a.OpenRead(path.c_str()), 1);
  ASSERT_EQ(a.GetCount(), 2);
  uint32_t size = 0;
  // Asking with a null buffer is how a caller learns the size: the result is an error, but size is
  // set to 364.
  EXPECT_EQ(a.ReadEntry(1, nullptr, &size), QAR_ERR_SIZE);
  EXPECT_EQ(size, 364u);
  std::vector<uint8_t> buffer(364);
  // One byte too few. The buffer starts as zeros, so a 35 at index 5 would betray a partial read.
  size = 363;
  EXPECT_EQ(a.ReadEntry(1, buffer.data(), &size), QAR_ERR_SIZE);
  EXPECT_EQ(buffer[5], 0) << "nothing is read into a buffer that is too small";
  size = 364;
  EXPECT_EQ(a.ReadEntry(1, buffer.data(), &size), QAR_OK);
  EXPECT_EQ(buffer[5], 35);

  // Two entries make 0 and 1 the valid indexes, so 2 is the first one past the end. ReadEntry must
  // leave size alone for a bad index.
  for (int bad : {-1, 2, 1000}) {
    size = 99;
    EXPECT_EQ(a.ReadEntry(bad, buffer.data(), &size), QAR_ERR_INDEX) << bad;
    EXPECT_EQ(size, 99u) << bad;
    EXPECT_EQ(a.SeekEntry(bad, &size), nullptr) << bad;
  }
  // The stream stands at the entry's first byte. It belongs to the archive, so the test reads from
  // it but does not close it.
  FILE* f = a.SeekEntry(0, &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 4u);
  char text[4];
  ASSERT_EQ(std::fread(text, 1, 4, f), 4u);
  EXPECT_EQ(std::memcmp(text, "abcd", 4), 0);
}

TEST_F(ArchiveTest, FindIgnoresCaseAndComparesSixtyFourCharacters) {
  std::string path = Path("names.qbd");
  const std::string longName(70, 'L');
  // Differs from longName only after character 64, the part that is not stored, so both names find
  // the same entry.
  const std::string longOther = std::string(64, 'L') + "other";
  {
    CQarArchive a;
    ASSERT_EQ(a.Create(path.c_str()), 1);
    ASSERT_EQ(a.AddEntry("Dialog.QRD", "1", 1), 1);
    ASSERT_EQ(a.AddEntry(longName.c_str(), "2", 1), 1);
    ASSERT_EQ(a.AddEntry("dialog.qrd", "3", 1), 1);   // a duplicate appends a record
    ASSERT_EQ(a.AddEntry(std::string(64, 'x').c_str(), "4", 1), 1);
    ASSERT_EQ(a.Close(), 1);
  }
  std::vector<uint8_t> b = ReadFile(path);
  // Four one-byte entries put the directory at 4, so the second record is at 152.
  const size_t second = b.size() - 8 - 4 * 148 + 148;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[second + 8]), 64), std::string(64, 'L'));
  EXPECT_EQ(Get32(b, second + 72), 0u) << "a 64-character name has no terminator";

  CQarArchive a;
  ASSERT_EQ(a.OpenRead(path.c_str()), 1);
  EXPECT_EQ(a.GetCount(), 4);
  // Of the two equal names the first record wins, index 0 and not 2. A name one character shorter
  // or longer than the stored one does not match, except beyond character 64.
  struct Case {
    std::string name;
    int index;
  } cases[] = {
      {"dialog.qrd", 0}, {"DIALOG.qrd", 0}, {"dialog.qr", -1}, {"dialog.qrdx", -1},
      {longName, 1},     {std::string(64, 'L'), 1}, {longOther, 1}, {std::string(63, 'L'), -1},
      {std::string(64, 'X'), 3}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(a.FindEntry(c.name.c_str()), c.index) << c.name;
  EXPECT_EQ(a.FindEntry(nullptr), -1);
}

TEST_F(ArchiveTest, DamagedFilesAreRefusedWithAReport) {
  // Takes the bytes by value, so oneRecord can be reused with different trailers.
  auto withTrailer = [](std::vector<uint8_t> b, uint32_t version, uint32_t count) {
    Put32(&b, version);
    Put32(&b, count);
    return b;
  };
  std::vector<uint8_t> oneRecord = {'d', 'a', 't', 'a'};
  PutRecord(&oneRecord, 0, 4, "a");
  std::vector<uint8_t> pastData = {'d', 'a', 't', 'a'};
  PutRecord(&pastData, 2, 3, "a");     // runs into the directory
  // Offset plus size is 0x10 when added in 32 bits, which would look like a place inside this
  // 156-byte file.
  std::vector<uint8_t> hugeOffset = {};
  PutRecord(&hugeOffset, 0xFFFFFFF0u, 0x20, "a");
  // Each case breaks one rule. A count of 2, for example, needs 2 x 148 + 8 = 304 bytes, but that
  // file has 160.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"shorter than the trailer", {1, 0, 0, 0, 0, 0, 0}},
      {"wrong version", withTrailer(oneRecord, 2, 1)},
      {"version 0", withTrailer({}, 0, 0)},
      {"count larger than the file", withTrailer(oneRecord, 1, 2)},
      {"count of 0xFFFFFFFF", withTrailer({}, 1, 0xFFFFFFFFu)},
      {"entry data overlapping the directory", withTrailer(pastData, 1, 1)},
      {"entry offset past the end", withTrailer(hugeOffset, 1, 1)},
  };
  std::string good = WriteTwoEntries();
  for (const Case& c : cases) {
    std::string path = Path("bad.qbd");
    WriteFile(path, c.bytes);
    // Cleared for each case, so that a report has to come from this open and not from an earlier
    // case.
    g_traces.clear();
    CQarArchive a;
    EXPECT_EQ(a.OpenRead(path.c_str()), 0) << c.what;
    EXPECT_FALSE(a.IsOpen()) << c.what;
    EXPECT_EQ(a.GetCount(), 0) << c.what;
    EXPECT_FALSE(g_traces.empty()) << c.what << ": no report";
    // The same object opens a good file next, so a refused one must leave no state behind.
    EXPECT_EQ(a.OpenRead(good.c_str()), 1) << c.what << ": the object is usable again";
  }
  // The control case: the same hand-made record with a correct trailer opens, so the refusals
  // above come from the altered fields and not from a mistake in PutRecord.
  std::vector<uint8_t> valid = withTrailer(oneRecord, 1, 1);
  WriteFile(Path("ok.qbd"), valid);
  CQarArchive a;
  EXPECT_EQ(a.OpenRead(Path("ok.qbd").c_str()), 1) << "the hand-made archive is itself valid";
}

TEST_F(ArchiveTest, MissingFileReportsTheNameAndError) {
  CQarArchive a;
  std::string path = Path("missing.qbd");
  EXPECT_EQ(a.OpenRead(path.c_str()), 0);
  ASSERT_EQ(g_traces.size(), 1u);
  // Error 2 is ENOENT, printed as eight hex digits and followed by the system's text for it.
  EXPECT_EQ(g_traces[0], "file(" + path + "), GetLastError(0x00000002): No such file or directory");
}

TEST_F(ArchiveTest, ArchiveWithoutEntriesIsStillReadable) {
  std::string path = Path("empty.qbd");
  CQarArchive w;
  ASSERT_EQ(w.Create(path.c_str()), 1);
  ASSERT_EQ(w.Close(), 1);
  // Only the trailer remains: version 1 and count 0, lowest byte first.
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
  CQarArchive r;
  EXPECT_EQ(r.OpenRead(path.c_str()), 1);
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(r.FindEntry("x"), -1);
}

TEST_F(ArchiveTest, WritesAreRefusedOnAReadArchive) {
  std::string path = WriteTwoEntries();
  std::vector<uint8_t> before = ReadFile(path);
  CQarArchive a;
  ASSERT_EQ(a.OpenRead(path.c_str()), 1);
  EXPECT_EQ(a.AddEntry("new", "x", 1), 0);
  EXPECT_EQ(a.WriteDirectory(), 0);
  EXPECT_EQ(a.Close(), 1);
  EXPECT_EQ(a.Close(), 1) << "closing twice is harmless";
  // Compared after Close, so a directory written while closing would show too.
  EXPECT_EQ(ReadFile(path), before);
}

// /dev/full accepts the open and fails every write with ENOSPC.
TEST_F(ArchiveTest, WriteErrorsAreReportedByAddEntryAndClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  {
    CQarArchive a;
    ASSERT_EQ(a.Create("/dev/full"), 1);
    // One megabyte is more than stdio buffers, so the write reaches the device and fails inside
    // AddEntry. Close has to report the failure as well.
    std::vector<uint8_t> big(1 << 20, 7);
    EXPECT_EQ(a.AddEntry("big", big.data(), static_cast<uint32_t>(big.size())), 0);
    EXPECT_EQ(a.Close(), 0);
  }
  {
    CQarArchive a;
    ASSERT_EQ(a.Create("/dev/full"), 1);
    EXPECT_EQ(a.AddEntry("small", "abc", 3), 1) << "buffered; the failure shows at the flush";
    EXPECT_EQ(a.Close(), 0);
    // A failed Close still leaves the archive closed.
    EXPECT_FALSE(a.IsOpen());
  }
}

}  // namespace
