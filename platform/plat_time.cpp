// Clocks on the host's monotonic clock.
#include "plat_time.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<PlatTimeSource> s_source{nullptr};

uint64_t NowNs() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now() - start).count());
}
}  // namespace

uint32_t platTimeMs() {
  if (PlatTimeSource src = s_source.load()) return src();
  return static_cast<uint32_t>(NowNs() / 1000000u);
}

uint64_t platPerfCounter() { return NowNs(); }
uint64_t platPerfFrequency() { return 1000000000u; }
void platSleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void platTimeSetSource(PlatTimeSource source) { s_source.store(source); }
