// Shared by the lobby-side tests: the game's texts, the run folder's reader archive and
// settings; a loopback port of the test's own; the game's message box
// recorded instead of shown; the network layer's TCP/IP connection; and a
// second endpoint of the session service, served on a thread of its own, that
// plays the other computer of the session.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "config.h"
#include "fe_newsession.h"
#include "netgame.h"
#include "plat_net.h"
#include "qCfg.h"
#include "qEffect.h"
#include "qGame.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "vehicle.h"
#include "temp_folder.h"

// The game's texts beside the test program (a program of its own names its own).
#ifndef NETGAME_TEST_TEXTS
#define NETGAME_TEST_TEXTS "NetGameTestMessages.dll"
#endif

namespace nettest {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

inline std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}

inline int RecordBox(const char* text, const char*, int) {
  Boxes().push_back(text ? text : "");
  return 1;
}

inline std::string Formatted(unsigned number, const char* insert) {
  char text[512];
  if (qUtlLocFormat(text, sizeof text, number, insert) == 0) text[0] = '\0';
  return text;
}

// Session-setting values in message order.
inline std::vector<int32_t> Values(const int32_t* v) { return std::vector<int32_t>(v, v + NetSessionSettings::VALUE_COUNT); }

inline void PutI32(uint8_t* at, int32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
inline int32_t GetI32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

inline std::vector<uint8_t> Header(uint16_t type, uint16_t size) {
  std::vector<uint8_t> m(size, 0);
  m[0] = static_cast<uint8_t>(type);
  m[1] = static_cast<uint8_t>(type >> 8);
  m[2] = static_cast<uint8_t>(size);
  m[3] = static_cast<uint8_t>(size >> 8);
  return m;
}

inline std::vector<uint8_t> SettingsMessage(const std::vector<int32_t>& values, uint16_t size = NET_MSG_SETTINGS_SIZE) {
  std::vector<uint8_t> m = Header(NET_MSG_SETTINGS, size);
  for (size_t i = 0; i < values.size() && 8 + 4 * i + 4 <= size; ++i) PutI32(&m[8 + 4 * i], values[i]);
  return m;
}

// The new-session screen keeps its dialog between visits; a test that opened it
// lets it go with its display.
inline void ForgetNewSessionScreen() {
  CQNewSessionSubState& screen = NewSessionSubState();
  delete screen.m_dialog;
  screen.m_dialog = nullptr;
  screen.m_created = 0;
}

// A state that does nothing of its own, to stand on the state stack.
class Plain : public CQGameState {
 public:
  Plain() : CQGameState("Plain") {}
};

// Performs every queued state request.
inline void Settle(CQGameApp& app) {
  while (app.PerformNextRequest()) {
  }
}

struct Received {
  uint32_t from;
  std::vector<uint8_t> bytes;
};

// An endpoint of the session service outside the network layer. Between
// Serve and Stop only its thread uses it.
class Peer {
 public:
  using Responder = std::function<void(Peer&, const Received&)>;

  explicit Peer(uint16_t port) : net_(platNetCreate(port)) {}
  ~Peer() {
    Stop();
    platNetRelease(net_);
  }

  PlatNet* net() { return net_; }

  // TCP/IP towards host (null: the provider alone, for hosting).
  bool Initialize(const char* host) {
    PlatNetAddressElement e[2] = {{PLAT_NET_ADDR_SP, sizeof(PlatNetGuid), &PLAT_NET_SP_TCPIP},
                                  {PLAT_NET_ADDR_INET, host ? static_cast<uint32_t>(std::strlen(host) + 1) : 0, host}};
    const int count = host ? 2 : 1;
    uint32_t size = 0;
    platNetCreateCompoundAddress(e, count, nullptr, &size);
    std::vector<uint8_t> address(size);
    if (platNetCreateCompoundAddress(e, count, address.data(), &size) != PLAT_NET_OK) return false;
    return platNetInitializeConnection(net_, address.data(), size) == PLAT_NET_OK;
  }

  bool Host(const char* name, uint32_t map, uint32_t maxPlayers) {
    PlatNetSessionDesc d{};
    d.flags = PLAT_NET_SESSION_MIGRATEHOST | PLAT_NET_SESSION_KEEPALIVE;
    d.application = g_qNetAppGuid;
    d.maxPlayers = maxPlayers;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.user[0] = map;
    return Initialize(nullptr) && platNetOpen(net_, &d, PLAT_NET_OPEN_CREATE) == PLAT_NET_OK;
  }

  // Finds the session of the game at the host and joins it.
  bool Join(PlatNetSessionDesc* joined) {
    const auto end = Clock::now() + kPatience;
    PlatNetSessionDesc found{};
    bool any = false;
    while (!any && Clock::now() < end) {
      auto fn = [](const PlatNetSessionDesc* s, void* c) {
        auto* out = static_cast<std::pair<PlatNetSessionDesc*, bool*>*>(c);
        *out->first = *s;
        *out->second = true;
        return false;
      };
      std::pair<PlatNetSessionDesc*, bool*> context{&found, &any};
      platNetEnumSessions(net_, &g_qNetAppGuid, 300, fn, &context, 0);
    }
    if (!any) return false;
    uint32_t r;
    do r = platNetOpen(net_, &found, PLAT_NET_OPEN_JOIN | PLAT_NET_OPEN_RETURNSTATUS);
    while (r == PLAT_NET_ERR_CONNECTING);
    if (r != PLAT_NET_OK) return false;
    return platNetGetSessionDesc(net_, joined) == PLAT_NET_OK;
  }

  uint32_t CreatePlayer(const char* name) {
    uint32_t id = 0;
    return platNetCreatePlayer(net_, &id, name, name) == PLAT_NET_OK ? id : 0;
  }
  uint32_t CreateGroup(const char* name) {
    uint32_t id = 0;
    return platNetCreateGroup(net_, &id, name, name) == PLAT_NET_OK ? id : 0;
  }

  // Serves the endpoint on a thread: player messages are kept and handed to
  // the responder.
  void Serve(Responder responder = {}) {
    stop_ = false;
    thread_ = std::thread([this, responder] {
      while (!stop_) {
        platNetPoll(net_, 5);
        Drain(responder);
      }
    });
  }

  // Runs work on a thread (for calls that wait for the other side).
  void Run(std::function<void(Peer&)> work) {
    stop_ = false;
    done_ = false;
    thread_ = std::thread([this, work] {
      work(*this);
      done_ = true;
    });
  }
  bool Done() const { return done_; }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  // Takes what arrived (on the peer's thread, or after Stop).
  void Drain(const Responder& responder = {}) {
    std::vector<uint8_t> buffer(PLAT_NET_MAX_MESSAGE);
    for (;;) {
      uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buffer.size());
      if (platNetReceive(net_, &from, &to, buffer.data(), &size) != PLAT_NET_OK) break;
      if (from == PLAT_NET_ID_SYSTEM) continue;
      Received r{from, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(r);
      }
      if (responder) responder(*this, r);
    }
  }

  std::vector<Received> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  // The players and groups of the session as this endpoint knows them.
  std::vector<std::pair<uint32_t, std::string>> Players() { return Entities(false); }
  std::vector<std::pair<uint32_t, std::string>> Groups() { return Entities(true); }
  std::vector<uint32_t> GroupPlayers(uint32_t group) {
    std::vector<uint32_t> out;
    auto fn = [](const PlatNetEntity* e, void* c) {
      static_cast<std::vector<uint32_t>*>(c)->push_back(e->id);
      return true;
    };
    platNetEnumGroupPlayers(net_, group, nullptr, fn, &out, 0);
    return out;
  }
  // The 4-byte player data of a player, 0 when it has none.
  uint32_t PlayerData(uint32_t player) {
    uint8_t data[PLAT_NET_MAX_DATA];
    uint32_t size = sizeof data;
    if (platNetGetPlayerData(net_, player, data, &size) != PLAT_NET_OK || size != 4) return 0;
    return static_cast<uint32_t>(GetI32(data));
  }

 private:
  std::vector<std::pair<uint32_t, std::string>> Entities(bool groups) {
    std::vector<std::pair<uint32_t, std::string>> out;
    auto fn = [](const PlatNetEntity* e, void* c) {
      static_cast<std::vector<std::pair<uint32_t, std::string>>*>(c)->emplace_back(e->id, e->shortName);
      return true;
    };
    if (groups)
      platNetEnumGroups(net_, nullptr, fn, &out, 0);
    else
      platNetEnumPlayers(net_, fn, &out);
    return out;
  }

  PlatNet* net_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<Received> received_;
};

inline uint32_t IdOf(const std::vector<std::pair<uint32_t, std::string>>& list, const std::string& name) {
  for (const auto& e : list)
    if (e.second == name) return e.first;
  return 0;
}

// The run folder's texts, settings rules and data; the network layer on a
// loopback port of this process; message boxes recorded.
class NetGameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_port = nettest::FreePort();
    setenv("VXA_NET_PORT", std::to_string(s_port).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    s_registry = s_registryFolder.emplace("netgame-registry").Path();
    setenv("VXA_REGISTRY_DIR", s_registry.c_str(), 1);
    s_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
    ASSERT_EQ(qUtlLocLoad(NETGAME_TEST_TEXTS), 1);
  }
  static void TearDownTestSuite() {
    qUtlLocFree();
    std::filesystem::current_path(s_oldDir);
    s_registryFolder.reset();
  }

  void SetUp() override {
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive("qbd\\qrdr.qbd", 1), 1);
    ASSERT_EQ(CfgInit(), 1);
    Boxes().clear();
    NetGameSetMessageBox(RecordBox);
    ASSERT_EQ(qNetInit(&g_qNetAppGuid), 0);
    qNetAddHandler(QNET_MSG_TEXT, OnNetText, 0);
  }

  void TearDown() override {
    NetGameUnregisterLobbyHandlers();
    // A started game loaded the vehicle types, the weapons and the anims.
    VehFreeAll();
    qWepUnload();
    qEffShutdown();
    delete m_settings;
    m_settings = nullptr;
    qNetShutdown();
    NetGameSetMessageBox(nullptr);
    qRdrDropArchives(1);
    qRdrTerm();
    qCfgTerm();
  }

  // The layer's TCP/IP settings, connected towards host (null: host mode).
  void Connect(const char* host) {
    qNetEnumConnections();
    int count = 0;
    qNetConnection* entries = qNetGetConnections(&count);
    for (int i = 0; i < count && !m_settings; ++i)
      if (entries[i].kind == QNET_TCPIP) m_settings = qNetCreateConnectionSettings(&entries[i]);
    ASSERT_NE(m_settings, nullptr);
    if (host) m_settings->SetHost(host);
    ASSERT_TRUE(m_settings->Connect(host == nullptr));
  }

  // Polls the session list as the lobby does, until a session answers.
  int FindSessions() {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      int count = 0;
      uint32_t result = QNET_OK;
      if (qNetEnumSessions(&count, &result) == 0 && count > 0) return count;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // Runs the layer's receive pump until done says so.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      qNetReceive(-1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  static uint16_t Port() { return s_port; }

  qNetConnectionSettings* m_settings = nullptr;

 private:
  static inline uint16_t s_port = 0;
  static inline std::optional<TempFolder> s_registryFolder;
  static inline std::filesystem::path s_registry;
  static inline std::filesystem::path s_oldDir;
};

}  // namespace nettest
