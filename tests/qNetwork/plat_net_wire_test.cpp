// The session service's frame decoders and session tables on hand-made bytes:
// what a faulty or hostile peer may send is refused whole.
#include <gtest/gtest.h>

#include <string>

#include "plat_net_wire.h"

using namespace netwire;

namespace {

Op Create(uint8_t kind, uint32_t id, const char* name) {
  Op op;
  op.kind = kind;
  op.id = id;
  op.shortName = op.longName = name;
  return op;
}

Tables SessionOf(uint32_t maxPlayers, int players) {
  Tables t;
  t.desc.maxPlayers = maxPlayers;
  for (int i = 0; i < players; ++i) EXPECT_EQ(ApplyOp(t, Create(OP_CREATE_PLAYER, 0x10001 + i, "pilot")), PLAT_NET_OK);
  return t;
}

TEST(NetWire, TablesHoldNoMorePlayersThanTheSessionAllows) {
  Tables full = SessionOf(2, 2);
  EXPECT_EQ(ApplyOp(full, Create(OP_CREATE_PLAYER, 0x10009, "third")), PLAT_NET_ERR_CANTADDPLAYER);
  EXPECT_EQ(full.players.size(), 2u);
  EXPECT_EQ(full.desc.currentPlayers, 2u);
  EXPECT_EQ(ApplyOp(full, Create(OP_CREATE_GROUP, 0x10009, "Red")), PLAT_NET_OK);

  // A host's tables with two players in a session of one are refused whole.
  Tables sent = SessionOf(2, 2);
  sent.desc.maxPlayers = 1;
  sent.desc.currentPlayers = 1;
  std::string body = WelcomeBody(sent);
  Tables read;
  EXPECT_FALSE(ReadWelcome(Reader(body.data(), body.size()), &read));
  EXPECT_TRUE(read.players.empty());

  sent.desc.maxPlayers = 2;
  sent.desc.currentPlayers = 2;
  body = WelcomeBody(sent);
  ASSERT_TRUE(ReadWelcome(Reader(body.data(), body.size()), &read));
  EXPECT_EQ(read.players.size(), 2u);
}

}  // namespace
