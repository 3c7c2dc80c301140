// The localisation binding: numbers by name, texts by number with inserts,
// and never a null text for callers.
#include <gtest/gtest.h>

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

}  // namespace
