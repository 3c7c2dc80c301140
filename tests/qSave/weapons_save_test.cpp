// The projectile module's snapshot chunk: registered only when the module was
// given the save registry, and carried through a save and a load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qArchive.h"
#include "qSave.h"
#include "qWeapon.h"
#include "temp_folder.h"

namespace {

class WeaponSave : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(qSaveInit(), 0);
  }
  void TearDown() override {
    qWepSetSaveContext(nullptr);
    qWepShutdown();
    qSaveTerm();
  }
  // The bytes of the snapshot's "Weapons/WeaponData" entry, or "" when it has none.
  std::string WeaponData(const std::string& file) {
    CQarArchive ar;
    if (!ar.OpenRead(file.c_str())) return "";
    int index = ar.FindEntry("Weapons/WeaponData");
    if (index < 0) return "";
    char data[16];
    uint32_t size = sizeof data;
    if (ar.ReadEntry(index, data, &size) != QAR_OK) return "";
    return std::string(data, size);
  }
  TempFolder m_temp{"qwepsave-test"};
  const std::string dir = m_temp.Path() + "/";
};

TEST_F(WeaponSave, WithoutTheRegistryTheChunkIsNotRegistered) {
  qWepSetSaveContext(nullptr);
  ASSERT_EQ(qWepInit(), 0);
  EXPECT_EQ(qSaveRegister("Weapons", nullptr, nullptr, 1, nullptr), 1);
}

TEST_F(WeaponSave, TheCounterTravelsInItsOwnChunkAtOrder1000) {
  qWepSetSaveContext(qSaveGetRegistry());
  ASSERT_EQ(qWepInit(), 0);
  EXPECT_EQ(qSaveRegister("Weapons", nullptr, nullptr, 1, nullptr), 0);

  // A handler of order 999 saves before the weapons and one of 1001 after them.
  static std::string s_order;
  s_order.clear();
  qSaveRegister("Before", [](qSaveContext*, void*) { s_order += "B"; }, nullptr, 999, nullptr);
  qSaveRegister("After", [](qSaveContext* c, void*) { s_order += qSaveWriteChunk(c, "x", "", 0) ? "A" : "?"; },
                nullptr, 1001, nullptr);

  std::string fresh = dir + "fresh";
  ASSERT_EQ(qSaveGame(fresh.c_str(), 0), 1);
  EXPECT_EQ(WeaponData(fresh), std::string(4, '\0'));
  EXPECT_EQ(s_order, "BA");
  CQarArchive ar;
  ASSERT_TRUE(ar.OpenRead(fresh.c_str()));
  EXPECT_EQ(ar.FindEntry("Weapons/WeaponData"), 1);
  EXPECT_EQ(ar.FindEntry("After/x"), 2);
  ar.Close();

  // Loading a snapshot with the counter 7 and saving again writes 7.
  std::string seven = dir + "seven";
  ASSERT_TRUE(ar.Create(seven.c_str()));
  ASSERT_TRUE(ar.AddEntry("Weapons/WeaponData", "\x07\0\0\0", 4));
  ASSERT_TRUE(ar.Close());
  ASSERT_EQ(qSaveLoad(seven.c_str(), -1), 1);
  std::string again = dir + "again";
  ASSERT_EQ(qSaveGame(again.c_str(), 0), 1);
  EXPECT_EQ(WeaponData(again), std::string("\x07\0\0\0", 4));

  // A chunk of the wrong size is ignored; the module's init clears the counter.
  std::string wrong = dir + "wrong";
  ASSERT_TRUE(ar.Create(wrong.c_str()));
  ASSERT_TRUE(ar.AddEntry("Weapons/WeaponData", "\x09\0", 2));
  ASSERT_TRUE(ar.Close());
  ASSERT_EQ(qSaveLoad(wrong.c_str(), -1), 1);
  ASSERT_EQ(qSaveGame(again.c_str(), 0), 1);
  EXPECT_EQ(WeaponData(again), std::string("\x07\0\0\0", 4));
  ASSERT_EQ(qWepInit(), 0);
  ASSERT_EQ(qSaveGame(again.c_str(), 0), 1);
  EXPECT_EQ(WeaponData(again), std::string(4, '\0'));
}

}  // namespace
