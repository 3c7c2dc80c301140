// libFuzzer target: the animation file on arbitrary bytes. Every anim the
// loader keeps is started on a small world and run for a few frames, then all
// of them are freed, on a fresh node pool each time. Each input runs in a
// scratch folder, since the file names the sources it was compiled from, and
// the fuzzer reads its corpus relative to its own folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_scratch.h"
#include "plat_msgbox.h"
#include "qClass.h"
#include "qEffect.h"
#include "qModel.h"
#include "qUtil.h"

namespace {

void RunAnims() {
  const int count = qEffAnimCount();
  for (int i = 1; i < count && i < 32; ++i)
    if (qEffAnim* anim = qEffAnimAt(i)) qEffAnimStart(anim, nullptr, nullptr);
  g_qUtlClock.gameDelta = 0.25f;
  for (int frame = 0; frame < 16; ++frame) dwNodeRunActionCallbacks();
  qEffAnimStopAll(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_anim");
  static const bool quiet =
      (platMessageBoxSetHook([](const char*, const char*, uint32_t) -> int { return PLAT_IDOK; }), true);
  if (!quiet || !scratch.Enter()) return 0;
  FILE* f = std::fopen("anim.qrd", "wb");
  if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) std::abort();
  dModInit();
  dModArraysAlloc();
  dwSetNodeArraySize(256);
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qEffInit();
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 1000.0f, -1000.0f);
  dwWorldSetPartition(world, 500.0f, -500.0f);
  qEffSetWorld(world);
  if (qEffSetAnimQbdFile("anim.qrd") == 0 && qEffAnimLoadAll(nullptr) == 0) RunAnims();
  qEffAnimFreeAll();
  qEffSetWorld(nullptr);
  dwNodePoolFree();
  dModTerm();
  return scratch.Leave();
}
