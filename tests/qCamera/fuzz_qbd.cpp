// libFuzzer target: the scene-file reader on arbitrary files. A file that is
// accepted must give a scene that the queries can walk and that the writer
// writes back into a file the reader accepts again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qVideo.h"

namespace {

std::string TempPath(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_qbd_" + what + "_" + std::to_string(getpid()) + ".qbd";
}

void Start() {
  qTraceSetHook([](int, const char*, int, const char*) {});
  qVidSetScreenFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  dModInit();
  dModArraysAlloc();
  dwSetNodeArraySize(64);
  dwNodePoolInit(0);
}

void Walk() {
  for (dwListCell* c = dwListHead(DW_LIST_WORLD); c; c = c->next) {
    if (c->deleted) continue;
    dClsDIResult r, many[12];
    const qVec3 a{-50, 20, 50}, b{500, -20, -500};
    dClsDIIntersectSegment(c->node, &r, &a, &b);
    dClsDIGroundHeight(c->node, &a, &r);
    const qVec3 points[4] = {a, b, {10, 0, -10}, {100, 5, -300}};
    dClsDIIntersectSegments(c->node, points, 4, many);
    dClsDIAltitudeMulti(c->node, points, 4, 100.0f, many);
    dClsDIProximity(c->node, &a, nullptr, 400.0f, 1, c->node, &r);
  }
  dwNodeUpdateAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = TempPath("in"), again = TempPath("again");
  static bool started = false;
  if (!started) Start(), started = true;
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  if (dClsReadQbdFile(input.c_str()) != 0) return 0;
  Walk();
  if (dClsWriteQbdFile(again.c_str()) != 0) std::abort();
  if (dClsReadQbdFile(again.c_str()) != 0) std::abort();
  Walk();
  return 0;
}
