// Clocks on the host's monotonic clock, or on the fixed-step clock of scripted runs.
#include "plat_time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace {
std::atomic<PlatTimeSource> s_source{nullptr};
std::atomic<uint64_t> s_passes{0};

uint64_t NowNs() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start).count());
}

// Steps per second of the fixed-step clock, 0 for the real clock.
uint32_t ReadFixedRate() {
  const char* text = std::getenv("VXA_FIXED_STEP");
  if (!text || !*text) return 0;
  const size_t length = std::strlen(text);
  if (length <= 4 && std::strspn(text, "0123456789") == length) {
    const uint32_t hz = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    if (hz >= 1 && hz <= 1000) return hz;
  }
  std::fprintf(stderr, "VXA_FIXED_STEP: \"%s\" is not a rate from 1 to 1000 steps a second; the real clock is used\n", text);
  return 0;
}

uint32_t FixedRate() {
  static const uint32_t hz = ReadFixedRate();
  return hz;
}
}  // namespace

uint32_t platTimeMs() {
  if (PlatTimeSource src = s_source.load()) return src();
  // Whole passes are counted, not summed milliseconds, so 1/hz s that is no
  // whole number of milliseconds leaves no drift.
  if (const uint32_t hz = FixedRate()) return static_cast<uint32_t>(s_passes.load() * 1000u / hz);
  return static_cast<uint32_t>(NowNs() / 1000000u);
}

void platTimePass() {
  if (FixedRate()) s_passes.fetch_add(1);
}

double platTimeFixedStep() {
  const uint32_t hz = FixedRate();
  return hz ? 1.0 / hz : 0.0;
}

uint32_t platTimeSeed() {
  if (FixedRate()) return 1;
  return static_cast<uint32_t>(std::time(nullptr));
}

uint64_t platPerfCounter() { return NowNs(); }
uint64_t platPerfFrequency() { return 1000000000u; }
void platSleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void platTimeSetSource(PlatTimeSource source) { s_source.store(source); }
