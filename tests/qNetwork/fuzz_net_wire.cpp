// libFuzzer target: the session service's frame and datagram decoders on
// arbitrary bytes. The first byte chooses what the rest is:
//   0  a stream of frames as the host reads it from a client (handshake,
//      requests, player messages);
//   1  a stream of frames as a client reads it from its host (session tables,
//      refusal, events applied to the tables, replies, deliveries);
//   2  a session answer datagram;
//   3  a session query datagram, and the same bytes as a connection address.
// Whatever decodes must write back to the same bytes, and the tables must stay
// consistent after every change they accept.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_net_wire.h"

using namespace netwire;

namespace {

// A broken expectation is a finding: it names its line and stops the run.
#define Check(condition) CheckAt((condition), __LINE__)
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: expectation broken\n", __FILE__, line);
  std::abort();
}

std::string BodyOf(const Reader& r) { return std::string(reinterpret_cast<const char*>(r.p), r.n); }

bool Terminated(const char* field) { return std::memchr(field, 0, PLAT_NET_NAME_SIZE) != nullptr; }

// The tables hold only what their limits allow: counts, members that are
// players, each once; after a change, the player count in the description.
void CheckTables(const Tables& t, bool changed) {
  Check(t.players.size() <= PLAT_NET_MAX_PLAYERS && t.players.size() <= t.desc.maxPlayers);
  Check(t.groups.size() <= PLAT_NET_MAX_GROUPS);
  Check(!changed || t.desc.currentPlayers == t.players.size());
  for (const auto& [id, p] : t.players) {
    Check(id != 0 && !t.groups.count(id));
    Check(p.shortName.size() < PLAT_NET_NAME_SIZE && p.longName.size() < PLAT_NET_NAME_SIZE);
    Check(p.data.size() <= PLAT_NET_MAX_DATA);
  }
  for (const auto& [id, g] : t.groups) {
    Check(id != 0);
    for (size_t i = 0; i < g.members.size(); ++i) {
      Check(t.players.count(g.members[i]) == 1);
      for (size_t k = i + 1; k < g.members.size(); ++k) Check(g.members[i] != g.members[k]);
    }
  }
}

void CheckSystemMessage(const Op& op) {
  PlatNetSystemMessage m = SystemMessageOf(op);
  Check(Terminated(m.shortName) && Terminated(m.longName));
  Check(m.dataSize <= PLAT_NET_MAX_DATA);
}

void HostFrames(const std::string& stream) {
  size_t pos = 0;
  for (;;) {
    uint8_t kind = 0;
    Reader body(nullptr, 0);
    uint32_t length = 0;
    FrameResult result = NextFrame(stream, &pos, &kind, &body, &length);
    if (result != FRAME_OK) {
      Check(result == FRAME_PARTIAL || length == 0 || length > kMaxFrame);
      return;
    }
    Check(pos <= stream.size() && body.n == length - 1);
    std::string bytes = BodyOf(body);
    switch (kind) {
      case F_HELLO: {
        Hello h;
        if (ReadHello(body, &h)) Check(HelloBody(h) == bytes);
        break;
      }
      case F_REQUEST: {
        uint32_t request = 0;
        Op op;
        if (ReadRequest(body, &request, &op)) {
          Check(RequestBody(request, op) == bytes);
          CheckSystemMessage(op);
        }
        break;
      }
      case F_SEND: {
        Payload m;
        if (ReadSend(body, &m)) Check(SendBody(m) == bytes && m.data.size() <= PLAT_NET_MAX_MESSAGE);
        break;
      }
      default:
        break;
    }
  }
}

void ClientFrames(const std::string& stream) {
  Tables tables;
  bool joined = false;
  size_t pos = 0;
  for (;;) {
    uint8_t kind = 0;
    Reader body(nullptr, 0);
    uint32_t length = 0;
    if (NextFrame(stream, &pos, &kind, &body, &length) != FRAME_OK) return;
    std::string bytes = BodyOf(body);
    if (!joined) {
      uint32_t result = 0;
      if (kind == F_REFUSE && ReadRefuse(body, &result)) Check(RefuseBody(result) == bytes && (result & 0x80000000u));
      if (kind != F_WELCOME || !ReadWelcome(body, &tables)) return;
      CheckTables(tables, false);
      // The host's own encoding of the tables reads back to the same tables.
      std::string again = WelcomeBody(tables);
      Tables copy;
      Check(ReadWelcome(Reader(again.data(), again.size()), &copy));
      Check(WelcomeBody(copy) == again);
      joined = true;
      continue;
    }
    switch (kind) {
      case F_EVENT: {
        Op op;
        if (!ReadEvent(body, &op)) return;
        // The last byte is a flag: any value but 0 reads as 1.
        Check(EventBody(op) == bytes.substr(0, bytes.size() - 1) + (bytes.back() ? '\1' : '\0'));
        if (ApplyOp(tables, op) != PLAT_NET_OK) return;
        CheckTables(tables, true);
        CheckSystemMessage(op);
        break;
      }
      case F_REPLY: {
        Reply reply;
        if (ReadReply(body, &reply)) Check(ReplyBody(reply) == bytes);
        break;
      }
      case F_DELIVER: {
        Payload m;
        if (ReadDeliver(body, &m)) Check(DeliverBody(m) == bytes);
        break;
      }
      default:
        break;
    }
  }
}

void Answer(const std::string& datagram) {
  SessionAnswer answer;
  if (!ReadAnswer(Reader(datagram.data(), datagram.size()), &answer)) return;
  Check(answer.tcpPort != 0);
  Check(answer.desc.maxPlayers >= 1 && answer.desc.maxPlayers <= PLAT_NET_MAX_PLAYERS);
  Check(answer.desc.currentPlayers <= answer.desc.maxPlayers && Terminated(answer.desc.name));
  Check(answer.groups.size() <= PLAT_NET_MAX_GROUPS);
  for (const SessionAnswer::Team& team : answer.groups) {
    Check(team.name.size() < PLAT_NET_NAME_SIZE && team.members.size() <= PLAT_NET_MAX_PLAYERS);
    for (const SessionAnswer::Member& m : team.members) Check(m.name.size() < PLAT_NET_NAME_SIZE);
  }
}

void QueryAndAddress(const std::string& bytes) {
  PlatNetGuid app{};
  if (ReadQuery(Reader(bytes.data(), bytes.size()), &app)) Check(QueryBody(app) == bytes);
  std::vector<Element> elements;
  if (ParseAddress(bytes.data(), static_cast<uint32_t>(bytes.size()), &elements)) {
    Check(elements.size() <= kMaxAddressElements);
    Check(BuildAddress(elements) == bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: HostFrames(rest); break;
    case 1: ClientFrames(rest); break;
    case 2: Answer(rest); break;
    default: QueryAndAddress(rest); break;
  }
  return 0;
}
