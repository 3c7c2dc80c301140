// WAV files: the chunk walk (first data chunk, pad bytes, a short format chunk,
// sizes larger than the file), cue times, and the stream buffers of movie audio.
#include <cstring>

#include "sound_fixture.h"

namespace {

// Builds a file image in memory. Each method appends to b and returns the object, so a whole file
// reads as one chain that ends in .b.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& id(const char* s) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(s[i]));
    return *this;
  }
  // The low byte goes first, as WAV needs it: 22050 is 0x5622 and is stored as 22 56 00 00.
  Bytes& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); return *this; }
  Bytes& u16(uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); return *this; }
  Bytes& raw(std::initializer_list<uint8_t> v) {
    for (uint8_t x : v) b.push_back(x);
    return *this;
  }
  // Mono PCM at 22050 Hz with 2 bytes a frame, hence 44100 bytes a second. The bits per sample are
  // written only from size 16 on, and a larger size is filled up with zeros.
  Bytes& fmt(uint32_t size = 16) {
    id("fmt ").u32(size).u16(1).u16(1).u32(22050).u32(44100).u16(2);
    if (size >= 16) u16(16);
    for (uint32_t i = 16; i < size; ++i) b.push_back(0);
    return *this;
  }
};

// The size is written as given and never corrected, so a case can state a wrong one. A true size
// counts all that follows the field: 4 for WAVE, 24 for the format chunk and 12 for a data chunk
// of 4 bytes make 36 + 4.
Bytes Riff(uint32_t size = 0) {
  Bytes r;
  r.id("RIFF").u32(size).id("WAVE");
  return r;
}

// Parses bytes held by a WAV record; the record owns a copy.
struct Parsed {
  qSndWav wav{};
  explicit Parsed(std::vector<uint8_t> bytes) {
    qSndWavInit(&wav, "test.wav", 0);
    // One extra byte keeps the request above zero when a case passes no bytes. The record owns the
    // buffer from here on, and the destructor gives it back through qSndWavFree.
    wav.file = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
    std::memcpy(wav.file, bytes.data(), bytes.size());
    wav.fileLength = static_cast<int>(bytes.size());
    wav.loaded = 1;
    qSndWavParse(&wav);
  }
  ~Parsed() { qSndWavFree(&wav); }
  // An offset can be written in the case table where a pointer cannot; -1 stands for no data
  // found.
  int DataOffset() const { return wav.data ? static_cast<int>(wav.data - wav.file) : -1; }
};

TEST(WavParse, ChunkTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool format;
    int dataOffset, dataLength;
  };
  // Overwrites bytes 4 to 7, the RIFF size, with 0x7FFFFFFF. Adding a header length to that, or to
  // the junk chunk's 0x7FFFFFF0, would overflow a signed 32-bit offset.
  auto big = [](Bytes b) { std::memcpy(&b.b[4], "\xFF\xFF\xFF\x7F", 4); return b.b; };
  // The usual data offset is 12 for the RIFF header, 24 for the format chunk and 8 for the data
  // header, 44 in all. The LIST chunk adds 8 + 3 + 1 pad byte and moves it to 56. A RIFF size of 4
  // + 24 ends right after the format chunk, so the data chunk behind it is not found.
  const Case cases[] = {
      {"plain", Riff(36 + 4).fmt().id("data").u32(4).raw({1, 2, 3, 4}).b, true, 44, 4},
      {"two data chunks: the first", Riff(60).fmt().id("data").u32(2).raw({1, 2}).id("data").u32(2).raw({3, 4}).b,
       true, 44, 2},
      {"odd chunk then one pad byte", Riff(60).fmt().id("LIST").u32(3).raw({9, 9, 9, 0}).id("data").u32(2).raw({5, 6}).b,
       true, 56, 2},
      {"format of 12 bytes stops", Riff(60).fmt(12).id("data").u32(2).raw({1, 2}).b, false, -1, 0},
      {"not RIFF WAVE", Bytes().id("RIFX").u32(4).id("WAVE").fmt().b, false, -1, 0},
      {"data larger than the file", Riff(1000).fmt().id("data").u32(1000).raw({1, 2, 3}).b, true, 44, 3},
      {"RIFF larger than the file", big(Riff(0).fmt().id("data").u32(2).raw({1, 2}).id("junk").u32(0x7FFFFFF0)), true,
       44, 2},
      {"RIFF size ends the walk", Riff(4 + 24).fmt().id("data").u32(2).raw({1, 2}).b, true, -1, 0},
      {"truncated header", Bytes().id("RIFF").b, false, -1, 0},
  };
  for (const Case& c : cases) {
    Parsed p(c.bytes);
    PlatWaveFormat f{};
    // Format and data are checked apart because a file can have a valid format and still yield no
    // data, as when the RIFF size ends the walk.
    EXPECT_EQ(qSndWavFormat(&p.wav, &f) == 1, c.format) << c.what;
    EXPECT_EQ(p.DataOffset(), c.dataOffset) << c.what;
    EXPECT_EQ(p.wav.dataLength, c.dataLength) << c.what;
    // Data must end inside the buffer: the chunk that claims 1000 bytes is cut to the 3 present,
    // and 44 + 3 is the file's length.
    if (p.wav.data) {
      EXPECT_LE(p.DataOffset() + p.wav.dataLength, p.wav.fileLength) << c.what;
    }
  }
}

TEST(WavParse, CueCountIsBoundedByItsChunk) {
  Bytes b = Riff(200);
  // The chunk has room for the count and one 24-byte cue record, while the count claims a million.
  // Only the one record that fits may be counted.
  b.fmt().id("cue ").u32(4 + 24).u32(1000000);
  // Six 32-bit fields make up the record, and the second holds the position that is read back as
  // 11025. Asking for cue 1, past the end, gives 0.
  for (int i = 0; i < 6; ++i) b.u32(i == 1 ? 11025 : 0);
  b.id("data").u32(2).raw({1, 2});
  Parsed p(b.b);
  EXPECT_EQ(p.wav.cueCount, 1);
  EXPECT_EQ(qSndWavCuePosition(&p.wav, 0), 11025u);
  EXPECT_EQ(qSndWavCuePosition(&p.wav, 1), 0u);
  EXPECT_EQ(p.wav.dataLength, 2);
}

// The script and its files are written before Open, and the set is loaded last. Loading returns 1
// although two of the three files are unusable; those entries are just not found later.
class Buffers : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds" SETS ("S" (("cued" "cued.wav") ("bad" "bad.wav") ("text" "text.wav")))))");
    WriteFile("sounds/cued.wav", TestWav(22050, 100, 22050, 16, {2205, 11025, 16537}));
    WriteFile("sounds/bad.wav", Riff(60).fmt(12).id("data").u32(2).raw({1, 2}).b);
    WriteFile("sounds/text.wav", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
    Open();
    ASSERT_EQ(qSndLoadSet("S"), 1);
  }
};

TEST_F(Buffers, ThreeCuePointsGiveFourTimesEndingWithTheLength) {
  qSndEntry* e = qSndFind("cued");
  ASSERT_NE(e, nullptr);
  // The fourth time is the end of the sound. Times are frames over the rate, so 2205 / 22050 gives
  // 0.1 s and 11025 / 22050 gives 0.5 s; offsets are in bytes, so frame 11025 lies at 22050 with
  // 16-bit mono samples.
  ASSERT_EQ(e->cueCount, 4);
  EXPECT_FLOAT_EQ(e->cueTimes[0], 0.1f);
  EXPECT_FLOAT_EQ(e->cueTimes[1], 0.5f);
  EXPECT_EQ(e->cueOffsets[1], 22050u);
  EXPECT_FLOAT_EQ(e->cueTimes[3], 1.0f);
}

TEST_F(Buffers, CueCallbackFiresOneCuePerUpdate) {
  // Static because the callback captures nothing and could not reach a local vector. It outlives
  // the test body, so it is cleared before use.
  static std::vector<int> fired;
  fired.clear();
  qSndEntry* e = qSndFind("cued");
  e->cueCallback = [](int cue) { fired.push_back(cue); };
  qSndPlay(e, 1.0f);
  Tick(0.6f);
  qSndUpdate(0, 0);
  qSndUpdate(0, 0);
  qSndUpdate(0, 0);   // 0.6 s: cues 0 and 1 are due, one per update
  EXPECT_EQ(fired, (std::vector<int>{0, 1}));
  // The clock is now at 1.1 s, past cue 2 near 0.75 s and cue 3 at 1.0 s. Two of the four updates
  // deliver them and the other two must add nothing.
  Tick(0.5f);
  for (int i = 0; i < 4; ++i) qSndUpdate(0, 0);
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Buffers, ShortFormatAndTextFilesDoNotLoad) {
  EXPECT_EQ(qSndFind("bad"), nullptr);
  EXPECT_EQ(qSndFind("text"), nullptr);
  qSndWav wav;
  // With 1 as the last argument the record reads the file itself, unlike in Parsed, which passes 0
  // and fills the buffer by hand. A missing file shows in loaded, a file without chunks only in
  // data.
  qSndWavInit(&wav, "sounds/text.wav", 1);
  EXPECT_EQ(wav.loaded, 1);   // read, but no chunks
  EXPECT_EQ(wav.data, nullptr);
  qSndWavFree(&wav);
  qSndWavInit(&wav, "sounds/none.wav", 1);
  EXPECT_EQ(wav.loaded, 0);
  qSndWavFree(&wav);
}

TEST_F(Buffers, StreamBufferLocksWrapsAndReportsItsPosition) {
  PlatWaveFormat f = TestPcm(22050, 16, 1);
  std::vector<uint8_t> data(400, 0);
  qSndEntry* s = qSndNewStreamBuffer(&f, data.data(), 400);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->flags & Q_SND_LOOPED);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // The 200 bytes from offset 300 run past the end of the 400-byte ring, so the lock comes back in
  // two parts: 300 to 400, then 0 to 100.
  ASSERT_EQ(qSndLockBuffer(s, 300, 200, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  EXPECT_EQ(qSndUnlockBuffer(s, p1, n1, p2, n2), 1);
  // An offset beyond the buffer is refused, not wrapped round.
  EXPECT_EQ(qSndLockBuffer(s, 500, 10, &p1, &n1, &p2, &n2), 0);
  ASSERT_NE(qSndPlay(s, 1.0f), nullptr);
  Mix(100);                              // 50 source frames at half the output rate
  EXPECT_EQ(qSndBufferPosition(s), 100u);
  // 400 output frames are 200 source frames, or 400 bytes: one whole turn of the buffer on top of
  // the 100 bytes already played. A voice that did not loop would have ended.
  Mix(400);                              // wraps: the stream loops
  EXPECT_EQ(qSndIsPlaying(&s->voice), 1);
  qSndFreeStreamBuffer(s);
}

TEST(DSError, NamesAndUnknown) {
  EXPECT_STREQ(qSndDSErrorName(PLAT_SNDERR_BUFFERLOST), "DSERR_BUFFERLOST");
  EXPECT_STREQ(qSndDSErrorName(PLAT_SNDERR_INVALIDPARAM), "DSERR_INVALIDPARAM");
  EXPECT_STREQ(qSndDSErrorName(12345), "UNKNOWN");
  static std::string seen;
  qTraceSetHook([](int, const char*, int, const char* text) { seen = text; });
  EXPECT_EQ(qSndDSError(PLAT_SNDERR_BADFORMAT, "x.cpp", 1), 0);
  EXPECT_EQ(seen, "DirectSound Error [DSERR_BADFORMAT]");
  // The hook is global, so it is taken out again before other tests trace anything.
  qTraceSetHook(nullptr);
}

}  // namespace
