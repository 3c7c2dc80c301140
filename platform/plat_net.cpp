// The session network service over TCP and UDP sockets (see plat_net.h); the
// frames and datagrams it exchanges are read and written in plat_net_wire.cpp.
#include "plat_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "plat_net_wire.h"

using namespace netwire;

const PlatNetGuid PLAT_NET_SP_TCPIP = {0x36E95EE0, 0x8577, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82}};
const PlatNetGuid PLAT_NET_SP_IPX = {0x685BC400, 0x9D2C, 0x11CF, {0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3}};
const PlatNetGuid PLAT_NET_SP_MODEM = {0x44EAA760, 0xCB68, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const PlatNetGuid PLAT_NET_ADDR_SP = {0x07D916C0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const PlatNetGuid PLAT_NET_ADDR_INET = {0xC4A54DA0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const PlatNetGuid PLAT_NET_ADDR_MODEM = {0xF6DCC200, 0xA2FE, 0x11D0, {0x9C, 0x4F, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};
const PlatNetGuid PLAT_NET_ADDR_PHONE = {0x78EC89A0, 0xE0AF, 0x11CF, {0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E}};

bool platNetGuidEqual(const PlatNetGuid& a, const PlatNetGuid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// The null id works as a wildcard for applications: a query carrying it matches sessions of any
// application, and a session whose own application is null accepts a handshake from any.
bool platNetGuidIsNull(const PlatNetGuid& g) { return platNetGuidEqual(g, PlatNetGuid{}); }

namespace {

constexpr size_t kMaxHostText = 255;
constexpr size_t kMaxPendingHandshakes = 16;
constexpr size_t kMaxPendingPerAddress = 4;          // unfinished joins one address may hold
constexpr uint32_t kMaxAnswersPerSecond = 50;
constexpr uint32_t kMaxAnswersPerSender = 10;        // a second, to one sender address and port
constexpr size_t kMaxQuerySenders = 1024;            // senders whose answers are counted
constexpr int kMaxQueriesPerServe = 8192;           // datagrams read from the query socket a pass
constexpr int kQueryBatch = 64;                      // datagrams taken by one receive call
constexpr int kQuerySocketBuffer = 4 * 1024 * 1024;  // asked of the kernel, which may give less
constexpr uint32_t kDropLinesPerWindow = 10;         // connection-drop lines written per window
constexpr uint64_t kDropLineWindowMs = 2000;
constexpr size_t kPlainBacklog = 256 * 1024;         // plain messages wait no longer than this
constexpr size_t kMaxBacklog = 4 * 1024 * 1024;      // a peer this far behind is dropped
constexpr size_t kMaxQueued = 8 * 1024 * 1024;       // received bytes the program has not taken
constexpr uint64_t kStepMs = 50;                     // one wait of a call that waits
constexpr uint64_t kJoinTimeoutMs = 10000;
constexpr uint64_t kRequestTimeoutMs = 10000;
constexpr uint64_t kHandshakeTimeoutMs = 10000;
constexpr uint64_t kPlayerTimeoutMs = 5000;         // from the handshake to the join's player
constexpr uint64_t kHeartbeatMs = 2000;
constexpr uint64_t kSilenceMs = 30000;
constexpr uint32_t kDefaultQueryMs = 500;
constexpr uint32_t kFirstId = 0x10001;

// Taken from the steady clock, so a change of the system's date cannot stretch or cut a timeout.
// Only differences between two values mean anything.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Describe(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Resetting the descriptor to -1 makes a second call harmless and lets Serve skip the socket when
// it builds its poll list.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// ---------------------------------------------------------------------------
// Providers and addresses.

std::string SpAddress(const PlatNetGuid& sp) {
  Writer g;
  g.Guid(sp);
  return BuildAddress({{PLAT_NET_ADDR_SP, g.b}});
}

struct ProviderInfo {
  const PlatNetGuid* guid;
  const char* name;
  std::string connection;
  bool available;  // only TCP/IP exists on this host
};

// Built on the first call and kept until the program ends, so pointers into the connection strings
// stay valid after an enumeration returns.
const std::vector<ProviderInfo>& Providers() {
  static const std::vector<ProviderInfo> list = {
      {&PLAT_NET_SP_TCPIP, "Internet TCP/IP Connection", SpAddress(PLAT_NET_SP_TCPIP), true},
      {&PLAT_NET_SP_IPX, "IPX Connection", SpAddress(PLAT_NET_SP_IPX), false},
      {&PLAT_NET_SP_MODEM, "Modem Connection", SpAddress(PLAT_NET_SP_MODEM), false},
  };
  return list;
}

uint16_t PortFromEnvironment() {
  const char* text = std::getenv("VXA_NET_PORT");
  if (!text || !*text) return PLAT_NET_DEFAULT_PORT;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The whole text must be a number: "5000x" stops at the x and is refused, as is "80" for being
  // under 1024. The message prints at most 16 characters of the value.
  if (*end || v < 1024 || v > 65535) {
    std::fprintf(stderr, "net: VXA_NET_PORT \"%.16s\" is not a port in 1024..65535; using %u\n", text,
                 PLAT_NET_DEFAULT_PORT);
    return PLAT_NET_DEFAULT_PORT;
  }
  return static_cast<uint16_t>(v);
}

// The generator is seeded once and shared by all endpoints. OpenHost gives each new session such
// an id, and clients use it to tell sessions apart and to recognise a repeated answer.
PlatNetGuid NewGuid() {
  static std::random_device device;
  static std::mt19937 gen(device());
  PlatNetGuid g{};
  g.data1 = gen();
  g.data2 = static_cast<uint16_t>(gen());
  g.data3 = static_cast<uint16_t>(gen());
  for (uint8_t& b : g.data4) b = static_cast<uint8_t>(gen());
  return g;
}

// ---------------------------------------------------------------------------
// Stream connections.

struct Conn {
  // Host connections are numbered from 1, because an owner of 0 in the tables stands for the host
  // itself.
  uint32_t id = 0;
  int fd = -1;
  std::string peer;
  uint32_t address = 0;  // of the peer, network order
  // The first holds received bytes that do not yet make a complete frame, the second framed bytes
  // that the socket has not taken yet.
  std::string in, out;
  // Set once the handshake is through. On the host it decides whether a connection gets events and
  // messages.
  bool joined = false;
  // Only a mark: the descriptor stays open until HostReap, Serve or platNetClose closes it, so
  // code that holds a reference can finish its work. Nothing is read or sent once it is set.
  bool closed = false;
  uint64_t openedAt = 0, joinedAt = 0, lastRecv = 0, lastSend = 0;
  uint32_t player = 0;  // host side: the player this connection made
};

struct Found : SessionAnswer {  // a session that answered a query
  // The address the answer came from, with its port replaced by the TCP port named in the answer,
  // so StartJoin can connect to it directly.
  sockaddr_in host;
};

struct Message {
  uint32_t from, to;
  std::string data;
};

// A join moves from connecting to hello to joined and falls back to idle when it fails. Only a
// session that had been joined goes to lost, and it stays there until platNetClose.
enum ClientState { C_IDLE, C_CONNECTING, C_HELLO, C_JOINED, C_LOST };

}  // namespace

struct PlatNet {
  // One endpoint plays either role. No thread runs behind it: sockets are read and timeouts
  // noticed when a public call enters Serve, so a program that stops calling also stops answering
  // its peers. No lock guards these fields.
  uint16_t port = PLAT_NET_DEFAULT_PORT;
  bool initialized = false;
  bool hostKnown = false;      // a host address was given
  sockaddr_in hostAddr{};

  // Session queries.
  int queryFd = -1;
  // True while answers are being collected. platNetEnumSessions clears it when it hands out the
  // result or is told to stop.
  bool queryOut = false;
  uint64_t queryStart = 0;
  uint32_t queryMs = kDefaultQueryMs;
  PlatNetGuid queryApp{};
  std::vector<Found> answers;  // of the query in progress
  std::vector<Found> sessions; // of the last completed query

  // Common to both roles.
  bool inSession = false;
  bool host = false;
  Tables tables;
  // The single player this endpoint may have, or 0 for none. Messages can be sent only in its
  // name.
  uint32_t localPlayer = 0;
  std::deque<Message> queue;
  // The sum of the data sizes in the queue. Whatever adds to or takes from the queue must change
  // this as well, or the limit on received bytes stops matching reality.
  size_t queuedBytes = 0;

  // Host.
  int listenFd = -1, answerFd = -1;
  uint64_t answerWindow = 0;
  uint32_t answersInWindow = 0;
  struct SenderCount {
    uint64_t window;
    uint32_t answers;
  };
  std::map<uint64_t, SenderCount> answersBySender;  // address and port -> answers in its second
  std::vector<std::unique_ptr<Conn>> conns;
  uint32_t nextConnId = 1;
  // Players and groups draw from the same counter, so within a session an id names one or the
  // other and Route can tell them apart by looking it up.
  uint32_t nextId = kFirstId;

  // Client.
  ClientState state = C_IDLE;
  Conn server;
  uint64_t joinStart = 0;
  // PLAT_NET_ERR_CONNECTING as long as nothing has been decided. ContinueJoin reads the reason
  // from here once the state is back to idle.
  uint32_t joinResult = PLAT_NET_OK;
  // The number of the request being waited for, or 0 when there is none. One request at a time is
  // outstanding.
  uint32_t pendingRequest = 0, requestCounter = 0;
  bool replied = false;
  uint32_t replyResult = 0, replyId = 0;
};

namespace {

void Serve(PlatNet* n, int waitMs);

// ---------------------------------------------------------------------------
// Frames.

// Lines about dropped and refused connections: a peer that opens thousands of
// connections must not fill the error log, so past a few lines a window only
// counts them, and the count is written when the window ends.
struct DropLines {
  // The counters are shared by all endpoints of the process, so they need a lock although a
  // PlatNet has none.
  std::mutex lock;
  uint64_t windowStart = 0;
  uint32_t written = 0, suppressed = 0;
};
DropLines& TheDropLines() {
  static DropLines lines;
  return lines;
}

// Closes the window once it is over; true when the next line may be written.
bool DropLineWindow(DropLines& d, uint64_t now) {
  // With ten lines allowed in 2000 ms, the eleventh drop and those after it are only counted. The
  // first call after the window ends writes that count and starts a new window from zero.
  if (now - d.windowStart >= kDropLineWindowMs) {
    if (d.suppressed)
      std::fprintf(stderr, "net: %u more dropped connections in %llu s were not reported one by one\n",
                   d.suppressed, static_cast<unsigned long long>(kDropLineWindowMs / 1000));
    d.windowStart = now;
    d.written = d.suppressed = 0;
  }
  return d.written < kDropLinesPerWindow;
}

void ReportDrop(const std::string& peer, const char* what) {
  DropLines& d = TheDropLines();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!DropLineWindow(d, NowMs())) {
    ++d.suppressed;
    return;
  }
  ++d.written;
  std::fprintf(stderr, "net: %s: %s\n", peer.c_str(), what);
}

void FlushDropLines() {
  DropLines& d = TheDropLines();
  std::lock_guard<std::mutex> hold(d.lock);
  // Serve calls this on its passes, so the count of unreported drops is written even if no further
  // connection is dropped. With nothing suppressed the window is left alone.
  if (d.suppressed) DropLineWindow(d, NowMs());
}

void Flush(Conn& c) {
  // Sends until the socket takes no more. What is left stays in the buffer, and Serve asks poll
  // for writability until it is gone.
  while (!c.closed && !c.out.empty()) {
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error code; without
    // it SIGPIPE would by default end the program.
    ssize_t k = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (k > 0) {
      c.out.erase(0, static_cast<size_t>(k));
      continue;
    }
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    ReportDrop(c.peer, (std::string("send failed (") + std::strerror(errno) + "), disconnected").c_str());
    c.closed = true;
  }
}

void SendFrame(Conn& c, uint8_t kind, const std::string& body) {
  if (c.closed) return;
  // The test comes before the new frame is added, so the buffer can pass the limit by one frame
  // and the next call then drops the peer.
  if (c.out.size() > kMaxBacklog) {
    ReportDrop(c.peer, ("more than " + std::to_string(kMaxBacklog) + " bytes waiting to be sent, disconnected").c_str());
    c.closed = true;
    return;
  }
  c.out += FrameBytes(kind, body);
  // This is the time of queueing, not of delivery. Any frame counts, so a busy connection needs no
  // pings.
  c.lastSend = NowMs();
  Flush(c);
}

void Drop(Conn& c, const char* reason) {
  // The first reason wins: a connection already marked closed is not reported again, so a farewell
  // followed by the end of the stream logs nothing.
  if (c.closed) return;
  ReportDrop(c.peer, (std::string(reason) + ", disconnected").c_str());
  c.closed = true;
}

// Reads what has arrived and hands each complete frame to handle; a frame of a
// bad length closes the connection.
template <typename Handler>
void ReadFrames(Conn& c, Handler handle) {
  char chunk[16384];
  // About 1 MiB is taken per call, so one fast sender cannot hold up the pass for the other
  // connections. The rest waits in the socket for the next pass.
  size_t total = 0;
  const char* ended = nullptr;  // what has arrived is handled before the connection is dropped
  while (!c.closed && total < 1024 * 1024) {
    ssize_t k = recv(c.fd, chunk, sizeof chunk, 0);
    if (k > 0) {
      c.in.append(chunk, static_cast<size_t>(k));
      total += static_cast<size_t>(k);
      c.lastRecv = NowMs();
      continue;
    }
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
    // A result of 0 is an orderly end of the stream, for which errno holds nothing useful.
    ended = k == 0 ? "connection closed by the peer" : std::strerror(errno);
    break;
  }
  size_t pos = 0;
  // The handler may close the connection itself, for example on a malformed body, and the frames
  // behind it are then left unhandled.
  while (!c.closed) {
    uint8_t kind = 0;
    Reader body(nullptr, 0);
    uint32_t len = 0;
    FrameResult result = NextFrame(c.in, &pos, &kind, &body, &len);
    if (result == FRAME_PARTIAL) break;
    if (result == FRAME_BAD) {
      char why[96];
      std::snprintf(why, sizeof why, "frame of %u bytes is outside 1..%u", len, kMaxFrame);
      Drop(c, why);
      break;
    }
    handle(kind, body);
  }
  // Handled frames are removed together after the loop, which avoids moving the remaining bytes
  // once per frame. An incomplete frame at the end stays for the next read.
  c.in.erase(0, pos);
  if (ended) Drop(c, ended);
}

bool Enqueue(PlatNet* n, uint32_t from, uint32_t to, std::string data) {
  // A refused message changes nothing, and the caller decides what that means: the host logs and
  // discards it, while a client drops the connection.
  if (n->queuedBytes + data.size() > kMaxQueued) return false;
  n->queuedBytes += data.size();
  n->queue.push_back(Message{from, to, std::move(data)});
  return true;
}

void EnqueueSystem(PlatNet* n, const PlatNetSystemMessage& m) {
  // The structure's own bytes become the message data, so the program reads them back through
  // platNetReceive as the same structure. Nothing is refused here even when the queue is over its
  // limit; HostRequest and ClientFrame test for that before they take more from a peer.
  std::string bytes(reinterpret_cast<const char*>(&m), sizeof m);
  n->queuedBytes += bytes.size();
  n->queue.push_back(Message{PLAT_NET_ID_SYSTEM, PLAT_NET_ID_ALL, std::move(bytes)});
}

// ---------------------------------------------------------------------------
// Host.

Conn* ConnOfPlayer(PlatNet* n, uint32_t player) {
  auto it = n->tables.players.find(player);
  // An owner of 0 is the host's own player, which has no connection. A connection marked closed
  // counts as gone too, although it is still in the list.
  if (it == n->tables.players.end() || it->second.owner == 0) return nullptr;
  for (auto& c : n->conns)
    if (c->id == it->second.owner && !c->closed) return c.get();
  return nullptr;
}

// Applies a change made by `origin` (0: the host itself), tells every joined
// client and queues the system message for the host's program.
uint32_t HostApply(PlatNet* n, Op op, uint32_t origin) {
  // The change is made in the host's tables first, so one that does not fit them is announced to
  // nobody.
  uint32_t result = ApplyOp(n->tables, op);
  if (result != PLAT_NET_OK) return result;
  std::string event = EventBody(op);
  for (auto& c : n->conns)
    if (c->joined && c->id != origin) SendFrame(*c, F_EVENT, event);
  if (origin != 0 || EchoesToOrigin(op.kind)) EnqueueSystem(n, SystemMessageOf(op));
  return PLAT_NET_OK;
}

uint32_t HostDestroyPlayer(PlatNet* n, uint32_t player, uint32_t origin) {
  auto it = n->tables.players.find(player);
  if (it == n->tables.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
  // The group ids are collected first, since each removal below changes the member lists being
  // searched.
  std::vector<uint32_t> groups;
  for (auto& [id, g] : n->tables.groups)
    if (IsMember(g, player)) groups.push_back(id);
  for (uint32_t g : groups) {
    Op del;
    del.kind = OP_DELETE;
    del.id = player;
    del.group = g;
    // Origin 0 makes these removals go to every joined client, including the one that asked. They
    // are queued ahead of its reply on the same stream, so its tables lose the memberships before
    // the player.
    HostApply(n, del, 0);
  }
  Op destroy;
  destroy.kind = OP_DESTROY_PLAYER;
  destroy.id = player;
  // The names are copied while the player is still in the tables, as the change below removes the
  // entry.
  destroy.shortName = it->second.shortName;
  destroy.longName = it->second.longName;
  // A connection whose player went has the same time as a fresh join to make another.
  for (auto& c : n->conns)
    if (c->player == player) {
      // With no player the connection counts as an unfinished join again, so it may lose its place
      // to a newer one or be dropped after kPlayerTimeoutMs.
      c->player = 0;
      c->joinedAt = NowMs();
    }
  if (n->localPlayer == player) n->localPlayer = 0;
  return HostApply(n, destroy, origin);
}

// Whether `origin` may make this change, and the id a creation gets.
uint32_t HostAuthorize(PlatNet* n, Op& op, uint32_t origin, Conn* conn) {
  const Tables& t = n->tables;
  // The host, origin 0, may change any player. A client may change only a player owned by its own
  // connection, so knowing another player's id is not enough.
  auto mayTouchPlayer = [&](uint32_t player) {
    auto it = t.players.find(player);
    return it != t.players.end() && (origin == 0 || it->second.owner == origin);
  };
  switch (op.kind) {
    case OP_CREATE_PLAYER:
      // Each connection may have one player, and so may the host. A second creation is refused
      // until the first player is destroyed.
      if ((conn ? conn->player : n->localPlayer) != 0) return PLAT_NET_ERR_CANTCREATEPLAYER;
      if (t.players.size() >= t.desc.maxPlayers) return PLAT_NET_ERR_CANTADDPLAYER;
      op.id = n->nextId++;
      // Ownership and data are set here whatever the request said, so a client cannot announce
      // itself as the host's player or start with data of its own.
      op.hostOwned = origin == 0;
      op.data.clear();
      return PLAT_NET_OK;
    case OP_CREATE_GROUP:
      if (t.groups.size() >= PLAT_NET_MAX_GROUPS) return PLAT_NET_ERR_CANTCREATEGROUP;
      op.id = n->nextId++;
      return PLAT_NET_OK;
    case OP_DESTROY_GROUP: {
      auto it = t.groups.find(op.id);
      if (it == t.groups.end()) return PLAT_NET_ERR_INVALIDGROUP;
      // A group may be removed by the host, by the connection that created it, or by anyone once
      // it is empty.
      bool allowed = origin == 0 || it->second.owner == origin || it->second.members.empty();
      return allowed ? PLAT_NET_OK : PLAT_NET_ERR_INVALIDGROUP;
    }
    case OP_DESTROY_PLAYER:
    case OP_ADD:
    case OP_DELETE:
    case OP_SETDATA:
      return mayTouchPlayer(op.id) ? PLAT_NET_OK : PLAT_NET_ERR_INVALIDPLAYER;
  }
  return PLAT_NET_ERR_INVALIDPARAMS;
}

uint32_t HostChange(PlatNet* n, Op& op, uint32_t origin, Conn* conn) {
  // Permission comes before any change. Destroying a player has its own path because its
  // memberships must go first; the other kinds are applied directly.
  uint32_t result = HostAuthorize(n, op, origin, conn);
  if (result != PLAT_NET_OK) return result;
  if (op.kind == OP_DESTROY_PLAYER) return HostDestroyPlayer(n, op.id, origin);
  if (op.kind == OP_SETDATA) {
    // The lookup cannot insert a blank player, because HostAuthorize has just found this id.
    const Player& p = n->tables.players[op.id];
    op.shortName = p.shortName;
    op.longName = p.longName;
  }
  result = HostApply(n, op, origin);
  if (result != PLAT_NET_OK) return result;
  if (op.kind == OP_CREATE_PLAYER) {
    // Ownership is recorded only after the change has been applied. A creation that fails leaves
    // the connection without a player and free to try again.
    n->tables.players[op.id].owner = origin;
    if (conn) conn->player = op.id;
    else n->localPlayer = op.id;
  }
  if (op.kind == OP_CREATE_GROUP) n->tables.groups[op.id].owner = origin;
  return PLAT_NET_OK;
}

// Sends a message to its receivers: local ones are queued, each remote
// endpoint gets it once.
void Route(PlatNet* n, uint32_t from, uint32_t to, uint32_t flags, const std::string& data) {
  // With players A on the host and B and C on clients, a message from B to all is queued locally
  // for A and sent to C. B is skipped, since a message to oneself is queued by platNetSend without
  // reaching this point.
  std::vector<uint32_t> receivers;
  if (to == PLAT_NET_ID_ALL) {
    for (auto& [id, p] : n->tables.players) receivers.push_back(id);
  } else if (auto g = n->tables.groups.find(to); g != n->tables.groups.end()) {
    receivers = g->second.members;
  } else {
    receivers.push_back(to);
  }
  // The body is built once and shared by the remote receivers. The sender's flags are replaced by
  // 0, as they only matter for the choice made below.
  std::string deliver = DeliverBody(Payload{from, to, 0, data});
  for (uint32_t r : receivers) {
    if (r == from) continue;
    auto it = n->tables.players.find(r);
    if (it == n->tables.players.end()) continue;
    if (it->second.owner == 0) {
      if (!Enqueue(n, from, to, data))
        std::fprintf(stderr, "net: receive queue full, a message from player %u was dropped\n", from);
      continue;
    }
    Conn* c = ConnOfPlayer(n, r);
    if (!c || !c->joined) continue;
    // A plain message is discarded for a receiver with more than 256 KiB waiting. A guaranteed one
    // is still queued, until SendFrame drops a peer that is more than 4 MiB behind.
    if (!(flags & PLAT_NET_SEND_GUARANTEED) && c->out.size() > kPlainBacklog) continue;
    SendFrame(*c, F_DELIVER, deliver);
  }
}

void HostHello(PlatNet* n, Conn& c, Reader r) {
  Hello hello;
  if (!ReadHello(r, &hello)) return Drop(c, "bad handshake");
  const PlatNetSessionDesc& desc = n->tables.desc;
  uint32_t refusal = PLAT_NET_OK;
  // The version is judged first, then whether the client means this session, then whether there is
  // room. The room test counts existing players only, so HostAuthorize repeats it when the player
  // is created.
  if (hello.version != kVersion) refusal = PLAT_NET_ERR_UNSUPPORTED;
  else if (!platNetGuidEqual(hello.instance, desc.instance) ||
           (!platNetGuidIsNull(desc.application) && !platNetGuidEqual(hello.application, desc.application)))
    refusal = PLAT_NET_ERR_NOSESSIONS;
  else if (n->tables.players.size() >= desc.maxPlayers) refusal = PLAT_NET_ERR_NONEWPLAYERS;
  if (refusal != PLAT_NET_OK) {
    // The refusal has to be sent before the connection is marked closed, because Flush does
    // nothing for a closed one.
    SendFrame(c, F_REFUSE, RefuseBody(refusal));
    Flush(c);
    c.closed = true;
    return;
  }
  c.joined = true;
  c.joinedAt = NowMs();
  // The welcome carries the whole tables and is queued in the same call that sets joined. Events
  // can therefore only follow it, and the client applies them on top of a complete state.
  SendFrame(c, F_WELCOME, WelcomeBody(n->tables));
}

void HostRequest(PlatNet* n, Conn& c, Reader r) {
  if (n->queuedBytes > kMaxQueued) return Drop(c, "too many requests while the program is not receiving");
  uint32_t request = 0;
  Op op;
  if (!ReadRequest(r, &request, &op)) return Drop(c, "malformed request");
  // A creation fills in the new id, which the reply passes back. A failed request is answered with
  // its error and id 0, and the connection stays open.
  uint32_t result = HostChange(n, op, c.id, &c);
  SendFrame(c, F_REPLY, ReplyBody(Reply{request, result, result == PLAT_NET_OK ? op.id : 0}));
}

void HostSend(PlatNet* n, Conn& c, Reader r) {
  Payload m;
  if (!ReadSend(r, &m)) return Drop(c, "malformed message");
  // The test for 0 matters: a connection that has no player yet also holds 0 and would otherwise
  // match a message sent from 0.
  if (m.from == 0 || m.from != c.player) return Drop(c, "message with a sender that is not its own player");
  bool known = m.to == PLAT_NET_ID_ALL || n->tables.players.count(m.to) || n->tables.groups.count(m.to);
  if (!known) return;  // the receiver left while the message was on its way
  Route(n, m.from, m.to, m.flags, m.data);
}

void HostFrame(PlatNet* n, Conn& c, uint8_t kind, Reader r) {
  // The first frame must be the handshake. A second handshake after joining matches no case below
  // and drops the connection.
  if (!c.joined) {
    if (kind == F_HELLO) return HostHello(n, c, r);
    return Drop(c, "frame before the handshake");
  }
  switch (kind) {
    case F_REQUEST: return HostRequest(n, c, r);
    case F_SEND: return HostSend(n, c, r);
    case F_PING: return;
    case F_BYE: c.closed = true; return;
    default: return Drop(c, "unknown frame kind");
  }
}

bool SenderMayHaveAnswer(PlatNet* n, const sockaddr_in& from, uint64_t now) {
  auto& senders = n->answersBySender;
  // Address and port are packed into one number and left in network order, since the key is only
  // compared. Two sockets on one machine thus count as two senders.
  const uint64_t key = (uint64_t{from.sin_addr.s_addr} << 16) | from.sin_port;
  auto it = senders.find(key);
  if (it == senders.end()) {
    if (senders.size() >= kMaxQuerySenders)
      std::erase_if(senders, [&](const auto& e) { return now - e.second.window >= 1000; });
    // Past that many live senders only the overall limit holds.
    if (senders.size() >= kMaxQuerySenders) return true;
    it = senders.emplace(key, PlatNet::SenderCount{now, 0}).first;
  }
  if (now - it->second.window >= 1000) it->second = {now, 0};
  // Refused queries are counted as well. The eleventh within a second gets no answer, and the
  // count starts again at the first query 1000 ms or more after the window began.
  return ++it->second.answers <= kMaxAnswersPerSender;
}

// Reads everything that arrived on the query socket since the last pass, up
// to a bound, in batches: a flood between two passes must not overflow the
// socket and lose honest queries with it. A sender past its share is dropped
// before its query is looked at, and the answer is made once a pass.
void HostAnswerQueries(PlatNet* n) {
  // A query fits into 64 bytes. A longer datagram is cut by the kernel, flagged as truncated and
  // skipped below.
  uint8_t bufs[kQueryBatch][64];
  sockaddr_in from[kQueryBatch];
  iovec iov[kQueryBatch];
  mmsghdr msgs[kQueryBatch];
  std::string answer;
  for (int read = 0; read < kMaxQueriesPerServe;) {
    for (int i = 0; i < kQueryBatch; ++i) {
      iov[i] = iovec{bufs[i], sizeof bufs[i]};
      // The headers are filled in again for each batch because the receive call overwrites the
      // address length and the flags with its results.
      msgs[i] = mmsghdr{};
      msgs[i].msg_hdr.msg_name = &from[i];
      msgs[i].msg_hdr.msg_namelen = sizeof from[i];
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    const int got = recvmmsg(n->answerFd, msgs, kQueryBatch, MSG_DONTWAIT, nullptr);
    if (got <= 0) return;
    read += got;
    const uint64_t now = NowMs();
    for (int i = 0; i < got; ++i) {
      if (msgs[i].msg_hdr.msg_namelen != sizeof from[i] || (msgs[i].msg_hdr.msg_flags & MSG_TRUNC)) continue;
      // One sender gets a few answers a second, so that a flood from one socket
      // cannot use up the answers everybody else is waiting for.
      if (!SenderMayHaveAnswer(n, from[i], now)) continue;
      PlatNetGuid app{};
      if (!ReadQuery(Reader(bufs[i], msgs[i].msg_len), &app)) continue;
      if (!platNetGuidIsNull(app) && !platNetGuidEqual(app, n->tables.desc.application)) continue;
      // Answers are far larger than queries: a bounded rate keeps the host from
      // amplifying a flood of queries with forged senders.
      if (now - n->answerWindow >= 1000) {
        n->answerWindow = now;
        n->answersInWindow = 0;
      }
      if (++n->answersInWindow > kMaxAnswersPerSecond) continue;
      if (answer.empty()) answer = AnswerBody(n->port, n->tables);
      // An answer too large for one datagram is sent to nobody, and every other query in this pass
      // would get the same bytes.
      if (answer.size() > kMaxDatagram) return;
      sendto(n->answerFd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from[i]), sizeof from[i]);
    }
    // A batch that is not full means the socket has been emptied, which saves another receive
    // call.
    if (got < kQueryBatch) return;
  }
}

// A join under way: no handshake yet, or a handshake without its player.
bool Pending(const Conn& c) { return !c.closed && !c.player; }

// The oldest join under way (of one address, or of any), or null.
Conn* OldestPending(PlatNet* n, const uint32_t* address, size_t* count) {
  Conn* oldest = nullptr;
  *count = 0;
  for (auto& c : n->conns) {
    // A null address means connections from anywhere. The count covers all matching joins, not
    // just the one returned.
    if (!Pending(*c) || (address && c->address != *address)) continue;
    ++*count;
    if (!oldest || c->openedAt < oldest->openedAt) oldest = c.get();
  }
  return oldest;
}

// Idle connections must not keep real players out: a new connection takes the
// place of the oldest unfinished join of its own address when that address
// holds its share, or of the oldest of all when the table is full.
void MakeRoomForAJoin(PlatNet* n, uint32_t address) {
  // An address with four unfinished joins loses its own oldest when a fifth arrives. With three
  // there but sixteen in total, the oldest of all goes. A dropped connection stops counting at
  // once, although HostReap removes it later in the pass.
  size_t count = 0;
  Conn* oldest = OldestPending(n, &address, &count);
  if (count < kMaxPendingPerAddress) {
    oldest = OldestPending(n, nullptr, &count);
    if (count < kMaxPendingHandshakes) return;
  }
  if (oldest) Drop(*oldest, "join not finished, its place taken by a newer connection");
}

void HostAccept(PlatNet* n) {
  // At most 16 connections are accepted per pass; the others wait in the listen queue.
  for (int i = 0; i < 16; ++i) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int fd = accept(n->listenFd, reinterpret_cast<sockaddr*>(&from), &len);
    if (fd < 0) return;
    MakeRoomForAJoin(n, from.sin_addr.s_addr);
    // An accepted socket does not take over the listener's non-blocking mode on Linux. Left
    // blocking, the read loop would hang the program once the peer's data ran out.
    SetNonBlocking(fd);
    int one = 1;
    // Turns off the delay that TCP uses to merge small writes, so short frames leave at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->id = n->nextConnId++;
    c->fd = fd;
    c->peer = Describe(from);
    c->address = from.sin_addr.s_addr;
    c->openedAt = c->lastRecv = c->lastSend = NowMs();
    n->conns.push_back(std::move(c));
  }
}

// Removes closed connections; their players leave the session.
void HostReap(PlatNet* n) {
  for (size_t i = 0; i < n->conns.size();) {
    Conn& c = *n->conns[i];
    if (!c.closed) {
      ++i;
      continue;
    }
    // The player and the connection id are copied because the erase below destroys the connection
    // they are read from.
    uint32_t player = c.player;
    uint32_t id = c.id;
    CloseFd(c.fd);
    n->conns.erase(n->conns.begin() + static_cast<long>(i));
    if (player) HostDestroyPlayer(n, player, id);
    // Groups outlive the connection that made them. They pass to the host, since the connection's
    // id no longer belongs to anyone.
    for (auto& [gid, g] : n->tables.groups)
      if (g.owner == id) g.owner = 0;
    // Telling the others about the departure can fail and close a connection earlier in the list,
    // so the search begins again. It ends because each round removes one connection.
    i = 0;  // the leave may have closed others
  }
}

// ---------------------------------------------------------------------------
// Client.

void Lose(PlatNet* n, const char* reason) {
  // The state test lets the session-lost message be queued once per session. The tables and the
  // queue are kept, so messages that had already arrived can still be received.
  if (n->state != C_JOINED) return;
  // Callers pass null when the connection is already closed and its reason has been reported.
  if (reason) Drop(n->server, reason);
  CloseFd(n->server.fd);
  n->state = C_LOST;
  n->localPlayer = 0;
  PlatNetSystemMessage m{};
  m.type = PLAT_NET_SYS_SESSIONLOST;
  EnqueueSystem(n, m);
}

void ClientFrame(PlatNet* n, uint8_t kind, Reader r) {
  Conn& c = n->server;
  if (n->state == C_HELLO) {
    if (kind == F_WELCOME) {
      if (!ReadWelcome(r, &n->tables)) return Drop(c, "malformed session tables from the host");
      // Changing the state here lets events that arrived in the same read, right behind the
      // welcome, be handled as those of a joined session.
      n->state = C_JOINED;
      n->joinResult = PLAT_NET_OK;
      return;
    }
    if (kind == F_REFUSE) {
      uint32_t result = 0;
      n->joinResult = ReadRefuse(r, &result) ? result : PLAT_NET_ERR_GENERIC;
      // Serve sees the mark and returns the state to idle, after which ContinueJoin hands
      // joinResult to the program.
      c.closed = true;
      return;
    }
    return Drop(c, "unexpected frame during the handshake");
  }
  if (n->state != C_JOINED) return;
  switch (kind) {
    case F_EVENT: {
      Op op;
      if (!ReadEvent(r, &op)) return Drop(c, "malformed event from the host");
      // An event that cannot be applied means this copy of the tables no longer matches the
      // host's, so the session is given up.
      if (ApplyOp(n->tables, op) != PLAT_NET_OK) return Drop(c, "event that does not fit the session");
      if (n->queuedBytes > kMaxQueued) return Drop(c, "receive queue full");
      // The host can remove this client's player too, and messages may then no longer be sent in
      // its name.
      if (op.kind == OP_DESTROY_PLAYER && op.id == n->localPlayer) n->localPlayer = 0;
      EnqueueSystem(n, SystemMessageOf(op));
      return;
    }
    case F_REPLY: {
      Reply reply;
      // A reply must carry the number of the request being waited for and come once. When no
      // request is open the expected number is 0.
      if (!ReadReply(r, &reply) || reply.request != n->pendingRequest || n->replied)
        return Drop(c, "unexpected reply from the host");
      n->replied = true;
      n->replyResult = reply.result;
      n->replyId = reply.id;
      return;
    }
    case F_DELIVER: {
      Payload m;
      if (!ReadDeliver(r, &m) || !n->tables.players.count(m.from)) return Drop(c, "malformed message from the host");
      if (!Enqueue(n, m.from, m.to, std::move(m.data))) Drop(c, "receive queue full");
      return;
    }
    case F_PING: return;
    case F_BYE: c.closed = true; return;
    default: return Drop(c, "unknown frame kind from the host");
  }
}

void ClientConnected(PlatNet* n) {
  // A non-blocking connect reports its outcome through SO_ERROR. Becoming writable alone does not
  // mean that it succeeded.
  int error = 0;
  socklen_t len = sizeof error;
  getsockopt(n->server.fd, SOL_SOCKET, SO_ERROR, &error, &len);
  if (error != 0) {
    std::fprintf(stderr, "net: %s: cannot connect (%s)\n", n->server.peer.c_str(), std::strerror(error));
    n->joinResult = PLAT_NET_ERR_NOSESSIONS;
    n->server.closed = true;
    return;
  }
  n->state = C_HELLO;
  // Until the welcome arrives, the tables hold the description from the chosen session's answer,
  // which names the application and instance asked for here.
  SendFrame(n->server, F_HELLO, HelloBody(Hello{kVersion, n->tables.desc.application, n->tables.desc.instance}));
}

void ClientReadAnswers(PlatNet* n) {
  std::vector<uint8_t> buf(kMaxDatagram);
  for (int i = 0; i < 64; ++i) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t k = recvfrom(n->queryFd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (k < 0) return;
    // Answers that arrive when no query is running are still read, so that they do not pile up in
    // the socket, and then thrown away.
    if (!n->queryOut) continue;
    Found f;
    if (!ReadAnswer(Reader(buf.data(), static_cast<size_t>(k)), &f)) {
      std::fprintf(stderr, "net: %s: malformed session answer ignored\n", Describe(from).c_str());
      continue;
    }
    f.host = from;
    f.host.sin_port = htons(f.tcpPort);
    if (!platNetGuidIsNull(n->queryApp) && !platNetGuidEqual(n->queryApp, f.desc.application)) continue;
    // A host can be reached by loopback and by broadcast at the same time and so answer twice. The
    // instance id keeps it listed once, under the address that came first.
    bool known = std::any_of(n->answers.begin(), n->answers.end(),
                             [&](const Found& a) { return platNetGuidEqual(a.desc.instance, f.desc.instance); });
    if (!known) n->answers.push_back(std::move(f));
  }
}

// ---------------------------------------------------------------------------
// The serve loop.

uint64_t Since(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

void Heartbeat(Conn& c, bool keepAlive, uint64_t now) {
  if (c.closed) return;
  if (!c.joined) {
    if (Since(now, c.openedAt) > kHandshakeTimeoutMs) Drop(c, "no handshake in time");
    return;
  }
  // Pings go out after 2 seconds without sending, so a peer heard from in none of 30 seconds has
  // missed about fifteen. The check applies only to sessions with the keep-alive flag, while pings
  // are sent in all of them.
  if (keepAlive && Since(now, c.lastRecv) > kSilenceMs) return Drop(c, "silent for too long");
  if (Since(now, c.lastSend) > kHeartbeatMs) SendFrame(c, F_PING, {});
}

void Serve(PlatNet* n, int waitMs) {
  // One pass waits for activity, then serves queries and new connections, the host's clients, and
  // last the client's own connection. Every socket is tried whatever poll reported, which works
  // because none of them blocks.
  std::vector<pollfd> fds;
  auto add = [&](int fd, short events) {
    if (fd >= 0) fds.push_back(pollfd{fd, events, 0});
  };
  add(n->queryFd, POLLIN);
  add(n->answerFd, POLLIN);
  add(n->listenFd, POLLIN);
  // Writability is asked for only while bytes are waiting. An idle socket is nearly always
  // writable and would end each wait at once.
  for (auto& c : n->conns) add(c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)));
  bool client = n->state == C_CONNECTING || n->state == C_HELLO || n->state == C_JOINED;
  if (client) {
    short events = n->state == C_CONNECTING ? POLLOUT : static_cast<short>(POLLIN | (n->server.out.empty() ? 0 : POLLOUT));
    add(n->server.fd, events);
  }
  // Without sockets there is nothing to wait for, so the call returns immediately even when a wait
  // was asked for.
  if (fds.empty()) return;
  if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) return;

  FlushDropLines();
  if (n->queryFd >= 0) ClientReadAnswers(n);
  if (n->answerFd >= 0) HostAnswerQueries(n);
  if (n->listenFd >= 0) HostAccept(n);
  // Taken once, before the frames are read, so a connection's last receive time can be later than
  // this. Since returns 0 in that case instead of wrapping round to a huge age.
  uint64_t now = NowMs();
  bool keepAlive = (n->tables.desc.flags & PLAT_NET_SESSION_KEEPALIVE) != 0;
  // Handlers only mark connections as closed and never remove them, so the reference stays good
  // during the loop. HostReap removes them afterwards.
  for (size_t i = 0; i < n->conns.size(); ++i) {
    Conn& c = *n->conns[i];
    Flush(c);
    ReadFrames(c, [&](uint8_t kind, Reader r) { HostFrame(n, c, kind, r); });
    Heartbeat(c, keepAlive, now);
    // Only players hold places, so a handshake that makes none is not kept.
    if (c.joined && !c.player && Since(now, c.joinedAt) > kPlayerTimeoutMs) Drop(c, "no player in time after the handshake");
  }
  if (n->host) HostReap(n);

  if (n->state == C_CONNECTING) {
    pollfd p{n->server.fd, POLLOUT, 0};
    // A second poll that does not wait asks whether the connect has finished, with success or
    // failure.
    if (poll(&p, 1, 0) > 0) ClientConnected(n);
    if (n->server.closed) {
      CloseFd(n->server.fd);
      n->state = C_IDLE;
    }
  }
  // Tested separately from the block above, so a connection that has just been made can already
  // exchange its handshake in this pass.
  if (n->state == C_HELLO || n->state == C_JOINED) {
    Conn& c = n->server;
    Flush(c);
    ReadFrames(c, [&](uint8_t kind, Reader r) { ClientFrame(n, kind, r); });
    if (n->state == C_JOINED) {
      c.joined = true;
      Heartbeat(c, keepAlive, now);
    }
    if (c.closed) {
      // A joined session that ends is reported to the program as a message. A join that fails just
      // returns to idle, and its reason is in joinResult.
      if (n->state == C_JOINED) {
        Lose(n, nullptr);
      } else {
        CloseFd(c.fd);
        n->state = C_IDLE;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Session queries.

std::vector<sockaddr_in> QueryTargets(PlatNet* n) {
  std::vector<sockaddr_in> targets;
  auto add = [&](in_addr_t addr) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(n->port);
    a.sin_addr.s_addr = addr;
    // Two interfaces on the same network share a broadcast address, and the query should go there
    // once.
    for (const sockaddr_in& t : targets)
      if (t.sin_addr.s_addr == addr) return;
    targets.push_back(a);
  };
  if (n->hostKnown) {
    add(n->hostAddr.sin_addr.s_addr);
    return targets;
  }
  // Loopback finds a host on this same machine even if no interface with broadcast is up.
  add(htonl(INADDR_LOOPBACK));
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
          !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr)
        continue;
      add(reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
  }
  return targets;
}

bool StartQuery(PlatNet* n, const PlatNetGuid* application, uint32_t timeoutMs) {
  // The socket is kept for later queries and is closed only by platNetRelease, not when a session
  // closes.
  if (n->queryFd < 0) {
    n->queryFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (n->queryFd < 0) return false;
    SetNonBlocking(n->queryFd);
    int one = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(n->queryFd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  }
  n->queryApp = application ? *application : PlatNetGuid{};
  std::string query = QueryBody(n->queryApp);
  int sent = 0;
  // One target that accepts the query is enough; an interface that fails does not spoil the
  // others.
  for (const sockaddr_in& t : QueryTargets(n))
    if (sendto(n->queryFd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&t), sizeof t) >= 0) ++sent;
  if (sent == 0) {
    std::fprintf(stderr, "net: session query could not be sent (%s)\n", std::strerror(errno));
    return false;
  }
  // Only the answers in progress are cleared. The sessions of the last finished query stay
  // available for joining while this one runs.
  n->answers.clear();
  n->queryOut = true;
  n->queryStart = NowMs();
  n->queryMs = timeoutMs ? timeoutMs : kDefaultQueryMs;
  return true;
}

const Found* FindSession(PlatNet* n, const PlatNetGuid& instance) {
  // Searches the finished query first, then the one in progress, so a session can be joined before
  // its query ends. The pointer is good only until those lists change.
  for (const std::vector<Found>* list : {&n->sessions, &n->answers})
    for (const Found& f : *list)
      if (platNetGuidEqual(f.desc.instance, instance)) return &f;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Opening sessions.

uint32_t OpenHost(PlatNet* n, const PlatNetSessionDesc* desc) {
  if (n->inSession) return PLAT_NET_ERR_ALREADYINITIALIZED;
  // Both sockets use the same port number: joins come in over TCP and session queries over UDP.
  int tcp = socket(AF_INET, SOCK_STREAM, 0);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(n->port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  int one = 1;
  // Lets the port be taken again soon after an earlier session, whose ended connections may still
  // linger in the system.
  if (tcp >= 0) setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool ok = tcp >= 0 && udp >= 0 && bind(tcp, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
            listen(tcp, 16) == 0 && bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  if (!ok) {
    std::fprintf(stderr, "net: cannot host on port %u (%s)\n", n->port, std::strerror(errno));
    CloseFd(tcp);
    CloseFd(udp);
    return PLAT_NET_ERR_CANNOTCREATESERVER;
  }
  SetNonBlocking(tcp);
  SetNonBlocking(udp);
  // Room for the queries of a burst between two passes of the program's loop.
  setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &kQuerySocketBuffer, sizeof kQuerySocketBuffer);
  n->listenFd = tcp;
  n->answerFd = udp;
  n->tables = Tables{};
  // The caller's description is adjusted before use: the name is forced to end, the instance is
  // new, and the player count starts at 0. A limit of 0 or one above PLAT_NET_MAX_PLAYERS becomes
  // PLAT_NET_MAX_PLAYERS.
  n->tables.desc = *desc;
  n->tables.desc.name[PLAT_NET_NAME_SIZE - 1] = '\0';
  n->tables.desc.instance = NewGuid();
  n->tables.desc.currentPlayers = 0;
  if (n->tables.desc.maxPlayers == 0 || n->tables.desc.maxPlayers > PLAT_NET_MAX_PLAYERS)
    n->tables.desc.maxPlayers = PLAT_NET_MAX_PLAYERS;
  n->nextId = kFirstId;
  n->inSession = true;
  n->host = true;
  return PLAT_NET_OK;
}

uint32_t StartJoin(PlatNet* n, const PlatNetSessionDesc* desc) {
  // Only the instance is taken from the caller's description. The address and everything else come
  // from the stored answer, so a query must have found the session first.
  const Found* f = FindSession(n, desc->instance);
  if (!f) return PLAT_NET_ERR_NOSESSIONS;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return PLAT_NET_ERR_GENERIC;
  SetNonBlocking(fd);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  n->server = Conn{};
  n->server.fd = fd;
  n->server.peer = Describe(f->host);
  n->server.openedAt = n->server.lastRecv = n->server.lastSend = NowMs();
  n->tables = Tables{};
  n->tables.desc = f->desc;
  // On a non-blocking socket EINPROGRESS is the normal result, and Serve finds out later how the
  // connect ended.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&f->host), sizeof f->host) != 0 && errno != EINPROGRESS) {
    CloseFd(n->server.fd);
    return PLAT_NET_ERR_NOSESSIONS;
  }
  n->state = C_CONNECTING;
  n->joinStart = NowMs();
  n->joinResult = PLAT_NET_ERR_CONNECTING;
  return PLAT_NET_ERR_CONNECTING;
}

uint32_t ContinueJoin(PlatNet* n) {
  // Each call waits 50 ms at most, so a program joins by calling platNetOpen again for as long as
  // it returns PLAT_NET_ERR_CONNECTING.
  Serve(n, static_cast<int>(kStepMs));
  if (n->state == C_JOINED) {
    n->inSession = true;
    n->host = false;
    return PLAT_NET_OK;
  }
  // A connection that closed without a stated reason still has the connecting code here, which
  // would make the caller wait for nothing, so it is turned into a final error.
  if (n->state == C_IDLE) return n->joinResult == PLAT_NET_ERR_CONNECTING ? PLAT_NET_ERR_NOSESSIONS : n->joinResult;
  if (NowMs() - n->joinStart > kJoinTimeoutMs) {
    std::fprintf(stderr, "net: %s: no answer to the join in time\n", n->server.peer.c_str());
    CloseFd(n->server.fd);
    n->state = C_IDLE;
    return PLAT_NET_ERR_TIMEOUT;
  }
  return PLAT_NET_ERR_CONNECTING;
}

// A client's change: asks the host and waits for its answer.
uint32_t ClientChange(PlatNet* n, Op& op) {
  if (n->state != C_JOINED) return n->state == C_LOST ? PLAT_NET_ERR_SESSIONLOST : PLAT_NET_ERR_NOSESSIONS;
  // The request is sent, then passes of Serve run until its reply arrives or 10 seconds are over.
  // Events and messages from others are handled meanwhile, so the tables may differ when the wait
  // ends.
  n->pendingRequest = ++n->requestCounter;
  n->replied = false;
  SendFrame(n->server, F_REQUEST, RequestBody(n->pendingRequest, op));
  uint64_t start = NowMs();
  while (!n->replied && n->state == C_JOINED && NowMs() - start < kRequestTimeoutMs) Serve(n, static_cast<int>(kStepMs));
  n->pendingRequest = 0;
  if (n->state != C_JOINED) return PLAT_NET_ERR_CONNECTIONLOST;
  if (!n->replied) {
    // The host may or may not have made the change, so the two copies of the tables can no longer
    // be trusted to agree and the session is ended.
    Lose(n, "no answer to a request in time");
    return PLAT_NET_ERR_TIMEOUT;
  }
  if (n->replyResult != PLAT_NET_OK) return n->replyResult;
  if (op.kind == OP_CREATE_PLAYER || op.kind == OP_CREATE_GROUP) op.id = n->replyId;
  // The names are looked up before the change is applied, because destroying the player removes
  // them from the tables.
  if (op.kind == OP_SETDATA || op.kind == OP_DESTROY_PLAYER) {
    auto p = n->tables.players.find(op.id);
    if (p != n->tables.players.end()) {
      op.shortName = p->second.shortName;
      op.longName = p->second.longName;
    }
  }
  // The host does not send this change back as an event, so it has to be made here in the client's
  // own tables.
  if (ApplyOp(n->tables, op) != PLAT_NET_OK) {
    Lose(n, "the host's answer does not fit the session");
    return PLAT_NET_ERR_CONNECTIONLOST;
  }
  if (op.kind == OP_CREATE_PLAYER) n->localPlayer = op.id;
  if (op.kind == OP_DESTROY_PLAYER && op.id == n->localPlayer) n->localPlayer = 0;
  if (EchoesToOrigin(op.kind)) EnqueueSystem(n, SystemMessageOf(op));
  return PLAT_NET_OK;
}

uint32_t Change(PlatNet* n, Op& op) {
  if (!n) return PLAT_NET_ERR_INVALIDOBJECT;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  // What has already arrived is handled first, so the change is judged against the current tables
  // and a connection lost in the meantime is noticed.
  Serve(n, 0);
  if (n->host) return HostChange(n, op, 0, nullptr);
  return ClientChange(n, op);
}

}  // namespace

// ---------------------------------------------------------------------------
// Providers and addresses.

uint32_t platNetEnumConnections(const PlatNetGuid*, PlatNetProviderFn fn, void* context) {
  if (!fn) return PLAT_NET_ERR_INVALIDPARAMS;
  for (const ProviderInfo& p : Providers()) {
    PlatNetProvider info{*p.guid, p.name, p.connection.data(), static_cast<uint32_t>(p.connection.size()),
                         p.available};
    // Providers that cannot be used are listed as well, marked as not available; choosing one
    // fails in platNetInitializeConnection.
    if (!fn(&info, context)) break;
  }
  return PLAT_NET_OK;
}

uint32_t platNetCreateCompoundAddress(const PlatNetAddressElement* elements, int count, void* buffer,
                                      uint32_t* size) {
  if (!size || count < 0 || count > static_cast<int>(kMaxAddressElements) || (count > 0 && !elements))
    return PLAT_NET_ERR_INVALIDPARAMS;
  std::vector<Element> list;
  for (int i = 0; i < count; ++i) {
    if (elements[i].size > kMaxAddressElement || (elements[i].size && !elements[i].data))
      return PLAT_NET_ERR_INVALIDPARAMS;
    list.push_back({elements[i].type, std::string(static_cast<const char*>(elements[i].data), elements[i].size)});
  }
  std::string address = BuildAddress(list);
  // A null or short buffer is the way to ask for the size: the needed length is stored and the
  // caller tries again with that much room.
  if (!buffer || *size < address.size()) {
    *size = static_cast<uint32_t>(address.size());
    return PLAT_NET_ERR_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, address.data(), address.size());
  *size = static_cast<uint32_t>(address.size());
  return PLAT_NET_OK;
}

// ---------------------------------------------------------------------------
// Endpoints.

PlatNet* platNetCreate(uint16_t port) {
  PlatNet* n = new PlatNet;
  n->port = port ? port : PortFromEnvironment();
  return n;
}

void platNetRelease(PlatNet* net) {
  if (!net) return;
  platNetClose(net);
  // platNetClose leaves the query socket open for further searches, so it has to be closed here.
  CloseFd(net->queryFd);
  delete net;
}

uint16_t platNetPort(const PlatNet* net) { return net ? net->port : 0; }

uint32_t platNetInitializeConnection(PlatNet* n, const void* connection, uint32_t size) {
  if (!n || !connection) return PLAT_NET_ERR_INVALIDPARAMS;
  if (n->initialized) return PLAT_NET_ERR_ALREADYINITIALIZED;
  std::vector<Element> elements;
  if (!ParseAddress(connection, size, &elements)) return PLAT_NET_ERR_INVALIDPARAMS;
  const ProviderInfo* sp = nullptr;
  std::string host;
  for (const Element& e : elements) {
    if (platNetGuidEqual(e.type, PLAT_NET_ADDR_SP) && e.data.size() == 16) {
      Reader r(e.data.data(), 16);
      PlatNetGuid g = r.Guid();
      for (const ProviderInfo& p : Providers())
        if (platNetGuidEqual(g, *p.guid)) sp = &p;
    }
    // The text ends at the first zero byte, or at the end of the element if there is none.
    if (platNetGuidEqual(e.type, PLAT_NET_ADDR_INET)) host = e.data.substr(0, e.data.find('\0'));
  }
  if (!sp) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!sp->available) return PLAT_NET_ERR_UNAVAILABLE;
  if (host.size() > kMaxHostText) return PLAT_NET_ERR_INVALIDPARAMS;
  n->hostKnown = false;
  // An empty host text is valid and leaves hostKnown false, which makes queries go to loopback and
  // the broadcast addresses.
  if (!host.empty()) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || !found) {
      std::fprintf(stderr, "net: host \"%s\" not found (%s)\n", host.c_str(), gai_strerror(error));
      return PLAT_NET_ERR_INVALIDPARAMS;
    }
    // Only the first address found is kept. Its port is not used, as queries are sent to the
    // endpoint's own port number.
    n->hostAddr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    n->hostKnown = true;
    freeaddrinfo(found);
  }
  // Set last, so a call that failed, for example on an unknown host name, can be repeated with
  // another address.
  n->initialized = true;
  return PLAT_NET_OK;
}

void platNetPoll(PlatNet* net, int waitMs) {
  // A negative wait would make poll block without limit, so it is raised to 0.
  if (net) Serve(net, std::max(0, waitMs));
}

// ---------------------------------------------------------------------------
// Sessions.

uint32_t platNetEnumSessions(PlatNet* n, const PlatNetGuid* application, uint32_t timeoutMs, PlatNetSessionFn fn,
                             void* context, uint32_t flags) {
  if (!n) return PLAT_NET_ERR_INVALIDOBJECT;
  if (flags & PLAT_NET_ENUM_STOPASYNC) {
    n->queryOut = false;
    n->answers.clear();
    return PLAT_NET_OK;
  }
  if (!n->initialized) return PLAT_NET_ERR_NOCONNECTION;
  if (!fn) return PLAT_NET_ERR_INVALIDPARAMS;
  Serve(n, 0);
  // A query already running is continued, and the application and timeout given with this call are
  // then ignored.
  if (!n->queryOut && !StartQuery(n, application, timeoutMs)) return PLAT_NET_ERR_NOCONNECTION;
  bool async = (flags & PLAT_NET_ENUM_ASYNC) != 0;
  while (NowMs() - n->queryStart < n->queryMs) {
    // An asynchronous caller gets control back while the query time runs and calls again later.
    // The first call after that time goes past this loop and hands out the sessions.
    if (async) return (flags & PLAT_NET_ENUM_RETURNSTATUS) ? PLAT_NET_ERR_CONNECTING : PLAT_NET_OK;
    Serve(n, static_cast<int>(kStepMs));
  }
  n->queryOut = false;
  // The finished list replaces the previous one and stays for platNetOpen and the group listings,
  // which look sessions up by instance.
  n->sessions = std::move(n->answers);
  n->answers.clear();
  for (const Found& f : n->sessions)
    if (!fn(&f.desc, context)) break;
  return PLAT_NET_OK;
}

uint32_t platNetOpen(PlatNet* n, const PlatNetSessionDesc* desc, uint32_t flags) {
  if (!n || !desc) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!n->initialized) return PLAT_NET_ERR_UNINITIALIZED;
  if (flags & PLAT_NET_OPEN_CREATE) return OpenHost(n, desc);
  if (!(flags & PLAT_NET_OPEN_JOIN)) return PLAT_NET_ERR_INVALIDFLAGS;
  if (n->inSession) return PLAT_NET_ERR_ALREADYINITIALIZED;
  // A join in progress is carried on without looking at the description again, so changing it
  // between calls has no effect until this join ends.
  if (n->state == C_CONNECTING || n->state == C_HELLO) return ContinueJoin(n);
  uint32_t result = StartJoin(n, desc);
  if (result != PLAT_NET_ERR_CONNECTING) return result;
  return ContinueJoin(n);
}

uint32_t platNetClose(PlatNet* n) {
  if (!n) return PLAT_NET_ERR_INVALIDOBJECT;
  // A lost session or an unfinished join also counts as something to close.
  bool was = n->inSession || n->state != C_IDLE;
  for (auto& c : n->conns) {
    // The farewell gets one attempt to leave; bytes the socket does not take at once are lost when
    // it is closed. Clients then still notice the end of the stream.
    if (c->joined) SendFrame(*c, F_BYE, {});
    Flush(*c);
    CloseFd(c->fd);
  }
  n->conns.clear();
  CloseFd(n->listenFd);
  CloseFd(n->answerFd);
  if (n->server.fd >= 0) {
    if (n->state == C_JOINED) SendFrame(n->server, F_BYE, {});
    Flush(n->server);
    CloseFd(n->server.fd);
  }
  n->state = C_IDLE;
  n->inSession = false;
  n->host = false;
  n->localPlayer = 0;
  n->tables = Tables{};
  n->queue.clear();
  n->queuedBytes = 0;
  return was ? PLAT_NET_OK : PLAT_NET_ERR_NOSESSIONS;
}

uint32_t platNetGetSessionDesc(PlatNet* n, PlatNetSessionDesc* desc) {
  if (!n || !desc) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  *desc = n->tables.desc;
  return PLAT_NET_OK;
}

bool platNetIsHost(const PlatNet* n) { return n && n->inSession && n->host; }

// ---------------------------------------------------------------------------
// Players and groups.

namespace {
// Players, groups and memberships are changes of the session's tables, which
// the host applies and announces; the calls for players and for groups differ
// only in the kind of change.
uint32_t CreateNamed(PlatNet* n, uint8_t kind, uint32_t* id, const char* shortName, const char* longName) {
  if (!id) return PLAT_NET_ERR_INVALIDPARAMS;
  Op op;
  op.kind = kind;
  op.shortName = NameOf(shortName);
  op.longName = NameOf(longName);
  uint32_t result = Change(n, op);
  *id = result == PLAT_NET_OK ? op.id : 0;
  return result;
}

uint32_t DestroyNamed(PlatNet* n, uint8_t kind, uint32_t id) {
  Op op;
  op.kind = kind;
  op.id = id;
  return Change(n, op);
}

uint32_t ChangeMembership(PlatNet* n, uint8_t kind, uint32_t group, uint32_t player) {
  Op op;
  op.kind = kind;
  op.id = player;
  op.group = group;
  return Change(n, op);
}
}  // namespace

uint32_t platNetCreatePlayer(PlatNet* n, uint32_t* id, const char* shortName, const char* longName) {
  return CreateNamed(n, OP_CREATE_PLAYER, id, shortName, longName);
}

uint32_t platNetDestroyPlayer(PlatNet* n, uint32_t id) { return DestroyNamed(n, OP_DESTROY_PLAYER, id); }

uint32_t platNetCreateGroup(PlatNet* n, uint32_t* id, const char* shortName, const char* longName) {
  return CreateNamed(n, OP_CREATE_GROUP, id, shortName, longName);
}

uint32_t platNetDestroyGroup(PlatNet* n, uint32_t id) { return DestroyNamed(n, OP_DESTROY_GROUP, id); }

uint32_t platNetAddPlayerToGroup(PlatNet* n, uint32_t group, uint32_t player) {
  return ChangeMembership(n, OP_ADD, group, player);
}

uint32_t platNetDeletePlayerFromGroup(PlatNet* n, uint32_t group, uint32_t player) {
  return ChangeMembership(n, OP_DELETE, group, player);
}

uint32_t platNetSetPlayerData(PlatNet* n, uint32_t id, const void* data, uint32_t size) {
  if (size > PLAT_NET_MAX_DATA || (size && !data)) return PLAT_NET_ERR_INVALIDPARAMS;
  Op op;
  op.kind = OP_SETDATA;
  op.id = id;
  op.data.assign(static_cast<const char*>(data), size);
  return Change(n, op);
}

uint32_t platNetGetPlayerData(PlatNet* n, uint32_t id, void* data, uint32_t* size) {
  if (!n || !size) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  auto it = n->tables.players.find(id);
  if (it == n->tables.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
  const std::string& d = it->second.data;
  // Works like the address call: a null or short buffer yields the needed size and leaves the data
  // uncopied. A null buffer gets this answer even for empty data.
  if (!data || *size < d.size()) {
    *size = static_cast<uint32_t>(d.size());
    return PLAT_NET_ERR_BUFFERTOOSMALL;
  }
  std::memcpy(data, d.data(), d.size());
  *size = static_cast<uint32_t>(d.size());
  return PLAT_NET_OK;
}

uint32_t platNetGetPlayerCaps(PlatNet* n, uint32_t id, PlatNetCaps* caps) {
  if (!n || !caps) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  auto it = n->tables.players.find(id);
  if (it == n->tables.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
  *caps = PlatNetCaps{};
  caps->size = sizeof *caps;
  caps->flags = PLAT_NET_CAPS_GUARANTEED;
  if (it->second.hostOwned) caps->flags |= PLAT_NET_CAPS_ISHOST;
  if (id == n->localPlayer) caps->flags |= PLAT_NET_CAPS_LOCAL;
  caps->maxBufferSize = PLAT_NET_MAX_MESSAGE;
  caps->maxPlayers = n->tables.desc.maxPlayers;
  caps->maxLocalPlayers = 1;
  caps->timeout = static_cast<uint32_t>(kSilenceMs);
  return PLAT_NET_OK;
}

namespace {
// The callback may change the tables, so each listing hands out entities from
// a copy made before the first call; the callback ends it by returning false.
template <typename Named>
void HandOut(const std::vector<std::pair<uint32_t, Named>>& copy, PlatNetEntityFn fn, void* context) {
  for (const auto& [id, x] : copy) {
    PlatNetEntity e{id, x.shortName.c_str(), x.longName.c_str()};
    if (!fn(&e, context)) break;
  }
}

// A session's answer to a query gives one name for each group and player,
// handed out as both the short and the long name.
template <typename Answered>
void HandOutAnswered(const std::vector<Answered>& copy, PlatNetEntityFn fn, void* context) {
  for (const Answered& x : copy) {
    PlatNetEntity e{x.id, x.name.c_str(), x.name.c_str()};
    if (!fn(&e, context)) break;
  }
}
}  // namespace

uint32_t platNetEnumPlayers(PlatNet* n, PlatNetEntityFn fn, void* context) {
  if (!n || !fn) return PLAT_NET_ERR_INVALIDPARAMS;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  HandOut(std::vector<std::pair<uint32_t, Player>>(n->tables.players.begin(), n->tables.players.end()), fn, context);
  return PLAT_NET_OK;
}

uint32_t platNetEnumGroups(PlatNet* n, const PlatNetGuid* session, PlatNetEntityFn fn, void* context,
                           uint32_t flags) {
  if (!n || !fn) return PLAT_NET_ERR_INVALIDPARAMS;
  if (flags & PLAT_NET_ENUM_SESSION) {
    // This listing needs no open session, as the groups come from the answer that the session gave
    // to a query.
    const Found* f = session ? FindSession(n, *session) : nullptr;
    if (!f) return PLAT_NET_ERR_NOSESSIONS;
    // The callback may run another query and replace the stored answers, so the list is copied
    // before it is handed out.
    HandOutAnswered(std::vector<Found::Team>(f->groups), fn, context);
    return PLAT_NET_OK;
  }
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  HandOut(std::vector<std::pair<uint32_t, Group>>(n->tables.groups.begin(), n->tables.groups.end()), fn, context);
  return PLAT_NET_OK;
}

uint32_t platNetEnumGroupPlayers(PlatNet* n, uint32_t group, const PlatNetGuid* session, PlatNetEntityFn fn,
                                 void* context, uint32_t flags) {
  if (!n || !fn) return PLAT_NET_ERR_INVALIDPARAMS;
  if (flags & PLAT_NET_ENUM_SESSION) {
    const Found* f = session ? FindSession(n, *session) : nullptr;
    if (!f) return PLAT_NET_ERR_NOSESSIONS;
    for (const Found::Team& g : f->groups) {
      if (g.id != group) continue;
      HandOutAnswered(std::vector<Found::Member>(g.members), fn, context);
      return PLAT_NET_OK;
    }
    return PLAT_NET_ERR_INVALIDGROUP;
  }
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  auto g = n->tables.groups.find(group);
  if (g == n->tables.groups.end()) return PLAT_NET_ERR_INVALIDGROUP;
  std::vector<std::pair<uint32_t, Player>> members;
  for (uint32_t m : g->second.members) members.emplace_back(m, n->tables.players[m]);
  HandOut(members, fn, context);
  return PLAT_NET_OK;
}

// ---------------------------------------------------------------------------
// Messages.

uint32_t platNetSend(PlatNet* n, uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size) {
  if (!n || !data || size == 0) return PLAT_NET_ERR_INVALIDPARAMS;
  if (size > PLAT_NET_MAX_MESSAGE) return PLAT_NET_ERR_SENDTOOBIG;
  if (!n->inSession) return PLAT_NET_ERR_NOSESSIONS;
  Serve(n, 0);
  if (!n->host && n->state != C_JOINED) return PLAT_NET_ERR_SESSIONLOST;
  // The test for 0 keeps an endpoint without a player from sending, since localPlayer is 0 then
  // too.
  if (from == 0 || from != n->localPlayer) return PLAT_NET_ERR_INVALIDPLAYER;
  bool known = to == PLAT_NET_ID_ALL || n->tables.players.count(to) || n->tables.groups.count(to);
  if (!known) return PLAT_NET_ERR_INVALIDPLAYER;
  std::string bytes(static_cast<const char*>(data), size);
  // A message to oneself goes straight into the local queue and does not travel to the host. A
  // full queue is reported to the caller here.
  if (to == from) {
    if (!Enqueue(n, from, to, std::move(bytes))) return PLAT_NET_ERR_OUTOFMEMORY;
    return PLAT_NET_OK;
  }
  if (n->host) {
    Route(n, from, to, flags, bytes);
    return PLAT_NET_OK;
  }
  // A plain message may be lost, so success is returned although it is discarded while more than
  // 256 KiB wait to be sent.
  if (!(flags & PLAT_NET_SEND_GUARANTEED) && n->server.out.size() > kPlainBacklog) return PLAT_NET_OK;
  SendFrame(n->server, F_SEND, SendBody(Payload{from, to, flags & PLAT_NET_SEND_GUARANTEED, std::move(bytes)}));
  return PLAT_NET_OK;
}

uint32_t platNetReceive(PlatNet* n, uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) {
  if (!n || !from || !to || !size) return PLAT_NET_ERR_INVALIDPARAMS;
  Serve(n, 0);
  if (n->queue.empty()) return PLAT_NET_ERR_NOMESSAGES;
  Message& m = n->queue.front();
  // A message that does not fit stays at the front of the queue. The caller learns its size and
  // can fetch the same message with a larger buffer.
  if (!buffer || *size < m.data.size()) {
    *size = static_cast<uint32_t>(m.data.size());
    return PLAT_NET_ERR_BUFFERTOOSMALL;
  }
  std::memcpy(buffer, m.data.data(), m.data.size());
  *size = static_cast<uint32_t>(m.data.size());
  *from = m.from;
  *to = m.to;
  n->queuedBytes -= m.data.size();
  // Must come last, because m refers to the entry that this removes.
  n->queue.pop_front();
  return PLAT_NET_OK;
}

// ---------------------------------------------------------------------------
// Lobby.

struct PlatNetLobby {};

PlatNetLobby* platNetLobbyCreate() { return new PlatNetLobby; }
void platNetLobbyRelease(PlatNetLobby* lobby) { delete lobby; }

// No lobby ever starts this program, so a valid lobby object gets the not-lobbied error here, as
// it does in the other lobby calls.
uint32_t platNetLobbyGetConnectionSettings(PlatNetLobby* lobby, PlatNetLobbySettings*) {
  return lobby ? PLAT_NET_ERR_NOTLOBBIED : PLAT_NET_ERR_INVALIDOBJECT;
}

uint32_t platNetLobbySetConnectionSettings(PlatNetLobby* lobby, const PlatNetLobbySettings*) {
  return lobby ? PLAT_NET_ERR_NOTLOBBIED : PLAT_NET_ERR_INVALIDOBJECT;
}

uint32_t platNetLobbyConnect(PlatNetLobby* lobby, PlatNet** net) {
  // The result is cleared even on failure, so the caller is not left with an unset pointer.
  if (net) *net = nullptr;
  return lobby ? PLAT_NET_ERR_NOTLOBBIED : PLAT_NET_ERR_INVALIDOBJECT;
}

uint32_t platNetLobbySendMessage(PlatNetLobby* lobby, const void*, uint32_t) {
  return lobby ? PLAT_NET_ERR_NOTLOBBIED : PLAT_NET_ERR_INVALIDOBJECT;
}
