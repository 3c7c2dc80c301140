// System information: CPUID decoding, the clock measurement against
// replaceable counters, and the facts gathered on this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "qSys.h"

namespace {

// A scripted processor: vendor, CPUID function 1 signature and feature flags.
struct FakeCpu {
  const char* vendor;
  uint32_t signature;
  uint32_t features;
};
FakeCpu g_cpu;

// Answers like the CPUID instruction, with regs in the order EAX, EBX, ECX, EDX. Functions other
// than 0 and 1 give zeros.
int FakeCpuid(uint32_t function, uint32_t regs[4]) {
  std::memset(regs, 0, 4 * sizeof(uint32_t));
  if (function == 0) {
    // CPUID returns the vendor text in EBX, EDX, ECX, hence the indices 1, 3, 2. "GenuineIntel" is
    // split into "Genu", "ineI" and "ntel", so a vendor needs twelve characters.
    std::memcpy(&regs[1], g_cpu.vendor + 0, 4);
    std::memcpy(&regs[3], g_cpu.vendor + 4, 4);
    std::memcpy(&regs[2], g_cpu.vendor + 8, 4);
  } else if (function == 1) {
    regs[0] = g_cpu.signature;
    regs[3] = g_cpu.features;
  }
  return 1;
}

// A performance counter that advances `step` ticks per read at `frequency`,
// and a cycle counter that runs `cyclesPerTick` times as fast.
struct FakeClock {
  uint64_t now, step, frequency, cyclesPerTick;
  // Counts the reads of the cycle counter, which tells a test whether that counter was used at
  // all.
  uint64_t cycleReads;
};
FakeClock g_clock;

// Time moves only when this counter is read, which makes every measurement repeatable. The cycle
// counter below derives from the same time and does not advance it.
uint64_t FakePerf() { return g_clock.now += g_clock.step; }
uint64_t FakeFrequency() { return g_clock.frequency; }
uint64_t FakeCycles() {
  ++g_clock.cycleReads;
  return g_clock.now * g_clock.cyclesPerTick;
}
int FakeMemory() { return 65536; }
int FakeSoundMemory() { return 512; }
int OneDriver() { return 1; }

// Bits 4 and 23 of EDX from CPUID function 1: the time stamp counter and MMX.
constexpr uint32_t kTsc = 1u << 4, kMmx = 1u << 23;

qSysProbe FakeProbe() {
  return qSysProbe{FakeCpuid, {FakePerf, FakeFrequency, FakeCycles}, FakeMemory, FakeSoundMemory, OneDriver};
}

class SysInfo : public ::testing::Test {
protected:
  void SetUp() override {
    // Bits 8 to 11 of the signature hold the family, so 0x633 is family 6.
    g_cpu = FakeCpu{"GenuineIntel", 0x633, kTsc | kMmx};
    g_clock = FakeClock{0, 1, 1193182, 2514, 0};
  }
  // The gathered facts are global, so the real machine is read again to clear the scripted one for
  // later tests.
  void TearDown() override { qSysGather(nullptr); }
};

TEST_F(SysInfo, AnIntelProcessorIsDecodedAndTimed) {
  qSysProbe probe = FakeProbe();
  ASSERT_EQ(qSysGather(&probe), 0);
  qSysInfo info;
  ASSERT_EQ(qSysGetInfo(&info), &info);
  EXPECT_STREQ(info.cpuVendor, "GenuineIntel");
  EXPECT_EQ(info.cpuClass, 6);
  // 2514 cycles per tick of a 1.193182 MHz counter.
  EXPECT_EQ(info.cpuMHz, 3000);
  // The 3D flag comes from OneDriver, which reports one hardware driver.
  EXPECT_EQ(info.flags, Q_SYS_MMX | Q_SYS_3D_HARDWARE);
  EXPECT_EQ(info.ramKB, 65536);
  EXPECT_EQ(info.soundMemKB, 512);
  EXPECT_EQ(info.videoMemKB, 0);
  EXPECT_EQ(qSysHasPentiumProMMX(), 1);
  // With a null pointer the call returns the module's own record; with a buffer it fills that
  // buffer and returns it. Both have to hold the same bytes.
  EXPECT_EQ(std::memcmp(qSysGetInfo(nullptr), &info, sizeof info), 0);
}

struct CpuCase {
  const char* vendor;
  uint32_t signature;
  uint32_t features;
  int expectClass;
  int expectFlags;
  bool expectMeasured;
  int expectProMmx;
};

void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.vendor << " " << std::hex << c.signature; }

class SysCpu : public SysInfo, public ::testing::WithParamInterface<CpuCase> {};

TEST_P(SysCpu, ClassFlagsAndMeasurementFollowTheProcessor) {
  const CpuCase& c = GetParam();
  g_cpu = FakeCpu{c.vendor, c.signature, c.features};
  qSysProbe probe = FakeProbe();
  // The probe may lack a driver count. The 3D flag then stays off, so the expected flags depend on
  // the processor alone.
  probe.hardwareDriverCount = nullptr;
  qSysGather(&probe);
  const qSysInfo* info = qSysGetInfo(nullptr);
  EXPECT_EQ(info->cpuClass, c.expectClass);
  EXPECT_EQ(info->flags, c.expectFlags);
  EXPECT_EQ(info->cpuMHz != 0, c.expectMeasured);
  // A processor without a time stamp counter is still measured, but by timing a loop, so the cycle
  // counter must not be read.
  EXPECT_EQ(g_clock.cycleReads != 0, c.expectMeasured && (c.features & kTsc));
  EXPECT_EQ(qSysHasPentiumProMMX(), c.expectProMmx);
}

// Family 15 (0xF39) is reported as class 7 and counts as a Pentium Pro with MMX even without the
// MMX bit, while family 6 needs the bit. Other vendors get the non-Intel mark added to the class
// and no clock measurement.
INSTANTIATE_TEST_SUITE_P(
    Processors, SysCpu,
    ::testing::Values(CpuCase{"GenuineIntel", 0x543, kTsc | kMmx, 5, Q_SYS_MMX, true, 0},
                      CpuCase{"GenuineIntel", 0x62F, kTsc, 6, 0, true, 0},
                      CpuCase{"GenuineIntel", 0xF39, kTsc, 7, 0, true, 1},
                      CpuCase{"GenuineIntel", 0x480, 0, 4, 0, true, 0},
                      CpuCase{"AuthenticAMD", 0x673, kTsc | kMmx, 6 | Q_SYS_NON_INTEL, Q_SYS_MMX, false, 1},
                      CpuCase{"CyrixInstead", 0x520, kTsc, 5 | Q_SYS_NON_INTEL, 0, false, 0}));

TEST_F(SysInfo, TheLoopTimingUsesTheCyclesOfEachClass) {
  // Each timed loop spans exactly one step of 100 ticks of a 1 MHz counter: 100 us.
  g_clock = FakeClock{0, 100, 1000000, 0, 0};
  qSysClockSource src{FakePerf, FakeFrequency, nullptr};
  struct {
    int cpuClass, mhz;
  } cases[] = {{2, 0}, {3, 4600}, {4, 1880}, {5, 1720}, {6, 1520}, {7, 1520}};
  // Megahertz are cycles per microsecond, so over 100 us class 5 stands for 172000 cycles: 172000
  // / 100 = 1720. Class 2 has no timing and gives 0.
  for (const auto& c : cases) EXPECT_EQ(qSysMeasureClock(c.cpuClass, 0, &src), c.mhz) << c.cpuClass;
}

TEST_F(SysInfo, TheClockIsTheAverageOverEveryPass) {
  // A cycle counter that runs unevenly never settles: all 20 passes count.
  static int s_pass;
  s_pass = 0;
  struct Uneven {
    static uint64_t Cycles() {
      ++s_pass;
      // The surplus falls on reads 4, 8, 12 and so on. Each pass reads once at its start and once
      // at its end, so these are the end reads of every second pass.
      return g_clock.now * 2514 + static_cast<uint64_t>(s_pass % 4 == 0 ? 40000 : 0);
    }
  };
  qSysClockSource src{FakePerf, FakeFrequency, Uneven::Cycles};
  int mhz = qSysMeasureClock(6, 1, &src);
  EXPECT_EQ(s_pass, 40);
  // Twenty passes of 1000 ticks (838 us each); every second one counted 40000 cycles more.
  EXPECT_EQ(mhz, (20 * 2514000 + 10 * 40000 + 20 * 838 / 2) / (20 * 838));
}

TEST_F(SysInfo, NoUsableCounterGivesNoClock) {
  g_clock.frequency = 0;
  qSysClockSource src{FakePerf, FakeFrequency, FakeCycles};
  EXPECT_EQ(qSysMeasureClock(6, 1, &src), 0);
  g_clock = FakeClock{0, 0, 1193182, 2514, 0};  // a counter that never moves
  // With time standing still the measurement has to give up and return 0 instead of waiting for a
  // tick, with the cycle counter and with the timed loop alike.
  EXPECT_EQ(qSysMeasureClock(6, 1, &src), 0);
  EXPECT_EQ(qSysMeasureClock(6, 0, &src), 0);
}

TEST(SysMachine, ThisMachineIsDescribed) {
  qSysGather(nullptr);
  const qSysInfo* info = qSysGetInfo(nullptr);
  EXPECT_GT(info->ramKB, 0);
  EXPECT_EQ(info->videoMemKB, 0);
#if defined(__x86_64__)
  EXPECT_EQ(std::strlen(info->cpuVendor), 12u);
  // MMX is part of every x86-64 processor, so the flag can be demanded on any such machine.
  EXPECT_EQ(info->flags & Q_SYS_MMX, Q_SYS_MMX);
  // Only Intel processors are timed; for other vendors the clock stays 0.
  if (std::string(info->cpuVendor) == "GenuineIntel")
    EXPECT_GT(info->cpuMHz, 100);
  else
    EXPECT_EQ(info->cpuMHz, 0);
#endif
}

}  // namespace
