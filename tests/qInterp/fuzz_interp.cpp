// libFuzzer target: arbitrary scripts through the interpreter and the
// engine's command set, and arbitrary script caches. An input whose first
// byte is 0 is a cache (the rest of it) from which "a.dw" is run; any other
// input is the text of a script. Everything runs in a scratch folder, so that
// the file commands touch nothing else, on a fresh scene each time.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"

namespace {

void Quiet(const char*, va_list) {}

// The fuzzer reads its corpus relative to its own folder: each input goes to
// the scratch folder and comes back.
std::string s_home, s_scratch;

bool MakeScratch() {
  char dir[] = "/tmp/fuzz_interp_XXXXXX";
  char home[4096];
  if (!mkdtemp(dir) || !getcwd(home, sizeof home)) return false;
  s_scratch = dir;
  s_home = home;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(s_scratch, ec);
  });
  qTraceSetHook([](int, const char*, int, const char*) {});
  return mkdir((s_scratch + "/qbd").c_str(), 0755) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = MakeScratch();
  if (!ready || size > (1u << 20) || chdir(s_scratch.c_str()) != 0) return 0;
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qImgTextureDirReset(1);
  {
    CQInterp interp("interp.qbd", ".;qbd");
    interp.SetOutput(Quiet);
    if (size > 0 && data[0] == 0) {
      if (FILE* f = std::fopen("qbd/interp.qbd", "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
      }
      interp.RunFile("a.dw");
      std::remove("qbd/interp.qbd");
    } else if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "r")) {
      interp.RunStream(f, 0);
      std::fclose(f);
    }
  }
  dwNodePoolFree();
  dModTerm();
  return chdir(s_home.c_str()) == 0 ? 0 : -1;
}
