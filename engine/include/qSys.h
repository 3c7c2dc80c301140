// System information gathered once at start: processor, clock speed, memory
// and sound hardware. The game's configuration rules choose hardware-dependent
// defaults from it.
#pragma once
#include <cstdint>

struct qSysInfo {
  char cpuVendor[16];   // the 12-character CPUID vendor text, empty without CPUID
  int cpuClass;         // CPU_CLASS_8086 0 .. CPU_CLASS_PENTIUM_NEWER 7, plus Q_SYS_NON_INTEL
  int cpuMHz;           // 0 when not measured
  int flags;            // Q_SYS_MMX, Q_SYS_3D_HARDWARE
  int ramKB;
  int reserved0;
  int soundMemKB;       // hardware memory of the sound device
  int videoMemKB;       // always 0
  int reserved1;
};
static_assert(sizeof(qSysInfo) == 48, "qSysInfo is 48 bytes");

enum : int {
  Q_SYS_NON_INTEL = 0x8000,    // added to the class
  Q_SYS_MMX = 0x1,
  Q_SYS_3D_HARDWARE = 0x40,
};

// The counters the clock measurement reads. The performance counter ticks at
// perfFrequency per second; the cycle counter counts processor cycles.
struct qSysClockSource {
  uint64_t (*perfCounter)();
  uint64_t (*perfFrequency)();
  uint64_t (*cycleCounter)();   // null without a time-stamp counter
};

// Where the gathering takes its facts. Null functions read as "none" (no
// CPUID, 0 KB, no drivers).
struct qSysProbe {
  // CPUID: fills eax, ebx, ecx, edx of a function; 0 when there is no CPUID.
  int (*cpuid)(uint32_t function, uint32_t regs[4]);
  qSysClockSource clock;
  int (*physicalMemoryKB)();
  int (*soundMemoryKB)();
  int (*hardwareDriverCount)();
};

// This machine: CPUID and the time-stamp counter on x86 hosts, the platform's
// performance counter, the physical memory the kernel reports.
const qSysProbe* qSysMachineProbe();

// Fills the module's record from the probe (null: this machine). Returns 0.
int qSysGather(const qSysProbe* probe);
// Clock speed in MHz: 0 for a non-Intel class (no measurement), the
// time-stamp counter against the performance counter when hasCycleCounter,
// else a timed loop for classes 3 and above. A null source reads this machine.
int qSysMeasureClock(int cpuClass, int hasCycleCounter, const qSysClockSource* source);

// Copies the record into dest and returns dest; with null returns the module's record.
qSysInfo* qSysGetInfo(qSysInfo* dest);
// 1 when the CPUID function 1 signature has all the bits 0x630 set.
int qSysHasPentiumProMMX();
