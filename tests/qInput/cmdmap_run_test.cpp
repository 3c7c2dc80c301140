// The key bindings live in the "CmdMap" setting of the real program: written
// at exit, read at the next start, and written back as they were found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plat_registry.h"
#include "qInput.h"
#include "run_program.h"

namespace {

const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";
constexpr uint32_t kWords = 600;

void RunOnce(const RunFolder& folder) {
  folder.ClearLogs();
  int code = -1;
  ASSERT_TRUE(StartAndStop(folder, &code)) << folder.Read("draxil.err");
  EXPECT_EQ(code, 0);
}

std::vector<uint32_t> ReadBindings() {
  std::vector<uint32_t> words(kWords);
  PlatRegKey* key = nullptr;
  EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_READ, &key), PLAT_REG_OK);
  uint32_t type = 0, size = kWords * 4;
  EXPECT_EQ(platRegQueryValue(key, "CmdMap", &type, words.data(), &size), PLAT_REG_OK);
  EXPECT_EQ(type, PLAT_REG_BINARY);
  EXPECT_EQ(size, kWords * 4);
  platRegCloseKey(key);
  return words;
}

void WriteBindings(const std::vector<uint32_t>& words) {
  PlatRegKey* key = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_WRITE, &key), PLAT_REG_OK);
  ASSERT_EQ(platRegSetValue(key, "CmdMap", PLAT_REG_BINARY, words.data(), kWords * 4), PLAT_REG_OK);
  platRegCloseKey(key);
}

TEST(CmdMapRun, BindingsChangedInTheStoreComeBackAtTheNextStart) {
  RunFolder folder;
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  RunOnce(folder);
  std::vector<uint32_t> words = ReadBindings();

  // Bindings as the key-binding screen leaves them, and one damaged word.
  words[33] = qInPackBinding(0x1D, 0x9D, 2, 2);
  words[34] = qInPackBinding(0x400 | 0x21, 0, 0, 0);
  words[100] = qInPackBinding(2040, 0, 5, 0);
  WriteBindings(words);
  RunOnce(folder);
  std::vector<uint32_t> saved = ReadBindings();
  EXPECT_EQ(saved[33], words[33]);
  EXPECT_EQ(saved[34], words[34]);
  EXPECT_EQ(saved[100] >> Q_IN_BIND_JOY_SHIFT, 5u);
  unsetenv("VXA_REGISTRY_DIR");
}

}  // namespace
