// The animation update per frame with 1000 running anims, each turning its
// own node with a timed interpolation that loops.
//   ninja -C build bench_qeffect && build/bench/bench_qeffect
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "qBytes.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qModel.h"
#include "qUtil.h"

namespace {

// Builds two event records back to back in one zeroed buffer of 164 bytes, so a field not set here
// reads as zero. Each record carries its own length at offset 4: 144 for the first, 20 for the
// second, which therefore starts at byte 144. A change to either length has to be made in the
// buffer size, in the stored length and in the loop pointer alike.
std::vector<uint8_t> TurnAndLoop() {
  std::vector<uint8_t> e(144 + 20, 0);
  e[0] = 11;
  e[1] = 3;
  qbytes::PutU32(e.data() + 4, 144);
  e[12] = 2;
  qbytes::PutI32(e.data() + 16, 1);
  qbytes::PutF32(e.data() + 84, 6.28f);
  qbytes::PutF32(e.data() + 96, 1.256f);
  qbytes::PutF32(e.data() + 140, 5.0f);
  uint8_t* loop = e.data() + 144;
  loop[0] = 30;
  loop[1] = 3;
  qbytes::PutU32(loop + 4, 20);
  return e;
}

void BM_AnimFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  dModInit();
  dModArraysAlloc();
  dwNodePoolInit(DW_NODE_POOL_DEFAULT);
  qEffInit();
  dwNode* world = dwWorldNew();
  dwWorldSetExtents(world, 1000.0f, -1000.0f);
  dwWorldSetPartition(world, 100.0f, -100.0f);
  qEffSetWorld(world);
  qEffAnimFileImage image;
  // An empty entry takes index 0, so the spinners start at index 1. Inside each anim, nodes[0] is
  // likewise left at its defaults and nodes[1] gets the name.
  image.anims.emplace_back();
  for (int i = 0; i < count; ++i) {
    const std::string name = "spinner" + std::to_string(i);
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name.c_str());
    // Thirty nodes to a row, 30 units apart: i = 65 lands in column 5 of row 2, at x = 150, z =
    // -60. With 1000 nodes the last row is at z = -990, just inside the world's extents.
    dwObject3DTranslate(n, float(i % 30) * 30.0f, 0.0f, -float(i / 30) * 30.0f);
    dwNodeUpdateQueued();
    dwWorldAddChild(world, n);
    qEffAnim a;
    a.name = a.rootName = a.targetName = name;
    a.startMode = Q_ANIM_AUTOMATIC;
    a.nodes.resize(2);
    a.nodes[1].name = name;
    a.sequences.emplace_back();
    a.sequences[0].name = "spin";
    a.sequences[0].events = TurnAndLoop();
    image.anims.push_back(std::move(a));
  }
  const char* file = "bench_anim.qrd";
  qEffAnimWriteFile(file, image);
  qEffSetAnimQbdFile(file);
  qEffAnimLoadAll(nullptr);
  // The time step is set by hand, because the loop runs nothing but the action callbacks.
  g_qUtlClock.gameDelta = 1.0f / 30.0f;
  for (auto _ : state) dwNodeRunActionCallbacks();
  state.SetItemsProcessed(state.iterations() * count);
  qEffAnimFreeAll();
  dwNodePoolFree();
  dModTerm();
  std::remove(file);
}
BENCHMARK(BM_AnimFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
