// Test helpers for the session service: a free port, waiting on a condition,
// and a peer (one endpoint served by its own thread, which runs the test's
// calls on it between polls, so that any endpoint may block while the others
// keep answering).
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "plat_net.h"

namespace nettest {

// Waits until cond() holds, trying again every few milliseconds; false after
// the (generous) limit.
inline bool WaitFor(const std::function<bool()>& cond, int limitMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Received {
  uint32_t from, to;
  std::string data;
  PlatNetSystemMessage sys() const {
    PlatNetSystemMessage m{};
    if (data.size() == sizeof m) std::memcpy(&m, data.data(), sizeof m);
    return m;
  }
};

class Peer {
 public:
  explicit Peer(uint16_t port) : net_(platNetCreate(port)), thread_([this] { Loop(); }) {}
  ~Peer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    thread_.join();
    platNetRelease(net_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Runs f(endpoint) on the peer's thread and returns its result.
  template <typename F>
  auto Do(F f) -> decltype(f(static_cast<PlatNet*>(nullptr))) {
    using R = decltype(f(static_cast<PlatNet*>(nullptr)));
    auto task = std::make_shared<std::packaged_task<R()>>([this, f] { return f(net_); });
    std::future<R> result = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back([task] { (*task)(); });
    }
    return result.get();
  }

  // Everything received so far (the thread keeps taking messages).
  std::vector<Received> Inbox() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inbox_;
  }
  void SetReceiving(bool on) { receiving_ = on; }

 private:
  void Loop() {
    for (;;) {
      std::deque<std::function<void()>> tasks;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        tasks.swap(tasks_);
      }
      for (auto& t : tasks) t();
      platNetPoll(net_, 5);
      if (receiving_) Drain();
    }
  }
  void Drain() {
    std::vector<char> buffer(70000);
    for (;;) {
      uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buffer.size());
      if (platNetReceive(net_, &from, &to, buffer.data(), &size) != PLAT_NET_OK) return;
      std::lock_guard<std::mutex> lock(mutex_);
      inbox_.push_back(Received{from, to, std::string(buffer.data(), size)});
    }
  }

  PlatNet* net_;
  std::mutex mutex_;
  bool stop_ = false;
  std::atomic<bool> receiving_{true};
  std::deque<std::function<void()>> tasks_;
  std::vector<Received> inbox_;
  std::thread thread_;
};

inline std::string ConnectionOf(const PlatNetGuid& sp, const char* host) {
  uint8_t spBytes[16];
  for (int i = 0; i < 4; ++i) spBytes[i] = static_cast<uint8_t>(sp.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) spBytes[4 + i] = static_cast<uint8_t>(sp.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) spBytes[6 + i] = static_cast<uint8_t>(sp.data3 >> (8 * i));
  std::memcpy(spBytes + 8, sp.data4, 8);
  std::vector<PlatNetAddressElement> elements = {{PLAT_NET_ADDR_SP, 16, spBytes}};
  if (host) elements.push_back({PLAT_NET_ADDR_INET, static_cast<uint32_t>(std::strlen(host) + 1), host});
  uint32_t size = 0;
  platNetCreateCompoundAddress(elements.data(), static_cast<int>(elements.size()), nullptr, &size);
  std::string address(size, '\0');
  platNetCreateCompoundAddress(elements.data(), static_cast<int>(elements.size()), address.data(), &size);
  return address;
}

// Initialises the endpoint for TCP/IP towards host (null: search the LAN).
inline uint32_t InitTcpIp(PlatNet* n, const char* host) {
  std::string address = ConnectionOf(PLAT_NET_SP_TCPIP, host);
  return platNetInitializeConnection(n, address.data(), static_cast<uint32_t>(address.size()));
}

}  // namespace nettest
