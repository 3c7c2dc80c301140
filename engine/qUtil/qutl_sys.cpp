// System information: CPUID vendor, class and features, the clock speed
// measured against the performance counter, physical memory, sound memory
// and the 3-D hardware bit.
#include "qSys.h"

#include "plat_file.h"
#include "plat_thread.h"
#include "plat_time.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QSYS_X86 1
#endif

namespace {

qSysInfo s_info;
uint32_t s_signature;   // eax of CPUID function 1
volatile int s_loopSink;  // keeps the timed empty loop from being removed

// The clock measurement's waits were counted in ticks of the classic 1.193182
// MHz performance counter; they are scaled to the counter in use so that each
// pass measures the same stretch of time on any counter.
constexpr uint64_t kClassicCounterHz = 1193182;
constexpr uint64_t kSettleTicks = 50;
constexpr uint64_t kWindowTicks = 1000;
constexpr int kMaxPasses = 20;
// A counter that does not move for this many reads is not usable.
constexpr uint64_t kMaxStuckReads = 1u << 24;

constexpr uint32_t kFeatureTsc = 1u << 4;
constexpr uint32_t kFeatureMmx = 1u << 23;

int MachineCpuid(uint32_t function, uint32_t regs[4]) {
#ifdef QSYS_X86
  return __get_cpuid(function, &regs[0], &regs[1], &regs[2], &regs[3]) ? 1 : 0;
#else
  (void)function;
  (void)regs;
  return 0;
#endif
}

#ifdef QSYS_X86
uint64_t MachineCycles() { return __rdtsc(); }
#endif

int MachineMemoryKB() {
  FILE* f = platFileOpen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "MemTotal: %lld kB", &kb) == 1) break;
  std::fclose(f);
  if (kb < 0) return 0;
  return kb > 0x7fffffff ? 0x7fffffff : static_cast<int>(kb);
}

const qSysProbe kMachineProbe = {
    MachineCpuid,
    {platPerfCounter, platPerfFrequency,
#ifdef QSYS_X86
     MachineCycles
#else
     nullptr
#endif
    },
    MachineMemoryKB,
    nullptr,   // sound is mixed in software: the device has no hardware memory
    nullptr,   // display drivers are listed later, when the frame window is built
};

uint64_t Scaled(uint64_t classicTicks, uint64_t frequency) {
  uint64_t t = classicTicks * frequency / kClassicCounterHz;
  return t ? t : 1;
}

// Reads the counter until it is at least `ticks` past `from`; false when it stops moving.
bool WaitTicks(const qSysClockSource& src, uint64_t from, uint64_t ticks, uint64_t* now) {
  uint64_t last = src.perfCounter();
  uint64_t stuck = 0;
  while (last - from < ticks) {
    uint64_t c = src.perfCounter();
    if (c == last) {
      if (++stuck >= kMaxStuckReads) return false;
    } else {
      stuck = 0;
    }
    last = c;
  }
  *now = last;
  return true;
}

bool Converged(const int* r, int n) {
  if (n < 3) return false;
  int sum = r[n - 1] + r[n - 2] + r[n - 3];
  for (int i = n - 3; i < n; ++i) {
    int d = 3 * r[i] - sum;
    if (d < -3 || d > 3) return false;
  }
  return true;
}

int MeasureWithCycleCounter(const qSysClockSource& src, uint64_t frequency) {
  uint64_t divisor = frequency / 10;
  if (divisor == 0) return 0;
  uint64_t settle = Scaled(kSettleTicks, frequency);
  uint64_t window = Scaled(kWindowTicks, frequency);
  int results[kMaxPasses];
  uint64_t totalCycles = 0, totalMicros = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    PlatThreadPriority old = platThreadPriority();
    platThreadSetPriority(PLAT_PRIORITY_TIME_CRITICAL);
    uint64_t start, end;
    bool ok = WaitTicks(src, src.perfCounter(), settle, &start);
    uint64_t cycles0 = src.cycleCounter();
    ok = ok && WaitTicks(src, start, window, &end);
    uint64_t cycles1 = src.cycleCounter();
    platThreadSetPriority(old);
    if (!ok) return 0;

    uint64_t micros = ((end - start) * 100000 + divisor / 2) / divisor;
    if (micros == 0) return 0;
    uint64_t cycles = cycles1 - cycles0;
    results[pass] = static_cast<int>((cycles + micros / 2) / micros);
    totalCycles += cycles;
    totalMicros += micros;
    if (Converged(results, pass + 1)) break;
  }
  return static_cast<int>((totalCycles + totalMicros / 2) / totalMicros);
}

// Cycles one iteration of the empty loop takes on each class.
int LoopCycles(int cpuClass) {
  switch (cpuClass) {
    case 3: return 115;
    case 4: return 47;
    case 5: return 43;
    default: return 38;
  }
}

int MeasureWithLoop(const qSysClockSource& src, uint64_t frequency, int cpuClass) {
  if (cpuClass < 3) return 0;
  uint64_t best = 0;
  for (int run = 0; run < 10; ++run) {
    uint64_t t0 = src.perfCounter();
    for (int i = 0; i < 4000; ++i) s_loopSink = i;
    uint64_t ticks = src.perfCounter() - t0;
    if (run == 0 || ticks < best) best = ticks;
  }
  if (best == 0) return 0;
  double micros = static_cast<double>(best) * 1e6 / static_cast<double>(frequency);
  return static_cast<int>(4000.0 * LoopCycles(cpuClass) / micros + 0.5);
}

int Family(uint32_t signature) { return static_cast<int>((signature >> 8) & 0xF); }

}  // namespace

const qSysProbe* qSysMachineProbe() { return &kMachineProbe; }

int qSysMeasureClock(int cpuClass, int hasCycleCounter, const qSysClockSource* source) {
  if (cpuClass & Q_SYS_NON_INTEL) return 0;
  const qSysClockSource& src = source ? *source : kMachineProbe.clock;
  if (!src.perfCounter || !src.perfFrequency) return 0;
  uint64_t frequency = src.perfFrequency();
  if (frequency == 0) return 0;
  if (hasCycleCounter && src.cycleCounter) return MeasureWithCycleCounter(src, frequency);
  return MeasureWithLoop(src, frequency, cpuClass);
}

int qSysGather(const qSysProbe* probe) {
  const qSysProbe& p = probe ? *probe : kMachineProbe;
  s_info = qSysInfo{};
  s_signature = 0;

  uint32_t r0[4] = {}, r1[4] = {};
  bool hasCpuid = p.cpuid && p.cpuid(0, r0);
  if (hasCpuid) {
    std::memcpy(s_info.cpuVendor + 0, &r0[1], 4);   // ebx, edx, ecx
    std::memcpy(s_info.cpuVendor + 4, &r0[3], 4);
    std::memcpy(s_info.cpuVendor + 8, &r0[2], 4);
    if (!p.cpuid(1, r1)) std::memset(r1, 0, sizeof r1);
    s_signature = r1[0];
    // Later families than the newest class symbol count as that class.
    int family = Family(s_signature);
    s_info.cpuClass = family > 7 ? 7 : family;
    if (std::strcmp(s_info.cpuVendor, "GenuineIntel") != 0) s_info.cpuClass |= Q_SYS_NON_INTEL;
  } else {
    // A processor without CPUID is not an x86 one here: it passes every one
    // of the classic flag tests, which makes it an 80486.
    s_info.cpuClass = 4;
  }

  s_info.cpuMHz = qSysMeasureClock(s_info.cpuClass, (r1[3] & kFeatureTsc) != 0, &p.clock);
  if (r1[3] & kFeatureMmx) s_info.flags |= Q_SYS_MMX;
  if (p.physicalMemoryKB) s_info.ramKB = p.physicalMemoryKB();
  if (p.hardwareDriverCount && p.hardwareDriverCount() > 0) s_info.flags |= Q_SYS_3D_HARDWARE;
  if (p.soundMemoryKB) s_info.soundMemKB = p.soundMemoryKB();
  return 0;
}

qSysInfo* qSysGetInfo(qSysInfo* dest) {
  if (!dest) return &s_info;
  *dest = s_info;
  return dest;
}

int qSysHasPentiumProMMX() { return (s_signature & 0x630) == 0x630 ? 1 : 0; }
