// The localisation binding: numbers by name, texts by number with inserts,
// and never a null text for callers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plat_file.h"
#include "qUtil.h"

namespace {

class Localisation : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(qUtlLocLoad("TestMessages.dll"), 1); }
  void TearDown() override { qUtlLocFree(); }
};

TEST_F(Localisation, TextsComeWithoutTheirLineEnd) {
  EXPECT_STREQ(qUtlLocMessage(10), "Plain text");
  char buf[64];
  EXPECT_EQ(qUtlLocFormat(buf, sizeof buf, 11, "Ann", 42), 20);
  EXPECT_STREQ(buf, "Ann scored 42 points");
  qUtlLocFormat(buf, sizeof buf, 12);
  EXPECT_STREQ(buf, "first\r\nsecond");
  qUtlLocFormat(buf, sizeof buf, 13);
  EXPECT_STREQ(buf, "100% sure");
}

TEST_F(Localisation, MissingNumberGivesEmptyText) {
  const char* t = qUtlLocMessage(999);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "");
  char buf[8] = "x";
  EXPECT_EQ(qUtlLocFormat(buf, sizeof buf, 999), 0);
}

TEST_F(Localisation, NamesMapToNumbers) {
  EXPECT_EQ(qUtlLocGetID("TEXT_PLAIN"), 10u);
  EXPECT_EQ(qUtlLocGetID("NO_SUCH_TEXT"), 0u);
  EXPECT_STREQ(qUtlLocText("TEXT_PLAIN"), "Plain text");
  EXPECT_STREQ(qUtlLocText("NO_SUCH_TEXT"), "NO_SUCH_TEXT");
}

TEST_F(Localisation, LongTextIsCutToTheBuffer) {
  char buf[6];
  qUtlLocFormat(buf, sizeof buf, 10);
  EXPECT_STREQ(buf, "Plain");
}

TEST(LocalisationLibrary, MissingLibraryFailsToLoad) {
  EXPECT_EQ(qUtlLocLoad("NoSuchLibrary.dll"), 0);
  EXPECT_EQ(qUtlLocGetID("TEXT_PLAIN"), 0u);
  EXPECT_STREQ(qUtlLocMessage(10), "");
}

// A damaged copy of the test library, cut or overwritten, beside the real one.
std::vector<char> ReadLibrary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

struct Damage {
  const char* what;
  double keep;     // fraction of the file kept
  size_t zeroAt;   // first byte overwritten with zeros (0: none)
  size_t zeroLen;
};

class DamagedLibrary : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedLibrary, IsRefusedLikeAMissingOneAndNamedOnStderr) {
  const Damage& d = GetParam();
  std::vector<char> bytes = ReadLibrary(platProgramDir() + "TestMessages.so");
  ASSERT_GT(bytes.size(), 4096u);
  bytes.resize(static_cast<size_t>(bytes.size() * d.keep));
  for (size_t i = d.zeroAt; i < d.zeroAt + d.zeroLen && i < bytes.size(); ++i) bytes[i] = 0;
  // Each case has its own file: the cases may run at the same time.
  const std::string base = "DamagedMessages" + std::to_string(getpid());
  std::string path = platProgramDir() + base + ".so";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  testing::internal::CaptureStderr();
  int loaded = qUtlLocLoad((base + ".dll").c_str());
  std::string err = testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
  EXPECT_EQ(loaded, 0) << d.what;
  EXPECT_EQ(qUtlLocIsLoaded(), 0);
  EXPECT_STREQ(qUtlLocMessage(10), "");
  EXPECT_NE(err.find(base + ".so"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedLibrary,
                         ::testing::Values(Damage{"cut to half", 0.5, 0, 0},
                                           Damage{"cut to a quarter", 0.25, 0, 0},
                                           Damage{"cut inside its segment table", 0.005, 0, 0},
                                           Damage{"empty", 0.0, 0, 0},
                                           Damage{"magic zeroed", 1.0, 0, 4}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The shipped texts: the question before the main menu is asked from the
// in-flight menu and the debriefings of every game, network or not.
TEST(ShippedTexts, TheQuestionBeforeTheMainMenuFitsEveryGame) {
  ASSERT_EQ(qUtlLocLoad("GameMessages.dll"), 1);
  const std::string question = qUtlLocMessage(36989);
  EXPECT_NE(question.find("main menu"), std::string::npos) << question;
  EXPECT_EQ(question.find("network"), std::string::npos) << question;
  qUtlLocFree();
}

}  // namespace
