// The session service with several endpoints in one process on loopback:
// providers, session queries, joins, players, groups, data, ordered delivery,
// leaving, and peers that send what they should not.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net_peer.h"
#include "plat_net.h"

using nettest::InitTcpIp;
using nettest::Peer;
using nettest::Received;
using nettest::WaitFor;

namespace {

// The application id that the hosts, queries and hand-made handshakes here share.
// JoinOfAnUnknownSessionFails also uses it as the instance of a session nobody hosts.
const PlatNetGuid kApp = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Little-endian builders for hand-made wire data.
struct Bytes {
  std::string b;
  // Each builder returns the object itself, so calls chain and the bytes land in the order they
  // are written.
  Bytes& U8(uint8_t v) { b.push_back(static_cast<char>(v)); return *this; }
  // Low byte first whatever the machine: 0x5566 is appended as 66 55. U32 builds on this and sends
  // its low half first.
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& Guid(const PlatNetGuid& g) {
    U32(g.data1).U16(g.data2).U16(g.data3);
    // The last eight bytes are an array already and go in unchanged; a guid takes 16 bytes in all.
    b.append(reinterpret_cast<const char*>(g.data4), 8);
    return *this;
  }
  // The length is a single byte, so the string must not pass 255 bytes. Zero bytes inside are
  // kept, which the test of a name with a zero byte relies on.
  Bytes& Str(const std::string& s) { U8(static_cast<uint8_t>(s.size())); b += s; return *this; }
  Bytes& Raw(const std::string& s) { b += s; return *this; }
};

std::string Frame(uint8_t kind, const std::string& body) {
  // The length counts the kind byte but not itself: an empty body gives length 1, so a ping is the
  // five bytes 01 00 00 00 09.
  return Bytes().U32(static_cast<uint32_t>(body.size() + 1)).U8(kind).Raw(body).b;
}

std::string Hello(const PlatNetGuid& app, const PlatNetGuid& instance) {
  // Magic, version 1 and two guids make a body of 4 + 2 + 16 + 16 = 38 bytes; the frame's length
  // field therefore says 39.
  return Frame(1, Bytes().U32(0x484E5856).U16(1).Guid(app).Guid(instance).b);
}

// What a test needs to address the session: the description as the endpoint reports it, and the
// host's player, which stays 0 when none was made.
struct HostedSession {
  PlatNetSessionDesc desc;
  uint32_t player;
};

// Opens a session and, if a name is given, its first player. It must run where the endpoint may be
// used: inside Peer::Do, or on the test's own thread when no peer serves it. The checks are EXPECT
// because ASSERT needs a function that returns void.
HostedSession HostOn(PlatNet* n, const char* name, uint32_t maxPlayers, const char* playerName) {
    HostedSession s{};
    EXPECT_EQ(InitTcpIp(n, nullptr), PLAT_NET_OK);
    PlatNetSessionDesc d{};
    d.flags = PLAT_NET_SESSION_KEEPALIVE | PLAT_NET_SESSION_MIGRATEHOST;
    d.application = kApp;
    d.maxPlayers = maxPlayers;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    // Marks two of the user values so that ClientFindsSessionWithItsTeamsAndJoins can see them
    // come back in the query's answer.
    d.user[0] = 2;
    d.user[3] = 77;
    EXPECT_EQ(platNetOpen(n, &d, PLAT_NET_OPEN_CREATE), PLAT_NET_OK);
    // Read back rather than copied from d, since the instance, which raw handshakes need, was not
    // set by this function.
    EXPECT_EQ(platNetGetSessionDesc(n, &s.desc), PLAT_NET_OK);
    if (playerName) {
      EXPECT_EQ(platNetCreatePlayer(n, &s.player, playerName, playerName), PLAT_NET_OK);
    }
    return s;
}

HostedSession Host(Peer& host, const char* name, uint32_t maxPlayers, const char* playerName = "leader") {
  // Do waits for the result, so the name pointers captured here are still good when the peer's
  // thread uses them.
  return host.Do([=](PlatNet* n) { return HostOn(n, name, maxPlayers, playerName); });
}

// Queries until the sessions come; returns them.
std::vector<PlatNetSessionDesc> Find(Peer& client, const char* hostAddress = "127.0.0.1") {
  // Chooses the host to ask, once, before the queries. If nothing turns up within WaitFor's limit,
  // the returned list is empty.
  client.Do([=](PlatNet* n) { return InitTcpIp(n, hostAddress); });
  std::vector<PlatNetSessionDesc> found;
  WaitFor([&] {
    return client.Do([&](PlatNet* n) {
      // The query is repeated until something is found, so what an earlier try collected must go
      // first or a session could be listed twice.
      found.clear();
      // The service takes a plain function and a context pointer, so the lambda captures nothing
      // and gets the vector through c.
      auto add = [](const PlatNetSessionDesc* d, void* c) {
        static_cast<std::vector<PlatNetSessionDesc>*>(c)->push_back(*d);
        return true;
      };
      uint32_t r = platNetEnumSessions(n, &kApp, 100, add, &found, PLAT_NET_ENUM_ASYNC | PLAT_NET_ENUM_RETURNSTATUS);
      // A status other than OK means the answer is not ready yet; WaitFor then tries again after a
      // short sleep, and the peer's thread polls in between.
      return r == PLAT_NET_OK && !found.empty();
    });
  });
  return found;
}

uint32_t Join(Peer& client, const PlatNetSessionDesc& desc) {
  return client.Do([&](PlatNet* n) {
    uint32_t r;
    // The join goes on over several calls, and PLAT_NET_ERR_CONNECTING means it is still under
    // way. The loop holds the client's thread until the join is decided, which works because the
    // host is served by another thread.
    do r = platNetOpen(n, &desc, PLAT_NET_OPEN_JOIN);
    while (r == PLAT_NET_ERR_CONNECTING);
    return r;
  });
}

// Joining makes no player yet; that is a second step with an error of its own. When the join
// fails, its error is returned and *id is left as the caller set it.
uint32_t JoinAs(Peer& client, const PlatNetSessionDesc& desc, const char* name, uint32_t* id) {
  uint32_t r = Join(client, desc);
  if (r != PLAT_NET_OK) return r;
  return client.Do([&](PlatNet* n) { return platNetCreatePlayer(n, id, name, name); });
}

// Looks at what has arrived so far and does not wait, so it goes inside WaitFor unless another
// message already proves the arrival. For group changes the id is the player's, and the group is
// not compared.
bool HasSystem(Peer& p, uint32_t type, uint32_t id) {
  for (const Received& r : p.Inbox())
    if (r.from == PLAT_NET_ID_SYSTEM && r.sys().type == type && r.sys().id == id) return true;
  return false;
}

// Keeps the order of arrival, which the ordering test depends on.
std::vector<std::string> PlayerMessages(Peer& p, uint32_t from) {
  std::vector<std::string> out;
  for (const Received& r : p.Inbox())
    if (r.from == from) out.push_back(r.data);
  return out;
}

// Lists short names in the order the service enumerates them. The function is a parameter so that
// the same code serves players and groups.
std::vector<std::string> Names(Peer& p, uint32_t (*enumerate)(PlatNet*, PlatNetEntityFn, void*)) {
  return p.Do([&](PlatNet* n) {
    std::vector<std::string> names;
    auto add = [](const PlatNetEntity* e, void* c) {
      static_cast<std::vector<std::string>*>(c)->push_back(e->shortName);
      return true;
    };
    enumerate(n, add, &names);
    return names;
  });
}

// Drops the instance argument of platNetEnumGroups so that it fits Names; null stands for the
// session the endpoint is in.
uint32_t EnumCurrentGroups(PlatNet* n, PlatNetEntityFn fn, void* c) { return platNetEnumGroups(n, nullptr, fn, c, 0); }

// Connects to the host without the client side of the service, so a test can send whatever bytes
// it likes. The caller owns the descriptor and closes it.
int RawConnect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the other side closes the connection (reading and discarding).
bool ClosedByPeer(int fd) {
  return WaitFor([&] {
    pollfd p{fd, POLLIN, 0};
    // Waits at most 10 ms, so control returns to WaitFor and its time limit also holds for a
    // connection that stays silent.
    if (poll(&p, 1, 10) <= 0) return false;
    char buf[4096];
    ssize_t k = recv(fd, buf, sizeof buf, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both mean the other
    // side has let go. Received data gives false and the next try reads on.
    return k <= 0;
  });
}

std::string Numbered(int i) {
  // The length varies with i but can be worked out again by the receiver: 13 gives 481 fill
  // characters, 14 gives 518 % 500 = 18. Messages of uneven size make a wrongly split stream show
  // up.
  return "message " + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 500), 'x');
}

class NetService : public ::testing::Test {
 protected:
  // A port for each test keeps its queries away from the session of another.
  void SetUp() override { port = nettest::FreePort(); ASSERT_NE(port, 0); }
  uint16_t port = 0;
};

// ---------------------------------------------------------------------------

TEST(NetProviders, TcpIpWorksModemAndIpxAreListedButUnavailable) {
  std::vector<PlatNetProvider> providers;
  auto add = [](const PlatNetProvider* p, void* c) {
    static_cast<std::vector<PlatNetProvider>*>(c)->push_back(*p);
    return true;
  };
  ASSERT_EQ(platNetEnumConnections(&kApp, add, &providers), PLAT_NET_OK);
  ASSERT_EQ(providers.size(), 3u);

  struct Case { const PlatNetGuid* sp; uint32_t result; };
  const Case cases[] = {{&PLAT_NET_SP_TCPIP, PLAT_NET_OK},
                        {&PLAT_NET_SP_IPX, PLAT_NET_ERR_UNAVAILABLE},
                        {&PLAT_NET_SP_MODEM, PLAT_NET_ERR_UNAVAILABLE}};
  for (const Case& c : cases) {
    // Finds the provider by its id, so the order in which they are listed does not matter.
    auto it = std::find_if(providers.begin(), providers.end(),
                           [&](const PlatNetProvider& p) { return platNetGuidEqual(p.guid, *c.sp); });
    ASSERT_NE(it, providers.end());
    PlatNet* n = platNetCreate(0);
    // The address handed over is the one the enumeration gave, so this also shows that listed
    // addresses can be used as they are.
    EXPECT_EQ(platNetInitializeConnection(n, it->connection, it->connectionSize), c.result) << it->name;
    // The flag in the list has to agree with what initialising really does.
    EXPECT_EQ(it->available, c.result == PLAT_NET_OK) << it->name;
    platNetRelease(n);
  }
}

TEST(NetProviders, AddressesAreCheckedBeforeUse) {
  std::string good = nettest::ConnectionOf(PLAT_NET_SP_TCPIP, "127.0.0.1");
  struct Case { std::string address; uint32_t result; };
  // One sound address, then ones that fail at different points: cut short, not an address, a name
  // that cannot resolve because .invalid is reserved, and an id in the provider's place that is no
  // provider.
  const Case cases[] = {
      {good, PLAT_NET_OK},
      {good.substr(0, good.size() - 3), PLAT_NET_ERR_INVALIDPARAMS},            // cut short
      {std::string("garbage that is no address"), PLAT_NET_ERR_INVALIDPARAMS},
      {nettest::ConnectionOf(PLAT_NET_SP_TCPIP, "no-such-host.invalid"), PLAT_NET_ERR_INVALIDPARAMS},
      {nettest::ConnectionOf(PLAT_NET_ADDR_PHONE, nullptr), PLAT_NET_ERR_INVALIDPARAMS},  // no known provider
  };
  for (const Case& c : cases) {
    PlatNet* n = platNetCreate(0);
    EXPECT_EQ(platNetInitializeConnection(n, c.address.data(), static_cast<uint32_t>(c.address.size())), c.result);
    platNetRelease(n);
  }
  // Three bytes are too few even for the data, "abc" with its zero. The call must fail and raise
  // size to what is needed, which is more than those 4 bytes because the element is described as
  // well.
  uint32_t size = 3;
  PlatNetAddressElement e{PLAT_NET_ADDR_INET, 4, "abc"};
  EXPECT_EQ(platNetCreateCompoundAddress(&e, 1, nullptr, &size), PLAT_NET_ERR_BUFFERTOOSMALL);
  EXPECT_GT(size, 4u);
}

TEST_F(NetService, EnumerationWithoutConnectionFails) {
  // The endpoint is never given an address, so the query has nowhere to go and must fail at once.
  PlatNet* n = platNetCreate(port);
  auto none = [](const PlatNetSessionDesc*, void*) { return true; };
  EXPECT_EQ(platNetEnumSessions(n, &kApp, 0, none, nullptr, PLAT_NET_ENUM_ASYNC | PLAT_NET_ENUM_RETURNSTATUS),
            PLAT_NET_ERR_NOCONNECTION);
  platNetRelease(n);
}

TEST_F(NetService, ClientFindsSessionWithItsTeamsAndJoins) {
  // Both get the same number: the host answers queries on that port, and the client sends its
  // queries there.
  Peer host(port), client(port);
  HostedSession s = Host(host, "Alpha", 4);
  // Made before the client asks, so that the answer to its query has a team with a member in it.
  uint32_t red = host.Do([&](PlatNet* n) {
    uint32_t g = 0;
    EXPECT_EQ(platNetCreateGroup(n, &g, "Red", "Red"), PLAT_NET_OK);
    EXPECT_EQ(platNetAddPlayerToGroup(n, g, s.player), PLAT_NET_OK);
    return g;
  });

  // The answer first says it is still looking, then lists the session.
  uint32_t first = client.Do([](PlatNet* n) {
    // Address and query are in one task, so the peer's loop cannot poll between them and the first
    // status has to be that of a search just begun.
    EXPECT_EQ(InitTcpIp(n, "127.0.0.1"), PLAT_NET_OK);
    auto none = [](const PlatNetSessionDesc*, void*) { return true; };
    return platNetEnumSessions(n, &kApp, 200, none, nullptr, PLAT_NET_ENUM_ASYNC | PLAT_NET_ENUM_RETURNSTATUS);
  });
  EXPECT_EQ(first, PLAT_NET_ERR_CONNECTING);
  std::vector<PlatNetSessionDesc> found = Find(client);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_STREQ(found[0].name, "Alpha");
  EXPECT_EQ(found[0].maxPlayers, 4u);
  EXPECT_EQ(found[0].currentPlayers, 1u);
  EXPECT_EQ(found[0].user[0], 2u);
  EXPECT_EQ(found[0].user[3], 77u);
  EXPECT_TRUE(platNetGuidEqual(found[0].instance, s.desc.instance));

  // Teams and their players of a session not joined yet.
  auto teams = client.Do([&](PlatNet* n) {
    // Groups and then the players of one group go into the same list, so entry 0 is the team and
    // entry 1 its member. The id red comes from the host and is valid at the client too.
    std::vector<std::pair<uint32_t, std::string>> out;
    auto add = [](const PlatNetEntity* e, void* c) {
      static_cast<std::vector<std::pair<uint32_t, std::string>>*>(c)->emplace_back(e->id, e->shortName);
      return true;
    };
    EXPECT_EQ(platNetEnumGroups(n, &found[0].instance, add, &out, PLAT_NET_ENUM_SESSION), PLAT_NET_OK);
    EXPECT_EQ(platNetEnumGroupPlayers(n, red, &found[0].instance, add, &out, PLAT_NET_ENUM_SESSION), PLAT_NET_OK);
    return out;
  });
  ASSERT_EQ(teams.size(), 2u);
  EXPECT_EQ(teams[0], std::make_pair(red, std::string("Red")));
  EXPECT_EQ(teams[1], std::make_pair(s.player, std::string("leader")));

  uint32_t me = 0;
  ASSERT_EQ(JoinAs(client, found[0], "wingman", &me), PLAT_NET_OK);
  EXPECT_NE(me, 0u);
  // The host hears of the new player through a message, hence the wait. The client's own lists are
  // read without one, because the join and the creation have already returned.
  EXPECT_TRUE(WaitFor([&] { return HasSystem(host, PLAT_NET_SYS_CREATE, me); }));
  EXPECT_EQ(Names(client, platNetEnumPlayers), (std::vector<std::string>{"leader", "wingman"}));
  EXPECT_EQ(Names(client, EnumCurrentGroups), (std::vector<std::string>{"Red"}));

  PlatNetCaps hostCaps{}, myCaps{};
  client.Do([&](PlatNet* n) {
    EXPECT_EQ(platNetGetPlayerCaps(n, s.player, &hostCaps), PLAT_NET_OK);
    EXPECT_EQ(platNetGetPlayerCaps(n, me, &myCaps), PLAT_NET_OK);
    return 0;
  });
  EXPECT_TRUE(hostCaps.flags & PLAT_NET_CAPS_ISHOST);
  EXPECT_FALSE(myCaps.flags & PLAT_NET_CAPS_ISHOST);
  EXPECT_TRUE(myCaps.flags & PLAT_NET_CAPS_LOCAL);
}

TEST_F(NetService, ChangesReachEveryMemberAndLateJoinersSeeThem) {
  Peer host(port), a(port), b(port);
  HostedSession s = Host(host, "Bravo", 8);
  std::vector<PlatNetSessionDesc> found = Find(a);
  ASSERT_FALSE(found.empty());
  uint32_t idA = 0;
  ASSERT_EQ(JoinAs(a, found[0], "alpha", &idA), PLAT_NET_OK);

  // Three changes in one task, sent in this order. The wait below is for the last of them, the
  // data.
  uint32_t blue = a.Do([&](PlatNet* n) {
    uint32_t g = 0;
    EXPECT_EQ(platNetCreateGroup(n, &g, "Blue", "Blue team"), PLAT_NET_OK);
    EXPECT_EQ(platNetAddPlayerToGroup(n, g, idA), PLAT_NET_OK);
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(platNetSetPlayerData(n, idA, data, 4), PLAT_NET_OK);
    return g;
  });
  EXPECT_TRUE(WaitFor([&] { return HasSystem(host, PLAT_NET_SYS_SETDATA, idA); }));
  // No wait is needed here: the host takes the requests in order, so once the data has come, the
  // creation and the add are in its inbox as well.
  EXPECT_TRUE(HasSystem(host, PLAT_NET_SYS_CREATE, blue));
  EXPECT_TRUE(HasSystem(host, PLAT_NET_SYS_ADDTOGROUP, idA));
  EXPECT_TRUE(WaitFor([&] { return HasSystem(a, PLAT_NET_SYS_ADDTOGROUP, idA); }));  // to its maker too
  // Looked for after the add has arrived. A creation message would have come before that, so its
  // absence is not just a matter of time.
  EXPECT_FALSE(HasSystem(a, PLAT_NET_SYS_CREATE, blue));     // but not the creation

  // A client may change only its own player.
  EXPECT_EQ(a.Do([&](PlatNet* n) { return platNetAddPlayerToGroup(n, blue, s.player); }), PLAT_NET_ERR_INVALIDPLAYER);

  // This endpoint comes after the changes were made and so has to learn of them from the tables it
  // gets on joining.
  found = Find(b);
  ASSERT_FALSE(found.empty());
  uint32_t idB = 0;
  ASSERT_EQ(JoinAs(b, found[0], "bravo", &idB), PLAT_NET_OK);
  EXPECT_TRUE(WaitFor([&] { return HasSystem(a, PLAT_NET_SYS_CREATE, idB); }));
  EXPECT_EQ(Names(b, platNetEnumPlayers), (std::vector<std::string>{"leader", "alpha", "bravo"}));
  auto members = b.Do([&](PlatNet* n) {
    std::vector<uint32_t> ids;
    auto add = [](const PlatNetEntity* e, void* c) {
      static_cast<std::vector<uint32_t>*>(c)->push_back(e->id);
      return true;
    };
    platNetEnumGroupPlayers(n, blue, nullptr, add, &ids, 0);
    uint8_t data[8] = {};
    // Holds the room in the buffer before the call, 8, and the length of the data after it, 4.
    uint32_t size = sizeof data;
    EXPECT_EQ(platNetGetPlayerData(n, idA, data, &size), PLAT_NET_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(data[3], 4);
    return ids;
  });
  EXPECT_EQ(members, std::vector<uint32_t>{idA});
}

TEST_F(NetService, GuaranteedMessagesArriveInOrderFromTheirSender) {
  Peer host(port), a(port), b(port);
  HostedSession s = Host(host, "Charlie", 8);
  std::vector<PlatNetSessionDesc> found = Find(a);
  ASSERT_FALSE(found.empty());
  uint32_t idA = 0, idB = 0;
  ASSERT_EQ(JoinAs(a, found[0], "alpha", &idA), PLAT_NET_OK);
  ASSERT_EQ(JoinAs(b, Find(b)[0], "bravo", &idB), PLAT_NET_OK);
  uint32_t red = host.Do([&](PlatNet* n) {
    uint32_t g = 0;
    platNetCreateGroup(n, &g, "Red", "Red");
    platNetAddPlayerToGroup(n, g, s.player);
    return g;
  });
  // The sender has to know of the group, which was made at the host after the join, before it can
  // name it as receiver.
  EXPECT_TRUE(WaitFor([&] { return HasSystem(a, PLAT_NET_SYS_ADDTOGROUP, s.player); }));

  const int kCount = 300;
  // The whole run is sent in one task, so the peer's loop does not poll between the messages and
  // they have to queue.
  a.Do([&](PlatNet* n) {
    for (int i = 0; i < kCount; ++i) {
      std::string m = Numbered(i);
      EXPECT_EQ(platNetSend(n, idA, PLAT_NET_ID_ALL, PLAT_NET_SEND_GUARANTEED, m.data(),
                            static_cast<uint32_t>(m.size())), PLAT_NET_OK);
    }
    EXPECT_EQ(platNetSend(n, idA, red, PLAT_NET_SEND_GUARANTEED, "team", 4), PLAT_NET_OK);
    EXPECT_EQ(platNetSend(n, idA, idA, PLAT_NET_SEND_GUARANTEED, "self", 4), PLAT_NET_OK);
    // The sender must be a player of this endpoint. The host's player is known here but is not its
    // own, so the call fails at the sender already.
    EXPECT_EQ(platNetSend(n, s.player, PLAT_NET_ID_ALL, 0, "forged", 6), PLAT_NET_ERR_INVALIDPLAYER);
    // One byte over the limit, the smallest size that has to be refused.
    std::string big(PLAT_NET_MAX_MESSAGE + 1, 'b');
    EXPECT_EQ(platNetSend(n, idA, PLAT_NET_ID_ALL, 0, big.data(), static_cast<uint32_t>(big.size())),
              PLAT_NET_ERR_SENDTOOBIG);
    return 0;
  });
  // Waits for both receivers first, so the comparison by index below cannot run past the end of a
  // list.
  for (Peer* p : {&host, &b}) {
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(PlayerMessages(*p, idA).size()) >= kCount; }));
  }
  for (Peer* p : {&host, &b}) {
    std::vector<std::string> got = PlayerMessages(*p, idA);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], Numbered(i));
  }
  // The team message was sent last, so the host ends with 301 messages and "team" behind the
  // numbered ones.
  EXPECT_TRUE(WaitFor([&] { return PlayerMessages(host, idA).size() == kCount + 1u; }));
  EXPECT_EQ(PlayerMessages(host, idA).back(), "team");
  EXPECT_EQ(PlayerMessages(b, idA).size(), static_cast<size_t>(kCount));  // not in the team
  EXPECT_TRUE(WaitFor([&] { return !PlayerMessages(a, idA).empty(); }));
  // Just the message to itself: what a player sends to everyone does not come back to its sender,
  // or 300 others would stand in this inbox.
  EXPECT_EQ(PlayerMessages(a, idA), std::vector<std::string>{"self"});
}

TEST_F(NetService, ReceiveReportsTheSizeNeededAndKeepsTheMessage) {
  Peer host(port), a(port);
  // Stops the peer's loop from taking messages, so they stay in the endpoint for the calls below.
  // It comes before the session is opened, so none slips away.
  host.SetReceiving(false);
  HostedSession s = Host(host, "Delta", 4, "leader");
  uint32_t idA = 0;
  ASSERT_EQ(JoinAs(a, Find(a)[0], "alpha", &idA), PLAT_NET_OK);
  a.Do([&](PlatNet* n) { return platNetSend(n, idA, s.player, PLAT_NET_SEND_GUARANTEED, "0123456789", 10); });
  std::string got;
  ASSERT_TRUE(WaitFor([&] {
    return host.Do([&](PlatNet* n) {
      // Four bytes are too few for the ten expected, so the first call must fail and put the
      // needed size in size. The second call then gets the same message in a buffer of exactly
      // that size.
      char small[4];
      uint32_t from = 0, to = 0, size = sizeof small;
      uint32_t r = platNetReceive(n, &from, &to, small, &size);
      if (r != PLAT_NET_ERR_BUFFERTOOSMALL) return false;
      std::vector<char> buffer(size);
      r = platNetReceive(n, &from, &to, buffer.data(), &size);
      if (r != PLAT_NET_OK) return false;
      // Messages from others, such as the announcement that alpha has come, are taken and dropped;
      // the next try goes on with the one behind them.
      if (from == idA) got.assign(buffer.data(), size);
      return from == idA;
    });
  }));
  EXPECT_EQ(got, "0123456789");
}

TEST_F(NetService, LeavingPlayerIsAnnouncedAndHostExitLosesTheSession) {
  Peer host(port), a(port);
  // Held by pointer so that the test can destroy this endpoint while the other two go on.
  auto b = std::make_unique<Peer>(port);
  HostedSession s = Host(host, "Echo", 8);
  uint32_t idA = 0, idB = 0;
  ASSERT_EQ(JoinAs(a, Find(a)[0], "alpha", &idA), PLAT_NET_OK);
  ASSERT_EQ(JoinAs(*b, Find(*b)[0], "bravo", &idB), PLAT_NET_OK);
  uint32_t team = b->Do([&](PlatNet* n) {
    uint32_t g = 0;
    platNetCreateGroup(n, &g, "Gold", "Gold");
    platNetAddPlayerToGroup(n, g, idB);
    return g;
  });
  // Makes sure a knows of the membership before bravo vanishes, so that its end can be seen there
  // too.
  ASSERT_TRUE(WaitFor([&] { return HasSystem(a, PLAT_NET_SYS_ADDTOGROUP, idB); }));

  b.reset();  // the endpoint goes away without a word
  for (Peer* p : {&host, &a}) {
    EXPECT_TRUE(WaitFor([&] { return HasSystem(*p, PLAT_NET_SYS_DESTROY, idB); }));
    // Checked without a wait because the removal from the group is announced before the player's
    // destruction, which has just been seen.
    EXPECT_TRUE(HasSystem(*p, PLAT_NET_SYS_DELETEFROMGROUP, idB));
  }
  EXPECT_EQ(Names(a, platNetEnumPlayers), (std::vector<std::string>{"leader", "alpha"}));
  // The team stays, empty; a client may remove an empty team it did not make.
  EXPECT_EQ(a.Do([&](PlatNet* n) { return platNetDestroyGroup(n, team); }), PLAT_NET_OK);

  // A close by the host ends the session for everyone. The client hears this as a system message
  // with id 0, and its later sends fail with the same reason.
  host.Do([](PlatNet* n) { return platNetClose(n); });
  EXPECT_TRUE(WaitFor([&] { return HasSystem(a, PLAT_NET_SYS_SESSIONLOST, 0); }));
  EXPECT_EQ(a.Do([&](PlatNet* n) { return platNetSend(n, idA, 0, 1, "x", 1); }), PLAT_NET_ERR_SESSIONLOST);
  (void)s;
}

TEST_F(NetService, FullSessionRefusesTheNextJoin) {
  Peer host(port), a(port), b(port);
  // Room for two, so the leader and alpha fill it.
  Host(host, "Foxtrot", 2);
  uint32_t idA = 0;
  ASSERT_EQ(JoinAs(a, Find(a)[0], "alpha", &idA), PLAT_NET_OK);
  std::vector<PlatNetSessionDesc> found = Find(b);
  ASSERT_FALSE(found.empty());
  // A full session still answers queries, with its count at the maximum; the refusal comes at the
  // join, before any player is asked for.
  EXPECT_EQ(found[0].currentPlayers, 2u);
  EXPECT_EQ(Join(b, found[0]), PLAT_NET_ERR_NONEWPLAYERS);
}

// A raw connection that says a valid hello and is welcomed, or -1.
int WelcomedConnection(uint16_t port, const PlatNetGuid& instance) {
  int fd = RawConnect(port);
  if (fd < 0) return -1;
  const std::string hello = Hello(kApp, instance);
  bool welcomed = send(fd, hello.data(), hello.size(), 0) == static_cast<ssize_t>(hello.size()) && WaitFor([&] {
    pollfd p{fd, POLLIN, 0};
    // Four bytes of length and the kind, which is 2 for a welcome. MSG_PEEK leaves them in the
    // socket, so a try that sees fewer than five loses nothing and the frame stays there for later
    // reads.
    char head[5];
    return poll(&p, 1, 10) > 0 && recv(fd, head, sizeof head, MSG_PEEK) == 5 && head[4] == 2;
  });
  if (welcomed) return fd;
  close(fd);
  return -1;
}

// Handshakes that never make a player take no place of the session, count
// among the unfinished joins of their address, and go after a few seconds
// even while they keep pinging.
TEST_F(NetService, HandshakesWithoutAPlayerHoldNoPlaceAndDoNotStay) {
  Peer host(port), client(port);
  // Four places with one taken by the leader, so the three handshakes below would fill the session
  // if they counted as players.
  Host(host, "Golf", 4);
  const PlatNetSessionDesc desc = Find(client)[0];
  // Starts before the first raw connection, so that the reasons for dropping are caught, and ends
  // once the descriptors have all been waited for.
  testing::internal::CaptureStderr();
  std::vector<int> halfOpen;
  for (int i = 0; i < 3; ++i) {
    halfOpen.push_back(WelcomedConnection(port, desc.instance));
    ASSERT_GE(halfOpen.back(), 0);
  }
  uint32_t me = 0;
  EXPECT_EQ(JoinAs(client, desc, "wingman", &me), PLAT_NET_OK) << "three handshakes filled a session of one player";
  for (int i = 0; i < 2; ++i) {
    halfOpen.push_back(WelcomedConnection(port, desc.instance));
    ASSERT_GE(halfOpen.back(), 0);
  }
  // Sent on each try, so the connections are never idle. They must go because no player was made,
  // not because they are silent.
  const std::string ping = Frame(9, "");
  for (int fd : halfOpen)
    EXPECT_TRUE(WaitFor([&] {
      // A failed send also means the host has closed. MSG_NOSIGNAL turns the signal that would end
      // the test program into an error result.
      if (send(fd, ping.data(), ping.size(), MSG_NOSIGNAL) < 0) return true;
      pollfd p{fd, POLLIN, 0};
      char buf[4096];
      return poll(&p, 1, 10) > 0 && recv(fd, buf, sizeof buf, 0) <= 0;
    })) << "a handshake without a player stays";
  const std::string log = testing::internal::GetCapturedStderr();
  // The two texts stand for the two ways out: pushed aside by a newer handshake, or dropped when
  // the time to make a player has run out.
  EXPECT_NE(log.find("its place taken by a newer connection"), std::string::npos) << log;
  EXPECT_NE(log.find("no player in time after the handshake"), std::string::npos) << log;
  EXPECT_EQ(Names(client, platNetEnumPlayers), (std::vector<std::string>{"leader", "wingman"}));
  for (int fd : halfOpen) close(fd);
}

TEST_F(NetService, JoinOfAnUnknownSessionFails) {
  Peer a(port);
  a.Do([](PlatNet* n) { return InitTcpIp(n, "127.0.0.1"); });
  PlatNetSessionDesc d{};
  // An instance that no host has announced, and nothing is listening on the test's port, so the
  // join has to end with an error instead of staying at connecting.
  d.instance = kApp;
  EXPECT_EQ(Join(a, d), PLAT_NET_ERR_NOSESSIONS);
}

// ---------------------------------------------------------------------------
// Peers that break the rules.

TEST_F(NetService, HostDropsMalformedFramesAndForgedSendersAndCarriesOn) {
  Peer host(port), a(port);
  HostedSession s = Host(host, "Golf", 8);
  uint32_t idA = 0;
  ASSERT_EQ(JoinAs(a, Find(a)[0], "alpha", &idA), PLAT_NET_OK);

  struct Case { const char* what; std::string bytes; };
  // Sender, receiver 0, one more word, the length 6 and the text. The sender is the host's own
  // player, which no other connection may speak for.
  std::string forged = Bytes().U32(s.player).U32(0).U32(1).U32(6).Raw("forged").b;
  // Cases about later frames begin with a valid handshake, so that the connection is dropped for
  // the fault named and not for a missing hello.
  const Case cases[] = {
      {"length beyond the limit", Bytes().U32(0xFFFFFFFF).U8(7).b},
      {"empty frame", Bytes().U32(0).b},
      {"frame before the handshake", Frame(7, forged)},
      {"wrong handshake magic", Frame(1, Bytes().U32(0x12345678).U16(1).Guid(kApp).Guid(s.desc.instance).b)},
      {"handshake cut short", Frame(1, Bytes().U32(0x484E5856).U16(1).b)},
      {"message with another player as sender", Hello(kApp, s.desc.instance) + Frame(7, forged)},
      {"unknown frame kind", Hello(kApp, s.desc.instance) + Frame(99, "zz")},
      {"request cut short", Hello(kApp, s.desc.instance) + Frame(4, Bytes().U32(1).U8(1).b)},
      {"name with a zero byte",
       Hello(kApp, s.desc.instance) + Frame(4, Bytes().U32(1).U8(1).U32(0).U32(0).Str(std::string("a\0b", 3)).Str("").U32(0).b)},
  };
  for (const Case& c : cases) {
    // A new connection for each case, as the host is expected to close the one before.
    int fd = RawConnect(port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    EXPECT_TRUE(ClosedByPeer(fd)) << c.what;
    close(fd);
  }
  // Nothing in the host's inbox may bear its own player as sender, so the forged text was not
  // delivered, with or without a handshake.
  EXPECT_TRUE(PlayerMessages(host, s.player).empty());

  // A datagram that is no query gets no answer, and the session still works.
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(udp, "nonsense", 8, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(udp);
  EXPECT_EQ(Names(a, platNetEnumPlayers), (std::vector<std::string>{"leader", "alpha"}));
  a.Do([&](PlatNet* n) { return platNetSend(n, idA, PLAT_NET_ID_ALL, 1, "still here", 10); });
  // Compares the whole list: this is the first message from alpha, and nothing else may have been
  // taken for one of hers.
  EXPECT_TRUE(WaitFor([&] { return PlayerMessages(host, idA) == std::vector<std::string>{"still here"}; }));
  EXPECT_FALSE(Find(a).empty());
}

// One complete session query that waits for its answers; whether it found any.
bool QueryFinds(Peer& client) {
  return client.Do([](PlatNet* n) {
    int found = 0;
    auto count = [](const PlatNetSessionDesc*, void* c) {
      ++*static_cast<int*>(c);
      return true;
    };
    // With flags 0 the call itself waits for answers, for the 150 given here, instead of returning
    // a status. It is not repeated, so a lost query shows as false where Find would hide it.
    platNetEnumSessions(n, &kApp, 150, count, &found, 0);
    return found > 0;
  });
}

// Queries sent as fast as one socket goes, about one a millisecond, until told to stop.
class QueryFlood {
 public:
  explicit QueryFlood(uint16_t port) : thread_([this, port] { Run(port); }) {}
  ~QueryFlood() {
    // The loop looks at the flag on each round, about a millisecond apart, so the join returns
    // soon.
    stop_ = true;
    thread_.join();
  }
  int Sent() const { return sent_; }

 private:
  void Run(uint16_t port) {
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string query = Bytes().U32(0x514E5856).U16(1).Guid(kApp).b;
    // The bound ends the flood after some twenty seconds even if nobody stops it.
    for (int i = 0; i < 20000 && !stop_; ++i) {
      // Counts the datagrams the kernel accepted, which says nothing about whether the host has
      // read them.
      if (sendto(udp, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) ++sent_;
      std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    close(udp);
  }
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  // Declared last on purpose: members are set up in this order, and the thread uses stop_ and
  // sent_ as soon as it starts.
  std::thread thread_;
};

// Idle connections and a flood of queries from one socket must not keep a
// real player from finding the session and joining it.
TEST_F(NetService, IdleConnectionsAndAQueryFloodDoNotKeepAPlayerOut) {
  Peer host(port), client(port);
  Host(host, "Hotel", 4);
  std::vector<int> idle;
  // None of these says a hello, so they take up connections without ever becoming a join.
  for (int i = 0; i < 20; ++i) {
    int fd = RawConnect(port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  // The oldest idle ones give their places to the newer ones.
  EXPECT_TRUE(ClosedByPeer(idle.front()));
  {
    // Lives in a block of its own, so the flood has ended and its thread is joined before the
    // final checks.
    QueryFlood flood(port);
    // Lets the flood get going first, so the queries below really compete with it.
    ASSERT_TRUE(WaitFor([&] { return flood.Sent() > 200; }));
    client.Do([](PlatNet* n) { return InitTcpIp(n, "127.0.0.1"); });
    int answered = 0;
    // Ten single queries without a second chance; each has to be answered while the flood runs.
    for (int i = 0; i < 10; ++i) answered += QueryFinds(client) ? 1 : 0;
    EXPECT_EQ(answered, 10) << "queries answered while one socket floods the host";
    std::vector<PlatNetSessionDesc> found = Find(client);
    ASSERT_EQ(found.size(), 1u);
    uint32_t me = 0;
    EXPECT_EQ(JoinAs(client, found[0], "wingman", &me), PLAT_NET_OK) << "join refused behind idle connections";
  }
  EXPECT_EQ(Names(client, platNetEnumPlayers), (std::vector<std::string>{"leader", "wingman"}));
  for (int fd : idle) close(fd);
}

// The program's loop serves the host between its frames: one pass takes
// everything a flood left on the query socket since the last, so the honest
// query that came behind it is answered in that pass.
TEST_F(NetService, OnePassAnswersAQueryThatCameBehindAFlood) {
  constexpr int kFlood = 3000;
  int flood = socket(AF_INET, SOCK_DGRAM, 0), honest = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(flood, 0);
  ASSERT_GE(honest, 0);
  // What the kernel lets one socket hold; each small datagram costs it about a kilobyte.
  int room = 4 * 1024 * 1024;
  socklen_t length = sizeof room;
  // The socket serves as a probe here: ask for a large buffer, then read back what the kernel
  // granted. Linux caps the request at its own limit and reports double the value it sets.
  setsockopt(honest, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  getsockopt(honest, SOL_SOCKET, SO_RCVBUF, &room, &length);
  // The burst needs 3000 * 2048 = 6144000 bytes. A request granted in full reads back as 8388608
  // and the test runs; a lower cap skips it, since the kernel would drop datagrams before the host
  // could see them.
  if (room < kFlood * 2048) {
    close(flood);
    close(honest);
    GTEST_SKIP() << "this kernel keeps " << room << " bytes for a socket, too few for the burst";
  }
  // No Peer is used: its thread would poll all the time, while here the burst has to pile up until
  // the single poll below.
  PlatNet* host = platNetCreate(port);
  HostOn(host, "Juliet", 4, "leader");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string query = Bytes().U32(0x514E5856).U16(1).Guid(kApp).b;
  auto* target = reinterpret_cast<const sockaddr*>(&to);
  for (int i = 0; i < kFlood; ++i) ASSERT_EQ(sendto(flood, query.data(), query.size(), 0, target, sizeof to), static_cast<ssize_t>(query.size()));
  ASSERT_EQ(sendto(honest, query.data(), query.size(), 0, target, sizeof to), static_cast<ssize_t>(query.size()));
  // The one pass under test. A wait of 0 leaves no time for anything but what is queued already.
  platNetPoll(host, 0);
  // The host answers to the address a query came from, so looking at this socket leaves out the
  // answers meant for the flood.
  pollfd p{honest, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 2000), 1) << "the query behind the flood was not answered";
  platNetRelease(host);
  close(flood);
  close(honest);
}

// Thousands of dropped connections write a few lines and then a count.
TEST_F(NetService, DroppedConnectionLinesAreLimitedAndCounted) {
  Peer host(port);
  Host(host, "India", 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the report window of earlier tests ends
  testing::internal::CaptureStderr();
  const int kConnections = 300;
  std::vector<int> open;
  for (int i = 0; i < kConnections; ++i) {
    int fd = RawConnect(port);
    ASSERT_GE(fd, 0);
    open.push_back(fd);
    // Keeps at most eight open. Waiting for the oldest to be closed by the host before going on
    // holds the test to the host's pace.
    if (open.size() > 8) {  // the host keeps four; a few more still wait to be taken
      ClosedByPeer(open.front());
      close(open.front());
      open.erase(open.begin());
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the window closes with its count
  // Has the host poll once more after the window, so the count can be written before the log is
  // collected.
  host.Do([](PlatNet* n) { platNetPoll(n, 0); return 0; });
  std::string log = testing::internal::GetCapturedStderr();
  for (int fd : open) close(fd);
  int lines = 0, counted = 0;
  // Takes the log apart line by line; a last piece without a line break is left out.
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = log.substr(at, end - at);
    if (line.find("disconnected") != std::string::npos) ++lines;
    unsigned more = 0;
    // sscanf gives 1 when the number was read, so other lines add nothing.
    if (std::sscanf(line.c_str(), "net: %u more dropped connections", &more) == 1) counted += static_cast<int>(more);
  }
  EXPECT_LE(lines, 30) << log.substr(0, 2000);
  EXPECT_GT(counted, 0) << "no count of the lines left out";
  // Up to eight connections may still be open when the log ends, so at least 292 of the 300 drops
  // have to appear, as a line or in a count.
  EXPECT_GE(lines + counted, kConnections - 8) << "drops neither reported nor counted";
}

// A hand-made host: answers one query, takes one join and sends `reply`.
class FakeHost {
 public:
  // Sets up both sockets before the thread starts, so a client may query as soon as the
  // constructor has returned.
  FakeHost(uint16_t port, std::string reply) : reply_(std::move(reply)) {
    udp_ = socket(AF_INET, SOCK_DGRAM, 0);
    tcp_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bind(udp_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Port 0 lets the kernel choose the TCP port. getsockname then reads the choice, which the
    // answer passes on to the client.
    a.sin_port = 0;
    bind(tcp_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(tcp_, 1);
    socklen_t len = sizeof a;
    getsockname(tcp_, reinterpret_cast<sockaddr*>(&a), &len);
    tcpPort_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeHost() {
    // Run uses the sockets until it returns, so they are closed only after the join.
    thread_.join();
    close(udp_);
    close(tcp_);
  }
  PlatNetGuid instance = {0xABCDEF01, 2, 3, {9, 9, 9, 9, 9, 9, 9, 9}};

 private:
  void Run() {
    char buf[512];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    pollfd p{udp_, POLLIN, 0};
    // Gives up after 20 seconds without a query, so a client that never asks cannot hold the
    // destructor for good; the wait for a connection below is bounded likewise.
    if (poll(&p, 1, 20000) <= 0) return;
    recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    std::string answer = Bytes().U32(0x524E5856).U16(1).U16(tcpPort_)
                             .U32(0x44).Guid(instance).Guid(kApp).U32(4).U32(1).Str("Fake")
                             .U32(1).U32(0).U32(0).U32(0).U32(0).b;
    for (int i = 0; i < 20; ++i)  // the client may query more than once
      sendto(udp_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    pollfd q{tcp_, POLLIN, 0};
    if (poll(&q, 1, 20000) <= 0) return;
    int fd = accept(tcp_, nullptr, nullptr);
    recv(fd, buf, sizeof buf, 0);
    // Sent whatever the client's hello said; the reply is the part each case varies.
    send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    // Keeps the connection open until the client drops it, so the client's failure comes from the
    // reply and not from an early close.
    ClosedByPeer(fd);
    close(fd);
  }
  std::string reply_;
  int udp_, tcp_;
  uint16_t tcpPort_ = 0;
  std::thread thread_;
};

TEST_F(NetService, ClientRefusesAHostThatSendsBadTables) {
  // Each reply breaks another rule: a body that ends too early, a length no frame may have, and
  // tables that claim 9 players where 4 are allowed.
  const std::string replies[] = {
      Frame(2, "short"),                                                        // session tables cut short
      Bytes().U32(0x7FFFFFFF).U8(2).b,                                           // frame beyond the limit
      Frame(2, Bytes().U32(0x44).Guid(kApp).Guid(kApp).U32(4).U32(9).Str("x")   // more players than the maximum
                   .U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).b),
  };
  for (const std::string& reply : replies) {
    uint16_t p = nettest::FreePort();
    FakeHost fake(p, reply);
    // Declared after the fake host and so destroyed before it. That closes the client's side,
    // which the fake host's thread may still be waiting for when its destructor joins it.
    Peer a(p);
    std::vector<PlatNetSessionDesc> found = Find(a);
    ASSERT_EQ(found.size(), 1u);
    // Shows that the query part worked, so the failure that follows belongs to the join.
    EXPECT_STREQ(found[0].name, "Fake");
    uint32_t r = Join(a, found[0]);
    EXPECT_NE(r, PLAT_NET_OK);
    EXPECT_NE(r, PLAT_NET_ERR_CONNECTING);
  }
}

}  // namespace
