// Countermeasures: what a release costs and leaves behind, the decoys'
// lifetime in the list, and the player's automatic release against the
// missiles closing on him.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "mission_options.h"
#include "seeker_fixture.h"

namespace {
using seektest::Seekers;

using Countermeasures = Seekers;

// The four cases share two aircraft and one decoy list. A store may drop by one just for the
// player with limited stores, yet each release must still add exactly one decoy, so a free release
// is told apart from one that did nothing.
TEST_F(Countermeasures, OnlyThePlayersOwnReleasesCountDown) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  CVehicle* enemy = Aircraft("fencer", {1000, 300, -400}, 25.0f, VEH_STATE_AI, 2);
  const struct {
    const char* what;
    CVehicle* v;
    int unlimited;
    int kind;
    int chaffLost, flaresLost;
  } cases[] = {
      {"the player's flare", player, 0, DECOY_FLARE, 0, 1},
      {"the player's chaff", player, 0, DECOY_CHAFF, 1, 0},
      {"the player's flare with unlimited stores", player, 1, DECOY_FLARE, 0, 0},
      {"a computer aircraft's chaff", enemy, 0, DECOY_CHAFF, 0, 0},
  };
  for (const auto& c : cases) {
    MissionOptions().ammo2 = static_cast<uint8_t>(c.unlimited);
    // Read again for each case, because earlier releases persist: when the fourth case starts, the
    // list already holds three decoys.
    const int chaff = c.v->chaffCount, flares = c.v->flareCount, decoys = DecoyCount();
    VehReleaseCountermeasure(c.v, c.kind);
    EXPECT_EQ(chaff - c.v->chaffCount, c.chaffLost) << c.what;
    EXPECT_EQ(flares - c.v->flareCount, c.flaresLost) << c.what;
    EXPECT_EQ(DecoyCount(), decoys + 1) << c.what;
  }
  // Leaves unlimited stores off whatever case the table ends with.
  MissionOptions().ammo2 = 0;
}

// The squared radii stand for 500 units on skill 0 and 130 units on skills 1 and 2.
TEST_F(Countermeasures, ADecoyLastsFourSecondsAndLuresFartherOnTheEasySkill) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  for (const auto& [skill, radiusSquared] : {std::pair{0, 250000.0f}, std::pair{1, 16900.0f}, std::pair{2, 16900.0f}}) {
    // Starts each skill with an empty list. DecoyFirst would otherwise return the decoy of the
    // skill before, since the list keeps the order of release.
    DecoySystemFree();
    DecoySystemInit();
    MissionOptions().enemySkill = static_cast<uint8_t>(skill);
    // A clock that is not zero shows that expiry is a point in time: 10 + 4 = 14. At zero, a
    // stored lifetime would look the same.
    g_qUtlClock.gameTotal = 10.0f;
    VehReleaseCountermeasure(player, DECOY_CHAFF);
    const CDecoy* d = DecoyFirst();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DECOY_CHAFF);
    EXPECT_EQ(d->owner, player->modelNode);
    EXPECT_FLOAT_EQ(d->lureRadiusSquared, radiusSquared) << "skill " << skill;
    EXPECT_FLOAT_EQ(d->expiry, 14.0f);
    EXPECT_EQ(qVecDistSq(&d->position, &player->position), 0.0f);
  }
  MissionOptions().enemySkill = 1;
}

TEST_F(Countermeasures, ExpiredDecoysLeaveTheListAndTheOthersKeepTheirOrder) {
  dwNode* owner = dwObject3DNew();
  const float lifetimes[] = {1.0f, 3.0f, 1.0f, 2.0f, 5.0f};
  // The x coordinate repeats the lifetime, so the survivors can be recognised by position. The
  // clock is still 0 here, which makes lifetime and expiry equal.
  for (float t : lifetimes) DecoyAdd(owner, DECOY_FLARE, {t, 0, 0}, t, 1.0f);
  // A decoy goes as soon as the clock reaches its expiry: at 1.0 both one-second decoys leave, one
  // from the head and one from the middle of the list. The last step empties it.
  const struct {
    float time;
    std::vector<float> left;
  } steps[] = {{0.5f, {1, 3, 1, 2, 5}}, {1.0f, {3, 2, 5}}, {2.5f, {3, 5}}, {10.0f, {}}};
  for (const auto& s : steps) {
    g_qUtlClock.gameTotal = s.time;
    DecoyExpireAll();
    std::vector<float> left;
    for (const CDecoy* d = DecoyFirst(); d; d = DecoyNext(d)) left.push_back(d->position.x);
    EXPECT_EQ(left, s.left) << "at " << s.time;
    EXPECT_EQ(DecoyCount(), static_cast<int>(s.left.size()));
  }
  // A full list refuses the next decoy rather than dropping one in use.
  for (int i = 0; i < DECOY_MAX; ++i) EXPECT_NE(DecoyAdd(owner, DECOY_CHAFF, {0, 0, 0}, 100.0f, 1.0f), 0u);
  // Handle 0 means refused, and the count must stay at the limit.
  EXPECT_EQ(DecoyAdd(owner, DECOY_CHAFF, {0, 0, 0}, 100.0f, 1.0f), 0u);
  EXPECT_EQ(DecoyCount(), DECOY_MAX);
  dwNodeDelete(owner);
}

// Missiles as their seekers see them this frame, around a player flying north
// at 25 units a second.
TEST_F(Countermeasures, TheAutomaticReleaseAnswersTheMissilesAboutToHit) {
  // The kind is the decoy that answers the seeker: flares for heat, chaff for radar.
  struct Missile {
    int kind;
    float behind;   // units behind the player
    float speed;
    bool atPlayer;
  };
  // The time to impact uses the closing speed. A missile 250 units behind at 120 closes at 95 and
  // needs about 2.6 s, so nothing is released, although 250 / 120 alone would give 2.1 s. Two heat
  // seekers still cost one flare.
  const struct {
    const char* what;
    std::vector<Missile> missiles;
    int chaff, flares;   // released
  } cases[] = {
      {"two heat seekers closing", {{DECOY_FLARE, 200, 400, true}, {DECOY_FLARE, 150, 400, true}}, 0, 1},
      {"a heat and a radar seeker", {{DECOY_FLARE, 200, 400, true}, {DECOY_CHAFF, 250, 400, true}}, 1, 1},
      {"beyond 300 units", {{DECOY_FLARE, 320, 2000, true}}, 0, 0},
      {"more than 2.5 s away", {{DECOY_FLARE, 250, 120, true}}, 0, 0},
      {"slower than the player", {{DECOY_CHAFF, 50, 20, true}}, 0, 0},
      {"aimed at someone else", {{DECOY_FLARE, 100, 400, false}}, 0, 0},
  };
  const qVec3 elsewhere{0, 0, 0};
  for (const auto& c : cases) {
    CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
    const int chaff = player->chaffCount, flares = player->flareCount;
    // Sized before the loop, so the addresses handed to MissileTrack do not move.
    std::vector<qWepProjectile> projectiles(c.missiles.size());
    // Missiles tracked in the previous case would otherwise count in this one.
    MissileTrackReset(nullptr);
    for (size_t i = 0; i < c.missiles.size(); ++i) {
      qWepProjectile& p = projectiles[i];
      p.position = {1000, 300, -2000 + c.missiles[i].behind};
      p.direction = {0, 0, -1};
      p.speed = c.missiles[i].speed;
      p.targetPosition = c.missiles[i].atPlayer ? &player->position : &elsewhere;
      MissileTrack(&p, c.missiles[i].kind, c.missiles[i].kind == DECOY_CHAFF, 0);
    }
    VehAutoCountermeasures(player);
    EXPECT_EQ(chaff - player->chaffCount, c.chaff) << c.what;
    EXPECT_EQ(flares - player->flareCount, c.flares) << c.what;
    // Nothing more within the second after a release, whatever closes.
    if (c.chaff + c.flares > 0) {
      // The missiles stay tracked and only the clock moves: 0.9 s after the release nothing more
      // goes, at 1.1 s the same threat draws another.
      g_veh.time += 0.9f;
      VehAutoCountermeasures(player);
      EXPECT_EQ(flares - player->flareCount, c.flares) << c.what;
      g_veh.time += 0.2f;
      VehAutoCountermeasures(player);
      EXPECT_GT(flares + chaff - player->flareCount - player->chaffCount, c.chaff + c.flares) << c.what;
    }
    // The next case gets a new player with unspent stores and a clock at zero.
    VehFreeLive();
    g_veh.time = 0.0f;
  }
}

// Both missiles are 100 units behind and close at 375 a second, so each alone would call for a
// release.
TEST_F(Countermeasures, NoAutomaticReleaseOfAKindThatIsUsedUp) {
  CVehicle* player = Aircraft("f18", {1000, 300, -2000}, 25.0f, VEH_STATE_PLAYER, 1);
  player->flareCount = 0;
  qWepProjectile heat{}, radar{};
  for (qWepProjectile* p : {&heat, &radar}) {
    p->position = {1000, 300, -1900};
    p->speed = 400.0f;
    p->targetPosition = &player->position;
  }
  MissileTrackReset(nullptr);
  MissileTrack(&heat, DECOY_FLARE, 0, 0);
  MissileTrack(&radar, DECOY_CHAFF, 1, 0);
  const int chaff = player->chaffCount;
  VehAutoCountermeasures(player);
  EXPECT_EQ(player->flareCount, 0);
  EXPECT_EQ(player->chaffCount, chaff - 1) << "the chaff still goes";
  player->chaffCount = 0;
  // Two seconds exceed the pause between releases, so only the empty stores can hold back the
  // decoy.
  g_veh.time += 2.0f;
  const int decoys = DecoyCount();
  VehAutoCountermeasures(player);
  EXPECT_EQ(DecoyCount(), decoys) << "nothing left to release";
}

}  // namespace
