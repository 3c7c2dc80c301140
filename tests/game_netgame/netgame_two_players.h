// A running two-player game: this program hosts the session "Duel" as
// "Viper" with valid settings and the play handlers registered; a peer
// endpoint of the session service has joined as "Iceman" and is served on a
// thread of its own.
#pragma once
#include <atomic>
#include <memory>

#include "netgame_fixture.h"
#include "netgame_play.h"

namespace nettest {

class TwoPlayers : public NetGameTest {
 protected:
  void SetUp() override {
    NetGameTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Connect(nullptr));
    const int32_t values[NetSessionSettings::VALUE_COUNT] = {1, 4, 10, 1, 1, 0, 1, 0, 0, 2, 0};
    NetGameSetSessionSettings(values, "Duel");
    NetGameSetJoinInfo("Viper", "Gold", 0, -1);
    ASSERT_TRUE(NetGameHost());
    m_peer = std::make_unique<Peer>(Port());
    std::atomic<uint32_t> id{0};
    m_peer->Run([&](Peer& p) {
      PlatNetSessionDesc joined{};
      if (p.Initialize("127.0.0.1") && p.Join(&joined)) id = p.CreatePlayer("Iceman");
    });
    ASSERT_TRUE(PumpUntil([&] { return m_peer->Done(); }));
    m_peer->Stop();
    m_peerPlayer = id;
    ASSERT_NE(m_peerPlayer, 0u);
    ASSERT_TRUE(PumpUntil([&] { return qNetFindPlayer(m_peerPlayer) != nullptr; }));
    m_peer->Serve();
    ASSERT_TRUE(NetGameSetupMission());
  }

  void TearDown() override {
    if (m_peer) m_peer->Stop();
    NetGameFreePlayers();
    NetGameTest::TearDown();
    m_peer.reset();
  }

  std::unique_ptr<Peer> m_peer;
  uint32_t m_peerPlayer = 0;
};

}  // namespace nettest
