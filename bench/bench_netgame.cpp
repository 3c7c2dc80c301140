// The multiplayer game's network cost: the bytes a player sends each second
// in a four-player game (its schedule played through the game's own
// writers, with the session service's framing), the cost to write, check
// and read each message, and the round trip of a player state between two
// endpoints on loopback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "free_port.h"
#include "netgame_msg.h"
#include "netgame_play.h"
#include "plat_net.h"

namespace {

// What the service adds to each message on the wire from a client: the
// frame's length and kind, then from, to, flags and size.
constexpr uint32_t kFrameOverhead = 4 + 1 + 16;

NetPlayerState SomeState() {
  NetPlayerState s;
  s.position = {2000.0f, 365.7f, -1300.0f};
  s.orientation = {0.92f, 0.0f, 0.38f, 0.0f};
  s.health = 100.0f;
  s.flags = NET_STATE_SHOT_PENDING;
  s.gunDirection = {0.0f, 0.0f, -1.0f};
  return s;
}

// One player's minute of a busy four-player game, as the game schedules it:
// a state every 0.097 s, a guided launch every 10 s, a decoy every 5 s, a
// kill a minute and a chat line every 15 s; the host also sends the clock
// every 5 s and the scores after each of the four players' kills.
void BM_BytesPerPlayerSecond(benchmark::State& state) {
  const bool host = state.range(0) != 0;
  NetMsgBuffer m;
  double payload = 0.0, wire = 0.0;
  for (auto _ : state) {
    payload = wire = 0.0;
    auto send = [&](uint32_t size) {
      payload += size;
      wire += size + kFrameOverhead;
    };
    const float minute = 60.0f;
    for (float t = 0.0f; t < minute; t += NET_STATE_INTERVAL) send(NetEncodePlayerState(&m, 1, SomeState()));
    for (int i = 0; i < 6; ++i) send(NetEncodeFire(&m, 1, NetFire{3, 0, NET_TARGET_PLAYER, 2, {}}));
    for (int i = 0; i < 12; ++i) send(NetEncodeCountermeasure(&m, 1, NET_DECOY_FLARE));
    send(NetEncodeKill(&m, 1, 2));
    for (int i = 0; i < 4; ++i) send(NetEncodeChat(&m, 1, "Fox two on the bandit over the runway, turning north"));
    if (host) {
      for (float t = 0.0f; t < minute; t += NET_CLOCK_INTERVAL) send(NetEncodeClock(&m, 1, 600.0f - t));
      NetScores scores;
      scores.count = 4;
      for (int i = 0; i < 4; ++i) send(NetEncodeScores(&m, 1, scores));
    }
    benchmark::DoNotOptimize(m.bytes);
  }
  state.counters["payload_B_per_s"] = payload / 60.0;
  state.counters["wire_B_per_s"] = wire / 60.0;
}
BENCHMARK(BM_BytesPerPlayerSecond)->Arg(0)->Arg(1)->ArgName("host");

// What the host puts on its three connections, states and clock being the
// bulk: its own to each of the three clients, and each client's states on to
// the two others.
void BM_HostBytesPerSecond(benchmark::State& state) {
  NetMsgBuffer m;
  double wire = 0.0;
  for (auto _ : state) {
    double own = 0.0, client = 0.0;
    for (float t = 0.0f; t < 60.0f; t += NET_STATE_INTERVAL) {
      own += NetEncodePlayerState(&m, 1, SomeState()) + kFrameOverhead;
      client += NET_MSG_PLAYER_STATE_SIZE + kFrameOverhead;
    }
    for (float t = 0.0f; t < 60.0f; t += NET_CLOCK_INTERVAL) own += NetEncodeClock(&m, 1, 600.0f - t) + kFrameOverhead;
    wire = 3.0 * own + 3.0 * 2.0 * client;
    benchmark::DoNotOptimize(m.bytes);
  }
  state.counters["host_wire_B_per_s"] = wire / 60.0;
  state.counters["under_16KiB_per_s"] = wire / 60.0 < 16.0 * 1024.0 ? 1 : 0;
}
BENCHMARK(BM_HostBytesPerSecond);

void BM_EncodePlayerState(benchmark::State& state) {
  NetMsgBuffer m;
  const NetPlayerState s = SomeState();
  for (auto _ : state) benchmark::DoNotOptimize(NetEncodePlayerState(&m, 7, s));
}
BENCHMARK(BM_EncodePlayerState);

// The checks a received message passes up to its sender (the sender's
// lookup needs a session, which this program has not).
void BM_CheckAndDecodePlayerState(benchmark::State& state) {
  NetMsgBuffer m;
  NetEncodePlayerState(&m, 7, SomeState());
  for (auto _ : state) {
    benchmark::DoNotOptimize(NetMsgCheck(7, m.bytes, NET_MSG_PLAYER_STATE_SIZE));
    benchmark::DoNotOptimize(NetDecodePlayerState(m.bytes));
  }
}
BENCHMARK(BM_CheckAndDecodePlayerState);

void BM_EncodeScores(benchmark::State& state) {
  NetMsgBuffer m;
  NetScores scores;
  scores.count = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(NetEncodeScores(&m, 1, scores));
}
BENCHMARK(BM_EncodeScores)->Arg(4)->Arg(32);

void BM_CheckAndDecodeScores(benchmark::State& state) {
  NetMsgBuffer m;
  NetScores scores;
  scores.count = static_cast<uint32_t>(state.range(0));
  const uint32_t size = NetEncodeScores(&m, 1, scores);
  for (auto _ : state) {
    benchmark::DoNotOptimize(NetMsgCheck(1, m.bytes, size));
    benchmark::DoNotOptimize(NetDecodeScores(m.bytes));
  }
}
BENCHMARK(BM_CheckAndDecodeScores)->Arg(4)->Arg(32);

void BM_EncodeChat(benchmark::State& state) {
  NetMsgBuffer m;
  const std::string text(NET_CHAT_LENGTH, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(NetEncodeChat(&m, 1, text));
}
BENCHMARK(BM_EncodeChat);

void BM_CheckAndDecodeChat(benchmark::State& state) {
  NetMsgBuffer m;
  const uint32_t size = NetEncodeChat(&m, 1, std::string(NET_CHAT_LENGTH, 'a'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(NetMsgCheck(1, m.bytes, size));
    benchmark::DoNotOptimize(NetDecodeChat(m.bytes));
  }
}
BENCHMARK(BM_CheckAndDecodeChat);

// Two endpoints of the session service in one session on loopback.
struct Loopback {
  PlatNet* host = nullptr;
  PlatNet* client = nullptr;
  uint32_t hostPlayer = 0, clientPlayer = 0;
  bool ok = false;

  static bool Connect(PlatNet* n, const char* address) {
    PlatNetAddressElement e[2] = {{PLAT_NET_ADDR_SP, sizeof(PlatNetGuid), &PLAT_NET_SP_TCPIP},
                                  {PLAT_NET_ADDR_INET, address ? static_cast<uint32_t>(std::strlen(address) + 1) : 0,
                                   address}};
    const int count = address ? 2 : 1;
    uint32_t size = 0;
    platNetCreateCompoundAddress(e, count, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    return platNetCreateCompoundAddress(e, count, bytes.data(), &size) == PLAT_NET_OK &&
           platNetInitializeConnection(n, bytes.data(), size) == PLAT_NET_OK;
  }

  Loopback() {
    const uint16_t port = nettest::FreePort();
    host = platNetCreate(port);
    client = platNetCreate(port);
    PlatNetSessionDesc d{};
    d.maxPlayers = 4;
    std::snprintf(d.name, sizeof d.name, "%s", "Bench");
    if (!Connect(host, nullptr) || platNetOpen(host, &d, PLAT_NET_OPEN_CREATE) != PLAT_NET_OK) return;
    if (platNetCreatePlayer(host, &hostPlayer, "Host", "Host") != PLAT_NET_OK) return;
    // The host answers the join and the new player while the client waits for it.
    std::atomic<bool> joined{false};
    std::thread serve([&] {
      while (!joined) platNetPoll(host, 5);
    });
    ok = Connect(client, "127.0.0.1") && Join();
    joined = true;
    serve.join();
  }

  bool Join() {
    PlatNetSessionDesc found{};
    bool any = false;
    for (int tries = 0; tries < 50 && !any; ++tries) {
      auto fn = [](const PlatNetSessionDesc* s, void* c) {
        *static_cast<PlatNetSessionDesc*>(c) = *s;
        return false;
      };
      const PlatNetGuid anyGame{};
      any = platNetEnumSessions(client, &anyGame, 100, fn, &found, 0) == PLAT_NET_OK && found.maxPlayers != 0;
    }
    if (!any) return false;
    uint32_t r;
    do r = platNetOpen(client, &found, PLAT_NET_OPEN_JOIN | PLAT_NET_OPEN_RETURNSTATUS);
    while (r == PLAT_NET_ERR_CONNECTING);
    return r == PLAT_NET_OK && platNetCreatePlayer(client, &clientPlayer, "Client", "Client") == PLAT_NET_OK;
  }

  ~Loopback() {
    platNetRelease(client);
    platNetRelease(host);
  }

  // Waits for the next player message at an endpoint, serving the other;
  // the service's own messages on the way are passed over.
  static bool Take(PlatNet* at, PlatNet* other, std::vector<uint8_t>& buffer, uint32_t* size) {
    for (int spins = 0; spins < 1000000; ++spins) {
      uint32_t from = 0, to = 0, got = static_cast<uint32_t>(buffer.size());
      if (platNetReceive(at, &from, &to, buffer.data(), &got) == PLAT_NET_OK && from != PLAT_NET_ID_SYSTEM) {
        *size = got;
        return true;
      }
      platNetPoll(other, 0);
    }
    return false;
  }
};

// A state from the client to the host and the host's state back, unguaranteed
// as the game sends them.
void BM_PlayerStateRoundTrip(benchmark::State& state) {
  Loopback net;
  if (!net.ok) {
    state.SkipWithError("no loopback session");
    return;
  }
  NetMsgBuffer out;
  std::vector<uint8_t> in(PLAT_NET_MAX_MESSAGE);
  NetEncodePlayerState(&out, net.clientPlayer, SomeState());
  for (auto _ : state) {
    uint32_t size = 0;
    platNetSend(net.client, net.clientPlayer, PLAT_NET_ID_ALL, 0, out.bytes, NET_MSG_PLAYER_STATE_SIZE);
    if (!Loopback::Take(net.host, net.client, in, &size)) {
      state.SkipWithError("the state did not arrive");
      return;
    }
    platNetSend(net.host, net.hostPlayer, PLAT_NET_ID_ALL, 0, in.data(), size);
    if (!Loopback::Take(net.client, net.host, in, &size)) {
      state.SkipWithError("the answer did not arrive");
      return;
    }
  }
}
BENCHMARK(BM_PlayerStateRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
