// Search paths: directories added once, names resolved in order, and the
// host mapping of Windows-style names.
#include <gtest/gtest.h>

#include <string>

#include "plat_file.h"
#include "qList.h"
#include "qUtil.h"
#include "temp_folder.h"

namespace {

// Builds a small directory tree in a temporary folder and resolves file names against it. A path
// list is made from text split at semicolons, and a lookup tries the list it is given and then the
// global one. Names may use either slash and any letter case, and the host mapping finds the real
// file.
class SearchPaths : public ::testing::Test {
protected:
  void SetUp() override {
    platDirCreate((root + "qbd").c_str());
    platDirCreate((root + "Data/Common").c_str());
    Touch(root + "qbd/qrdr.qbd");
    Touch(root + "Data/Common/Detail.QRD");
    qListPoolInit(16);
  }
  void TearDown() override { qUtlTerm(); }
  static void Touch(const std::string& p) {
    FILE* f = std::fopen(p.c_str(), "w");
    // A failure here returns from Touch only and SetUp runs on, but gtest then skips the test
    // body.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  TempFolder m_temp{"paths-test"};
  // Must stay below m_temp: members are built in the order of declaration, and this one reads the
  // folder's path.
  const std::string root = m_temp.Path() + "/";
};

TEST_F(SearchPaths, AddKeepsExistingDirectoriesOnce) {
  std::string qbd = root + "qbd";
  std::string text = qbd + ";" + qbd + ";" + root + "missing";
  qList* list = qUtlPathNew(text.c_str());
  EXPECT_EQ(qListCount(list), 1);
  EXPECT_STREQ(static_cast<const char*>(qListNth(list, 0)), qbd.c_str());
  qUtlPathAdd(list, nullptr);
  EXPECT_EQ(qListCount(list), 1);
  qUtlPathFree(list);
}

TEST_F(SearchPaths, ResolveDropsTheDirectoryPart) {
  std::string qbd = root + "qbd";
  qList* list = qUtlPathNew(qbd.c_str());
  const char* r = qUtlPathResolve(list, "some\\where\\qrdr.qbd");
  ASSERT_NE(r, nullptr);
  // The directory part of the request is gone, and the name is joined with a backslash even on a
  // host that uses slashes.
  EXPECT_EQ(std::string(r), qbd + "\\qrdr.qbd");
  EXPECT_EQ(qUtlPathResolve(list, "absent.qbd"), nullptr);
  FILE* f = qUtlPathOpen(list, "x/qrdr.qbd", "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  qUtlPathFree(list);
}

TEST_F(SearchPaths, ResolveFallsBackToTheGlobalList) {
  std::string common = root + "Data/Common";
  qUtlPathAdd(nullptr, common.c_str());  // global list only
  // This list has no directories of its own, so the match below can only come from the global
  // list.
  qList* own = qUtlPathNew(nullptr);
  const char* r = qUtlPathResolve(own, "Detail.QRD");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r), common + "\\Detail.QRD");
  qUtlPathFree(own);
}

TEST_F(SearchPaths, HostMappingTurnsBackslashesAndIgnoresCase) {
  std::string windowsStyle = root + "data\\common\\detail.qrd";
  EXPECT_EQ(platPathMap(windowsStyle.c_str()), root + "Data/Common/Detail.QRD");
  EXPECT_TRUE(platFileExists(windowsStyle.c_str()));
  EXPECT_EQ(qUtlFileExists((root + "DATA\\nothing.txt").c_str()), 0);
}

}  // namespace
