// The ground of the lobby screen's tests: the run folder's dialog definitions,
// fonts, pictures and settings on a headless 640 x 480 display; the game's texts
// from a library beside the test; the network layer on a loopback port of the
// test's own; the game's message box recorded; the application's state stack.
// Other computers are endpoints of the session service served on threads
// (nettest::Peer); QueryRelay makes several of them answer at one address.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "free_port.h"
#include "Vexlan2App.h"
#include "config.h"
#include "fe_newsession.h"
#include "frontend.h"
#include "frontend_fixture.h"
#include "netgame.h"
#include "netgame_fixture.h"
#include "qImage.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "qVideo.h"

namespace lobbytest {

using nettest::Boxes;
using nettest::Clock;
using nettest::kPatience;
using nettest::Peer;

// The game's texts, built beside the test program.
constexpr const char* kTexts = "LobbyTestMessages.dll";

// Stands for a network of several hosts at one address: a session query sent
// to its port is passed to each host's port in turn, and each host's answer
// (which names that host's own TCP port) is passed back to the asker before
// the next host is asked, so the sessions are listed in the relay's order.
class QueryRelay {
 public:
  QueryRelay(uint16_t port, std::vector<uint16_t> hosts) : m_hosts(std::move(hosts)) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in at = Loopback(port);
    m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    if (m_bound) m_thread = std::thread([this] { Serve(); });
  }
  ~QueryRelay() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  bool Bound() const { return m_bound; }

  // The hosts asked by the next query, in this order.
  void SetHosts(std::vector<uint16_t> hosts) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hosts = std::move(hosts);
  }

 private:
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }

  // One datagram within 5 ms, or none (size 0).
  size_t Receive(std::vector<uint8_t>& buffer, sockaddr_in* from) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, 5) <= 0) return 0;
    socklen_t length = sizeof *from;
    const ssize_t k = recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(from), &length);
    return k > 0 ? static_cast<size_t>(k) : 0;
  }

  void Serve() {
    std::vector<uint8_t> query(2048), answer(PLAT_NET_MAX_MESSAGE);
    while (!m_stop) {
      sockaddr_in asker{};
      const size_t size = Receive(query, &asker);
      if (size == 0 || asker.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
      std::vector<uint16_t> hosts;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        hosts = m_hosts;
      }
      for (uint16_t host : hosts) {
        const sockaddr_in to = Loopback(host);
        sendto(m_fd, query.data(), size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (!m_stop && Clock::now() < end) {
          sockaddr_in from{};
          const size_t got = Receive(answer, &from);
          if (got == 0 || from.sin_port != to.sin_port) continue;
          sendto(m_fd, answer.data(), got, 0, reinterpret_cast<const sockaddr*>(&asker), sizeof asker);
          break;
        }
      }
    }
  }

  int m_fd = -1;
  bool m_bound = false;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<uint16_t> m_hosts;
  std::thread m_thread;
};

class LobbyTest : public frontendtest::ScreenTest<> {
 protected:
  static void SetUpTestSuite() {
    s_port = nettest::FreePort();
    setenv("VXA_NET_PORT", std::to_string(s_port).c_str(), 1);
    EnterRunFolder("lobby_registry_");
  }
  static void TearDownTestSuite() { LeaveRunFolder(); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenTextsAndReader(kTexts));
    ASSERT_EQ(CfgInit(), 1);
    CfgSetPlayerName("Goose");
    Boxes().clear();
    NetGameSetMessageBox(nettest::RecordBox);
    ASSERT_NO_FATAL_FAILURE(OpenDisplay("LobbyTest", "lobby test"));
    OpenFonts();
  }

  void TearDown() override {
    PopAllStates();
    m_peers.clear();
    nettest::ForgetNewSessionScreen();
    NetGameUnregisterLobbyHandlers();
    qNetShutdown();
    NetGameSetMessageBox(nullptr);
    qImgTerm();
    CloseDisplayAndReader();
  }

  static uint16_t Port() { return s_port; }

  // The lobby pushed and entered; its dialog.
  CMultiDialog* EnterLobby() {
    PushMultiplayerLobby();
    EXPECT_TRUE(m_app.PerformNextRequest());
    EXPECT_EQ(m_app.TopState(), &MultiSubState());
    return MultiSubState().m_dialog;
  }

  // One dialog update of dt seconds on the locked back buffer.
  static void Frame(CMultiDialog* d, float dt) {
    qVidLockBack();
    d->Update(dt);
    qVidUnlockBack();
  }

  // Dialog updates of dt until done says so (false after a generous bound).
  static bool FramesUntil(CMultiDialog* d, const std::function<bool()>& done, float dt = 0.05f) {
    const auto end = Clock::now() + kPatience;
    while (Clock::now() < end) {
      Frame(d, dt);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The connection choice of that kind.
  static int ChoiceOf(int kind) {
    int count = 0;
    qNetConnection* entries = qNetGetConnections(&count);
    for (int i = 0; i < count; ++i)
      if (entries[i].kind == kind) return i;
    return -1;
  }

  // CONNECT with TCP/IP, the host's address typed, JOIN.
  static void ConnectTcpIp(CMultiDialog* d, const char* host) {
    d->m_connections.SetIndex(ChoiceOf(QNET_TCPIP));
    d->m_connect.OnClick();
    d->m_editTcpip.SetText(host);
    d->m_okToConnect.OnClick();
  }

  // A session hosted by another computer on the port, served on its thread,
  // with a player in a team when one is named.
  Peer* HostSession(uint16_t port, const char* name, const char* player = nullptr, const char* team = nullptr) {
    m_peers.push_back(std::make_unique<Peer>(port));
    Peer* peer = m_peers.back().get();
    EXPECT_TRUE(peer->Host(name, 1, 8)) << name;
    if (player && team) {
      const uint32_t id = peer->CreatePlayer(player);
      const uint32_t group = peer->CreateGroup(team);
      EXPECT_EQ(platNetAddPlayerToGroup(peer->net(), group, id), PLAT_NET_OK);
    }
    peer->Serve();
    return peer;
  }

  // The lobby connected over TCP/IP to the one session "Arena" at this
  // process's port, whose player "Maverick" plays in the team "Red".
  CMultiDialog* EnterLobbyListingArena() {
    HostSession(Port(), "Arena", "Maverick", "Red");
    CMultiDialog* d = EnterLobby();
    if (!d) return nullptr;
    ConnectTcpIp(d, "127.0.0.1");
    EXPECT_TRUE(FramesUntil(d, [d] { return d->m_sessionList.RowCount() > 0; })) << "no session listed";
    return d;
  }

  std::vector<std::unique_ptr<Peer>> m_peers;

 private:
  static inline uint16_t s_port = 0;
};

}  // namespace lobbytest
