// A writer killed at any moment leaves a store that reads cleanly, with each
// value either old or new and never torn.
#include <gtest/gtest.h>
#include <poll.h>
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

// Writes the blob of its stamp over and over until it is killed, telling the
// parent through the pipe after every completed write.
[[noreturn]] void WriteForever(uint8_t stamp, int done) {
  PlatRegKey* key = nullptr;
  if (platRegCreateKey(PLAT_REG_USER, kKey, &key) != PLAT_REG_OK) ::_exit(2);
  std::vector<uint8_t> blob(kBlobSize);
  for (uint32_t j = 0; j < kBlobSize; ++j) blob[j] = static_cast<uint8_t>(stamp + j);
  for (;;) {
    if (platRegSetValue(key, "Blob", PLAT_REG_BINARY, blob.data(), kBlobSize) != PLAT_REG_OK) ::_exit(3);
    char one = 1;
    if (::write(done, &one, 1) != 1) ::_exit(4);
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
  for (int round = 0; round < 40; ++round) {
    const uint8_t stamp = static_cast<uint8_t>(round + 1);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFds[0]);
      WriteForever(stamp, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // Kill the writer at a random moment after its first complete write, so
    // that it dies somewhere inside one of the writes that follow.
    pollfd first{pipeFds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&first, 1, 30000), 1) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(pid, SIGKILL);
    ::close(pipeFds[0]);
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
    EXPECT_EQ(blob[0], stamp) << "round " << round;   // this round's writer replaced the store
    platRegCloseKey(key);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "round " << round;
  }
}

}  // namespace
