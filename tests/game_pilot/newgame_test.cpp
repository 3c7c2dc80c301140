// The new-game screen's lists: where the mission list stands for a pilot's
// results, and which files of "SavedGames" are pilots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fe_newgame.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Checks which rows the mission list shows for a pilot's results, and which names are taken from
// the files in the saved-games folder. The last won mission decides the list, with at most twelve
// rows visible: with index 13 won, 15 missions are offered, row 14 is selected and the first row
// is 15 - 12 = 3. After index 29 there is no further mission, so 29 itself stays selected.
TEST(NewGameMissions, TheMissionAfterTheLastOneWonIsOfferedAndSelected) {
  struct Case {
    const char* what;
    std::vector<int> done;  // indices of won missions
    NewGameMissionRange expected;  // count, visible, first, selected
  } cases[] = {
      {"none won", {}, {1, 1, 0, 0}},
      {"first three", {0, 1, 2}, {4, 4, 0, 3}},
      {"a gap takes the last won", {0, 4}, {6, 6, 0, 5}},
      {"past twelve rows", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {15, 12, 3, 14}},
      {"the last one only", {29}, {30, 12, 18, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PilotStatus status{};
    for (int i : c.done) status.results[i].done = 1;
    const NewGameMissionRange r = NewGameMissionsFor(status);
    EXPECT_EQ(r.count, c.expected.count);
    EXPECT_EQ(r.visible, c.expected.visible);
    EXPECT_EQ(r.first, c.expected.first);
    EXPECT_EQ(r.selected, c.expected.selected);
  }
}

TEST(NewGamePilots, OnlyPilotFilesAreListed) {
  const fs::path old = fs::current_path();
  const TempFolder temp("newgame-test");
  const fs::path dir = temp.Path();
  fs::create_directories(dir / "SavedGames");
  // The names are looked up relative to the working folder, which is put back at the end.
  fs::current_path(dir);
  EXPECT_TRUE(NewGamePilotNames().empty());
  for (const char* file : {"Bob.000", "Ann.000", "x.000.bak", "Bob.105", "Cid.000.tmp", "con.000", ".000"})
    std::ofstream(fs::path("SavedGames") / file) << "x";
  std::vector<std::string> names = NewGamePilotNames();
  // A folder is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob"}));
  fs::current_path(old);
}

}  // namespace
