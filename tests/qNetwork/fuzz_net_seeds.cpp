// Writes the seed inputs of the network fuzz targets, made with the service's
// own frame writers, so that fuzzing starts from well-formed traffic:
//   fuzz_net_seeds WIRE_DIR HOST_DIR QNET_DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_net_wire.h"
#include "qNetwork.h"

using namespace netwire;

namespace {

// An existing file of that name is replaced, but the directory has to exist already, since fopen
// does not create it. The false returned here travels up through the seed functions to the exit
// code.
bool WriteSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "fuzz_net_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed before ok is looked at, so a short write does not leave it open. Buffered
  // bytes may reach the disk only at fclose, which is why its result counts too.
  return std::fclose(f) == 0 && ok;
}

// Builds an operation whose short and long names are the same; callers pass 0 or "" for what a
// kind does not use. The data is taken as a std::string so that it can hold zero bytes.
Op MakeOp(uint8_t kind, uint32_t id, uint32_t group, const std::string& name, const std::string& data = {}) {
  Op op;
  op.kind = kind;
  op.id = id;
  op.group = group;
  op.shortName = op.longName = name;
  op.data = data;
  return op;
}

// The requests of a client whose player gets the id `me` and its group the
// next, in a session whose host 0x10001 is in group 0x10002 (and where
// another client's player may be 0x10003).
std::string ClientRequests(uint32_t me) {
  std::string s;
  // With me 0x10003 this is 0x10004. The requests are written down before any host has answered,
  // so the ids have to be foretold here.
  const uint32_t blue = me + 1;
  // The order matters: the group is made before the player enters it, and left before it is
  // destroyed. The player then enters 0x10002 and is destroyed while still a member. The data of
  // OP_SETDATA is built with its length, 4, because the literal would otherwise end at its first
  // zero byte.
  const Op ops[] = {
      MakeOp(OP_CREATE_PLAYER, 0, 0, "alpha"),  MakeOp(OP_CREATE_GROUP, 0, 0, "Blue"),
      MakeOp(OP_ADD, me, blue, ""),             MakeOp(OP_SETDATA, me, 0, "", std::string("\x04\0\x01\0", 4)),
      MakeOp(OP_DELETE, me, blue, ""),          MakeOp(OP_DESTROY_GROUP, blue, 0, ""),
      MakeOp(OP_ADD, me, 0x10002, ""),          MakeOp(OP_DESTROY_PLAYER, me, 0, ""),
  };
  uint32_t request = 0;
  for (const Op& op : ops) {
    // Request numbers start at 1 and rise by one, in the order of the operations.
    s += FrameBytes(F_REQUEST, RequestBody(++request, op));
    // The message follows the add directly, while the sender is in the group it writes to; the
    // next delete or destroy would end that.
    if (op.kind == OP_ADD) s += FrameBytes(F_SEND, SendBody(Payload{me, op.group, 1, "to the group"}));
    if (op.kind == OP_SETDATA) {
      s += FrameBytes(F_SEND, SendBody(Payload{me, 0, 0, "to all"}));
      // When me is itself 0x10003, this is a message from the player to itself; with me 0x10004 it
      // goes to the other client's player.
      s += FrameBytes(F_SEND, SendBody(Payload{me, 0x10003, 1, "to the wing"}));
    }
  }
  s += FrameBytes(F_PING, "");
  return s + FrameBytes(F_BYE, "");
}

// Builds the session by applying operations to empty tables, as a client does with events. The two
// players and the group come first because the two adds name them by id; two players stay well
// under the maximum of 8.
Tables SampleTables() {
  Tables t;
  t.desc.flags = PLAT_NET_SESSION_KEEPALIVE;
  t.desc.instance = {0xABCDEF01, 2, 3, {9, 9, 9, 9, 9, 9, 9, 9}};
  t.desc.maxPlayers = 8;
  std::snprintf(t.desc.name, sizeof t.desc.name, "Kestrel");
  ApplyOp(t, MakeOp(OP_CREATE_PLAYER, 0x10001, 0, "leader"));
  ApplyOp(t, MakeOp(OP_CREATE_PLAYER, 0x10003, 0, "wingman", "abcd"));
  ApplyOp(t, MakeOp(OP_CREATE_GROUP, 0x10002, 0, "Red"));
  ApplyOp(t, MakeOp(OP_ADD, 0x10001, 0x10002, ""));
  ApplyOp(t, MakeOp(OP_ADD, 0x10003, 0x10002, ""));
  return t;
}

// The operations of every kind, as a client asks for them and a host reports them.
std::vector<Op> EveryOp() {
  // The ids fit SampleTables: 0x10001, 0x10002 and 0x10003 exist there, while 0x10005 and 0x10006
  // are new. Callers put each operation in a seed of its own, so destroying 0x10003 here does not
  // spoil the later entries that use it.
  return {MakeOp(OP_CREATE_PLAYER, 0x10005, 0, "rookie", "xy"), MakeOp(OP_DESTROY_PLAYER, 0x10003, 0, "wingman"),
          MakeOp(OP_CREATE_GROUP, 0x10006, 0, "Gold"),          MakeOp(OP_DESTROY_GROUP, 0x10002, 0, ""),
          MakeOp(OP_ADD, 0x10003, 0x10002, ""),                 MakeOp(OP_DELETE, 0x10001, 0x10002, ""),
          MakeOp(OP_SETDATA, 0x10003, 0, "", std::string("\x04\0\x01\0", 4))};
}

// A few well-formed frames of each kind on their own, so that every decoder
// starts from valid input: the host's reading side behind a handshake, the
// client's behind the session tables.
bool WireKindSeeds(const std::string& dir, const Tables& t) {
  const std::string hello = FrameBytes(F_HELLO, HelloBody(Hello{kVersion, {}, t.desc.instance}));
  const std::string welcome = FrameBytes(F_WELCOME, WelcomeBody(t));
  // The first byte picks the decoder in fuzz_net_wire.cpp: 0 host stream, 1 client stream, 2
  // answer, 3 query and address. It is made with std::string(1, '\0') because a "\0" literal
  // converted to a string would be empty.
  std::vector<std::pair<std::string, std::string>> seeds = {
      {"hello", std::string(1, '\0') + hello},
      {"hello_app", std::string(1, '\0') + FrameBytes(F_HELLO, HelloBody(Hello{kVersion, t.desc.application, {}}))},
      {"ping", std::string(1, '\0') + hello + FrameBytes(F_PING, "")},
      {"bye", std::string(1, '\0') + hello + FrameBytes(F_BYE, "")},
      {"welcome", std::string(1, '\1') + welcome},
      {"welcome_empty", std::string(1, '\1') + FrameBytes(F_WELCOME, WelcomeBody(Tables{}))},
      {"refuse_full", std::string(1, '\1') + FrameBytes(F_REFUSE, RefuseBody(PLAT_NET_ERR_NONEWPLAYERS))},
      {"answer_empty", std::string(1, '\2') + AnswerBody(1024, Tables{})},
      {"query_any", std::string(1, '\3') + QueryBody(PlatNetGuid{})},
  };
  uint32_t request = 0;
  for (const Op& op : EveryOp()) {
    // The kind becomes part of the file name, so a second operation of the same kind in EveryOp
    // would overwrite the seed of the first.
    const std::string kind = std::to_string(op.kind);
    seeds.push_back({"request_" + kind, std::string(1, '\0') + hello + FrameBytes(F_REQUEST, RequestBody(++request, op))});
    // The welcome has to come first: until it has read one, the client side of the target gives up
    // on any other frame.
    seeds.push_back({"event_" + kind, std::string(1, '\1') + welcome + FrameBytes(F_EVENT, EventBody(op))});
  }
  // Covers the three sorts of receiver: 0 for everyone, a player and a group. The file names carry
  // the id in decimal, so 0x10001 gives send_65537.
  for (uint32_t to : {0u, 0x10001u, 0x10002u}) {
    const std::string n = std::to_string(to);
    seeds.push_back({"send_" + n, std::string(1, '\0') + hello + FrameBytes(F_SEND, SendBody(Payload{0x10003, to, 1, "msg"}))});
    seeds.push_back({"deliver_" + n, std::string(1, '\1') + welcome + FrameBytes(F_DELIVER, DeliverBody(Payload{0x10001, to, 0, "msg"}))});
    // Receiver 0 doubles as the failed reply, an error with id 0; the other two are successes that
    // carry an id.
    seeds.push_back({"reply_" + n, std::string(1, '\1') + welcome + FrameBytes(F_REPLY, ReplyBody(Reply{1, to ? PLAT_NET_OK : PLAT_NET_ERR_GENERIC, to}))});
  }
  // Stops at the first failure; seeds written before it stay on disk.
  for (const auto& [name, bytes] : seeds)
    if (!WriteSeed(dir, name, bytes)) return false;
  return true;
}

bool WireSeeds(const std::string& dir) {
  Tables t = SampleTables();
  // The host side of the target only decodes frames and keeps no tables, so these requests need no
  // player or group to exist beforehand.
  std::string host = std::string(1, '\0') + FrameBytes(F_HELLO, HelloBody(Hello{kVersion, {}, t.desc.instance})) +
                     ClientRequests(0x10003);
  std::string client = std::string(1, '\1') + FrameBytes(F_WELCOME, WelcomeBody(t));
  // The target stops reading at the first event its tables refuse, so the events must be valid in
  // this order: 0x10005 and 0x10006 are made before the add, and parted before the group goes. The
  // reply and the delivery appended afterwards are reached only if the events were accepted.
  for (const Op& op : {MakeOp(OP_CREATE_PLAYER, 0x10005, 0, "rookie"), MakeOp(OP_CREATE_GROUP, 0x10006, 0, "Gold"),
                       MakeOp(OP_ADD, 0x10005, 0x10006, ""), MakeOp(OP_SETDATA, 0x10005, 0, "", "data"),
                       MakeOp(OP_DELETE, 0x10005, 0x10006, ""), MakeOp(OP_DESTROY_GROUP, 0x10006, 0, ""),
                       MakeOp(OP_DESTROY_PLAYER, 0x10003, 0, "wingman")})
    client += FrameBytes(F_EVENT, EventBody(op));
  client += FrameBytes(F_REPLY, ReplyBody(Reply{1, PLAT_NET_OK, 0x10007}));
  client += FrameBytes(F_DELIVER, DeliverBody(Payload{0x10001, 0, 0, "hello"}));
  std::string refuse = std::string(1, '\1') + FrameBytes(F_REFUSE, RefuseBody(PLAT_NET_ERR_NONEWPLAYERS));
  std::string answer = std::string(1, '\2') + AnswerBody(28310, t);
  std::string query = std::string(1, '\3') + QueryBody(t.desc.application);
  Writer sp;
  sp.Guid(PLAT_NET_SP_TCPIP);
  // The length 10 is the nine characters of the address and its terminating zero.
  std::vector<Element> elements = {{PLAT_NET_ADDR_SP, sp.b}, {PLAT_NET_ADDR_INET, std::string("127.0.0.1", 10)}};
  // Shares the first byte 3 with the query, because the target tries the same bytes both as a
  // query and as an address.
  std::string address = std::string(1, '\3') + BuildAddress(elements);
  bool ok = WriteSeed(dir, "host_stream", host) && WriteSeed(dir, "client_stream", client) &&
            WriteSeed(dir, "refuse", refuse) && WriteSeed(dir, "answer", answer) && WriteSeed(dir, "query", query) &&
            WriteSeed(dir, "address", address);
  return ok && WireKindSeeds(dir, t);
}

bool HostSeeds(const std::string& dir) {
  // A client alone gets 0x10003, the first id after the host and its group. With another client's
  // player already at 0x10003 it gets 0x10004, and its group 0x10005.
  std::string alone = ClientRequests(0x10003), withWing = ClientRequests(0x10004);
  bool ok = WriteSeed(dir, "requests", std::string(1, '\1') + alone) &&
            WriteSeed(dir, "requests_listener", std::string(1, '\3') + withWing) &&
            WriteSeed(dir, "requests_slow", std::string(1, '\7') + withWing) &&
            WriteSeed(dir, "query", std::string(1, '\x08') + QueryBody(PlatNetGuid{}));
  // Each request alone behind the handshake, and each message, with the
  // listening second client to relay to.
  uint32_t request = 0;
  // Once a write has failed, the && skips the remaining ones. The seven requests are numbered 1 to
  // 7.
  for (const Op& op : EveryOp())
    ok = ok && WriteSeed(dir, "request_" + std::to_string(op.kind),
                         std::string(1, '\3') + FrameBytes(F_REQUEST, RequestBody(++request, op)));
  // Goes ahead of each message below, so that the sender 0x10004 named in it has been created on
  // this connection.
  const std::string me = FrameBytes(F_REQUEST, RequestBody(1, MakeOp(OP_CREATE_PLAYER, 0, 0, "alpha")));
  for (uint32_t to : {0u, 0x10001u, 0x10002u, 0x10003u})
    ok = ok && WriteSeed(dir, "send_" + std::to_string(to),
                         std::string(1, '\3') + me + FrameBytes(F_SEND, SendBody(Payload{0x10004, to, 1, "msg"})));
  return ok && WriteSeed(dir, "ping_bye", std::string(1, '\1') + FrameBytes(F_PING, "") + FrameBytes(F_BYE, ""));
}

// One message of the engine-layer target: {u8 sender, u16 size, bytes}.
std::string LayerMessage(uint8_t who, const std::string& bytes) {
  std::string s(1, static_cast<char>(who));
  // Low byte first, as fuzz_qnet.cpp puts it together again: 12 bytes give 0C 00. The field has 16
  // bits, so a message must stay below 65536 bytes.
  s.push_back(static_cast<char>(bytes.size() & 0xFF));
  s.push_back(static_cast<char>(bytes.size() >> 8));
  return s + bytes;
}

std::string System(uint32_t type, uint32_t kind, uint32_t id, uint32_t group, const char* name) {
  // Starts from zeroes, so fields not set below are 0. The result is the struct's memory as it
  // lies, so the seeds suit a target built with the same layout. The names are cut to fit their
  // fields.
  PlatNetSystemMessage m{};
  m.type = type;
  m.kind = kind;
  m.id = id;
  m.group = group;
  std::snprintf(m.shortName, sizeof m.shortName, "%s", name);
  std::snprintf(m.longName, sizeof m.longName, "%s", name);
  return std::string(reinterpret_cast<const char*>(&m), sizeof m);
}

std::string Slots(uint16_t type, const std::vector<std::pair<uint32_t, int32_t>>& pairs) {
  Writer w;
  w.U16(type);
  // The size covers the whole message: 2 + 2 + 4 + 4 bytes of header, then 8 for each pair of id
  // and slot. Two pairs give 28, an empty list 12.
  w.U16(static_cast<uint16_t>(12 + 8 * pairs.size()));
  w.U32(0);
  w.U32(static_cast<uint32_t>(pairs.size()));
  for (auto [id, slot] : pairs) {
    w.U32(id);
    w.U32(static_cast<uint32_t>(slot));
  }
  return w.b;
}

bool LayerSeeds(const std::string& dir) {
  std::string s;
  // The messages form one session, since the target keeps its records from message to message
  // within an input. Player and group are created before the slot messages name them.
  s += LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman"));
  s += LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_GROUP, 0x10004, 0, "Blue"));
  s += LayerMessage(0, System(PLAT_NET_SYS_ADDTOGROUP, 0, 0x10003, 0x10004, ""));
  s += LayerMessage(1, Slots(QNET_MSG_PLAYER_SLOTS, {{0x10001, 0}, {0x10003, 5}}));
  s += LayerMessage(1, Slots(QNET_MSG_TEAM_SLOTS, {{0x10004, 2}}));
  // Gives the group of the line before another slot, 7 after 2, so the dispatch sees an id move.
  // The next message does the same for player 0x10003, but from sender 2, which the target turns
  // into a player other than the host.
  s += LayerMessage(1, Slots(QNET_MSG_TEAM_SLOTS, {{0x10004, 7}}));
  s += LayerMessage(2, Slots(QNET_MSG_PLAYER_SLOTS, {{0x10003, 1}}));
  s += LayerMessage(1, std::string("\x14\0\x0C\0\0\0\0\0text", 12));
  s += LayerMessage(0, System(PLAT_NET_SYS_SETDATA, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman"));
  // The group goes while 0x10003 is still in it, as no removal from the group came before.
  s += LayerMessage(0, System(PLAT_NET_SYS_DESTROY, PLAT_NET_KIND_GROUP, 0x10004, 0, "Blue"));
  s += LayerMessage(0, System(PLAT_NET_SYS_DESTROY, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman"));
  s += LayerMessage(0, System(PLAT_NET_SYS_SESSIONLOST, 0, 0, 0, ""));
  if (!WriteSeed(dir, "session", s)) return false;

  // Each kind of message alone, a few times over with other ids and sizes.
  const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
      {"create", {LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman")),
                  LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_GROUP, 0x10004, 0, "Blue")),
                  LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_PLAYER, 0x10005, 0x10004, "rookie"))}},
      {"destroy", {LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman")),
                   LayerMessage(0, System(PLAT_NET_SYS_DESTROY, PLAT_NET_KIND_PLAYER, 0x10003, 0, "wingman")),
                   LayerMessage(0, System(PLAT_NET_SYS_DESTROY, PLAT_NET_KIND_GROUP, 0x10009, 0, "Gone"))}},
      {"groups", {LayerMessage(0, System(PLAT_NET_SYS_CREATE, PLAT_NET_KIND_GROUP, 0x10004, 0, "Blue")),
                  LayerMessage(0, System(PLAT_NET_SYS_ADDTOGROUP, 0, 0x10001, 0x10004, "")),
                  LayerMessage(0, System(PLAT_NET_SYS_DELETEFROMGROUP, 0, 0x10001, 0x10004, ""))}},
      {"setdata", {LayerMessage(0, System(PLAT_NET_SYS_SETDATA, PLAT_NET_KIND_PLAYER, 0x10001, 0, "host")),
                   LayerMessage(0, System(PLAT_NET_SYS_SETDATA, PLAT_NET_KIND_PLAYER, 0x10007, 0, "nobody"))}},
      {"lost", {LayerMessage(0, System(PLAT_NET_SYS_SESSIONLOST, 0, 0, 0, ""))}},
      {"player_slots", {LayerMessage(1, Slots(QNET_MSG_PLAYER_SLOTS, {{0x10001, 0}})),
                        LayerMessage(1, Slots(QNET_MSG_PLAYER_SLOTS, {{0x10001, 3}, {0x10003, 15}})),
                        LayerMessage(2, Slots(QNET_MSG_PLAYER_SLOTS, {}))}},
      {"team_slots", {LayerMessage(1, Slots(QNET_MSG_TEAM_SLOTS, {{0x10004, 0}})),
                      LayerMessage(1, Slots(QNET_MSG_TEAM_SLOTS, {{0x10004, 1}, {0x10006, 3}})),
                      LayerMessage(3, Slots(QNET_MSG_TEAM_SLOTS, {{0x10004, 2}}))}},
      {"game", {LayerMessage(1, std::string("\x14\0\x0C\0\0\0\0\0text", 12)),
                LayerMessage(2, std::string("\x15\0\x08\0\0\0\0\0", 8)),
                LayerMessage(3, std::string("\x30\0\x10\0\0\0\0\0payload!", 16))}},
  };
  for (const auto& [name, messages] : kinds) {
    std::string run;
    // The messages of a kind are joined into one input, so later ones meet the records the earlier
    // ones left, such as a destroy after its create.
    for (const std::string& m : messages) run += m;
    if (!WriteSeed(dir, "layer_" + name, run)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage exits with 2, a seed that could not be written with 1.
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_net_seeds WIRE_DIR HOST_DIR QNET_DIR\n");
    return 2;
  }
  // The three directories must differ: names such as query and request_ with a kind occur in both
  // the wire and the host seeds, and the later file would replace the earlier.
  return WireSeeds(argv[1]) && HostSeeds(argv[2]) && LayerSeeds(argv[3]) ? 0 : 1;
}
