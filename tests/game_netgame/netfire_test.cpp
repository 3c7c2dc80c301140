// Guided launches and losses in a running two-player game with the
// mission's weapons: the player's launches are told to the other player,
// the other player's launches are replayed from his aircraft here, and
// nothing else may fire.
#include <cmath>

#include "hud.h"
#include "netgame_two_players.h"
#include "qClass.h"
#include "qEffAnim.h"
#include "qEffect.h"
#include "qModel.h"
#include "qWeapon.h"
#include "turret.h"
#include "veh_events.h"
#include "weapon.h"

namespace nettest {
namespace {

dwNode* Model(dwNode* world, const char* name, const qVec3& at) {
  dwNode* node = dwObject3DNew();
  dwNodeSetDescription(node, name);
  Model3D* box = dModModelNew();
  const qVec3 lo{-1, -1, -1}, hi{1, 1, 1};
  dModVertexAdd(box, &lo);
  dModVertexAdd(box, &hi);
  dwNodeSetModel(node, box);
  dwObject3DTranslate(node, at.x, at.y, at.z);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, node);
  return node;
}

class ArmedTwoPlayers : public TwoPlayers {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TwoPlayers::SetUp());
    dwNodePoolFree();
    dModTerm();
    dModInit();
    dModSetModel3DArraySize(256);
    dModArraysAlloc();
    dwSetNodeArraySize(1024);
    dwNodePoolInit(DW_NODE_POOL_DEFAULT);
    qRdrNode* consts = qRdrLoad("player.qrd");
    ASSERT_NE(consts, nullptr);
    VehReadPlayerConsts(consts, 1);
    qRdrFree(consts);
    m_world = dwWorldNew();
    dwWorldSetExtents(m_world, 8000.0f, -8000.0f);
    VehSimReset(m_world);
    g_veh.multiplayer = 1;
    for (const char* name : {"bomb", "missile", "rocket"}) dwNodeSetDescription(dwObject3DNew(), name);
    qWepInit();
    // A network game's weapons: every shot is asked about first.
    ASSERT_EQ(qWepLoad(m_world, "weapons.qrd", 1, WpnReadWeaponInfo), 0);
    ASSERT_GT(VehLoadTypes(1), 0);
    Model(m_world, "wingman_01", {0, -500, 0});
    CVehicle* jet = VehAddLive(VehTypeFind("f18"));
    VehBindToNode(jet, Model(m_world, "f18", {2000, 365, -1300}));
    jet->ownsModelNode = 1;
    jet->state = VEH_STATE_PLAYER;
    g_veh.player = g_veh.controlled = g_veh.viewed = jet;
    g_veh.time = 0.0f;
    ASSERT_TRUE(NetGameSetupMission());
    ASSERT_EQ(NetGamePlayers().front()->vehicle, jet);
  }

  void TearDown() override {
    TwoPlayers::TearDown();
    qEffAnimFreeAll();
    qWepUnload();
    dwNodePoolFree();
    dModTerm();
  }

  // The peer's aircraft appears here with its first state.
  CVehicle* PeerAircraft(const qVec3& at) {
    NetPlayerState s;
    s.position = at;
    s.health = 1.0f;
    NetMsgBuffer m;
    const uint32_t size = NetEncodePlayerState(&m, m_peerPlayer, s);
    qNetDispatch(m_peerPlayer, m.bytes, size);
    const CNetPlayer* p = NetGameFindPlayer(m_peerPlayer);
    return p ? p->vehicle : nullptr;
  }

  int DispatchFire(const NetFire& fire) {
    NetMsgBuffer m;
    const uint32_t size = NetEncodeFire(&m, m_peerPlayer, fire);
    return NetMsgReceive(m_peerPlayer, m.bytes, size);
  }

  std::vector<NetFire> FiresReceived() {
    std::vector<NetFire> out;
    for (const Received& r : m_peer->Messages())
      if (r.bytes.size() >= 2 && r.bytes[0] == NET_MSG_FIRE) out.push_back(NetDecodeFire(r.bytes.data()));
    return out;
  }

  static int IndexOf(const char* weapon) {
    for (int i = 0; i < qWepDefinitionCount(); ++i)
      if (qWepDefinitionAt(i) == qWepFind(weapon)) return i;
    return -1;
  }

  qWepProjectile* Shoot(const char* weapon, const CVehicle* shooter) {
    const qVec3 dir{0, 0, -1}, velocity{};
    return qWepFire(qWepFind(weapon), shooter->modelNode, nullptr, &shooter->position, &dir, &velocity,
                    static_cast<uint32_t>(shooter->id), nullptr);
  }

  // The network map's animation file as the game builds it, bound to this
  // world under the name the mission's world has.
  void LoadMapAnims() {
    dwNodeSetDescription(m_world, "world1");
    qEffInit();
    qEffSetWorld(m_world);
    for (const char* effect : {"fx_boom", "fx_smoke"}) Model(m_world, effect, {0, -600, 0});
    qEffLoadEffects(m_world, nullptr, "effects.qrd");   // the fireball of the deaths
    ASSERT_EQ(qEffSetAnimQbdFile("../data/c1/m89/anim.qrd"), 0);
    ASSERT_EQ(qEffAnimLoadAll(nullptr), 0);
  }

  dwNode* m_world = nullptr;
};

TEST_F(ArmedTwoPlayers, ThePlayersGuidedLaunchIsToldToTheOthersAndHisGunIsNot) {
  CVehicle* jet = g_veh.player;
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  // At the other player's aircraft.
  jet->targetPosition = &other->aimPoint;
  jet->targetVelocity = &other->velocity;
  const qWepProjectile* missile = Shoot("wep_04", jet);
  ASSERT_NE(missile, nullptr);
  EXPECT_EQ(missile->seekerData, 0x1000000u);
  // At a point on the ground, then at nothing.
  const qVec3 ground{1800, 0, -900};
  jet->targetPosition = &ground;
  jet->targetVelocity = nullptr;
  ASSERT_NE(Shoot("wep_05", jet), nullptr);
  jet->targetPosition = nullptr;
  ASSERT_NE(Shoot("wep_04", jet), nullptr);
  ASSERT_NE(Shoot("wep_00", jet), nullptr) << "the gun fires without asking anyone";
  ASSERT_TRUE(PumpUntil([&] { return FiresReceived().size() >= 3; }));
  const std::vector<NetFire> fires = FiresReceived();
  ASSERT_EQ(fires.size(), 3u) << "the gun's round goes with the player's state, not as a launch";
  EXPECT_EQ(fires[0].weapon, static_cast<uint32_t>(IndexOf("wep_04")));
  EXPECT_EQ(fires[0].targetKind, NET_TARGET_PLAYER);
  EXPECT_EQ(fires[0].targetPlayer, m_peerPlayer);
  EXPECT_EQ(fires[1].weapon, static_cast<uint32_t>(IndexOf("wep_05")));
  EXPECT_EQ(fires[1].targetKind, NET_TARGET_POSITION);
  EXPECT_FLOAT_EQ(fires[1].targetPosition.x, 1800.0f);
  EXPECT_FLOAT_EQ(fires[1].targetPosition.z, -900.0f);
  EXPECT_EQ(fires[2].targetKind, NET_TARGET_NONE);
}

TEST_F(ArmedTwoPlayers, NoOtherShooterMayLaunch) {
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Shoot("wep_04", other), nullptr) << "a remote aircraft launches only what its player's message replays";
  // A turret fires with no vehicle (seeker data 0): its missile is nobody's
  // launch, least of all the player's; its gun fires.
  const qVec3 at{0, 100, 0}, dir{0, 0, -1};
  for (uint32_t shooter : {0x7777u, 0u})
    EXPECT_EQ(qWepFire(qWepFind("wep_04"), nullptr, nullptr, &at, &dir, nullptr, shooter, nullptr), nullptr) << shooter;
  EXPECT_NE(qWepFire(qWepFind("wep_00"), nullptr, nullptr, &at, &dir, nullptr, 0, nullptr), nullptr);
}

TEST_F(ArmedTwoPlayers, TheOtherPlayersLaunchLeavesHisAircraftForWhatHeAimedAt) {
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  other->slots[4].ammunition = 0.0f;   // a store it had used up does not stop the replay
  NetFire fire;
  fire.weapon = static_cast<uint32_t>(IndexOf("wep_04"));
  fire.targetKind = NET_TARGET_POSITION;
  fire.targetPosition = {2600, 10, -1500};
  EXPECT_EQ(DispatchFire(fire), 1);
  const qWepProjectile* missile = qWepFind("wep_04")->live;
  ASSERT_NE(missile, nullptr);
  EXPECT_EQ(missile->owner, other->modelNode);
  EXPECT_EQ(missile->seekerData, 0x2000000u);
  ASSERT_NE(missile->targetPosition, nullptr);
  EXPECT_FLOAT_EQ(missile->targetPosition->x, 2600.0f);
  EXPECT_FLOAT_EQ(missile->targetPosition->z, -1500.0f);

  fire.weapon = static_cast<uint32_t>(IndexOf("wep_05"));
  fire.targetKind = NET_TARGET_PLAYER;
  fire.targetPlayer = qNetGetLocalPlayerId();
  EXPECT_EQ(DispatchFire(fire), 1);
  const qWepProjectile* atMe = qWepFind("wep_05")->live;
  ASSERT_NE(atMe, nullptr);
  EXPECT_EQ(atMe->targetPosition, &g_veh.player->aimPoint);
  EXPECT_EQ(other->targetPosition, nullptr) << "the replay leaves no aim behind on the aircraft";
}

TEST_F(ArmedTwoPlayers, ALaunchOfAWeaponTheAircraftDoesNotCarryIsDropped) {
  ASSERT_NE(PeerAircraft({2500, 365, -1300}), nullptr);
  NetFire fire;
  for (uint32_t weapon : {static_cast<uint32_t>(qWepDefinitionCount()), 0xFFFFFFFFu,
                          static_cast<uint32_t>(IndexOf("wep_10"))}) {
    fire.weapon = weapon;
    EXPECT_EQ(DispatchFire(fire), 0) << weapon;
  }
  for (int i = 0; i < qWepDefinitionCount(); ++i) EXPECT_EQ(qWepDefinitionAt(i)->live, nullptr);
}

TEST_F(ArmedTwoPlayers, ALaunchFromAPlayerWithoutAnAircraftChangesNothing) {
  NetFire fire;
  fire.weapon = static_cast<uint32_t>(IndexOf("wep_04"));
  EXPECT_EQ(DispatchFire(fire), 0);
  EXPECT_EQ(qWepFind("wep_04")->live, nullptr);
}

TEST_F(ArmedTwoPlayers, DecoysAreReleasedOnBothSides) {
  DecoySystemInit();
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  VehReleaseCountermeasure(g_veh.player, DECOY_FLARE);
  VehReleaseCountermeasure(g_veh.player, DECOY_CHAFF);
  VehReleaseCountermeasure(other, DECOY_CHAFF);   // a remote aircraft's decoy is its own player's to tell
  std::vector<uint32_t> kinds;
  ASSERT_TRUE(PumpUntil([&] {
    kinds.clear();
    for (const Received& r : m_peer->Messages())
      if (r.bytes[0] == NET_MSG_COUNTERMEASURE) kinds.push_back(NetDecodeCountermeasure(r.bytes.data()));
    return kinds.size() >= 2;
  }));
  EXPECT_EQ(kinds, (std::vector<uint32_t>{NET_DECOY_FLARE, NET_DECOY_CHAFF}));

  NetMsgBuffer m;
  const uint32_t size = NetEncodeCountermeasure(&m, m_peerPlayer, NET_DECOY_FLARE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(NetMsgReceive(m_peerPlayer, m.bytes, size), 1);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("decoy: flare from f18"), std::string::npos) << log;
  DecoySystemFree();
}

// Shot down, the player flies again when his death anim says so: from a
// start clear of the others, which they see him snap to; until then the
// other side keeps his wreck.
TEST_F(ArmedTwoPlayers, AShotDownPlayerFliesAgainFromANewStartThatTheOthersSee) {
  CVehicle* jet = g_veh.player;
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  NetGameFrame();
  VehKill(jet);
  NetGameFrame();
  ASSERT_EQ(jet->state, VEH_STATE_DEAD);
  VehOnScriptEvent(nullptr, jet->modelNode, 12);
  EXPECT_NE(jet->state, VEH_STATE_DEAD);
  EXPECT_FLOAT_EQ(jet->health, jet->maxHealth);
  testing::internal::CaptureStdout();
  NetGameFrame();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("net: starts at"), std::string::npos) << log;
  EXPECT_NEAR(std::hypot(jet->position.x - 2500.0f, jet->position.z + 1300.0f), 1853.1f, 1.0f);
  EXPECT_NEAR(jet->position.y, 365.7f, 0.1f);
  ASSERT_TRUE(PumpUntil([&] {
    for (const Received& r : m_peer->Messages())
      if (r.bytes[0] == NET_MSG_PLAYER_STATE) {
        const NetPlayerState s = NetDecodePlayerState(r.bytes.data());
        if ((s.flags & NET_STATE_SNAP) && std::fabs(s.position.x - jet->position.x) < 0.01f) return true;
      }
    return false;
  })) << "the new start is sent to be snapped to";
}

// Shot down by the other player's word, the aircraft is lost at once, with
// the kill camera on it and its health whole again for its player's next
// life; with no death anim to wait for, his next state brings it back.
TEST_F(ArmedTwoPlayers, TheOthersAircraftShotDownIsWatchedAndWithoutAnAnimComesBackAtOnce) {
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  NetMsgBuffer m;
  uint32_t size = NetEncodeKill(&m, m_peerPlayer, qNetGetLocalPlayerId());
  EXPECT_EQ(NetMsgReceive(m_peerPlayer, m.bytes, size), 1);
  EXPECT_EQ(other->state, VEH_STATE_DEAD) << "lost before any state of its player can refill it";
  EXPECT_TRUE(other->destroyed);
  EXPECT_FLOAT_EQ(other->health, other->maxHealth);
  EXPECT_EQ(CamKillCamVehicle(), other);
  NetPlayerState s;
  s.position = {600, 365, -2000};
  s.health = other->maxHealth;
  size = NetEncodePlayerState(&m, m_peerPlayer, s);
  qNetDispatch(m_peerPlayer, m.bytes, size);
  EXPECT_EQ(other->state, VEH_STATE_NETWORK);
  EXPECT_FALSE(other->destroyed);
  size = NetEncodeKill(&m, m_peerPlayer, qNetGetLocalPlayerId());
  NetMsgReceive(m_peerPlayer, m.bytes, size);
  EXPECT_EQ(other->state, VEH_STATE_DEAD) << "and it can be shot down again";
  EXPECT_EQ(NetGameFindPlayer(qNetGetLocalPlayerId())->score, 2u);
}

// The player's own loss in a network game refills his aircraft too, and no
// kill camera turns to it.
TEST_F(ArmedTwoPlayers, ThePlayersLossRefillsHisAircraftWithoutTheKillCamera) {
  CVehicle* jet = g_veh.player;
  CamEndKillCam(CamKillCamVehicle());
  jet->health = 0.0f;
  VehKill(jet);
  EXPECT_EQ(jet->state, VEH_STATE_DEAD);
  EXPECT_FLOAT_EQ(jet->health, jet->maxHealth);
  EXPECT_EQ(CamKillCamVehicle(), nullptr);
}

// Shot down, the other player's aircraft plays its own anim, "mpwingman":
// a fireball, then its wreck is gone; the player's own death anim, whose
// events fly the player again, stays where it is. The wreck stays out of
// the game, out of sight and beyond reach of any shot, until the anim has
// played out past its player's new start; then the next state puts it
// back, once, at that start.
TEST_F(ArmedTwoPlayers, TheOthersAircraftShotDownIsBackWhenItsOwnAnimHasPlayedOut) {
  ASSERT_NO_FATAL_FAILURE(LoadMapAnims());
  CVehicle* other = PeerAircraft({2500, 365, -1300});
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(qEffAnimFindForNode("mpwingman", 9, other->modelNode), nullptr) << "nothing plays before the loss";
  EXPECT_TRUE(other->modelNode->flags & dwFlag::active);
  NetMsgBuffer m;
  uint32_t size = NetEncodeKill(&m, m_peerPlayer, qNetGetLocalPlayerId());
  ASSERT_EQ(NetMsgReceive(m_peerPlayer, m.bytes, size), 1);
  const qEffAnim* death = qEffAnimFindForNode("mpwingman", 9, other->modelNode);
  ASSERT_NE(death, nullptr);
  EXPECT_EQ(death->state, Q_ANIM_RUNNING);
  EXPECT_EQ(qEffAnimFindForNode("f18", 3, other->modelNode), nullptr);
  EXPECT_EQ(CamKillCamVehicle(), other);

  NetPlayerState s;
  s.position = {2400, 365, -1300};
  s.health = other->maxHealth;
  auto sendState = [&] {
    size = NetEncodePlayerState(&m, m_peerPlayer, s);
    qNetDispatch(m_peerPlayer, m.bytes, size);
  };
  g_qUtlClock.gameDelta = 0.1f;
  float seconds = 0.0f;
  for (; seconds < 2.75f; seconds += 0.1f) {
    dwNodeRunActionCallbacks();
    // Its player flies again from a new start, which he sends to be snapped to.
    s.flags = seconds > 2.35f && seconds < 2.45f ? NET_STATE_SNAP : 0;
    if (seconds > 2.35f) s.position = {600, 365, -2000};
    sendState();
    ASSERT_EQ(other->state, VEH_STATE_DEAD) << seconds << " s";
    ASSERT_TRUE(other->destroyed) << seconds << " s";
    if (seconds > 0.35f) {
      ASSERT_FALSE(other->modelNode->flags & dwFlag::active) << seconds << " s: the wreck is gone";
    }
  }
  const float before = other->health;
  VehOnHit(other, qWepFind("wep_00"), nullptr, 5.0f);
  EXPECT_FLOAT_EQ(other->health, before) << "a wreck out of sight takes no hits";
  // A second word of the same loss plays no second fireball.
  size = NetEncodeKill(&m, m_peerPlayer, qNetGetLocalPlayerId());
  NetMsgReceive(m_peerPlayer, m.bytes, size);
  EXPECT_EQ(death->next, nullptr);

  for (; seconds < 3.5f && death->state == Q_ANIM_RUNNING; seconds += 0.1f) dwNodeRunActionCallbacks();
  g_qUtlClock.gameDelta = 0.0f;
  ASSERT_NE(death->state, Q_ANIM_RUNNING);
  EXPECT_GT(seconds, 2.75f) << "the anim outlasts its player's new start";
  EXPECT_FALSE(other->modelNode->flags & dwFlag::active) << "nothing comes back before its player's next state";
  s.position = {610, 365, -2000};
  sendState();
  EXPECT_EQ(other->state, VEH_STATE_NETWORK);
  EXPECT_TRUE(other->modelNode->flags & dwFlag::active);
  EXPECT_FALSE(other->destroyed);
  VehApplyNetworkState(other);
  EXPECT_FLOAT_EQ(other->position.x, 610.0f) << "the snap sent while it was out still holds";
  VehOnHit(other, qWepFind("wep_00"), nullptr, 5.0f);
  EXPECT_FLOAT_EQ(other->health, other->maxHealth - 5.0f) << "back in the game, it can be hit";
  size = NetEncodeKill(&m, m_peerPlayer, qNetGetLocalPlayerId());
  NetMsgReceive(m_peerPlayer, m.bytes, size);
  EXPECT_EQ(other->state, VEH_STATE_DEAD);
  EXPECT_EQ(qEffAnimFindForNode("mpwingman", 9, other->modelNode)->state, Q_ANIM_RUNNING) << "and lost again";
}

// The computer's turrets have no part in a network game.
TEST_F(ArmedTwoPlayers, TheMissionsTurretsAreSwitchedOff) {
  ASSERT_EQ(TurretsLoad("player.qrd"), 0);
  ASSERT_TRUE(TurretsEnabled());
  EXPECT_TRUE(NetGameSetupMission());
  EXPECT_FALSE(TurretsEnabled());
  TurretsFree();
}

}  // namespace
}  // namespace nettest
