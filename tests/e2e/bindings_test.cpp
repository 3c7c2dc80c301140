// The game's key bindings through the real program: its first run stores the
// default keys with the settings, a binding changed in the store is what the
// next run keeps, and the changed key flies the aircraft.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pages.h"
#include "plat_registry.h"
#include "run_program.h"

using namespace std::chrono_literals;

namespace {

const char kKey[] = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";

void RunOnce(const RunFolder& folder) {
  folder.ClearLogs();
  int code = -1;
  ASSERT_TRUE(StartAndStop(folder, &code));
  EXPECT_EQ(code, 0);
}

std::vector<uint32_t> ReadMap() {
  PlatRegKey* key = nullptr;
  EXPECT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_READ, &key), PLAT_REG_OK);
  std::vector<uint32_t> words(600);
  uint32_t size = static_cast<uint32_t>(words.size() * 4), type = 0;
  EXPECT_EQ(platRegQueryValue(key, "CmdMap", &type, words.data(), &size), PLAT_REG_OK);
  platRegCloseKey(key);
  words.resize(size / 4);
  return words;
}

// The packed binding of a command: first key, second key, joystick and mouse buttons.
struct Binding {
  uint32_t key, key2, joy, mouse;
};
Binding Unpack(uint32_t w) { return {w & 0x7FF, (w >> 11) & 0x7FF, (w >> 22) & 0xF, (w >> 26) & 0x3}; }

TEST(BindingsRun, DefaultKeysAreStoredAndAChangedOneIsKept) {
  RunFolder folder;
  setenv("VXA_REGISTRY_DIR", folder.RegistryDir().c_str(), 1);
  RunOnce(folder);
  std::vector<uint32_t> map = ReadMap();
  ASSERT_GT(map.size(), 83u);
  struct Case {
    int command;
    Binding binding;
  } cases[] = {{1, {0xC8, 0, 0, 0}}, {2, {0xD0, 0, 0, 0}}, {17, {0x1E, 0xCF, 0, 0}},
               {33, {0x1D, 0x9D, 2, 2}}, {69, {0x39, 0, 1, 1}}, {19, {0x22, 0, 0, 0}}};
  for (const Case& c : cases) {
    const Binding b = Unpack(map[c.command]);
    EXPECT_EQ(b.key, c.binding.key) << "command " << c.command;
    EXPECT_EQ(b.key2, c.binding.key2) << "command " << c.command;
    EXPECT_EQ(b.joy, c.binding.joy) << "command " << c.command;
    EXPECT_EQ(b.mouse, c.binding.mouse) << "command " << c.command;
  }

  // Pitch up on S, as the key-binding screen would store it.
  map[2] = (map[2] & ~0x7FFu) | 0x1F;
  map[9] &= ~0x7FFu;   // S no longer closes the throttle
  PlatRegKey* user = nullptr;
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_WRITE, &user), PLAT_REG_OK);
  ASSERT_EQ(platRegSetValue(user, "CmdMap", PLAT_REG_BINARY, map.data(), static_cast<uint32_t>(map.size() * 4)),
            PLAT_REG_OK);
  platRegCloseKey(user);
  RunOnce(folder);
  map = ReadMap();
  EXPECT_EQ(Unpack(map[2]).key, 0x1Fu) << "the stored binding wins over the default";
  EXPECT_EQ(Unpack(map[9]).key, 0u);
  EXPECT_EQ(Unpack(map[9]).key2, 0x0Cu);

  // A window (with the developer menu) and its Fast Start into the first
  // mission: S held pulls the nose up, where the default key S would only
  // have closed the throttle; the restart's log tells where the jet got to.
  ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_WRITE, &user), PLAT_REG_OK);
  for (const auto& [name, value] : {std::pair<const char*, uint32_t>{"FullScreen", 0}, {"VMode", 5}})
    ASSERT_EQ(platRegSetValue(user, name, PLAT_REG_DWORD, &value, sizeof value), PLAT_REG_OK);
  platRegCloseKey(user);
  unsetenv("VXA_REGISTRY_DIR");
  folder.ClearLogs();
  const std::string script = script::kFastStart +
                             script::On("mission 101: the player starts") +
                             "+0 press S\n@240 release S\n@270 key Escape\n" +
                             script::On("in-flight menu opened") + pages::Click(300, pages::kRestart);
  GameProcess game(folder, {}, {InputScript(folder, script), kFixedStep});
  ASSERT_TRUE(game.WaitForText("draxil.out", "in-flight menu: RESTART", kRunLimit)) << folder.Logs();
  ASSERT_TRUE(game.WaitForTextAfter("draxil.out", "in-flight menu: RESTART", "vehicle 0 (f18): state 0 at ", kRunLimit))
      << folder.Logs();
  game.Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(game.Wait(kRunLimit, &code));
  const std::string out = folder.Read("draxil.out");
  const size_t at = out.find("vehicle 0 (f18): state 0 at ", out.find("in-flight menu: RESTART"));
  ASSERT_NE(at, std::string::npos) << out;
  float x = 0.0f, y = 0.0f, z = 0.0f, t = 0.0f;
  ASSERT_EQ(std::sscanf(out.c_str() + at, "vehicle 0 (f18): state 0 at %f %f %f after %f s", &x, &y, &z, &t), 4) << out;
  EXPECT_GT(y, 45.0f) << "climbed from its start 40 units up after " << t << " s";
}

}  // namespace
