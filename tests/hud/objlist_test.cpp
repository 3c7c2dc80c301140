// The objective and waypoint list: range and bearing from the player, the
// order of entries, selection stepping over invalid entries, promotion and
// demotion of objectives, labels, and the nearest landing zone.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "hud_objlist.h"
#include "objectives.h"
#include "vehicle.h"

namespace {

class ObjList : public ::testing::Test {
 protected:
  void SetUp() override {
    HudObjListClear();
    player_.position = {0, 50, 0};
    g_veh.player = &player_;
  }
  void TearDown() override {
    HudObjListClear();
    g_veh.player = nullptr;
  }
  // Makes an objective that can be selected as it stands. Tests then change its fields through the
  // returned reference, and the list sees the change because its entry points at the same object.
  CObjective& Objective(const char* name, int primary, qVec3 at) {
    objectives_.emplace_back();
    CObjective& o = objectives_.back();
    o.texts[0] = name;
    o.texts[1] = std::string("About ") + name;
    o.primary = primary;
    o.hasView = 1;
    o.viewPoint = at;
    o.eyePoint = {at.x + 10, at.y + 10, at.z + 10};
    return o;
  }
  // Returns -1 when no entry is selected, and the first one should several be marked.
  int SelectedIndex() {
    for (int i = 0; i < HudObjListCount(); ++i)
      if (HudObjListGet(i)->selected) return i;
    return -1;
  }
  CVehicle player_{};
  // The list and the tests hold pointers and references to the elements. Reserving 16 places keeps
  // emplace_back from moving them, so a test must not create more than 16 objectives.
  std::vector<CObjective> objectives_ = [] {
    std::vector<CObjective> v;
    v.reserve(16);
    return v;
  }();
};

TEST(ObjListRange, RangeAndBearingOfTargetsAroundThePlayer) {
  // The bearing runs clockwise from north and height plays no part. For (300, 0, -400) the
  // horizontal distance is 500 and the bearing atan2(300, 400) = 36.87 degrees. A target straight
  // above has no direction, so it gets the smallest distance, 0.1, and bearing 90.
  struct Case {
    qVec3 target;
    float range, bearing;
  } cases[] = {
      {{0, 0, -1000}, 5.399568f, 0.0f},    // north is world -z
      {{1000, 0, 0}, 5.399568f, 90.0f},    // east
      {{0, 0, 1000}, 5.399568f, 180.0f},   // south
      {{-1000, 0, 0}, 5.399568f, 270.0f},  // west
      {{0, 900, 0}, 0.1f * 0.005399568f, 90.0f},  // straight above: no horizontal distance
      {{300, 0, -400}, 500 * 0.005399568f, 36.869897f},
  };
  for (const Case& c : cases) {
    // No valid range or bearing is negative, so an output left unwritten shows up as -1.
    float range = -1, bearing = -1;
    HudObjRangeBearing(qVec3{0, 0, 0}, c.target, &range, &bearing);
    EXPECT_NEAR(range, c.range, 1e-5f) << c.target.x << " " << c.target.z;
    EXPECT_NEAR(bearing, c.bearing, 1e-3f) << c.target.x << " " << c.target.z;
  }
}

TEST_F(ObjList, AnEmptyListSelectsNothing) {
  EXPECT_EQ(HudObjListCount(), 0);
  EXPECT_EQ(HudObjListCurrent(), nullptr);
  // Stepping through an empty list has to return without looking for an entry.
  HudObjListNext();
  HudObjListPrevious();
  EXPECT_EQ(HudObjListSelectNearest(), 0);
  // With no landing zone the range is the largest float, so any comparison for a nearer one still
  // works.
  EXPECT_EQ(HudObjListNearestLandingRange(), FLT_MAX);
}

TEST_F(ObjList, EntriesSortByKindThenOrderAndCarryTheirLabels) {
  MissionMarker wp;
  wp.pos = {100, 0, -100};
  wp.desc = "Runway";
  // Entries go in roughly backwards by kind, so the expected order can only come from the sort.
  HudObjListAdd(OBJE_LANDING, nullptr, 0, nullptr);
  HudObjListAdd(OBJE_WAYPOINT, &wp, 0, nullptr);
  HudObjListAdd(OBJE_SECONDARY, &Objective("Patrol", 0, {0, 0, -10}), 0, nullptr);
  HudObjListAdd(OBJE_PRIMARY, &Objective("Hangars", 1, {0, 0, -20}), 0, nullptr);
  HudObjListAdd(OBJE_LANDING, nullptr, 0, "Deck");
  HudObjListSort();
  const char* labels[] = {"PRI Hangars", "SEC Patrol", "WP Runway", "LZ Runway", "LZ Deck"};
  // Each kind has its own block of a hundred ids, and entries of one kind count up in the order
  // they were added. The two landing zones get 300 and 301 although other kinds were added between
  // them.
  const int ids[] = {0, 100, 200, 300, 301};
  ASSERT_EQ(HudObjListCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(HudObjListGet(i)->label, labels[i]);
    EXPECT_EQ(HudObjListGet(i)->id, ids[i]);
  }
  EXPECT_EQ(HudObjListGet(0)->text, "About Hangars");
  EXPECT_TRUE(HudObjListGet(2)->text.empty());
  // The waypoint's eye is its view-from offset (100, 100, 100 by default) above it.
  EXPECT_FLOAT_EQ(HudObjListGet(2)->eye.x, 200.0f);
  EXPECT_FLOAT_EQ(HudObjListGet(2)->eye.y, 100.0f);
  EXPECT_FLOAT_EQ(HudObjListGet(2)->eye.z, 0.0f);
}

TEST_F(ObjList, NextAndPreviousStepOnlyOntoValidEntries) {
  // Four objectives of which only the third may be selected.
  CObjective* o[4];
  for (int i = 0; i < 4; ++i) {
    o[i] = &Objective("O", 1, {0, 0, -100.0f * (i + 1)});
    HudObjListAdd(OBJE_PRIMARY, o[i], 0, nullptr);
  }
  // Each of the three fails for a different reason: dormant, without a view, or invisible.
  o[0]->state = OBJ_DORMANT;
  o[1]->hasView = 0;
  o[3]->invisible = 1;
  HudObjListSort();
  HudObjListSelectFirst();
  EXPECT_EQ(SelectedIndex(), 2);
  // From index 2, next passes 3, wraps round and passes 0 and 1 before it is back at 2. Previous
  // makes the same round the other way.
  for (int step = 0; step < 5; ++step) {
    HudObjListNext();
    EXPECT_EQ(SelectedIndex(), 2) << "next, step " << step;
    HudObjListPrevious();
    EXPECT_EQ(SelectedIndex(), 2) << "previous, step " << step;
  }
  o[2]->state = OBJ_DONE;
  // No entry qualifies now, so the search must give up after one round instead of looping for
  // ever.
  HudObjListNext();
  EXPECT_EQ(SelectedIndex(), 2) << "with nothing valid the selection stays";
}

TEST_F(ObjList, UpdateMeasuresFromThePlayerAndCompletionMovesTheSelection) {
  CObjective& near = Objective("Near", 1, {0, 0, -200});
  CObjective& far = Objective("Far", 1, {2000, 0, 0});
  MissionMarker wp;
  wp.pos = {0, 0, 500};
  // The far objective is added first and so sorts first. SelectFirst picks it although the other
  // one is nearer.
  HudObjListAdd(OBJE_PRIMARY, &far, 0, nullptr);
  HudObjListAdd(OBJE_PRIMARY, &near, 0, nullptr);
  HudObjListAdd(OBJE_WAYPOINT, &wp, 0, nullptr);
  HudObjListSort();
  HudObjListSelectFirst();
  HudObjListUpdate(-1);
  EXPECT_EQ(HudObjListCurrent()->label, "PRI Far");
  // The player is 50 units above the target. Counting that height would add about 0.003 to the
  // range, well beyond the tolerance.
  EXPECT_NEAR(HudObjListGet(0)->range, 2000 * 0.005399568f, 1e-4f);
  EXPECT_NEAR(HudObjListGet(0)->bearing, 90.0f, 1e-3f);
  EXPECT_NEAR(HudObjListGet(1)->bearing, 0.0f, 1e-3f);
  EXPECT_NEAR(HudObjListGet(2)->bearing, 180.0f, 1e-3f);
  // The selected one done: the nearest open primary follows; then the waypoint.
  far.state = OBJ_DONE;
  HudObjListUpdate(-1);
  EXPECT_EQ(HudObjListCurrent()->label, "PRI Near");
  near.state = OBJ_DONE;
  HudObjListUpdate(-1);
  // The marker has no description, so its label is the bare prefix. The waypoint can still be
  // selected after both objectives are done.
  EXPECT_EQ(HudObjListCurrent()->label, "WP ");
}

TEST_F(ObjList, AnObjectiveThatStopsBeingPrimaryMovesAmongTheSecondaries) {
  CObjective& a = Objective("Alpha", 1, {0, 0, -10});
  CObjective& b = Objective("Bravo", 1, {0, 0, -20});
  CObjective& c = Objective("Charlie", 0, {0, 0, -30});
  HudObjListAdd(OBJE_PRIMARY, &a, 0, nullptr);
  HudObjListAdd(OBJE_PRIMARY, &b, 0, nullptr);
  HudObjListAdd(OBJE_SECONDARY, &c, 0, nullptr);
  HudObjListSort();
  a.primary = 0;
  // The update itself notices the changed flag, relabels the entry and moves it. No further call
  // to HudObjListSort is needed.
  HudObjListUpdate(-1);
  ASSERT_EQ(HudObjListCount(), 3);
  EXPECT_EQ(HudObjListGet(0)->label, "PRI Bravo");
  EXPECT_EQ(HudObjListGet(1)->label, "SEC Charlie");
  EXPECT_EQ(HudObjListGet(2)->label, "SEC Alpha");
  EXPECT_EQ(HudObjListGet(2)->type, OBJE_SECONDARY);
  // Alpha was added before Charlie but takes a new id behind the existing secondaries, so a later
  // sort keeps it last.
  EXPECT_GT(HudObjListGet(2)->id, HudObjListGet(1)->id);
  // And back: a secondary made primary goes behind the primaries.
  c.primary = 1;
  HudObjListUpdate(-1);
  EXPECT_EQ(HudObjListGet(0)->label, "PRI Bravo");
  EXPECT_EQ(HudObjListGet(1)->label, "PRI Charlie");
  EXPECT_EQ(HudObjListGet(2)->label, "SEC Alpha");
}

TEST_F(ObjList, TheNearestLandingZoneWhateverTheOrder) {
  dwNode* none = nullptr;
  HudObjListAdd(OBJE_LANDING, none, 0, "Far");
  HudObjListAdd(OBJE_LANDING, none, 0, "Near");
  // The targets are set by hand, about 926 units north and 556 units east, which makes ranges of 5
  // and 3. The nearer zone is second, so taking the first landing entry would fail.
  HudObjListGet(0)->target = {0, 0, -5.0f / 0.005399568f};
  HudObjListGet(1)->target = {3.0f / 0.005399568f, 0, 0};
  // The ranges have to be measured again after the targets change, before the nearest zone is
  // asked for.
  HudObjListUpdate(-1);
  EXPECT_NEAR(HudObjListNearestLandingRange(), 3.0f, 1e-4f);
  EXPECT_EQ(HudObjListSelectNearest(), 1);
  EXPECT_EQ(HudObjListCurrent()->label, "LZ Near");
}

}  // namespace
