// The bounded byte readers every format and the wire read with: a field that
// does not fit fails the whole record, and a count from outside is checked
// against the bytes left without overflowing.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "qBytes.h"

namespace {

TEST(BoundedBytes, FieldsAreLittleEndianAndAShortFieldFailsTheRest) {
  const uint8_t b[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA};
  qbytes::Reader r(b, sizeof b);
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0x12345678u);
  EXPECT_EQ(r.F32(), 1.0f);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.U16(), 0);  // one byte left
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.U8(), 0);   // the byte that is there no longer reads
  EXPECT_EQ(r.Take(0), nullptr);
  EXPECT_FALSE(r.Done());
}

TEST(BoundedBytes, RoomNeverOverflows) {
  const uint8_t b[16] = {};
  qbytes::Reader r(b, sizeof b);
  r.Take(4);
  struct Case { size_t count, each; bool room; } cases[] = {
      {3, 4, true}, {4, 4, false}, {12, 1, true}, {13, 1, false},
      {std::numeric_limits<size_t>::max(), 8, false}, {std::numeric_limits<size_t>::max() / 4 + 1, 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.Room(c.count, c.each), c.room) << c.count << " x " << c.each;
  EXPECT_TRUE(r.ok);
}

TEST(BoundedBytes, FileRoomIsWhatFollowsThePosition) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const uint8_t b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(std::fwrite(b, 1, sizeof b, f), sizeof b);
  std::fseek(f, 2, SEEK_SET);
  EXPECT_EQ(qbytes::FileBytesLeft(f), 8);
  EXPECT_EQ(std::ftell(f), 2);
  qbytes::FileReader r(f);
  EXPECT_TRUE(r.Room(2, 4));
  EXPECT_FALSE(r.Room(3, 3));
  EXPECT_FALSE(r.Room(-1, 1));
  uint8_t out[6];
  EXPECT_TRUE(r.Read(out, 6));
  EXPECT_EQ(out[0], 3);
  EXPECT_FALSE(r.Room(3, 1));
  EXPECT_FALSE(r.Read(out, 3));  // two bytes left
  EXPECT_FALSE(r.Read(out, 1));  // and the failure stays
  std::fclose(f);
}

}  // namespace
