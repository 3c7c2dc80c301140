// libFuzzer target: arbitrary scripts through the interpreter and the
// engine's command set, and arbitrary script caches. An input whose first
// byte is 0 is a cache (the rest of it) from which "a.dw" is run; any other
// input is the text of a script. Everything runs in a scratch folder, so that
// the file commands touch nothing else, on a fresh scene each time.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "fuzz_scratch.h"
#include "qClass.h"
#include "qImage.h"
#include "qInterp.h"
#include "qModel.h"

namespace {

void Quiet(const char*, va_list) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_interp");
  static const bool ready = mkdir((scratch.Path() + "/qbd").c_str(), 0755) == 0;
  if (!ready || size > (1u << 20) || !scratch.Enter()) return 0;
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
  return scratch.Leave();
}
