// The network layer on loopback: the layer of this process against endpoints
// of the session service served by threads of the test (one hosting, others
// joining), with the layer as client and as host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "net_peer.h"
#include "plat_msgbox.h"
#include "qBytes.h"
#include "qError.h"
#include "qNetwork.h"
#include "qUtil.h"

using nettest::Peer;
using nettest::Received;
using nettest::WaitFor;

namespace {

// One handler call as a test sees it afterwards: the sender argument and a copy of the whole
// message, the 8 header bytes included. Record fills g_calls with these while the layer is pumped,
// and the tests read them back through CallsOf.
struct Call {
  uint32_t sender;
  std::vector<uint8_t> message;
  // Skips the header and reads up to the first zero byte, so it suits only bodies that carry their
  // terminator. Bodies built by Message from a plain string have none; those are compared by their
  // length instead.
  std::string Text() const { return std::string(reinterpret_cast<const char*>(message.data()) + 8); }
};
// Shared by all the tests of the fixture. SetUp empties it, and tests clear it again before a step
// whose calls they count.
std::vector<Call> g_calls;

// Copies the bytes, because the tests look at them long after the handler has returned.
int Record(uint32_t sender, const uint8_t* message, uint32_t size) {
  g_calls.push_back(Call{sender, std::vector<uint8_t>(message, message + size)});
  return 1;
}

// Sorts by the type in the message's own header, not by the handler's registration. The order of
// arrival is kept, so element 0 is the earliest call of that type.
std::vector<Call> CallsOf(uint16_t type) {
  std::vector<Call> out;
  for (const Call& c : g_calls)
    if (qNetReadHeader(c.message.data()).type == type) out.push_back(c);
  return out;
}

// Puts the 8-byte header before the body. The size field counts both, so "0123" gives a message of
// 12 bytes, and the field's 16 bits limit the body to 65527 bytes.
std::vector<uint8_t> Message(uint16_t type, uint32_t sender, const std::string& body) {
  std::vector<uint8_t> m(8 + body.size());
  qNetWriteHeader(m.data(), NetMsgHeader{type, static_cast<uint16_t>(m.size()), sender});
  std::memcpy(m.data() + 8, body.data(), body.size());
  return m;
}

// Builds a slot message: the count at body offset 0, then 8 bytes for each pair, id first and slot
// second. Two pairs make 8 + 4 + 16 = 28 bytes. The count is a separate argument so that a test
// can send one that does not match the pairs.
std::vector<uint8_t> Slots(uint16_t type, const std::vector<std::pair<uint32_t, int>>& pairs, uint32_t count) {
  std::string body(4 + 8 * pairs.size(), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(body.data());
  qbytes::PutU32(p, count);
  for (size_t i = 0; i < pairs.size(); ++i) {
    qbytes::PutU32(p + 4 + 8 * i, pairs[i].first);
    qbytes::PutI32(p + 8 + 8 * i, pairs[i].second);
  }
  return Message(type, 0, body);
}

// Pumps the layer until cond holds.
bool PumpUntil(const std::function<bool()>& cond) {
  // Each pass pumps first and tests cond second, so cond sees the effect of what was just
  // dispatched. Handlers therefore run on the test's own thread, inside this call. Without an
  // active connection the interface, if there is one, is polled directly.
  return WaitFor([&] {
    if (qNetIsActive()) qNetReceive(-1);
    else if (qNetGetInterface()) platNetPoll(qNetGetInterface(), 0);
    return cond();
  });
}

// Runs f on another thread (it may block on a peer) while the layer is pumped.
template <typename F>
auto WhilePumping(F f) -> decltype(f()) {
  // The explicit async policy matters: a deferred task would never report ready, and the loop
  // below waits for exactly that. Since f runs beside the pump, it should work on the peer and
  // leave the layer to this thread.
  auto result = std::async(std::launch::async, f);
  // The zero wait only asks for the state, so pumping is not held up.
  PumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return result.get();
}

// What HostOnPeer brings back from the peer: the session's description and the ids of its first
// player and its group.
struct HostedSession {
  PlatNetSessionDesc desc;
  uint32_t player;
  uint32_t red;
};

// Opens the session on the peer, with one player who is already a member of the group "Red". The
// name "Kestrel" and the user value 3 are checked again in JoinAsPilot, so the two places must
// change together.
HostedSession HostOnPeer(Peer& host, uint32_t maxPlayers) {
  return host.Do([=](PlatNet* n) {
    HostedSession s{};
    EXPECT_EQ(nettest::InitTcpIp(n, nullptr), PLAT_NET_OK);
    PlatNetSessionDesc d{};
    d.flags = 0x44;
    d.application = g_qNetAppGuid;
    d.maxPlayers = maxPlayers;
    std::snprintf(d.name, sizeof d.name, "Kestrel");
    d.user[0] = 3;
    EXPECT_EQ(platNetOpen(n, &d, PLAT_NET_OPEN_CREATE), PLAT_NET_OK);
    // Read back after the open, so the caller gets the description as the service holds it and not
    // the one passed in.
    platNetGetSessionDesc(n, &s.desc);
    EXPECT_EQ(platNetCreatePlayer(n, &s.player, "leader", "leader"), PLAT_NET_OK);
    EXPECT_EQ(platNetCreateGroup(n, &s.red, "Red", "Red"), PLAT_NET_OK);
    EXPECT_EQ(platNetAddPlayerToGroup(n, s.red, s.player), PLAT_NET_OK);
    return s;
  });
}

// Finds a session of the layer's application, joins it and creates a player. Returns the player's
// id, or 0 if no session was found, the join was refused or no player came of it. When the layer
// itself is the host, call this through WhilePumping, since the joiner then depends on the layer
// being pumped.
uint32_t PeerJoin(Peer& peer, const char* name) {
  return peer.Do([=](PlatNet* n) {
    EXPECT_EQ(nettest::InitTcpIp(n, "127.0.0.1"), PLAT_NET_OK);
    std::vector<PlatNetSessionDesc> found;
    // Captures nothing, so it can be passed as a plain callback; the vector travels through the
    // context pointer. The description is copied because found is used after the enumeration.
    auto add = [](const PlatNetSessionDesc* d, void* c) {
      static_cast<std::vector<PlatNetSessionDesc>*>(c)->push_back(*d);
      return true;
    };
    // One enumeration may end before the host has answered, so it is repeated up to 100 times
    // until something is found.
    for (int i = 0; i < 100 && found.empty(); ++i) platNetEnumSessions(n, &g_qNetAppGuid, 100, add, &found, 0);
    // The suffix keeps this return type equal to that of id below; a lambda with differing return
    // types would not compile.
    if (found.empty()) return 0u;
    uint32_t r;
    // Joining takes several calls: the open is repeated for as long as it reports that it is still
    // connecting.
    do r = platNetOpen(n, &found[0], PLAT_NET_OPEN_JOIN);
    while (r == PLAT_NET_ERR_CONNECTING);
    uint32_t id = 0;
    if (r == PLAT_NET_OK) platNetCreatePlayer(n, &id, name, name);
    return id;
  });
}

// Sends from the peer's thread and returns the service's result. The tests pass 0 as the receiver
// for slot messages, and these reach the layer's player too.
uint32_t PeerSend(Peer& peer, uint32_t from, uint32_t to, const std::vector<uint8_t>& m) {
  return peer.Do([&](PlatNet* n) {
    return platNetSend(n, from, to, PLAT_NET_SEND_GUARANTEED, m.data(), static_cast<uint32_t>(m.size()));
  });
}

// The last message of that type the peer got.
bool PeerGot(Peer& p, uint16_t type, std::vector<uint8_t>* out) {
  // Goes through the whole inbox without stopping at a match, so a later message replaces an
  // earlier one in out. If nothing matches, out keeps its old content.
  bool got = false;
  for (const Received& r : p.Inbox()) {
    // The length check has to come before the type is read, as a shorter block has no complete
    // header.
    if (r.from == PLAT_NET_ID_SYSTEM || r.data.size() < 8) continue;
    if (qbytes::GetU16(reinterpret_cast<const uint8_t*>(r.data.data())) != type) continue;
    out->assign(r.data.begin(), r.data.end());
    got = true;
  }
  return got;
}

// The layer is global to the process, so each test starts it in SetUp and shuts it down in
// TearDown. The fixture owns settings; a test that deletes it must also set it to null, or
// TearDown would delete it a second time.
class NetLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    port = nettest::FreePort();
    ASSERT_NE(port, 0);
    // The layer gets the port from the environment, the peers get the same one through their
    // constructor. That is how both ends meet on loopback.
    setenv("VXA_NET_PORT", std::to_string(port).c_str(), 1);
    ASSERT_EQ(qUtlLocLoad("NetMessages.dll"), 1);
    g_calls.clear();
    qNetInit(&g_qNetAppGuid);
    // Registered for every test, because the layer reports its errors to the player as text
    // messages and the tests look for them in g_calls.
    qNetAddHandler(QNET_MSG_TEXT, Record, 0);
  }
  void TearDown() override {
    qNetShutdown();
    delete settings;
    settings = nullptr;
    qUtlLocFree();
  }

  // Returns the first entry of that kind, or null. The pointer leads into the layer's own list, so
  // the connections must have been enumerated before.
  qNetConnection* Entry(int kind) {
    int count = 0;
    qNetConnection* list = qNetGetConnections(&count);
    for (int i = 0; i < count; ++i)
      if (list[i].kind == kind) return &list[i];
    return nullptr;
  }

  // With a host text the layer connects as a client to that address; with null it connects as the
  // hosting side. A failed ASSERT leaves only this helper, not the test that called it.
  void ConnectTcpIp(const char* host) {
    ASSERT_EQ(qNetEnumConnections(), 3);
    settings = qNetCreateConnectionSettings(Entry(QNET_TCPIP));
    ASSERT_NE(settings, nullptr);
    if (host) {
      settings->SetHost(host);
      ASSERT_TRUE(settings->Connect(false));
    } else {
      ASSERT_TRUE(settings->Connect(true));
    }
  }

  // Polls as the lobby screen does until the sessions come.
  int FindSessions(bool* sawConnecting = nullptr) {
    int count = 0;
    uint32_t result = 0;
    PumpUntil([&] {
      // A finished enumeration that found nothing counts as not done yet, and the next pass asks
      // again.
      if (qNetEnumSessions(&count, &result) == 0) return count > 0;
      // Set once and never cleared here, so the caller learns of the state even if it lasted for a
      // single pass.
      if (result == QNET_ERR_CONNECTING && sawConnecting) *sawConnecting = true;
      return false;
    });
    return count;
  }

  // Joins the one session found and creates the layer's player.
  qNetPlayer* JoinAsPilot() {
    // Anything but exactly one session is a failure, so that index 0 below can only mean the
    // peer's session.
    if (FindSessions() != 1) return nullptr;
    qNetSessionSettings joined{};
    if (qNetJoinSession(0, &joined) != QNET_OK) return nullptr;
    EXPECT_STREQ(joined.name, "Kestrel");
    EXPECT_EQ(joined.user[0], 3u);
    return qNetCreatePlayer("pilot");
  }

  uint16_t port = 0;
  qNetConnectionSettings* settings = nullptr;
};

// ---------------------------------------------------------------------------

TEST_F(NetLayer, ErrorTextsComeFromTheKeyTable) {
  struct Case { uint32_t result; const char* text; };
  // The table covers a code with a text, codes whose key has no text and are shown as the key, and
  // a code that is not known at all and gets the general sentence.
  const Case cases[] = {
      {0, "DP_OK"},
      {0x887700FA, "This connection is not available on this computer."},
      {0x88770136, "The connection to the session was lost."},
      {0x8877015E, "DPERR_CONNECTING"},                   // a key without a text shows itself
      {0x8877000A, "Access to Group Players Denied"},
      {0x88770820, "DPERR_LOGONDENIED"},
      {0x12345678, "An unknown network error occurred."},
  };
  for (const Case& c : cases) EXPECT_STREQ(qNetErrorText(c.result), c.text) << std::hex << c.result;

  // Static so that the hook can write to it without a capture.
  static std::string traced;
  qTraceSetHook([](int, const char*, int, const char* text) { traced = text; });
  // Success returns 1 and leaves no trace; an error returns 0 and traces the code in hex together
  // with its text.
  EXPECT_EQ(qNetReportError(0, 1), 1);
  EXPECT_EQ(traced, "");
  EXPECT_EQ(qNetReportError(0x887700FA, 1), 0);
  EXPECT_EQ(traced, "DirectPlay Error (0x887700fa)[This connection is not available on this computer.]");
  // Taken out again, so traces of later tests do not end up in this string.
  qTraceSetHook(nullptr);
}

TEST_F(NetLayer, ConnectionsAreListedAndOnlyTcpIpConnects) {
  ASSERT_EQ(qNetEnumConnections(), 3);
  int count = 0;
  qNetConnection* list = qNetGetConnections(&count);
  ASSERT_EQ(count, 3);
  int firstIpx = -1;
  for (int i = 0; i < count && firstIpx < 0; ++i)
    if (list[i].displayName.find("IPX") != std::string::npos) firstIpx = i;
  ASSERT_GE(firstIpx, 0);
  EXPECT_EQ(list[firstIpx].kind, QNET_IPX);
  EXPECT_EQ(Entry(QNET_TCPIP)->displayName, "Internet TCP/IP Connection");

  for (int kind : {QNET_IPX, QNET_MODEM}) {
    // Cleared for each kind, so that the count of one below means one text for each failed
    // connect.
    g_calls.clear();
    std::unique_ptr<qNetConnectionSettings> s(qNetCreateConnectionSettings(Entry(kind)));
    ASSERT_NE(s, nullptr);
    // Both values are set through the base class whatever the kind is, so the loop needs no
    // special case.
    s->SetModemName("Any modem");
    s->SetPhoneNumber("555");
    EXPECT_FALSE(s->Connect(false));
    EXPECT_FALSE(s->m_connected);
    EXPECT_FALSE(qNetIsActive());
    ASSERT_EQ(CallsOf(QNET_MSG_TEXT).size(), 1u) << kind;
    EXPECT_EQ(CallsOf(QNET_MSG_TEXT)[0].Text(), "This connection is not available on this computer.");
  }
  // The temporary owner lives until the end of the whole expression, so the object still exists
  // while the cast pointer is compared.
  EXPECT_NE(dynamic_cast<qNetIpxSettings*>(std::unique_ptr<qNetConnectionSettings>(
                qNetCreateConnectionSettings(Entry(QNET_IPX))).get()), nullptr);

  settings = qNetCreateConnectionSettings(Entry(QNET_TCPIP));
  ASSERT_NE(dynamic_cast<qNetTcpIpSettings*>(settings), nullptr);
  EXPECT_EQ(settings->m_enumFlags, 0x90);
  EXPECT_FALSE(settings->Connect(false));  // no host text: no address
  settings->SetHost("127.0.0.1");
  EXPECT_TRUE(settings->Connect(false));
  EXPECT_TRUE(settings->Connect(false));  // already connected
  EXPECT_TRUE(qNetIsActive());
  EXPECT_EQ(qNetGetConnectionSettings(), settings);
  // No session was opened here, so deleting the settings takes the connection down.
  // SessionOutlivesTheSettingsThatOpenedIt shows the other case, where a hosted session stays
  // active.
  delete settings;
  settings = nullptr;
  EXPECT_FALSE(qNetIsActive());
  EXPECT_EQ(qNetGetConnectionSettings(), nullptr);
}

TEST_F(NetLayer, SessionsTeamsAndPlayersOfASessionNotJoined) {
  int count = -1;
  uint32_t result = 0;
  // Nothing is connected yet, so the enumeration fails with a result of its own instead of
  // reporting zero sessions.
  EXPECT_EQ(qNetEnumSessions(&count, &result), -1);
  EXPECT_EQ(result, QNET_ERR_NOCONNECTION);

  Peer host(port), other(port);
  HostedSession s = HostOnPeer(host, 6);
  uint32_t otherId = PeerJoin(other, "wingman");
  ASSERT_NE(otherId, 0u);
  other.Do([&](PlatNet* n) { return platNetAddPlayerToGroup(n, s.red, otherId); });

  ConnectTcpIp("127.0.0.1");
  bool sawConnecting = false;
  ASSERT_EQ(FindSessions(&sawConnecting), 1);
  EXPECT_TRUE(sawConnecting);
  EXPECT_TRUE(CallsOf(QNET_MSG_TEXT).empty());  // "still looking" is not an error for the player
  EXPECT_STREQ(qNetGetSessionName(0), "Kestrel");
  EXPECT_EQ(qNetGetSessionName(1), nullptr);
  // Index -1 stands for the layer's own session, and here there is none.
  // HostHandsOutSlotsAndSeesPlayersLeave gets a name for the same index once the layer hosts.
  EXPECT_EQ(qNetGetSessionName(-1), nullptr);
  int current = 0, maximum = 0;
  ASSERT_TRUE(qNetGetSessionPlayers(0, &current, &maximum));
  // The leader and the wingman; the layer has only looked at the session and does not count.
  EXPECT_EQ(current, 2);
  EXPECT_EQ(maximum, 6);
  EXPECT_EQ(qNetGetMaxPlayers(0), 6);

  ASSERT_EQ(qNetEnumGroups(0), 1);
  const char* name = nullptr;
  uint32_t id = 0;
  ASSERT_TRUE(qNetFirstGroup(&name, &id));
  EXPECT_STREQ(name, "Red");
  EXPECT_EQ(id, s.red);
  EXPECT_FALSE(qNetNextGroup(&name, &id));

  ASSERT_EQ(qNetEnumGroupPlayers(0, s.red), 2);
  std::vector<std::string> names;
  for (bool more = qNetFirstGroupPlayer(&name, &id); more; more = qNetNextGroupPlayer(&name, &id)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"leader", "wingman"}));
}

TEST_F(NetLayer, ClientTakesSlotsOnlyFromTheHost) {
  Peer host(port), rogue(port);
  HostedSession s = HostOnPeer(host, 4);
  ConnectTcpIp("127.0.0.1");
  qNetPlayer* me = JoinAsPilot();
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(qNetGetLocalPlayerId(), me->id);
  EXPECT_FALSE(qNetIsHost());
  // A client has no slot of its own accord: it stays at -1 until the host's slot message arrives.
  EXPECT_EQ(me->slot, -1);

  uint32_t blue = qNetCreateGroup("Blue");
  ASSERT_NE(blue, 0u);
  EXPECT_EQ(qNetAddPlayerToGroup(blue, me->id), QNET_OK);
  EXPECT_EQ(me->team, qNetFindGroupRecord(blue));
  uint8_t data[4];
  qbytes::PutU32(data, blue);
  EXPECT_EQ(qNetSetLocalPlayerData(4, data), QNET_OK);
  EXPECT_TRUE(qNetGroupExists("Red"));   // learned at the join
  EXPECT_FALSE(qNetGroupExists("red"));

  uint32_t rogueId = PeerJoin(rogue, "rogue");
  ASSERT_NE(rogueId, 0u);
  // The layer must know the rogue before the slot message names it, or there would be no record to
  // take slot 40.
  ASSERT_TRUE(PumpUntil([&] { return qNetFindPlayer(rogueId) != nullptr; }));

  // From the host: slots into the records, and into the tables when inside 0..31.
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(1, {{s.player, 0}, {me->id, 1}, {rogueId, 40}}, 3)), PLAT_NET_OK);
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(2, {{s.red, 0}, {blue, 3}}, 2)), PLAT_NET_OK);
  // Waits for the second message only. Both are guaranteed sends from the same player and arrive
  // in order, so the player slots have been applied by then.
  ASSERT_TRUE(PumpUntil([&] { return qNetGetLocalTeamSlot() == 3; }));
  EXPECT_EQ(qNetGetLocalPlayerSlot(), 1);
  EXPECT_EQ(qNetGetPlayerSlot(s.player), 0);
  EXPECT_EQ(qNetGetPlayerSlot(rogueId), 40);
  // Slots 0 and 1 are taken by the leader and this player. The rogue's 40 lives only in its
  // record, so the lowest free table slot is 2.
  EXPECT_EQ(qNetAllocPlayerSlot(), 2);       // 40 is no table slot
  EXPECT_EQ(qNetGetGroupBySlot(3), qNetFindGroupRecord(blue));
  EXPECT_EQ(qNetGetGroupBySlot(32), nullptr);
  EXPECT_EQ(qNetGetGroupSlot(s.red), 0);

  // Not from the host, or not matching their count: dropped.
  ASSERT_EQ(PeerSend(rogue, rogueId, 0, Slots(1, {{me->id, 2}}, 1)), PLAT_NET_OK);
  // Claims 5 pairs but carries one: 20 bytes where 8 + 4 + 40 = 52 would be needed.
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(1, {{me->id, 3}}, 5)), PLAT_NET_OK);
  // A marker sent after the host's mismatched message. Once it has been handled, that message has
  // been through the layer as well, and the unchanged slot means something.
  ASSERT_EQ(PeerSend(host, s.player, 0, Message(60, s.player, "end")), PLAT_NET_OK);
  // Adding the handler after the send is early enough, since messages are dispatched only while
  // this thread pumps.
  qNetAddHandler(60, Record, 0);
  ASSERT_TRUE(PumpUntil([&] { return !CallsOf(60).empty(); }));
  EXPECT_EQ(qNetGetLocalPlayerSlot(), 1);
}

TEST_F(NetLayer, SlotTheHostMovesARecordFromIsFreed) {
  Peer host(port);
  HostedSession s = HostOnPeer(host, 4);
  ConnectTcpIp("127.0.0.1");
  qNetPlayer* me = JoinAsPilot();
  ASSERT_NE(me, nullptr);
  uint32_t blue = qNetCreateGroup("Blue");
  ASSERT_NE(blue, 0u);

  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(1, {{s.player, 0}, {me->id, 1}}, 2)), PLAT_NET_OK);
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(2, {{s.red, 0}, {blue, 1}}, 2)), PLAT_NET_OK);
  // Moves the player from slot 1 to 4, and the next message moves Blue from 1 to 5. Slot 1 must
  // come free in both tables: with 0 and 4 in use, and 0 and 5, the next allocation gives 1 each
  // time.
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(1, {{me->id, 4}}, 1)), PLAT_NET_OK);
  ASSERT_EQ(PeerSend(host, s.player, 0, Slots(2, {{blue, 5}}, 1)), PLAT_NET_OK);
  ASSERT_TRUE(PumpUntil([&] { return qNetGetGroupSlot(blue) == 5; }));
  EXPECT_EQ(qNetGetLocalPlayerSlot(), 4);
  EXPECT_EQ(qNetAllocPlayerSlot(), 1);
  EXPECT_EQ(qNetGetGroupBySlot(1), nullptr);
  EXPECT_EQ(qNetGetGroupBySlot(5), qNetFindGroupRecord(blue));
  EXPECT_EQ(qNetAllocGroupSlot(), 1);
}

TEST_F(NetLayer, MessagesArriveInOrderWithTheTransportSender) {
  Peer host(port);
  HostedSession s = HostOnPeer(host, 4);
  ConnectTcpIp("127.0.0.1");
  qNetPlayer* me = JoinAsPilot();
  ASSERT_NE(me, nullptr);
  qNetAddHandler(20, Record, 0);
  // Records every type in this range, so that a local event wrongly accepted from the network
  // would show up in the total at the end.
  for (uint16_t t = QNET_EVENT_PLAYER_JOINED; t <= QNET_MSG_TEXT; ++t) qNetAddHandler(t, Record, 0);
  g_calls.clear();

  const int kCount = 100;
  host.Do([&](PlatNet* n) {
    for (int i = 0; i < kCount; ++i) {
      std::vector<uint8_t> m = Message(20, 0xDEADBEEF, "n" + std::to_string(i));  // a forged header sender
      platNetSend(n, s.player, me->id, PLAT_NET_SEND_GUARANTEED, m.data(), static_cast<uint32_t>(m.size()));
    }
    std::vector<uint8_t> lying = Message(20, 0, "0123");
    // Offset 2 is the header's size field. Only this field is wrong; the type is one with a
    // handler, so a missing call shows that the size was checked.
    qbytes::PutU16(lying.data() + 2, 40);                                  // says 40 bytes, has 12
    platNetSend(n, s.player, me->id, 1, lying.data(), static_cast<uint32_t>(lying.size()));
    for (uint16_t local : {uint16_t{QNET_EVENT_PLAYER_LEFT}, uint16_t{QNET_MSG_TEXT}}) {
      // The explicit length of 4 keeps the zero byte, so the body would be a proper text if it
      // were let through.
      std::vector<uint8_t> m = Message(local, 0, std::string("bad\0", 4));
      platNetSend(n, s.player, me->id, 1, m.data(), static_cast<uint32_t>(m.size()));
    }
    std::vector<uint8_t> last = Message(20, 0, "last");
    return platNetSend(n, s.player, me->id, 1, last.data(), static_cast<uint32_t>(last.size()));
  });
  // The 100 numbered messages and "last" make 101. As "last" was sent after the malformed and the
  // local ones, those have been dealt with when it arrives.
  ASSERT_TRUE(PumpUntil([&] { return CallsOf(20).size() == kCount + 1u; }));
  std::vector<Call> got = CallsOf(20);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].sender, s.player);
    // The layer replaces the forged sender in the header too, so a handler may use either the
    // argument or the header.
    EXPECT_EQ(qNetReadHeader(got[static_cast<size_t>(i)].message.data()).sender, s.player);
    EXPECT_EQ(std::string(got[static_cast<size_t>(i)].message.begin() + 8, got[static_cast<size_t>(i)].message.end()),
              "n" + std::to_string(i));
  }
  EXPECT_EQ(g_calls.size(), kCount + 1u);  // no local event or text from a remote player
}

TEST_F(NetLayer, PumpCountsBlocksAndStopsAtItsLimit) {
  Peer host(port);
  HostOnPeer(host, 4);
  ConnectTcpIp("127.0.0.1");
  qNetPlayer* me = JoinAsPilot();
  ASSERT_NE(me, nullptr);
  // Takes what the join left waiting, so that the counts below cover only this test's own blocks.
  qNetReceive(-1);
  qNetAddHandler(30, Record, 0);
  g_calls.clear();

  // To itself, so that everything waits at once.
  std::vector<uint8_t> m = Message(30, me->id, "x");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(qNetSend(me->id, m.data(), true), QNET_OK);
  // The return value is the number of blocks taken. Of the five waiting, 3 are taken here and the
  // other 2 by the unlimited call after it.
  EXPECT_EQ(qNetReceive(3), 3);
  EXPECT_EQ(CallsOf(30).size(), 3u);
  EXPECT_EQ(qNetReceive(-1), 2);
  EXPECT_EQ(CallsOf(30).size(), 5u);

  PlatNet* dp = qNetGetInterface();
  ASSERT_EQ(platNetSend(dp, me->id, me->id, 1, "abc", 3), PLAT_NET_OK);      // under 4 bytes: not counted
  // The bytes say type 30 and size 6, which is the true length. The handler for type 30 still gets
  // nothing, because the block is shorter than the 8-byte header.
  ASSERT_EQ(platNetSend(dp, me->id, me->id, 1, "\x1e\0\x06\0ab", 6), PLAT_NET_OK);  // under a header: counted only
  EXPECT_EQ(qNetReceive(-1), 1);
  EXPECT_EQ(CallsOf(30).size(), 5u);
  EXPECT_EQ(qNetReceive(-1), 0);
}

TEST_F(NetLayer, HostHandsOutSlotsAndSeesPlayersLeave) {
  ConnectTcpIp(nullptr);
  qNetSessionSettings hosted{};
  std::snprintf(hosted.name, sizeof hosted.name, "Osprey");
  hosted.maxPlayers = 2;
  hosted.user[0] = 1;
  ASSERT_NE(qNetHostSession(&hosted), nullptr);
  EXPECT_STREQ(qNetGetSessionName(-1), "Osprey");
  EXPECT_EQ(qNetGetMaxPlayers(-1), 2);
  qNetPlayer* boss = qNetCreatePlayer("boss");
  ASSERT_NE(boss, nullptr);
  EXPECT_TRUE(qNetIsHost());
  // The host gives itself a slot as its player is created, without waiting for a message as a
  // client does.
  EXPECT_EQ(boss->slot, 0);
  uint32_t red = qNetCreateGroup("Red");
  ASSERT_EQ(qNetAddPlayerToGroup(red, boss->id), QNET_OK);
  // The team slot, unlike the player slot above, is awaited by pumping.
  ASSERT_TRUE(PumpUntil([&] { return qNetGetLocalTeamSlot() == 0; }));
  EXPECT_EQ(qNetGetGroupBySlot(0)->id, red);
  qNetAddHandler(QNET_EVENT_PLAYER_JOINED, Record, 0);
  qNetAddHandler(QNET_EVENT_PLAYER_LEFT, Record, 0);

  // Held by pointer so that the peer can be destroyed in the middle of the test, which is how the
  // player leaves.
  auto peer = std::make_unique<Peer>(port);
  uint32_t wing = WhilePumping([&] { return PeerJoin(*peer, "wing"); });
  ASSERT_NE(wing, 0u);
  ASSERT_TRUE(PumpUntil([&] { return !CallsOf(QNET_EVENT_PLAYER_JOINED).empty(); }));
  EXPECT_EQ(CallsOf(QNET_EVENT_PLAYER_JOINED)[0].sender, wing);
  EXPECT_EQ(qNetGetPlayerCount(), 2);
  EXPECT_EQ(qNetGetPlayerSlot(wing), 1);
  EXPECT_EQ(qNetAllocPlayerSlot(), 0);  // a full table gives slot 0
  EXPECT_TRUE(qNetIsPlayerNameTaken("wing"));
  EXPECT_FALSE(qNetIsPlayerNameTaken("Wing"));

  std::vector<uint8_t> slots;
  ASSERT_TRUE(PumpUntil([&] { return PeerGot(*peer, QNET_MSG_PLAYER_SLOTS, &slots); }));
  // Header 8, count 4 and two pairs of 8 bytes. Read from the start of the message, the count is
  // at 8, the ids at 12 and 20, the slots at 16 and 24.
  ASSERT_EQ(slots.size(), 28u);
  EXPECT_EQ(qbytes::GetU32(&slots[8]), 2u);
  EXPECT_EQ(qbytes::GetU32(&slots[12]), boss->id);
  EXPECT_EQ(qbytes::GetI32(&slots[16]), 0);
  EXPECT_EQ(qbytes::GetU32(&slots[20]), wing);
  EXPECT_EQ(qbytes::GetI32(&slots[24]), 1);

  // The group is created by the client, yet its slot is given by the layer as host: Red has 0, so
  // Gold gets 1.
  uint32_t gold = WhilePumping([&] {
    return peer->Do([&](PlatNet* n) {
      uint32_t g = 0;
      platNetCreateGroup(n, &g, "Gold", "Gold");
      platNetAddPlayerToGroup(n, g, wing);
      return g;
    });
  });
  ASSERT_TRUE(PumpUntil([&] { return qNetGetGroupSlot(gold) == 1; }));
  auto teamSlots = [&] {  // {red 0, gold 1} as the last team slot message
    return PeerGot(*peer, QNET_MSG_TEAM_SLOTS, &slots) && slots.size() == 28 && qbytes::GetU32(&slots[8]) == 2 &&
           qbytes::GetU32(&slots[12]) == red && qbytes::GetI32(&slots[16]) == 0 &&
           qbytes::GetU32(&slots[20]) == gold && qbytes::GetI32(&slots[24]) == 1;
  };
  // Waited for and not checked at once, because the layer's own table is set before the message
  // has reached the peer. Earlier team messages without Gold simply fail the condition.
  EXPECT_TRUE(PumpUntil(teamSlots));

  peer.reset();
  ASSERT_TRUE(PumpUntil([&] { return !CallsOf(QNET_EVENT_PLAYER_LEFT).empty(); }));
  EXPECT_EQ(CallsOf(QNET_EVENT_PLAYER_LEFT)[0].sender, wing);
  EXPECT_EQ(qNetFindPlayer(wing), nullptr);
  EXPECT_EQ(qNetGetPlayerCount(), 1);
  // The slot of the player who left can be given out again. This is a real free slot, unlike the 0
  // returned above while both places were taken.
  EXPECT_EQ(qNetAllocPlayerSlot(), 1);
  EXPECT_FALSE(qNetGroupExists("Gold"));  // left empty, so removed
  EXPECT_TRUE(qNetGroupExists("Red"));
}

TEST_F(NetLayer, SessionOutlivesTheSettingsThatOpenedIt) {
  ConnectTcpIp(nullptr);
  qNetSessionSettings hosted{};
  std::snprintf(hosted.name, sizeof hosted.name, "Harrier");
  hosted.maxPlayers = 4;
  ASSERT_NE(qNetHostSession(&hosted), nullptr);
  ASSERT_NE(qNetCreatePlayer("boss"), nullptr);
  delete settings;  // as the lobby screen does when the game starts
  settings = nullptr;
  EXPECT_TRUE(qNetIsActive());
  qNetAddHandler(QNET_EVENT_PLAYER_JOINED, Record, 0);
  Peer peer(port);
  // A new player can still join, so the session goes on working and is not merely reported as
  // active.
  uint32_t wing = WhilePumping([&] { return PeerJoin(peer, "wing"); });
  ASSERT_NE(wing, 0u);
  EXPECT_TRUE(PumpUntil([&] { return !CallsOf(QNET_EVENT_PLAYER_JOINED).empty(); }));
  EXPECT_EQ(qNetCloseSession(), QNET_OK);
  EXPECT_FALSE(qNetIsActive());
}

TEST_F(NetLayer, LostHostIsToldAsText) {
  Peer host(port);
  HostOnPeer(host, 4);
  ConnectTcpIp("127.0.0.1");
  ASSERT_NE(JoinAsPilot(), nullptr);
  // Leaves only texts that come after the join, so the first one recorded is about the loss.
  g_calls.clear();
  host.Do([](PlatNet* n) { return platNetClose(n); });
  // The loss is noticed while pumping and arrives through the ordinary text handler that SetUp
  // registered.
  ASSERT_TRUE(PumpUntil([&] { return !CallsOf(QNET_MSG_TEXT).empty(); }));
  EXPECT_EQ(CallsOf(QNET_MSG_TEXT)[0].Text(), "The connection to the session was lost.");
}

TEST_F(NetLayer, HandlersRunInOrderAndRemovalTakesEveryCopy) {
  static std::string order;
  order.clear();
  auto a = [](uint32_t, const uint8_t*, uint32_t) { order += "a"; return 1; };
  auto b = [](uint32_t, const uint8_t*, uint32_t) { order += "b"; return 1; };
  qNetAddHandler(50, a, 0);
  qNetAddHandler(50, b, 0);
  // The same function a second time for the same type. Both entries are kept and run in the order
  // of registration, hence "aba".
  qNetAddHandler(50, a, 2);
  qNetAddHandler(51, a, 0);
  std::vector<uint8_t> m = Message(50, 0, "");
  // Dispatched directly with a made-up sender, so this test needs neither a connection nor a peer.
  qNetDispatch(7, m.data(), static_cast<uint32_t>(m.size()));
  EXPECT_EQ(order, "aba");
  qNetRemoveHandler(50, a);
  order.clear();
  qNetDispatch(7, m.data(), static_cast<uint32_t>(m.size()));
  EXPECT_EQ(order, "b");
  qNetClearHandlers();
  order.clear();
  qNetDispatch(7, m.data(), static_cast<uint32_t>(m.size()));
  EXPECT_EQ(order, "");
  EXPECT_EQ(qNetReceive(-1), 0);  // not connected: nothing to pump
}

TEST_F(NetLayer, NoLobbyLaunchOnThisHost) {
  static int boxes = 0;
  static std::string text;
  // Statics outlive a run of the test, so the counter is reset in case the test is repeated in one
  // process.
  boxes = 0;
  // Answers in place of a real message box, which would wait for a user.
  platMessageBoxSetHook([](const char* t, const char* caption, uint32_t) -> int {
    ++boxes;
    text = std::string(caption) + ": " + t;
    return PLAT_IDOK;
  });
  EXPECT_FALSE(qNetLobbyCreate());
  EXPECT_FALSE(qNetLobbyConnect(&g_qNetAppGuid));
  // One box for the two failed calls together, and its text is that of the failed connect.
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, "Network Error: Failed to connect to the lobby.");
  EXPECT_FALSE(qNetLobbySetProperty(1));
  EXPECT_EQ(qNetLobbyGetPlayerName(), nullptr);
  EXPECT_FALSE(qNetIsActive());
  platMessageBoxSetHook(nullptr);
}

}  // namespace
