// The session service's wire formats and session tables (see plat_net_wire.h).
#include "plat_net_wire.h"

#include <algorithm>
#include <cstring>

namespace netwire {

// ---------------------------------------------------------------------------
// Field codecs.

void Writer::U8(uint8_t v) { b.push_back(static_cast<char>(v)); }

// Low byte first, whatever the machine's own byte order: 28310 (0x6E96) goes out as 96 6E. U32 and
// the integer fields of a GUID follow the same rule.
void Writer::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

// Written field by field rather than as a copy of the struct, because the three integers need a
// fixed byte order while data4 is already plain bytes. Always 16 bytes.
void Writer::Guid(const PlatNetGuid& g) {
  U32(g.data1);
  U16(g.data2);
  U16(g.data3);
  b.append(reinterpret_cast<const char*>(g.data4), 8);
}

void Writer::Str(const std::string& s) {
  // The cut to 79 keeps the length within its single byte and within what Reader::Str accepts. A
  // longer name is shortened silently, not refused.
  size_t n = std::min<size_t>(s.size(), PLAT_NET_NAME_SIZE - 1);
  U8(static_cast<uint8_t>(n));
  b.append(s, 0, n);
}

void Writer::Bytes(const std::string& s) {
  U32(static_cast<uint32_t>(s.size()));
  b.append(s);
}

PlatNetGuid Reader::Guid() {
  PlatNetGuid g{};
  g.data1 = U32();
  g.data2 = U16();
  g.data3 = U16();
  // When fewer than 8 bytes are left, data4 stays zero. The caller still gets a GUID and has to
  // look at ok before using it.
  if (const uint8_t* d = Take(8)) std::memcpy(g.data4, d, 8);
  return g;
}

std::string Reader::Str() {
  size_t len = U8();
  // A length of 80 or more breaks the format even if the bytes are there, since the writer never
  // produces one.
  if (len >= PLAT_NET_NAME_SIZE || !Need(len)) {
    ok = false;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(Take(len)), len);
  // A zero inside the name would make it end early once CopyName puts it in a fixed field, so two
  // different names could look the same. The string is still returned; only ok tells that it is
  // bad.
  if (s.find('\0') != std::string::npos) ok = false;
  return s;
}

std::string Reader::Bytes(uint32_t limit) {
  uint32_t len = U32();
  // The claimed length is checked against the limit and the remaining bytes before the string is
  // built, so a huge length in a short body costs no allocation.
  if (len > limit || !Need(len)) {
    ok = false;
    return {};
  }
  return std::string(reinterpret_cast<const char*>(Take(len)), len);
}

void CopyName(char* dest, const std::string& src) {
  // dest must have room for PLAT_NET_NAME_SIZE bytes: at most 79 are copied, and the terminator
  // then lands at index 79 at the latest.
  size_t n = std::min<size_t>(src.size(), PLAT_NET_NAME_SIZE - 1);
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
}

std::string NameOf(const char* text) {
  if (!text) return {};
  // strnlen stops after 79 characters, so a full 80-byte field without a terminator is not read
  // past its end.
  return std::string(text, strnlen(text, PLAT_NET_NAME_SIZE - 1));
}

void WriteDesc(Writer& w, const PlatNetSessionDesc& d) {
  w.U32(d.flags);
  w.Guid(d.instance);
  w.Guid(d.application);
  w.U32(d.maxPlayers);
  w.U32(d.currentPlayers);
  w.Str(NameOf(d.name));
  for (uint32_t u : d.user) w.U32(u);
}

PlatNetSessionDesc ReadDesc(Reader& r) {
  PlatNetSessionDesc d{};
  d.flags = r.U32();
  d.instance = r.Guid();
  d.application = r.Guid();
  d.maxPlayers = r.U32();
  d.currentPlayers = r.U32();
  CopyName(d.name, r.Str());
  for (uint32_t& u : d.user) u = r.U32();
  // Zero is refused as a maximum here, although a program may pass it to mean the default, so the
  // real number has to be in place before WriteDesc. With a maximum of 8, a current count of 9
  // fails too.
  if (d.maxPlayers == 0 || d.maxPlayers > PLAT_NET_MAX_PLAYERS || d.currentPlayers > d.maxPlayers) r.ok = false;
  return d;
}

// ---------------------------------------------------------------------------
// Session tables.

void WriteOp(Writer& w, const Op& op) {
  // hostOwned is left out on purpose of this shared layout. EventBody appends it for events, while
  // an operation read from a client's request keeps the default false. ReadOp must take the fields
  // in this same order.
  w.U8(op.kind);
  w.U32(op.id);
  w.U32(op.group);
  w.Str(op.shortName);
  w.Str(op.longName);
  w.Bytes(op.data);
}

Op ReadOp(Reader& r) {
  Op op;
  op.kind = r.U8();
  op.id = r.U32();
  op.group = r.U32();
  op.shortName = r.Str();
  op.longName = r.Str();
  op.data = r.Bytes(PLAT_NET_MAX_DATA);
  if (op.kind < OP_CREATE_PLAYER || op.kind > OP_LAST) r.ok = false;
  return op;
}

bool IsMember(const Group& g, uint32_t player) {
  // A linear search is enough: ApplyOp keeps members unique and drawn from the player table, which
  // it holds to 64 entries.
  return std::find(g.members.begin(), g.members.end(), player) != g.members.end();
}

// Each case makes its checks before its first write, which is what lets a failed change leave the
// tables as they were. Keep that order when adding a kind.
uint32_t ApplyOp(Tables& t, const Op& op) {
  auto player = t.players.find(op.id);
  // The group's id sits in op.id when the group itself is made or destroyed, and in op.group for
  // memberships. OP_ADD with id 5 and group 7 finds player 5 and group 7; OP_DESTROY_GROUP with id
  // 7 finds group 7.
  auto group = t.groups.find(op.kind == OP_CREATE_GROUP || op.kind == OP_DESTROY_GROUP ? op.id : op.group);
  switch (op.kind) {
    case OP_CREATE_PLAYER:
      // Both tables are searched because players and groups share one id space; a player with a
      // group's id would make a receiver id ambiguous.
      if (op.id == 0 || player != t.players.end() || t.groups.count(op.id)) return PLAT_NET_ERR_INVALIDPLAYER;
      // The description must be filled in before players are added: in fresh tables maxPlayers is
      // 0, and every player would be refused.
      if (t.players.size() >= std::min(t.desc.maxPlayers, PLAT_NET_MAX_PLAYERS)) return PLAT_NET_ERR_CANTADDPLAYER;
      // The owner starts as 0 because an Op carries no connection.
      t.players[op.id] = Player{op.shortName, op.longName, op.data, 0, op.hostOwned};
      break;
    case OP_DESTROY_PLAYER:
      if (player == t.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
      // Memberships go first, so that no group lists a player who is missing from the table. A
      // group emptied this way stays.
      for (auto& [id, g] : t.groups) std::erase(g.members, op.id);
      t.players.erase(player);
      break;
    case OP_CREATE_GROUP:
      if (op.id == 0 || group != t.groups.end() || t.players.count(op.id)) return PLAT_NET_ERR_INVALIDGROUP;
      if (t.groups.size() >= PLAT_NET_MAX_GROUPS) return PLAT_NET_ERR_CANTCREATEGROUP;
      t.groups[op.id] = Group{op.shortName, op.longName, {}, 0};
      break;
    case OP_DESTROY_GROUP:
      if (group == t.groups.end()) return PLAT_NET_ERR_INVALIDGROUP;
      t.groups.erase(group);
      break;
    case OP_ADD:
    case OP_DELETE:
      if (group == t.groups.end()) return PLAT_NET_ERR_INVALIDGROUP;
      if (player == t.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
      if (op.kind == OP_ADD) {
        // Refusing a second membership keeps each id in the list at most once, so a group's member
        // count is its number of distinct players.
        if (IsMember(group->second, op.id)) return PLAT_NET_ERR_INVALIDPLAYER;
        group->second.members.push_back(op.id);
      } else {
        if (!IsMember(group->second, op.id)) return PLAT_NET_ERR_INVALIDPLAYER;
        std::erase(group->second.members, op.id);
      }
      break;
    case OP_SETDATA:
      if (player == t.players.end()) return PLAT_NET_ERR_INVALIDPLAYER;
      if (op.data.size() > PLAT_NET_MAX_DATA) return PLAT_NET_ERR_INVALIDPARAMS;
      player->second.data = op.data;
      break;
    default:
      return PLAT_NET_ERR_INVALIDPARAMS;
  }
  // Counted afresh after every successful change, so the description follows the table. If a
  // welcome's description claims 3 players but lists 2, the replica ends up with 2.
  t.desc.currentPlayers = static_cast<uint32_t>(t.players.size());
  return PLAT_NET_OK;
}

bool EchoesToOrigin(uint8_t kind) { return kind == OP_ADD || kind == OP_DELETE; }

PlatNetSystemMessage SystemMessageOf(const Op& op) {
  // Starting from zeros matters: membership changes set no kind, and fields the operation does not
  // use reach the receiver as 0 or empty.
  PlatNetSystemMessage m{};
  switch (op.kind) {
    case OP_CREATE_PLAYER: m.type = PLAT_NET_SYS_CREATE; m.kind = PLAT_NET_KIND_PLAYER; break;
    case OP_CREATE_GROUP: m.type = PLAT_NET_SYS_CREATE; m.kind = PLAT_NET_KIND_GROUP; break;
    case OP_DESTROY_PLAYER: m.type = PLAT_NET_SYS_DESTROY; m.kind = PLAT_NET_KIND_PLAYER; break;
    case OP_DESTROY_GROUP: m.type = PLAT_NET_SYS_DESTROY; m.kind = PLAT_NET_KIND_GROUP; break;
    case OP_ADD: m.type = PLAT_NET_SYS_ADDTOGROUP; break;
    case OP_DELETE: m.type = PLAT_NET_SYS_DELETEFROMGROUP; break;
    case OP_SETDATA: m.type = PLAT_NET_SYS_SETDATA; m.kind = PLAT_NET_KIND_PLAYER; break;
  }
  m.id = op.id;
  m.group = op.group;
  CopyName(m.shortName, op.shortName);
  CopyName(m.longName, op.longName);
  // The clamp guards the fixed data array, as an Op's string has no limit of its own: 300 bytes
  // would be cut to 256.
  m.dataSize = static_cast<uint32_t>(std::min<size_t>(op.data.size(), PLAT_NET_MAX_DATA));
  std::memcpy(m.data, op.data.data(), m.dataSize);
  return m;
}

// ---------------------------------------------------------------------------
// Addresses.

std::string BuildAddress(const std::vector<Element>& elements) {
  // The limits on element count and size are checked by ParseAddress, not here. One element
  // holding "localhost" with its terminator takes 8 + 16 + 4 + 10 = 38 bytes.
  Writer w;
  w.U32(kAddressMagic);
  w.U32(static_cast<uint32_t>(elements.size()));
  for (const Element& e : elements) {
    w.Guid(e.type);
    w.Bytes(e.data);
  }
  return w.b;
}

bool ParseAddress(const void* data, uint32_t size, std::vector<Element>* out) {
  Reader r(data, size);
  if (r.U32() != kAddressMagic) return false;
  uint32_t count = r.U32();
  if (count > kMaxAddressElements) return false;
  for (uint32_t i = 0; i < count && r.ok; ++i) {
    Element e;
    e.type = r.Guid();
    e.data = r.Bytes(kMaxAddressElement);
    // Elements are appended as they are read, so after a false result out may hold some of them.
    // Use it only on true.
    out->push_back(e);
  }
  return r.Done();
}

// ---------------------------------------------------------------------------
// Datagrams.

std::string QueryBody(const PlatNetGuid& application) {
  Writer w;
  w.U32(kQueryMagic);
  w.U16(kVersion);
  w.Guid(application);
  return w.b;
}

bool ReadQuery(Reader r, PlatNetGuid* application) {
  uint32_t magic = r.U32();
  // All fields are read before anything is judged, so application is overwritten even when the
  // result is false.
  uint16_t version = r.U16();
  *application = r.Guid();
  return r.Done() && magic == kQueryMagic && version == kVersion;
}

std::string AnswerBody(uint16_t tcpPort, const Tables& t) {
  Writer w;
  w.U32(kAnswerMagic);
  w.U16(kVersion);
  w.U16(tcpPort);
  WriteDesc(w, t.desc);
  w.U32(static_cast<uint32_t>(t.groups.size()));
  for (auto& [id, g] : t.groups) {
    w.U32(id);
    w.Str(g.shortName);
    w.U32(static_cast<uint32_t>(g.members.size()));
    for (uint32_t m : g.members) {
      w.U32(m);
      auto p = t.players.find(m);
      w.Str(p != t.players.end() ? p->second.shortName : std::string());
    }
  }
  return w.b;
}

bool ReadAnswer(Reader r, SessionAnswer* out) {
  // The || operator evaluates left to right, which makes the magic come off the reader before the
  // version. Merging or swapping the tests would change what is read.
  if (r.U32() != kAnswerMagic || r.U16() != kVersion) return false;
  out->tcpPort = r.U16();
  out->desc = ReadDesc(r);
  uint32_t groups = r.U32();
  // The counts are bounded before the loops, and port 0 is refused because no join could connect
  // to it.
  if (!r.ok || groups > PLAT_NET_MAX_GROUPS || out->tcpPort == 0) return false;
  for (uint32_t i = 0; i < groups && r.ok; ++i) {
    SessionAnswer::Team team;
    team.id = r.U32();
    team.name = r.Str();
    uint32_t members = r.U32();
    if (members > PLAT_NET_MAX_PLAYERS) return false;
    for (uint32_t k = 0; k < members && r.ok; ++k) {
      SessionAnswer::Member m;
      m.id = r.U32();
      m.name = r.Str();
      team.members.push_back(m);
    }
    out->groups.push_back(std::move(team));
  }
  return r.Done();
}

// ---------------------------------------------------------------------------
// Stream frames.

FrameResult NextFrame(const std::string& stream, size_t* pos, uint8_t* kind, Reader* body, uint32_t* length) {
  // The first test keeps the unsigned subtraction from wrapping. On a partial frame pos does not
  // move, so the caller can try again from the same place when more bytes arrive.
  if (*pos > stream.size() || stream.size() - *pos < 4) return FRAME_PARTIAL;
  Reader r(stream.data() + *pos, 4);
  uint32_t len = r.U32();
  *length = len;
  // Judged from the prefix alone, so a length of 200000 fails at once instead of making the caller
  // buffer bytes for a frame that can never be accepted. Zero is bad because the kind byte is
  // counted.
  if (len == 0 || len > kMaxFrame) return FRAME_BAD;
  // With a length of 5 and 7 bytes buffered, 3 are available after the prefix and the frame is
  // partial; with 9 it is complete and pos moves on by 9.
  if (stream.size() - *pos - 4 < len) return FRAME_PARTIAL;
  const uint8_t* frame = reinterpret_cast<const uint8_t*>(stream.data() + *pos + 4);
  *pos += 4 + len;
  *kind = frame[0];
  *body = Reader(frame + 1, len - 1);
  return FRAME_OK;
}

std::string FrameBytes(uint8_t kind, const std::string& body) {
  Writer w;
  // The length covers the kind byte as well as the body. An F_PING with an empty body becomes 01
  // 00 00 00 09.
  w.U32(static_cast<uint32_t>(body.size() + 1));
  w.U8(kind);
  w.b += body;
  return w.b;
}

std::string HelloBody(const Hello& h) {
  Writer w;
  w.U32(kHelloMagic);
  w.U16(h.version);
  w.Guid(h.application);
  w.Guid(h.instance);
  return w.b;
}

bool ReadHello(Reader r, Hello* out) {
  uint32_t magic = r.U32();
  out->version = r.U16();
  out->application = r.Guid();
  out->instance = r.Guid();
  return r.Done() && magic == kHelloMagic;
}

std::string WelcomeBody(const Tables& t) {
  Writer w;
  // The order is needed by ReadWelcome: the description sets the player limit, and players must
  // exist before groups can list them.
  WriteDesc(w, t.desc);
  w.U32(static_cast<uint32_t>(t.players.size()));
  for (auto& [id, p] : t.players) {
    w.U32(id);
    w.Str(p.shortName);
    w.Str(p.longName);
    w.Bytes(p.data);
    w.U8(p.hostOwned ? 1 : 0);
  }
  w.U32(static_cast<uint32_t>(t.groups.size()));
  for (auto& [id, g] : t.groups) {
    w.U32(id);
    w.Str(g.shortName);
    w.Str(g.longName);
    w.U32(static_cast<uint32_t>(g.members.size()));
    for (uint32_t m : g.members) w.U32(m);
  }
  return w.b;
}

bool ReadWelcome(Reader r, Tables* out) {
  // Built in a local copy and moved out only at the end, so a bad welcome leaves the caller's
  // tables untouched.
  Tables t;
  t.desc = ReadDesc(r);
  uint32_t players = r.U32();
  if (players > PLAT_NET_MAX_PLAYERS) return false;
  for (uint32_t i = 0; i < players && r.ok; ++i) {
    Op op;
    op.kind = OP_CREATE_PLAYER;
    op.id = r.U32();
    op.shortName = r.Str();
    op.longName = r.Str();
    op.data = r.Bytes(PLAT_NET_MAX_DATA);
    op.hostOwned = r.U8() != 0;
    // ApplyOp is skipped once a read has failed; the loop then ends and the Done test below gives
    // false. A fifth player under a maximum of 4 is refused here, although the count passed the
    // general bound.
    if (r.ok && ApplyOp(t, op) != PLAT_NET_OK) return false;
  }
  uint32_t groups = r.U32();
  if (groups > PLAT_NET_MAX_GROUPS) return false;
  for (uint32_t i = 0; i < groups && r.ok; ++i) {
    Op op;
    op.kind = OP_CREATE_GROUP;
    op.id = r.U32();
    op.shortName = r.Str();
    op.longName = r.Str();
    if (!r.ok || ApplyOp(t, op) != PLAT_NET_OK) return false;
    uint32_t members = r.U32();
    if (members > PLAT_NET_MAX_PLAYERS) return false;
    for (uint32_t k = 0; k < members && r.ok; ++k) {
      Op add;
      add.kind = OP_ADD;
      add.group = op.id;
      add.id = r.U32();
      // OP_ADD refuses unknown players and duplicates, so a welcome cannot bring in a membership
      // the host's own rules would forbid.
      if (r.ok && ApplyOp(t, add) != PLAT_NET_OK) return false;
    }
  }
  if (!r.Done()) return false;
  *out = std::move(t);
  return true;
}

std::string RefuseBody(uint32_t result) {
  Writer w;
  w.U32(result);
  return w.b;
}

bool ReadRefuse(Reader r, uint32_t* result) {
  *result = r.U32();
  // The high bit marks a failure: 0x8877014A passes, while PLAT_NET_OK does not, so a refusal can
  // never be taken for success.
  return r.Done() && (*result & 0x80000000u);
}

std::string RequestBody(uint32_t request, const Op& op) {
  Writer w;
  // The reply carries this number back, which lets the client match it to the request it is
  // waiting for.
  w.U32(request);
  WriteOp(w, op);
  return w.b;
}

bool ReadRequest(Reader r, uint32_t* request, Op* op) {
  *request = r.U32();
  *op = ReadOp(r);
  return r.Done();
}

std::string ReplyBody(const Reply& reply) {
  Writer w;
  w.U32(reply.request);
  w.U32(reply.result);
  w.U32(reply.id);
  return w.b;
}

bool ReadReply(Reader r, Reply* out) {
  out->request = r.U32();
  out->result = r.U32();
  out->id = r.U32();
  return r.Done();
}

std::string EventBody(const Op& op) {
  Writer w;
  WriteOp(w, op);
  w.U8(op.hostOwned ? 1 : 0);
  return w.b;
}

bool ReadEvent(Reader r, Op* op) {
  *op = ReadOp(r);
  op->hostOwned = r.U8() != 0;
  return r.Done();
}

std::string SendBody(const Payload& m) {
  Writer w;
  w.U32(m.from);
  w.U32(m.to);
  w.U32(m.flags);
  // The largest message still fits a frame: 16 bytes of fields, 65535 of data and the kind byte
  // make 65552, below kMaxFrame at 98304.
  w.Bytes(m.data);
  return w.b;
}

bool ReadSend(Reader r, Payload* out) {
  out->from = r.U32();
  out->to = r.U32();
  out->flags = r.U32();
  out->data = r.Bytes(PLAT_NET_MAX_MESSAGE);
  // Empty data is refused even when the body is otherwise well formed, so later code can count on
  // at least one byte.
  return r.Done() && !out->data.empty();
}

std::string DeliverBody(const Payload& m) {
  Writer w;
  w.U32(m.from);
  w.U32(m.to);
  w.Bytes(m.data);
  return w.b;
}

bool ReadDeliver(Reader r, Payload* out) {
  out->from = r.U32();
  out->to = r.U32();
  // The flags do not travel in this body, so they are cleared; otherwise a reused Payload would
  // keep those of an earlier message.
  out->flags = 0;
  out->data = r.Bytes(PLAT_NET_MAX_MESSAGE);
  return r.Done() && !out->data.empty();
}

}  // namespace netwire
