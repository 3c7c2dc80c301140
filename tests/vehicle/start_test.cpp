// The player's start: launch points, the flying start, the restart after a loss.
#include <cmath>

#include "veh_start.h"
#include "world_fixture.h"

namespace {
using namespace vehtest;

class Start : public VehWorld {
 protected:
  dwNode* Marker(const char* name, qVec3 p, dwNode* parent = nullptr) {
    dwNode* n = dwObject3DNew();
    dwNodeSetDescription(n, name);
    if (parent) {
      dwObject3DAddChild(parent, n);
    } else {
      dwObject3DTranslate(n, p.x, p.y, p.z);
      dwWorldAddChild(world, n);
    }
    dwNodeUpdateQueued();
    return n;
  }
};

TEST_F(Start, TheFirstUsableLaunchEntryPlacesThePlayer) {
  CVehicle* p = PlayerJet({100, 0, -100}, 0.0f, 0);
  Marker("runway_start", {kRunwayX, 0.001f, kRunwayZ0 - 10});
  Marker("deck_start", {kDeckX, kDeckY, kDeckZ0 - 5});
  dwNode* closed = Marker("runway_open", {0, 0, 0});
  dwNodeSetActive(closed, 0);
  static const char* const kClosed[] = {"runway_open", nullptr};
  static const char* const kMissing[] = {"no_such_node", nullptr};
  static const char* const kRunway[] = {"runway_start", nullptr};
  static const char* const kDeck[] = {"deck_start", nullptr};
  static const char* const kNowhere[] = {"nowhere", nullptr};
  const VehLaunchEntry list[] = {{kClosed, kRunway}, {nullptr, kNowhere}, {kMissing, kDeck}, {nullptr, nullptr}};
  ASSERT_TRUE(VehPlaceAtStartPoint(p, list, 0));
  EXPECT_NEAR(p->position.x, kDeckX, 1e-3f) << "switched off, no node: on to an entry whose condition is missing";
  const VehLaunchEntry none[] = {{nullptr, nullptr}};
  const qVec3 before = p->position;
  EXPECT_FALSE(VehPlaceAtStartPoint(p, none, 0));
  EXPECT_EQ(p->position.x, before.x) << "an empty list leaves the position";
  EXPECT_FALSE(VehPlaceAtStartPoint(p, list, 7)) << "an index past the end";

  dwNodeSetActive(closed, 1);
  VehStartPlayer(nullptr, list, 0, 0);
  EXPECT_EQ(p->flightPhase, PHASE_RUNWAY);
  EXPECT_EQ(p->speedBrake, 1) << "parked with the brake on";
  EXPECT_EQ(p->gearFraction, 1.0f);
  EXPECT_FLOAT_EQ(p->fuel, p->internalFuel);
  VehStartPlayer(nullptr, list, 2, 0);
  EXPECT_EQ(p->flightPhase, PHASE_CARRIER);
  EXPECT_EQ(p->throttle, 1.0f);
}

TEST_F(Start, AFlyingStartAndARestartInTheAir) {
  CVehicle* p = PlayerJet({kRunwayX, 0.001f, kRunwayZ0 - 10}, 0.0f, 0);
  const VehStartRecord record{{1500, 200, -2500}, 0.0f, 1.5708f, 0.0f, 0.9f, 18.0f, 0.5f};
  VehStartPlayer(&record, nullptr, 0, 0);
  EXPECT_EQ(p->flightPhase, PHASE_AIRBORNE);
  EXPECT_NEAR(p->velocity.x, -18.0f, 1e-3f) << "heading west along the nose";
  EXPECT_EQ(p->gearFraction, 0.0f);
  EXPECT_FLOAT_EQ(p->throttle, 0.9f);
  EXPECT_FLOAT_EQ(p->fuel, p->internalFuel * 0.5f);
  Run(2.0f);
  EXPECT_NE(p->state, VEH_STATE_DEAD);
  p->state = VEH_STATE_DEAD;
  p->health = 0.0f;
  const float y = p->position.y;
  VehStartPlayer(nullptr, nullptr, 0, 0);
  EXPECT_EQ(p->state, VEH_STATE_PLAYER);
  EXPECT_NEAR(p->position.y, y + 100.0f, 1e-3f);
  EXPECT_NEAR(Speed(p), 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p->throttle, 0.4f);
  EXPECT_EQ(p->health, p->maxHealth);
}

}  // namespace
