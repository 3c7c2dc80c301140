// The scratch folder of a fuzz target whose code under test reads and writes
// files by name. Each input runs inside it, and the fuzzer, which reads its
// corpus relative to its own folder, comes back out after it. The folder goes
// at exit; the engine's trace, which every rejected input would fill, is
// silenced.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "temp_folder.h"

class FuzzScratch {
public:
  explicit FuzzScratch(const std::string& prefix) : m_folder(prefix) {
    char home[4096];
    m_ready = getcwd(home, sizeof home) != nullptr;
    if (m_ready) m_home = home;
    qTraceSetHook([](int, const char*, int, const char*) {});
  }

  const std::string& Path() const { return m_folder.Path(); }
  bool Enter() const { return m_ready && chdir(Path().c_str()) == 0; }
  // The fuzzer's own result for the input: -1 when it cannot come back.
  int Leave() const { return chdir(m_home.c_str()) == 0 ? 0 : -1; }

  // The input as the only entry `entry` of the reader's one archive, so that
  // the code under test loads it by name as the game does; false when the
  // archive is refused.
  bool OfferTree(const char* entry, const uint8_t* data, size_t size) const {
    const std::string archive = Path() + "/fuzz.qbd";
    qRdrDropArchives(1);
    CQarArchive a;
    const bool written = a.Create(archive.c_str()) && a.AddEntry(entry, data, static_cast<uint32_t>(size));
    if (!a.Close() || !written) return false;
    return qRdrAddArchive(archive.c_str(), 1) == 1;
  }

private:
  TempFolder m_folder;
  std::string m_home;
  bool m_ready = false;
};
