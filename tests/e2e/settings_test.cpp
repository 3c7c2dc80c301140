// The settings survive the run: the program reads the stored values at start
// and writes them back, with its version, at exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "plat_registry.h"
#include "run_program.h"

namespace {

const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";

void RunOnce(const RunFolder& folder) {
  folder.ClearLogs();
  int code = -1;
  ASSERT_TRUE(StartAndStop(folder, &code));
  EXPECT_EQ(code, 0);
}

uint32_t ReadDword(PlatRegRoot root, const char* name) {
  PlatRegKey* key = nullptr;
  EXPECT_EQ(platRegOpenKey(root, kKey, PLAT_REG_READ, &key), PLAT_REG_OK);
  uint32_t value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(platRegQueryValue(key, name, &type, &value, &size), PLAT_REG_OK) << name;
  EXPECT_EQ(type, PLAT_REG_DWORD);
  platRegCloseKey(key);
  return value;
}

TEST(SettingsRun, StoredValuesComeBackAndAreWrittenAtExit) {
  RunFolder folder;
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  RunOnce(folder);

  PlatRegKey* machine = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_MACHINE, kKey, PLAT_REG_READ, &machine), PLAT_REG_OK);
  char version[16] = {};
  uint32_t size = sizeof version - 1, type = 0;
  ASSERT_EQ(platRegQueryValue(machine, "Version", &type, version, &size), PLAT_REG_OK);
  EXPECT_EQ(type, PLAT_REG_SZ);
  EXPECT_STREQ(version, "1.001");
  platRegCloseKey(machine);
  EXPECT_EQ(ReadDword(PLAT_REG_USER, "HWCardDev"), 999u);

  // A value changed in the store is read by the next run and saved again.
  PlatRegKey* user = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_WRITE, &user), PLAT_REG_OK);
  uint32_t skill = 3;
  ASSERT_EQ(platRegSetValue(user, "EnemySkill", PLAT_REG_DWORD, &skill, sizeof skill), PLAT_REG_OK);
  platRegCloseKey(user);
  RunOnce(folder);
  EXPECT_EQ(ReadDword(PLAT_REG_USER, "EnemySkill"), 3u);
  unsetenv("VXA_REGISTRY_DIR");
}

}  // namespace
