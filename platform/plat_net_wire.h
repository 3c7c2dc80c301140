// The wire formats of the session network service (plat_net.cpp), and the
// session tables they carry. Internal to the service: the engine never
// includes this header; the service, its tests and its fuzz targets do, so
// that every frame is read and written by this one implementation.
//
// All little-endian:
//   session query (UDP, client to port): u32 'VXNQ', u16 version, application GUID
//   session answer (UDP, host to client): u32 'VXNR', u16 version, u16 TCP port,
//     session description, u32 group count, per group {u32 id, name, u32 member
//     count, per member {u32 id, name}}
//   TCP frame: u32 length (of what follows, 1..kMaxFrame), u8 kind, body
// Strings are u8 length (at most 79) and that many bytes, none of them zero.
//
// Every reader checks what it reads against the bytes it has: a decoder gives
// false for a body that is cut short, too long, out of its limits or of the
// wrong magic, and never reads past the body.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plat_bytes.h"
#include "plat_net.h"

namespace netwire {

constexpr uint32_t kQueryMagic = 0x514E5856;    // "VXNQ"
constexpr uint32_t kAnswerMagic = 0x524E5856;   // "VXNR"
constexpr uint32_t kHelloMagic = 0x484E5856;    // "VXNH"
constexpr uint32_t kAddressMagic = 0x44415856;  // "VXAD"
constexpr uint16_t kVersion = 1;

constexpr uint32_t kMaxFrame = 96 * 1024;
constexpr uint32_t kMaxDatagram = 16 * 1024;
constexpr uint32_t kMaxAddressElements = 16;
constexpr uint32_t kMaxAddressElement = 1024;

enum FrameKind : uint8_t {
  F_HELLO = 1,    // client: u32 magic, u16 version, application, instance
  F_WELCOME = 2,  // host: session description, players, groups
  F_REFUSE = 3,   // host: u32 result
  F_REQUEST = 4,  // client: u32 request, operation
  F_REPLY = 5,    // host: u32 request, u32 result, u32 id
  F_EVENT = 6,    // host: operation, u8 host-owned
  F_SEND = 7,     // client: u32 from, u32 to, u32 flags, u32 size, bytes
  F_DELIVER = 8,  // host: u32 from, u32 to, u32 size, bytes
  F_PING = 9,
  F_BYE = 10,
};

enum OpKind : uint8_t {
  OP_CREATE_PLAYER = 1,
  OP_DESTROY_PLAYER,
  OP_CREATE_GROUP,
  OP_DESTROY_GROUP,
  OP_ADD,
  OP_DELETE,
  OP_SETDATA,
  OP_LAST = OP_SETDATA,
};

// ---------------------------------------------------------------------------
// Field codecs.

struct Writer {
  std::string b;
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void Guid(const PlatNetGuid& g);
  void Str(const std::string& s);    // cut to PLAT_NET_NAME_SIZE - 1 bytes
  void Bytes(const std::string& s);  // u32 size, then the bytes
};

// Reads fields from a byte range; once a field does not fit (or breaks its
// rule), ok turns false and every later field reads as zero or empty.
struct Reader : qbytes::Reader {
  using qbytes::Reader::Reader;
  PlatNetGuid Guid();
  std::string Str();                  // a name: at most 79 bytes, none zero
  std::string Bytes(uint32_t limit);  // at most limit bytes
};

// A name into a fixed field, cut to fit and terminated.
void CopyName(char* dest, const std::string& src);
// A name from a program's text: null is empty, cut to 79 characters.
std::string NameOf(const char* text);

void WriteDesc(Writer& w, const PlatNetSessionDesc& d);
// A description whose player counts are outside 1..PLAT_NET_MAX_PLAYERS and
// the maximum turns the reader's ok false.
PlatNetSessionDesc ReadDesc(Reader& r);

// ---------------------------------------------------------------------------
// The session's tables, kept alike by the host (which owns them) and by every
// client (a replica updated from the host's events).

struct Player {
  std::string shortName, longName, data;
  uint32_t owner = 0;     // host: the connection it came on, 0 for the host itself
  bool hostOwned = false;
};

struct Group {
  std::string shortName, longName;
  std::vector<uint32_t> members;
  uint32_t owner = 0;     // host: the connection that created it, 0 the host or none
};

struct Tables {
  PlatNetSessionDesc desc{};
  std::map<uint32_t, Player> players;
  std::map<uint32_t, Group> groups;
};

// One change of the tables: a player or group made or destroyed, a membership
// added or deleted, a player's data replaced.
struct Op {
  uint8_t kind = 0;
  uint32_t id = 0, group = 0;
  std::string shortName, longName, data;
  bool hostOwned = false;
};

void WriteOp(Writer& w, const Op& op);
Op ReadOp(Reader& r);  // an unknown kind turns ok false

bool IsMember(const Group& g, uint32_t player);
// Applies a change to the tables; a change that does not fit them (an id in
// use or unknown, a player beyond the session's maximum, a group beyond
// PLAT_NET_MAX_GROUPS) fails and changes nothing.
uint32_t ApplyOp(Tables& t, const Op& op);
// Group membership changes are announced to every endpoint, the one that made
// them included; the others to everybody else.
bool EchoesToOrigin(uint8_t kind);
PlatNetSystemMessage SystemMessageOf(const Op& op);

// ---------------------------------------------------------------------------
// Addresses: u32 'VXAD', u32 count (at most 16), per element {GUID type,
// u32 size (at most 1024), bytes}.

struct Element {
  PlatNetGuid type;
  std::string data;
};
std::string BuildAddress(const std::vector<Element>& elements);
bool ParseAddress(const void* data, uint32_t size, std::vector<Element>* out);

// ---------------------------------------------------------------------------
// Datagrams.

std::string QueryBody(const PlatNetGuid& application);
bool ReadQuery(Reader r, PlatNetGuid* application);

// A session as its host's answer describes it.
struct SessionAnswer {
  struct Member { uint32_t id; std::string name; };
  struct Team { uint32_t id; std::string name; std::vector<Member> members; };
  PlatNetSessionDesc desc{};
  uint16_t tcpPort = 0;
  std::vector<Team> groups;
};
std::string AnswerBody(uint16_t tcpPort, const Tables& t);
bool ReadAnswer(Reader r, SessionAnswer* out);

// ---------------------------------------------------------------------------
// Stream frames.

enum FrameResult { FRAME_OK, FRAME_PARTIAL, FRAME_BAD };
// The frame that starts at *pos of a received stream. FRAME_OK: its kind and
// body, *pos moved past it. FRAME_PARTIAL: the rest has not arrived.
// FRAME_BAD: its length (in *length) is outside 1..kMaxFrame.
FrameResult NextFrame(const std::string& stream, size_t* pos, uint8_t* kind, Reader* body, uint32_t* length);
// The frame of that kind and body as it goes on the stream.
std::string FrameBytes(uint8_t kind, const std::string& body);

struct Hello {
  uint16_t version = 0;
  PlatNetGuid application{}, instance{};
};
std::string HelloBody(const Hello& h);
// False for a body of the wrong size or magic; any version reads.
bool ReadHello(Reader r, Hello* out);

std::string WelcomeBody(const Tables& t);
// The tables as the host sent them, built through ApplyOp: ids, names,
// memberships and counts must all fit.
bool ReadWelcome(Reader r, Tables* out);

std::string RefuseBody(uint32_t result);
bool ReadRefuse(Reader r, uint32_t* result);  // only failure results read

std::string RequestBody(uint32_t request, const Op& op);
bool ReadRequest(Reader r, uint32_t* request, Op* op);

struct Reply {
  uint32_t request = 0, result = 0, id = 0;
};
std::string ReplyBody(const Reply& reply);
bool ReadReply(Reader r, Reply* out);

std::string EventBody(const Op& op);
bool ReadEvent(Reader r, Op* op);

// A player message: F_SEND carries the flags, F_DELIVER does not. The data is
// 1..PLAT_NET_MAX_MESSAGE bytes.
struct Payload {
  uint32_t from = 0, to = 0, flags = 0;
  std::string data;
};
std::string SendBody(const Payload& m);
bool ReadSend(Reader r, Payload* out);
std::string DeliverBody(const Payload& m);
bool ReadDeliver(Reader r, Payload* out);

}  // namespace netwire
