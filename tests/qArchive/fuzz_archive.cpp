// libFuzzer target: the archive directory reader on arbitrary files. Every entry
// of an archive that opens must be found by its name and read within the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qArchive.h"

namespace {

std::string InputPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_archive_" + std::to_string(getpid()) + ".qbd";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  CQarArchive archive;
  if (archive.OpenRead(path.c_str())) {
    for (int i = 0; i < archive.GetCount(); ++i) {
      const CQarEntry* e = archive.GetEntry(i);
      std::string name(e->name, strnlen(e->name, QAR_NAME_SIZE));
      int found = archive.FindEntry(name.c_str());
      if (found < 0 || found > i) std::abort();
      uint32_t entrySize = 0;
      archive.ReadEntry(i, nullptr, &entrySize);
      if (entrySize > size) std::abort();
      std::vector<uint8_t> buffer(entrySize);
      if (archive.ReadEntry(i, buffer.data(), &entrySize) != QAR_OK) std::abort();
    }
  }
  archive.Close();
  return 0;
}
