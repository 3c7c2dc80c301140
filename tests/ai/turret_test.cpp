// Ground turrets: the TURRET blocks make turrets of the nodes they match; a
// turret turns its head and lifts its barrels toward the player within its
// limits, fires while its aim holds, in bursts when it has them, never at a
// player who cannot see it, and stops for good when its healthy part falls.
#include <cmath>

#include "ground_fixture.h"
#include "mission_options.h"
#include "turret.h"
#include "wpn_decoys.h"

namespace {
using namespace groundtest;

const char* kGunBlock = "( PARTS ( \"head\" \"trunnion\" \"muzzle\" ) WEAPON ( NAME \"wep_12\" DETECTION_RANGE 600 "
                        "FIRE_RATE 0.5 %s ) TEAM 2 %s )";

std::string Block(const std::string& weaponExtra = "", const std::string& extra = "") {
  char text[512];
  std::snprintf(text, sizeof text, kGunBlock, weaponExtra.c_str(), extra.c_str());
  return text;
}

class Turrets : public GroundWorld {
protected:
  void TearDown() override {
    TurretsFree();
    GroundWorld::TearDown();
  }
  // Loads "test_ai.qrd" of TURRET pairs and lets the turrets run.
  int Load(const std::string& pairs) {
    MissionFile("test_ai.qrd", "( TURRET ( " + pairs + " ) )");
    const int r = TurretsLoad("test_ai.qrd");
    TurretsEnable();
    return r;
  }
  static void Frame() { OnTurretsFrame(nullptr); }
  // The angle in degrees between the barrels and the way to a point.
  static float OffAim(const CTurret& t, const qVec3& at) {
    qVec3 d = qVecSub(at, t.muzzle);
    d.Normalize();
    return std::acos(std::fmin(1.0f, qVecDot(d, t.aim))) * 57.29578f;
  }
};

TEST_F(Turrets, TheGunTurnsAndLiftsItsBarrelsOntoThePlayerAndFires) {
  Gun("aagun1", {500, 0, -500});
  CVehicle* p = Player({480, 60, -200});
  ASSERT_EQ(Load("\"aagun*\" " + Block()), 0);
  ASSERT_EQ(TurretCount(), 1);
  CTurret& t = *TurretAt(0);
  EXPECT_NEAR(t.aim.z, -1.0f, 1e-4f) << "at rest the barrels point north";
  // Its first look for the player comes 1 to 2 s on; the turn takes a second or two more.
  Step(5.0f, Frame);
  EXPECT_TRUE(t.aimed);
  EXPECT_LT(OffAim(t, p->aimPoint), 3.0f);
  // The head turned about the vertical only; the trunnion lifted the barrels.
  const qMtx3x4& head = *dwObject3DGetMatrix(dwNodeFindInTree(t.node, "head"));
  const qMtx3x4& trunnion = *dwObject3DGetMatrix(dwNodeFindInTree(t.node, "trunnion"));
  EXPECT_NEAR(head.r1.y, 1.0f, 1e-4f);
  EXPECT_LT(head.r2.z, -0.5f) << "its nose (minus the back row) turned toward the south";
  EXPECT_LT(trunnion.r2.y, -0.1f) << "barrels lifted";
  EXPECT_NEAR(trunnion.t.y, 0.25f, 1e-4f) << "about their trunnion";
  EXPECT_GE(t.shotsAtTarget, 3) << "two rounds a second once aimed";
  EXPECT_GT(LiveShots(), 0u);
  EXPECT_TRUE(t.target.Is(p));
  // Freed (a restart), the parts are back at rest, for the next load to read.
  TurretsFree();
  EXPECT_NEAR(dwObject3DGetMatrix(dwListFindNode(DW_LIST_ALL, "head"))->r2.z, 1.0f, 1e-5f);
  EXPECT_NEAR(dwObject3DGetMatrix(dwListFindNode(DW_LIST_ALL, "trunnion"))->r2.y, 0.0f, 1e-5f);
}

TEST_F(Turrets, LimitsHoldThePartsAndATargetBeyondThemIsNeverAimedAt) {
  struct Case {
    const char* what;
    const char* limits;
    qVec3 player;
    bool aimed;
  } cases[] = {
      {"within the elevation limits", "PITCH ( 0 30 )", {500, 60, -200}, true},
      {"high above the barrels' reach", "PITCH ( 0 30 )", {500, 300, -450}, false},
      {"behind the head's arc", "YAW ( -45 45 )", {500, 60, -200}, false},
      {"inside the head's arc", "YAW ( -45 45 )", {500, 60, -800}, true},
  };
  char letter = 'a';
  for (const Case& c : cases) {
    TurretsFree();
    VehFreeLive();
    // A gun of its own for each case, away from the others.
    const std::string name = std::string("lim") + letter + "1", pattern = std::string("lim") + letter++ + "*";
    Gun(name.c_str(), {500, 0, -500});
    Player(c.player);
    ASSERT_EQ(Load("\"" + pattern + "\" " + Block("", c.limits)), 0) << c.what;
    ASSERT_EQ(TurretCount(), 1) << c.what;
    const CTurret& t = *TurretAt(0);
    Step(4.0f, Frame);
    EXPECT_EQ(t.aimed != 0, c.aimed) << c.what;
    EXPECT_EQ(t.shotsAtTarget > 0, c.aimed) << c.what;
    const float yaw = std::atan2(-t.aim.x, -t.aim.z), pitch = std::asin(t.aim.y);
    if (t.pitchMin != t.pitchMax) {
      EXPECT_LE(pitch, t.pitchMax + 1e-3f) << c.what;
    }
    if (t.yawMin != t.yawMax) {
      EXPECT_LE(std::fabs(yaw), t.yawMax + 1e-3f) << c.what;
    }
  }
}

TEST_F(Turrets, BurstsFireEveryFrameForTheirLengthThenPause) {
  Gun("aagun1", {500, 0, -500});
  Player({480, 60, -200});
  ASSERT_EQ(Load("\"aagun*\" " + Block("FIRE_LIMITS ( 2 5 )")), 0);
  CTurret& t = *TurretAt(0);
  int frames = 0, shots = 0, firstShot = -1, lastShot = -1, resumed = -1;
  while (frames < 30 * 12) {
    const int before = t.shotsAtTarget;
    g_veh.time += vehtest::kFrameStep;
    OnTurretsFrame(nullptr);
    ++frames;
    if (t.shotsAtTarget == before) continue;
    ++shots;
    if (firstShot < 0) firstShot = frames;
    if (lastShot >= 0 && frames - lastShot > 30 && resumed < 0) resumed = frames;
    if (resumed < 0) lastShot = frames;
  }
  ASSERT_GE(firstShot, 0);
  EXPECT_NEAR(lastShot - firstShot + 1, 60, 2) << "every frame for 2 s";
  EXPECT_NEAR(resumed - lastShot, 5 * 30, 3) << "then 5 s of pause";
  EXPECT_GT(shots, 60);
}

TEST_F(Turrets, NoFireAtAPlayerWhoCannotSeeTheGun) {
  Gun("aagun1", {500, 0, -500});
  Player({500, 5, -300});
  // A wall between them, met by its box.
  dwNode* wall = boxtest::BoxedObject("wall", {-20, 0, -1}, {20, 40, 1});
  dwObject3DTranslate(wall, 500, 0, -420);
  dwNodeSetIntersectBBox(wall, 1);
  dwWorldAddChild(world, wall);
  dwNodeUpdateQueued();
  ASSERT_EQ(Load("\"aagun*\" " + Block()), 0);
  Step(4.0f, Frame);
  const CTurret& t = *TurretAt(0);
  EXPECT_FALSE(t.playerVisible);
  EXPECT_EQ(t.shotsAtTarget, 0);
  // Without the wall the next look, a second or so on, finds him.
  dwNodeSetActive(wall, 0);
  Step(4.0f, Frame);
  EXPECT_TRUE(t.playerVisible);
  EXPECT_GT(t.shotsAtTarget, 0);
}

TEST_F(Turrets, AFallenHealthyPartStopsTheTurretForGood) {
  dwNode* gun = Gun("aagun1", {500, 0, -500});
  Player({480, 60, -200});
  ASSERT_EQ(Load("\"aagun*\" " + Block()), 0);
  Step(5.0f, Frame);
  CTurret& t = *TurretAt(0);
  ASSERT_GT(t.shotsAtTarget, 0);
  dwNodeSetActive(dwNodeFindInTree(gun, "healthy"), 0);
  Step(0.1f, Frame);
  EXPECT_FALSE(t.active);
  dwNodeSetActive(dwNodeFindInTree(gun, "healthy"), 1);
  const int shots = t.shotsAtTarget;
  Step(3.0f, Frame);
  EXPECT_FALSE(t.active);
  EXPECT_EQ(t.shotsAtTarget, shots);
}

TEST_F(Turrets, UnfitBlocksAreRefusedNamingTheFileAndTheNodeAndTheRestLoad) {
  struct Case {
    const char* pattern;
    std::string block;
    const char* report;
  } cases[] = {
      {"gunx*", Block(), "gunx1 has no healthy part"},
      {"guny*", "( PARTS ( \"head\" \"barrel\" \"muzzle\" ) )", "guny1: no part barrel"},
      {"gunz*", "( PARTS ( \"head\" ) )", "gunz1: PARTS names 1 parts"},
      {"gunw*", "( PARTS ( \"head\" \"trunnion\" \"muzzle\" ) WEAPON ( NAME \"wep_77\" ) )", "gunw1: no weapon wep_77"},
      {"gunv*", Block("", "DEACTIVATE ( \"nothing\" \"here\" )"), "gunv1: its DEACTIVATE node"},
      {"gunu*", Block("", "PITCH ( 30 )"), "gunu1: PITCH and YAW"},
      {"nomatch*", Block(), "no scene node matches nomatch*"},
  };
  std::string pairs;
  for (const Case& c : cases) {
    std::string name = c.pattern;
    name.back() = '1';
    if (name == "gunx1") Part("head", Part("gunx1", nullptr, {500, 0, -500}), {0, 0, 0});
    else if (name != "nomatch1") Gun(name.c_str(), {500, 0, -500});
    pairs += "\"" + std::string(c.pattern) + "\" " + c.block + " ";
  }
  Gun("aagun1", {520, 0, -500});
  pairs += "\"aagun*\" " + Block() + " \"stray\"";
  EXPECT_EQ(Load(pairs), 0);
  EXPECT_EQ(TurretCount(), 1) << "only the fit one";
  for (const Case& c : cases) {
    EXPECT_TRUE(testtrace::Reported(c.report)) << c.report;
    EXPECT_TRUE(testtrace::Reported("test_ai.qrd")) << c.report;
  }
  EXPECT_TRUE(testtrace::Reported("TURRET wants pairs")) << "the odd element";
}

TEST_F(Turrets, TheTableStopsAtItsSizeWithALine) {
  // Small guns, a barrel and its muzzle each, to keep within the test's node pool.
  for (int i = 0; i < 130; ++i) {
    const std::string name = "g" + std::to_string(i / 100) + std::to_string(i / 10 % 10) + std::to_string(i % 10);
    dwNode* healthy = Part("healthy", Part(name.c_str(), nullptr, {400.0f + i, 0, -500}), {0, 0, 0});
    Part("muzzle", Part("barrel", healthy, {0, 0.2f, 0}), {0, 0, -0.5f});
  }
  ASSERT_EQ(Load("\"g***\" ( PARTS ( \"barrel\" \"muzzle\" ) WEAPON ( NAME \"wep_12\" ) )"), 0);
  EXPECT_EQ(TurretCount(), TURRET_MAX);
  EXPECT_TRUE(testtrace::Reported("more than 128 turrets;"));
}

TEST_F(Turrets, EnemyLevelZeroTheNoGroundTargetsSwitchOrAMissingFileMakesNone) {
  Gun("aagun1", {500, 0, -500});
  MissionOptions().enemyLevel = 0;
  EXPECT_EQ(Load("\"aagun*\" " + Block()), 0);
  EXPECT_EQ(TurretCount(), 0);
  MissionOptions().enemyLevel = 1;
  MissionOptions().iaEnemy2 = 1;  // instant action without ground targets
  EXPECT_EQ(Load("\"aagun*\" " + Block()), 0);
  EXPECT_EQ(TurretCount(), 0);
  MissionOptions().iaEnemy2 = 0;
  EXPECT_EQ(TurretsLoad("no_such_ai.qrd"), -1);
  EXPECT_TRUE(testtrace::Reported("cannot read no_such_ai.qrd"));
}

TEST_F(Turrets, MissileSitesAreTargetsForThePlayerAndGunsAreNot) {
  Gun("aagun1", {500, 0, -500});
  Gun("samsite1", {600, 0, -500});
  const std::string sam = "( PARTS ( \"head\" \"trunnion\" \"muzzle\" ) WEAPON ( NAME \"wep_11\" ) TEAM 2 )";
  ASSERT_EQ(Load("\"aagun*\" " + Block() + " \"samsite*\" " + sam), 0);
  ASSERT_EQ(TurretCount(), 2);
  ASSERT_EQ(TurretLauncherCount(), 1);
  CTurret* site = TurretLauncherAt(0);
  EXPECT_STREQ(site->node->desc, "samsite1");
  const CTargetRef ref{TARGET_TURRET, site};
  EXPECT_EQ(ref.Side(), 2);
  EXPECT_EQ(ref.GetNode(), site->node);
  EXPECT_FALSE(ref.IsDead());
  // Its missile homes on the player himself, with the radar seeker of an
  // enemy's shot; the site keeps where it last saw him up to date for its aim.
  CVehicle* p = Player({600, 60, -350});   // within its 200 units (the default)
  Step(5.0f, Frame);
  ASSERT_GT(site->shotsAtTarget, 0);
  const qWepDefinition* missile = qWepFind("wep_11");
  ASSERT_NE(missile->live, nullptr);
  EXPECT_EQ(missile->live->targetPosition, &p->aimPoint);
  EXPECT_EQ(missile->live->seeker, MissileRadarSeeker0);
  EXPECT_FLOAT_EQ(site->targetPosition.y, p->aimPoint.y);
  // Detached, no turret moves.
  TurretsDisable();
  EXPECT_FALSE(TurretsEnabled());
}

}  // namespace
