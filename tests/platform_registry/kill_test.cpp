// A writer killed at any moment leaves a store that reads cleanly, with each
// value either old or new and never torn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "store_fixture.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Brevanta\\VexlanArdenvale\\1.001";
constexpr uint32_t kBlobSize = 96 * 1024;

// Writes blobs stamped with a counter until it is killed.
[[noreturn]] void WriteForever() {
  PlatRegKey* key = nullptr;
  if (platRegCreateKey(PLAT_REG_USER, kKey, &key) != PLAT_REG_OK) ::_exit(2);
  std::vector<uint8_t> blob(kBlobSize);
  for (uint32_t i = 1;; ++i) {
    for (uint32_t j = 0; j < kBlobSize; ++j) blob[j] = static_cast<uint8_t>(i + j);
    if (platRegSetValue(key, "Blob", PLAT_REG_BINARY, blob.data(), kBlobSize) != PLAT_REG_OK) ::_exit(3);
  }
}

// The blob a writer wrote for one counter value: all bytes follow from the first.
bool BlobIsWhole(const std::vector<uint8_t>& blob) {
  if (blob.size() != kBlobSize) return false;
  for (uint32_t j = 0; j < kBlobSize; ++j)
    if (blob[j] != static_cast<uint8_t>(blob[0] + j)) return false;
  return true;
}

TEST_F(RegistryStore, AWriterKilledMidWriteAlwaysLeavesAReadableStore) {
  {
    PlatRegKey* key = nullptr;
    ASSERT_EQ(platRegCreateKey(PLAT_REG_USER, kKey, &key), PLAT_REG_OK);
    std::vector<uint8_t> blob(kBlobSize);
    for (uint32_t j = 0; j < kBlobSize; ++j) blob[j] = static_cast<uint8_t>(j);
    ASSERT_EQ(platRegSetValue(key, "Blob", PLAT_REG_BINARY, blob.data(), kBlobSize), PLAT_REG_OK);
    platRegCloseKey(key);
  }
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delayUs(200, 40000);
  int changed = 0;
  uint8_t previous = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) WriteForever();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << status;

    ::testing::internal::CaptureStderr();
    PlatRegKey* key = nullptr;
    ASSERT_EQ(platRegOpenKey(PLAT_REG_USER, kKey, PLAT_REG_READ, &key), PLAT_REG_OK) << "round " << round;
    std::vector<uint8_t> blob(kBlobSize);
    uint32_t size = kBlobSize;
    EXPECT_EQ(platRegQueryValue(key, "Blob", nullptr, blob.data(), &size), PLAT_REG_OK) << "round " << round;
    EXPECT_TRUE(BlobIsWhole(blob)) << "round " << round;
    platRegCloseKey(key);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "round " << round;
    if (blob[0] != previous) ++changed;
    previous = blob[0];
  }
  // The writers got far enough to replace the store many times.
  EXPECT_GT(changed, 20);
}

}  // namespace
