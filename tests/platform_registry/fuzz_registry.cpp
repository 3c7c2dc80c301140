// libFuzzer target: the settings store's file on arbitrary bytes. The input is
// the user root's file; every key it names is opened and its unnamed value
// read. A change then rewrites the file whole, and the rewritten file, read
// again, must hold the change and every key and value read before.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat_registry.h"

namespace {

struct Seen {
  std::string path;
  int result;
  uint32_t type;
  std::vector<uint8_t> value;
};

std::string s_store, s_empty;

// Each change is flushed to the disk; a memory file system keeps that cheap.
bool MakeFolders() {
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string store = base + "/fuzz_registry_XXXXXX", empty = store;
  if (!mkdtemp(store.data()) || !mkdtemp(empty.data())) return false;
  s_store = store;
  s_empty = empty;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(s_store, ec);
    std::filesystem::remove_all(s_empty, ec);
  });
  return true;
}

// The paths of the key lines ("[path]"), the way a hand edit would name them.
std::vector<std::string> KeyPaths(const std::string& text) {
  std::vector<std::string> paths;
  size_t pos = 0;
  while (pos < text.size() && paths.size() < 32) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t open = line.find('['), close = line.rfind(']');
    if (open != std::string::npos && close != std::string::npos && close > open)
      paths.push_back(line.substr(open + 1, close - open - 1));
  }
  return paths;
}

Seen Read(const std::string& path) {
  Seen seen{path, 0, 0, {}};
  PlatRegKey* key = nullptr;
  seen.result = platRegOpenKey(PLAT_REG_USER, path.c_str(), PLAT_REG_READ, &key);
  if (seen.result != PLAT_REG_OK) return seen;
  uint32_t size = 0;
  if (platRegQueryValue(key, nullptr, &seen.type, nullptr, &size) == PLAT_REG_OK) {
    seen.value.resize(size);
    if (platRegQueryValue(key, nullptr, nullptr, seen.value.data(), &size) != PLAT_REG_OK || size != seen.value.size())
      std::abort();
  }
  platRegCloseKey(key);
  return seen;
}

void UseStore(const std::string& folder) { setenv("VXA_REGISTRY_DIR", folder.c_str(), 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = MakeFolders();
  if (!ready) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string file = s_store + "/user.reg";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::abort();
  UseStore(s_store);
  std::vector<Seen> before;
  for (const std::string& path : KeyPaths(text)) before.push_back(Read(path));
  PlatRegKey* key = nullptr;
  const uint32_t mark = 0x1234;
  if (platRegCreateKey(PLAT_REG_USER, "Fuzz\\Mark", &key) != PLAT_REG_OK ||
      platRegSetValue(key, "mark", PLAT_REG_DWORD, &mark, sizeof mark) != PLAT_REG_OK)
    std::abort();
  platRegCloseKey(key);
  // Another store in between, so that the rewritten file is read from disk.
  UseStore(s_empty);
  Read("Fuzz");
  UseStore(s_store);
  uint32_t back = 0, backSize = sizeof back;
  if (platRegOpenKey(PLAT_REG_USER, "Fuzz\\Mark", PLAT_REG_READ, &key) != PLAT_REG_OK ||
      platRegQueryValue(key, "mark", nullptr, &back, &backSize) != PLAT_REG_OK || back != mark)
    std::abort();
  platRegCloseKey(key);
  for (const Seen& seen : before) {
    const Seen again = Read(seen.path);
    if (again.result != seen.result || again.type != seen.type || again.value != seen.value) std::abort();
  }
  return 0;
}
