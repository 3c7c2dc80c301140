// The qrdc and qar programs as the build and the developers run them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

#include "qArchive.h"
#include "tool_util.h"
#include "run_tool.h"
#include "temp_folder.h"

namespace {

class ToolsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = m_temp.Path();
  }
  void TearDown() override {
  }
  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  void Write(const std::string& name, const std::string& text) {
    std::string error;
    ASSERT_TRUE(toolWriteFile(Path(name), text.data(), text.size(), &error)) << error;
  }
  // A failed read is recorded but does not stop the test, so the comparison that follows usually
  // fails too. The first message is the one to look at.
  std::string Read(const std::string& name) {
    std::string data, error;
    EXPECT_TRUE(toolReadFile(Path(name), &data, &error)) << error;
    return data;
  }
  TempFolder m_temp{"tools-cli-test"};
  std::string m_dir;
};

TEST_F(ToolsCliTest, QrdcRoundTripRepeatsTheBytes) {
  Write("a.txt", "( a 1 b 1.0 path \"..\\data\\common\" list (1 2.5 \"x y\") empty () )\n");
  ASSERT_EQ(RunTool("qrdc compile " + Path("a.txt") + " " + Path("a.qrd")).status, 0);
  ToolRun dump = RunTool("qrdc dump " + Path("a.qrd"));
  ASSERT_EQ(dump.status, 0) << dump.output;
  // The decimal point has to survive the dump. Printed as a plain 1, the value would compile to an
  // int and the bytes would differ.
  EXPECT_NE(dump.output.find("b 1.0"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("path ..\\data\\common\n"), std::string::npos) << dump.output;
  Write("b.txt", dump.output);
  ASSERT_EQ(RunTool("qrdc compile " + Path("b.txt") + " " + Path("b.qrd")).status, 0);
  EXPECT_EQ(Read("a.qrd"), Read("b.qrd"));
}

TEST_F(ToolsCliTest, QrdcReportsErrorsAndWritesNothing) {
  Write("bad.txt", "(\n  sound 3D\n)\n");
  ToolRun r = RunTool("qrdc compile " + Path("bad.txt") + " " + Path("bad.qrd"));
  EXPECT_NE(r.status, 0);
  // Columns count from 1: two spaces, the five letters of sound and another space put 3D at column
  // 9.
  EXPECT_NE(r.output.find(Path("bad.txt") + ":2:9: not a number: 3D"), std::string::npos) << r.output;
  struct stat st;
  EXPECT_NE(stat(Path("bad.qrd").c_str(), &st), 0) << "no output file after an error";

  // The explicit length is needed because the data contains NUL bytes. A list's count includes its
  // own element, so even an empty list has 1 and a count of 0 has to be refused.
  Write("junk.qrd", std::string("\x04\x00\x00\x00\x00\x00\x00\x00", 8));
  r = RunTool("qrdc dump " + Path("junk.qrd"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("list count 0"), std::string::npos) << r.output;
  EXPECT_NE(RunTool("qrdc").status, 0);
  EXPECT_NE(RunTool("qrdc compile " + Path("missing.txt") + " " + Path("x.qrd")).status, 0);
}

TEST_F(ToolsCliTest, QarCreatesListsAndExtracts) {
  Write("one.qrd", "1234");
  Write("two.bin", std::string(364, 'x'));
  // A bare path is stored under its file name, while name=path stores the file under the given
  // name. Here two.bin goes in as Sound.WAV.
  ToolRun r = RunTool("qar create " + Path("t.qbd") + " " + Path("one.qrd") + " Sound.WAV=" + Path("two.bin"));
  ASSERT_EQ(r.status, 0) << r.output;
  r = RunTool("qar list " + Path("t.qbd"));
  ASSERT_EQ(r.status, 0) << r.output;
  // The list keeps the order and the letter case of the create command, with a tab between name
  // and size.
  EXPECT_EQ(r.output, "one.qrd\t4\nSound.WAV\t364\n");
  // Entries are found without regard to case. That is why the folder target further down must
  // yield one.qrd, the stored spelling, and not the ONE.QRD that was typed.
  ASSERT_EQ(RunTool("qar extract " + Path("t.qbd") + " sound.wav " + Path("out.bin")).status, 0);
  EXPECT_EQ(Read("out.bin"), std::string(364, 'x'));
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(RunTool("qar extract " + Path("t.qbd") + " ONE.QRD " + Path("dir")).status, 0);
  EXPECT_EQ(Read("dir/one.qrd"), "1234") << "a folder target takes the stored name";
  EXPECT_NE(RunTool("qar extract " + Path("t.qbd") + " none " + Path("x")).status, 0);
}

TEST_F(ToolsCliTest, QarRefusesUnsafeOrAmbiguousNames) {
  Write("f", "data");
  // Each string is the part in front of the file path: names that climb or contain either kind of
  // slash, the bare parent folder, an empty name, and one of 65 characters.
  const std::string bad[] = {"../up=", "a/b=", "a\\b=", "..=", "=", std::string(65, 'n') + "="};
  for (const std::string& name : bad) {
    ToolRun r = RunTool("qar create " + Path("bad.qbd") + " '" + name + Path("f") + "'");
    EXPECT_NE(r.status, 0) << name;
    // The message is checked as well as the status, so a run that failed for some other reason
    // does not pass.
    EXPECT_NE(r.output.find("entry name"), std::string::npos) << r.output;
  }
  // Lookup ignores case, so A and a would be the same entry and the second could not be told from
  // the first.
  ToolRun dup = RunTool("qar create " + Path("dup.qbd") + " A=" + Path("f") + " a=" + Path("f"));
  EXPECT_NE(dup.status, 0);
  EXPECT_NE(dup.output.find("given twice"), std::string::npos) << dup.output;
  struct stat st;
  EXPECT_NE(stat(Path("dup.qbd").c_str(), &st), 0) << "no archive after a refusal";

  // An archive made elsewhere may hold any name: extracting into a folder refuses it.
  {
    // The class is used directly because qar create turns such names down, while AddEntry takes
    // them. Close has to succeed before the tool reads the archive.
    CQarArchive a;
    ASSERT_EQ(a.Create(Path("evil.qbd").c_str()), 1);
    ASSERT_EQ(a.AddEntry("../evil", "x", 1), 1);
    ASSERT_EQ(a.AddEntry("/etc/evil", "y", 1), 1);
    ASSERT_EQ(a.Close(), 1);
  }
  ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
  for (const char* name : {"../evil", "/etc/evil"}) {
    ToolRun r = RunTool("qar extract " + Path("evil.qbd") + " " + name + " " + Path("out"));
    EXPECT_NE(r.status, 0) << name;
    EXPECT_NE(r.output.find("refusing entry name"), std::string::npos) << r.output;
  }
  // This is the path that ../evil would reach when joined to the out folder.
  EXPECT_NE(stat(Path("evil").c_str(), &st), 0) << "nothing written outside the folder";
  EXPECT_EQ(RunTool("qar extract " + Path("evil.qbd") + " ../evil " + Path("named")).status, 0)
      << "an explicit output file is written as given";
  EXPECT_EQ(Read("named"), "x");
}

TEST_F(ToolsCliTest, QarReportsDamagedArchives) {
  Write("short.qbd", "abc");
  ToolRun r = RunTool("qar list " + Path("short.qbd"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("too short"), std::string::npos) << r.output;
  EXPECT_NE(RunTool("qar list " + Path("missing.qbd")).status, 0);
}

// The fuzz targets start from every file of their format the run folder
// ships, the trees and sounds inside its archives among them, and from valid
// network messages of each kind.
TEST_F(ToolsCliTest, FuzzSeedsTakeEveryShippedFileOfEachFormat) {
  // The parent of the run folder is passed, so seed names start with the run folder's own name.
  // Slashes in the path turn into underscores: entry dialog.qrd of game/qbd/qrdr.qbd becomes
  // game_qbd_qrdr.qbd_dialog.qrd.
  const std::string run = std::string(DRAXIL_RUN_DIR) + "/..";
  const std::string cmd = std::string(DRAXIL_TEST_SOURCE_DIR) + "/../../tools/fuzz-seeds '" + run + "' '" +
                          DRAXIL_TOOL_DIR + "' '" + DRAXIL_NET_SEEDS + "' '" + m_dir + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // Counts the files whose name contains the text anywhere. With request_1 it would also count a
  // request_10, which cannot clash while operations stop at 7.
  auto count = [&](const std::string& corpus, const std::string& part) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Path(corpus)))
      n += e.path().filename().string().find(part) != std::string::npos;
    return n;
  };
  struct Bank {
    const char* archive;
    const char* corpus;
    const char* seedPrefix;  // the archive's path in the run folder
  } banks[] = {{"qbd/qrdr.qbd", "corpus_reader", "game_qbd_qrdr.qbd_"},
               {"qbd/soundsL.qbd", "corpus_wav", "game_qbd_soundsL.qbd_"}};
  for (const Bank& b : banks) {
    CQarArchive a;
    ASSERT_EQ(a.OpenRead((std::string(DRAXIL_RUN_DIR) + "/" + b.archive).c_str()), 1) << b.archive;
    ASSERT_GT(a.GetCount(), 1);
    for (int i = 0; i < a.GetCount(); ++i) {
      // A name may fill its whole field without a NUL, so the length is bounded by the field size.
      const std::string entry(a.GetEntry(i)->name, strnlen(a.GetEntry(i)->name, QAR_NAME_SIZE));
      EXPECT_TRUE(std::filesystem::exists(Path(std::string(b.corpus) + "/" + b.seedPrefix + entry)))
          << b.archive << ": " << entry;
    }
  }
  // The extracted dialog definitions are the bytes of the entry.
  CQarArchive qrdr;
  ASSERT_EQ(qrdr.OpenRead((std::string(DRAXIL_RUN_DIR) + "/qbd/qrdr.qbd").c_str()), 1);
  uint32_t size = 0;
  const int dialog = qrdr.FindEntry("dialog.qrd");
  ASSERT_GE(dialog, 0);
  // The first call has no buffer and only fetches the size. The second fills a string of that size
  // and must report success.
  qrdr.ReadEntry(dialog, nullptr, &size);
  std::string bytes(size, '\0');
  ASSERT_EQ(qrdr.ReadEntry(dialog, bytes.data(), &size), QAR_OK);
  EXPECT_EQ(Read("corpus_reader/game_qbd_qrdr.qbd_dialog.qrd"), bytes);
  // A dialog seed is the definition with one extra byte in front, which is zero in the file ending
  // in _00.
  EXPECT_EQ(Read("corpus_dialog/game_qbd_qrdr.qbd_dialog_00"), std::string(1, '\0') + bytes);

  int qbd = 0, wav = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(run)) {
    qbd += e.path().extension() == ".qbd";
    wav += e.path().extension() == ".wav";
  }
  EXPECT_EQ(count("corpus_archive", ".qbd"), qbd);
  // A lower bound, because sounds from inside the archives come on top of the loose files. The
  // loop above has already required more than one entry in the sound bank.
  EXPECT_GE(count("corpus_wav", ".wav"), wav + 2);
  // Twelve seeds for each of three definitions, so adding a definition or a seed variant changes
  // this number.
  EXPECT_EQ(count("corpus_dialog", "_"), 3 * 12);  // the run folder's and the two test definitions

  // Network messages: each operation as a request and as an event, and each
  // kind of message of the network layer on its own.
  for (int op = 1; op <= 7; ++op) {
    // The wire corpus holds both directions of each operation, the host corpus is checked for
    // requests only. Exactly one file is expected, so a duplicate fails like a missing one.
    EXPECT_EQ(count("corpus_net_wire", "request_" + std::to_string(op)), 1) << op;
    EXPECT_EQ(count("corpus_net_wire", "event_" + std::to_string(op)), 1) << op;
    EXPECT_EQ(count("corpus_net_host", "request_" + std::to_string(op)), 1) << op;
  }
  for (const char* kind : {"create", "destroy", "groups", "setdata", "lost", "player_slots", "team_slots", "game"})
    EXPECT_EQ(count("corpus_qnet", std::string("layer_") + kind), 1) << kind;
}

}  // namespace

namespace {

TEST_F(ToolsCliTest, PicgenPaintsCoverageIntoThePictureWhenAsked) {
  // An alpha line applies to what is painted after it: the fill clears the whole picture with 0,
  // and the rectangle is then laid down with 200.
  Write("soft.pic", "size 4 2\nalpha 0\nfill 0 0 0\nalpha 200\nrect 1 0 2 1 255 128 0\n");
  ASSERT_EQ(RunTool("picgen " + Path("soft.pic") + " " + Path("soft.png")).status, 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, Path("soft.png").c_str()));
  // Has to come before the next assignment, which replaces the format found in the file with the
  // one wanted for the pixels.
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA) << "a picture painted with coverage keeps it";
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding. This call also releases what the begin call
  // allocated.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  // Pixels take 4 bytes with alpha last, and a row of 4 pixels takes 16. Index 3 is the alpha of
  // the first pixel, 4 starts the second one, and 16 + 4 + 3 is the alpha of the pixel right below
  // that.
  EXPECT_EQ(px[3], 0) << "the cleared corner is transparent";
  EXPECT_EQ(px[4 + 0], 255);
  EXPECT_EQ(px[4 + 3], 200);
  EXPECT_EQ(px[16 + 4 + 3], 0) << "the second row was not drawn";

  Write("plain.pic", "size 2 2\nfill 10 20 30\n");
  ASSERT_EQ(RunTool("picgen " + Path("plain.pic") + " " + Path("plain.png")).status, 0);
  png_image plain{};
  plain.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&plain, Path("plain.png").c_str()));
  EXPECT_FALSE(plain.format & PNG_FORMAT_FLAG_ALPHA);
  // No pixels are read from this picture, so the reader has to be released by hand.
  png_image_free(&plain);
  EXPECT_NE(RunTool("picgen " + Path("plain.pic") + " " + Path("x.png") + " extra").status, 0);
  Write("bad.pic", "size 2 2\nalpha 300\n");
  ToolRun bad = RunTool("picgen " + Path("bad.pic") + " " + Path("bad.png"));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.output.find("bad alpha"), std::string::npos) << bad.output;
}

}  // namespace

namespace {

TEST_F(ToolsCliTest, AnimcWritesTheAnimationFileAndNamesTheLineOfAFault) {
  // One anim with three events, each on a different clock, and a key with two channels. The checks
  // below find each piece by adding up the sizes in front of it, so a change to this text moves
  // the later offsets.
  Write("a.txt",
        "anim spin mast dish mode 4 enddelay 2.5\n"
        "node dish\n"
        "sequence turn\n"
        "event callback event 0 value=7   # a callback\n"
        "event keyTrack anim 1.5 node=1\n"
        "key 0 2 translate=1,2,3,0,0,-1 rotate=0,0,0,1,0,0.5,0\n"
        "event loop sequence 0 flags=count countLimit=-1\n");
  ToolRun ok = RunTool("animc " + Path("a.txt") + " " + Path("a.qrd"));
  ASSERT_EQ(ok.status, 0) << ok.output;
  const std::string file = Read("a.qrd");
  // Stops the test before the helpers index into a file that is too short. The smallest accepted
  // size is 12 + 60 + 616 = 688 bytes.
  ASSERT_GE(file.size(), 12u + 60u + 2 * 308u);
  // Puts a little-endian word together byte by byte. The cast to uint8_t comes first because a
  // plain char may be negative from 0x80 up and would spill ones into the higher bits.
  auto u32 = [&file](size_t at) {
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 | uint32_t(uint8_t(file[at + 2])) << 16 |
           uint32_t(uint8_t(file[at + 3])) << 24;
  };
  auto f32 = [&u32](size_t at) {
    const uint32_t bits = u32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 0x08170616u);
  EXPECT_EQ(u32(4), 28u);
  EXPECT_EQ(uint8_t(file[12 + 10]), 2) << "the placeholder and one anim";
  // This is 380, the start of the second record, since the placeholder takes up the first 308
  // bytes after the tables.
  const size_t anim = 12 + 60 + 308;   // the placeholder has no tables or sequences
  EXPECT_EQ(file.substr(anim, 4), "spin");
  EXPECT_EQ(uint8_t(file[anim + 153]), 4) << "start mode";
  EXPECT_EQ(uint8_t(file[anim + 260]), 1) << "one sequence";
  EXPECT_EQ(uint8_t(file[anim + 262]), 2) << "the node table with its blank entry";

  // After the record (which holds the empty reset) and its node table: the sequence's header and events.
  const size_t events = anim + 308 + 2 * 40 + 64;
  const size_t key = events + 16 + 32;
  // The key is 12 bytes plus two channels of 28, and the loop event takes 20, so the file ends at
  // 880 + 68 + 20 = 968.
  ASSERT_EQ(file.size(), key + 12 + 2 * 28 + 20) << "three events and the key track's key, no message table";
  EXPECT_EQ(uint8_t(file[events]), 35);
  EXPECT_EQ(uint8_t(file[events + 1]), 3) << "event clock";
  EXPECT_EQ(u32(events + 4), 16u) << "a callback's size";
  EXPECT_EQ(u32(events + 12), 7u);
  const size_t track = events + 16;
  EXPECT_EQ(uint8_t(file[track]), 12);
  EXPECT_EQ(uint8_t(file[track + 1]), 1) << "anim clock";
  // The size of a track includes its keys, here 100 bytes, so a reader that steps by this size
  // lands on the next event.
  EXPECT_EQ(u32(track + 4), 32u + 12 + 2 * 28) << "the key makes the track longer";
  EXPECT_EQ(f32(track + 8), 1.5f);
  EXPECT_EQ(u32(key), 3u) << "translate and rotate";
  EXPECT_EQ(f32(key + 8), 2.0f);
  // Both channels have the same layout: 16 bytes of base value, then three floats of rate.
  // Translate fills only three of the four base floats, so its third rate is at 24. Rotate starts
  // 28 bytes later, at key + 40, and uses all four.
  EXPECT_EQ(f32(key + 12 + 8), 3.0f) << "translate base";
  EXPECT_EQ(f32(key + 12 + 24), -1.0f) << "translate rate";
  EXPECT_EQ(f32(key + 40 + 12), 1.0f) << "the quaternion's w";
  EXPECT_EQ(f32(key + 40 + 20), 0.5f) << "rotate rate";
  const size_t loop = key + 12 + 2 * 28;
  EXPECT_EQ(uint8_t(file[loop + 1]), 2) << "sequence clock";
  EXPECT_EQ(u32(loop + 12), 1u) << "the flag by its name";
  // The limit is a 16-bit field, so the upper half of the word is masked off before the
  // comparison.
  EXPECT_EQ(u32(loop + 16) & 0xffff, 0xffffu) << "a count limit of -1";

  // Each source has a single fault on its last line, and the message must give that line, counted
  // from 1. The values sit just outside what a field takes: 256 is one more than a byte holds, 1.5
  // is not a whole number, and the anim name has 32 letters.
  struct Case {
    const char* source;
    const char* message;
  } faults[] = {
      {"node x\n", "line 1: node before the first anim"},
      {"anim a r t\nevent callback event 0\n", "line 2: event outside a sequence"},
      {"anim a r t\nsequence s\nevent callback event\n", "line 3: event needs a type, clock and start"},
      {"anim a r t\nsequence s\nevent twirl event 0\n", "line 3: unknown event type twirl"},
      {"anim a r t\nsequence s\nevent loop later 0\n", "line 3: unknown clock later"},
      {"anim a r t\nsequence s\nevent callback event 0 node=1\n", "line 3: no field node in a callback event"},
      {"anim a r t\nsequence s\nevent loop event 0 flags=count|often\n", "line 3: bad value for flags: count|often"},
      {"anim a r t\nsequence s\nevent interpolate event 0 flags=256\n", "line 3: bad value for flags: 256"},
      {"anim a r t\nsequence s\nevent interpolate event 0 node=1.5\n", "line 3: bad value for node"},
      {"anim a r t\nsequence s\nevent interpolate event 0 rotateEnd=0,1\n", "line 3: bad value for rotateEnd"},
      {"anim a r t\nsequence s\nevent stopAnim event 0 anim=abcdefghijabcdefghijabcdefghijab\n",
       "line 3: bad value for anim"},
      {"anim a r t\nsequence s\nevent callback event 0 value\n", "line 3: no value in value"},
      {"anim a r t\nsequence s\nevent loop event 0\nkey 0 1 scale=1,1,1,0,0,0\n", "line 4: key outside a keyTrack"},
      {"anim a r t\nsequence s\nevent keyTrack event 0\nkey 0 1\n", "line 4: key without a channel"},
      {"anim a r t\nsequence s\nevent keyTrack event 0\nkey 0 1 rotate=1,2,3\n", "line 4: bad values for rotate"},
  };
  for (const Case& c : faults) {
    Write("bad.txt", c.source);
    ToolRun bad = RunTool("animc " + Path("bad.txt") + " " + Path("bad.qrd"));
    EXPECT_NE(bad.status, 0) << c.source;
    EXPECT_NE(bad.output.find(c.message), std::string::npos) << bad.output;
  }
}

// The anims written with named fields compile to the very bytes that they
// compiled to when their events were written by offset.
TEST_F(ToolsCliTest, AnimcNamedFieldsGiveTheBytesOfTheOffsetForm) {
  const std::string dir = DRAXIL_ANIM_FIXTURES;
  ToolRun ok = RunTool("animc " + dir + "/demo.txt " + Path("demo.qrd"));
  ASSERT_EQ(ok.status, 0) << ok.output;
  std::string expected, error;
  ASSERT_TRUE(toolReadFile(dir + "/demo_offsets.qrd", &expected, &error)) << error;
  const std::string got = Read("demo.qrd");
  // Equal sizes are required first, because the loop below checks its index against only one of
  // the two strings.
  ASSERT_EQ(got.size(), expected.size());
  // Counting up to the first difference makes a failure report a byte offset, where comparing the
  // strings would print two binary files.
  size_t first = 0;
  while (first < got.size() && got[first] == expected[first]) ++first;
  EXPECT_EQ(first, got.size()) << "the first byte that differs";
}

}  // namespace
