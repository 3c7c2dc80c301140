// The game's sound-script hooks: flags read from a record, NOROGUE refused
// while the player has turned rogue.
#include <gtest/gtest.h>

#include <cstring>

#include "qReader.h"
#include "vehicle.h"

namespace {

// The words go in from list[1] on, and list[0] is left as qRdrMakeList made it. The caller frees
// the record with qRdrFree.
qRdrNode* Record(std::initializer_list<const char*> words) {
  qRdrNode* root = qRdrNewRoot();
  qRdrMakeList(root, static_cast<uint32_t>(words.size()));
  uint32_t i = 1;
  for (const char* w : words) qRdrMakeString(&root->value.list[i++], w, static_cast<uint32_t>(std::strlen(w)));
  return root;
}

// NOROGUE gives 1 and WINGMAN 2, so both together give 3; a record with neither key gives 0.
TEST(SoundHooks, FlagsFromRecordKeys) {
  struct Case {
    std::initializer_list<const char*> words;
    uint32_t flags;
  } cases[] = {
      {{"name", "beep"}, 0u},
      {{"NOROGUE", "1"}, 1u},
      {{"WINGMAN", "1"}, 2u},
      {{"WINGMAN", "1", "NOROGUE", "1"}, 3u},
  };
  for (const Case& c : cases) {
    qRdrNode* r = Record(c.words);
    EXPECT_EQ(VehReadWingmanFlags(r), c.flags);
    qRdrFree(r);
  }
}

TEST(SoundHooks, NoRogueRefusedOnlyForRoguePlayer) {
  VehSetPlayerRogueState(0);
  EXPECT_EQ(VehCheckNoRogue(1u, nullptr), 1);
  VehSetPlayerRogueState(2);
  EXPECT_EQ(VehCheckNoRogue(1u, nullptr), 0);
  EXPECT_EQ(VehCheckNoRogue(2u, nullptr), 1);
  // The rogue state outlives the test, so it is put back to 0 for whatever runs next.
  VehSetPlayerRogueState(0);
}

}  // namespace
