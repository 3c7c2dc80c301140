// The mission options record: its chunk is the record byte for byte, and its
// reinforcement type list is its own, freed by a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mission_options.h"

namespace {

TEST(MissionOptionsRecord, EachSwitchOfTheChunkIsTheRecordsByteAtTheSameOffset) {
  CMissionOptions o;
  o.AddType("su25");
  uint8_t* bytes[] = {&o.playerSpeed, &o.spare, &o.brs,  &o.autoChaffFlares, &o.autoGear, &o.defaultView,
                      &o.iaEnemy1,    &o.iaEnemy2, &o.ammoMode, &o.ammo1,    &o.ammo2,    &o.fuel,
                      &o.noTimeLimit, &o.instantAction, &o.mpSpeed, &o.weather};
  for (size_t i = 0; i < sizeof bytes / sizeof bytes[0]; ++i) *bytes[i] = static_cast<uint8_t>(0x40 + i);
  o.enemyLevel = 0x01020304;
  o.timeLimit = 600.0f;
  o.mpRadarRange = -2;
  uint8_t chunk[MISSION_OPTIONS_SIZE];
  o.Encode(chunk);
  uint8_t record[MISSION_OPTIONS_SIZE];
  std::memcpy(record, &o, sizeof record);
  // The padding after bytes 24, 32, 48 and 56 holds whatever memory held; the chunk writes it as zero.
  const auto padding = [](int at) {
    return (at >= 25 && at < 28) || (at >= 33 && at < 36) || (at >= 49 && at < 52) || at >= 57;
  };
  for (int at = 4; at < MISSION_OPTIONS_SIZE; ++at) {
    if (!padding(at)) {
      EXPECT_EQ(chunk[at], record[at]) << "offset " << at;
    }
  }
  EXPECT_EQ(chunk[20], 0x48) << "the ammunition mode";
  EXPECT_EQ(chunk[0] | chunk[1] | chunk[2] | chunk[3], 0) << "the type list's handle reached the chunk";
}

TEST(MissionOptionsRecord, TypeListsAreHeldApartAndEndWithANull) {
  CMissionOptions a, b;
  EXPECT_EQ(a.Types(), nullptr);
  ASSERT_EQ(a.AddType("ka50"), 1);
  ASSERT_EQ(b.AddType("harrier"), 1);
  EXPECT_STREQ(a.Types()[0], "ka50");
  EXPECT_STREQ(b.Types()[0], "harrier");
  for (int i = 1; i < MISSION_OPTIONS_TYPES - 1; ++i) EXPECT_EQ(a.AddType(std::to_string(i).c_str()), 1) << i;
  EXPECT_EQ(a.AddType("one too many"), 0);
  EXPECT_EQ(a.Types()[MISSION_OPTIONS_TYPES - 1], nullptr);
  a.Reset();
  EXPECT_EQ(a.Types(), nullptr);
  EXPECT_STREQ(b.Types()[0], "harrier") << "a reset freed another record's list";

  // The lists run out before the handles do: a record without one stays without.
  CMissionOptions more[MISSION_OPTIONS_LISTS];
  int held = 0;
  for (CMissionOptions& m : more) held += m.AddType("f7");
  EXPECT_LT(held, MISSION_OPTIONS_LISTS) << "b holds a list too";
  for (CMissionOptions& m : more) {
    if (!m.Types()) {
      EXPECT_EQ(m.AddType("f7"), 0);
    }
  }
}

}  // namespace
