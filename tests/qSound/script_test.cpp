// The sound script in both syntaxes, and sets loaded from the banks by level
// of detail or from loose files on the sound path.
#include <cstring>

#include "qError.h"
#include "sound_fixture.h"

namespace {

// Checks what the module makes of a script and where it then finds the sounds. The SoundScript
// tests write a script, open the module on it and compare the parsed entries with expected fields;
// HookValue supplies the game value while qSndOpen reads them. The Sets tests go on to load a set,
// whose sounds can come from a bank or from loose files. The two sources hold "a.wav" at different
// sample rates, so the rate of the loaded buffer tells which one was used.
uint32_t HookValue(const qRdrNode* node) { return qRdrFind(node, "WINGMAN") ? 2u : 0u; }

// One entry's text and the fields expected from it. The range and the queue delay are compared
// even where the entry is neither placed nor queued, so those rows hold the defaults 50, 400 and
// 5.0.
struct EntryCase {
  const char* syntax;
  const char* entry;
  uint32_t flags;
  float volume, minRange, maxRange, queueDelay;
  uint32_t gameValue;
};

using SoundScript = SoundTest;

TEST_F(SoundScript, EntriesInBothSyntaxes) {
  // Syntax 1 goes by position: an optional volume, then flags for looped, 3-D and purgeable, then
  // the range. WINGMAN gives no game value there, while in syntax 2 it gives the hook's 2. In
  // syntax 2 a RANGE alone makes the entry 3-D, QUEUE without a number keeps the delay of 5.0, and
  // volumes are held to 0 to 1, so 1.5 becomes 1.0 and -0.5 becomes 0.
  const EntryCase cases[] = {
      {"1", R"(("s" "a.wav"))", 0, 1.0f, 50, 400, 5.0f, 0},
      {"1", R"(("s" "a.wav" 0.5 TRUE FALSE TRUE 10 100))", Q_SND_LOOPED | Q_SND_PURGEABLE, 0.5f, 10, 100, 5.0f, 0},
      {"1", R"(("s" "a.wav" FALSE TRUE FALSE WINGMAN 1))", Q_SND_3D, 1.0f, 50, 400, 5.0f, 0},
      {"2", R"(("s" "a.wav"))", 0, 1.0f, 50, 400, 5.0f, 0},
      {"2", R"(("s" "a.wav" "3D" LOOPED FREQUENCY HARDWARE PURGEABLE VOICE))",
       Q_SND_3D | Q_SND_LOOPED | Q_SND_FREQUENCY | Q_SND_HARDWARE | Q_SND_PURGEABLE | Q_SND_VOICE, 1.0f, 50, 400,
       5.0f, 0},
      {"2", R"(("s" "a.wav" QUEUE 2.5 VOLUME 1.5 WINGMAN 1))", Q_SND_QUEUED, 1.0f, 50, 400, 2.5f, 2},
      {"2", R"(("s" "a.wav" QUEUE VOLUME -0.5))", Q_SND_QUEUED, 0.0f, 50, 400, 5.0f, 0},
      {"2", R"(("s" "a.wav" RANGE (20 200)))", Q_SND_3D, 1.0f, 20, 200, 5.0f, 0},
      {"2", R"(("s" "a.wav" RANGE 30 300 A3DDIST 2))", Q_SND_3D, 1.0f, 30, 300, 5.0f, 0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(std::string("SYNTAX ") + c.syntax + " " + c.entry);
    WriteScript(std::string("(SYNTAX ") + c.syntax + " SETS (\"S\" (" + c.entry + ")))");
    ASSERT_EQ(qSndInit(nullptr), 1);
    // Set after qSndInit and before qSndOpen, which calls it while reading the entries.
    qSndSetScriptHook(HookValue);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
    qSndEntry* e = qSndSetEntry(qSndFindSet("S"), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "s");
    EXPECT_STREQ(e->fileName, "a.wav");
    EXPECT_EQ(e->flags, c.flags);
    EXPECT_FLOAT_EQ(e->volume, c.volume);
    EXPECT_FLOAT_EQ(e->minRange, c.minRange);
    EXPECT_FLOAT_EQ(e->maxRange, c.maxRange);
    EXPECT_FLOAT_EQ(e->queueDelay, c.queueDelay);
    EXPECT_EQ(e->gameValue, c.gameValue);
    qSndShutdown();
    // Drops this case's archive, so that the next one's script is read from the newly written file
    // of the same name.
    qRdrDropArchives(1);
  }
}

TEST_F(SoundScript, DetailSourcesAndSpeedOfSound) {
  WriteScript(R"((SYNTAX 2 SPEED_OF_SOUND 300.0
             SETS ("S" (("s" "a.wav" HIGH "h.wav" LOW (8000 8 1))))))");
  Open();
  qSndEntry* e = qSndSetEntry(qSndFindSet("S"), 0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->detail[Q_SND_LOD_HIGH].fileName, "h.wav");
  // The script gives no MEDIUM source, so this is the default rate; LOW takes the 8000 from its
  // list.
  EXPECT_EQ(e->detail[Q_SND_LOD_MEDIUM].format.rate, 22050);
  EXPECT_EQ(e->detail[Q_SND_LOD_LOW].format.rate, 8000);
  EXPECT_FLOAT_EQ(qSndGetSpeedOfSound(), 300.0f);
  EXPECT_EQ(qSndSetCount(), 1);
  EXPECT_EQ(qSndSetByIndex(1), nullptr);
  EXPECT_EQ(qSndSetEntry(qSndFindSet("S"), 1), nullptr);
  EXPECT_EQ(qSndFindSet("s"), nullptr);   // exact case
}

TEST_F(SoundScript, MissingScriptKeepsTheDeviceOpen) {
  ASSERT_EQ(qSndInit(nullptr), 1);
  EXPECT_EQ(qSndInit(nullptr), 0);
  // The result is 0 for the missing script, yet the module counts as open: a second open is
  // refused, and the first close still returns 1.
  EXPECT_EQ(qSndOpen(nullptr, "sounds.qrd"), 0);
  EXPECT_EQ(qSndOpen(nullptr, "sounds.qrd"), 0);   // open already
  EXPECT_EQ(qSndClose(), 1);
  EXPECT_EQ(qSndClose(), 0);
}

class Sets : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    qCfgSetting* lod = qCfgRegister("SoundLOD", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
    // Level 1 is medium. No medium bank is written, so a load has to go on to the low one.
    lod->value.i = 1;
    WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds"
               PLAYBACK_FORMAT (HIGH (44100 16 2) LOW (11025 8 1))
               SETS ("S" (("a" "a.wav") ("b" "b.wav") ("c" "c.wav")))))");
    WriteFile("sounds/a.wav", TestWav(100, 1000, 22050));
    WriteFile("sounds/b.wav", TestWav(100, 2000, 22050));
    // Only "a.wav" is in the bank, "b.wav" is only a loose file, and "c.wav" is in neither place.
    Bank("sounds/soundsL.qbd", {{"a.wav", TestWav(50, 1000, 11025, 8)}});
  }
  static uint32_t Rate(qSndEntry* e) {
    PlatWaveFormat f{};
    platSoundBufferGetFormat(e->voice.buffer, &f, sizeof f, nullptr);
    return f.samplesPerSec;
  }
};

TEST_F(Sets, LowBankFoundFromMediumThenLooseFiles) {
  Open();
  ASSERT_EQ(qSndLoadSet("S"), 1);
  // A set already loaded is not loaded again, which the 0 reports.
  EXPECT_EQ(qSndLoadSet("S"), 0);
  qSndEntry* a = qSndFind("a");
  qSndEntry* b = qSndFind("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Rate(a), 11025u);    // from the low bank
  EXPECT_EQ(Rate(b), 22050u);    // not in the bank: the loose file
  EXPECT_TRUE(a->flags & Q_SND_LOADED);
  // A sound that cannot be found does not fail the load of its set. Its entry stays in the set
  // without the loaded flag, and a search by name does not return it.
  EXPECT_EQ(qSndFind("c"), nullptr);
  EXPECT_FALSE(qSndSetEntry(qSndFindSet("S"), 2)->flags & Q_SND_LOADED);
  PlatWaveFormat out{};
  ASSERT_TRUE(platSoundOutputFormat(&out));
  // The output takes the LOW playback format, that of the bank found, although the setting asks
  // for medium.
  EXPECT_EQ(out.samplesPerSec, 11025u);
  EXPECT_EQ(out.bitsPerSample, 8);
  EXPECT_EQ(out.channels, 1);
}

// Without any bank the loose files still play, and the error log says once
// that no bank could be read, however often a set is loaded again.
TEST_F(Sets, NoBankIsNamedOnceInTheErrorLogAndLooseFilesPlay) {
  std::filesystem::remove("sounds/soundsL.qbd");
  // The report is made once per process, so an earlier test could have used it up.
  qErrDataFaultReset();
  Open();
  testing::internal::CaptureStderr();
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_EQ(qSndLoadSet("S"), 1);
    EXPECT_EQ(Rate(qSndFind("a")), 22050u);
    // Unloading makes the next pass look for the banks again; comparing the whole log then proves
    // that they were named once.
    ASSERT_EQ(qSndUnloadSet("S"), 1);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "data: no sound bank (soundsH.qbd, soundsM.qbd or soundsL.qbd) can be read\n");
}

TEST_F(Sets, WithoutBanksEverySoundIsLoose) {
  qSndSetBanksEnabled(0);
  Open();
  ASSERT_EQ(qSndLoadSet("S"), 1);
  EXPECT_EQ(Rate(qSndFind("a")), 22050u);
  // The switch belongs to the module and TearDown does not set it, so the test turns the banks on
  // again for those that follow.
  qSndSetBanksEnabled(1);
}

TEST_F(Sets, UnloadReleasesTheBuffersAndAllowsALoadAgain) {
  Open();
  ASSERT_EQ(qSndLoadSet("S"), 1);
  qSndVoice* v = qSndPlay(qSndFind("b"), 1.0f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(qSndUnloadSet("S"), 1);
  EXPECT_EQ(qSndFind("b"), nullptr);
  EXPECT_EQ(qSndIsPlaying(v), 0);   // the handle stays safe to ask
  EXPECT_EQ(qSndLoadSet("S"), 1);
  EXPECT_NE(qSndFind("b"), nullptr);
  EXPECT_EQ(qSndUnloadSet("T"), 0);
}

}  // namespace
