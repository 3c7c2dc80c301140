// The combat instruments on the demo layout at 640 x 480: target boxes,
// radar, the MFD's page switching, the damage and stores pages, the
// objective page's scrolling and the layout's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "demo_sounds.h"
#include "hud_fixture.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "sound_cue.h"
#include "vehicle.h"
#include "qWeapon.h"
#include "weapon.h"
#include "wpn_decoys.h"

namespace hudtest {
namespace {

class CombatHud : public HudTest {
 protected:
  // The radar, store and lock states are shared by all the tests here, so they go back to their
  // defaults before Init builds the HUD on them.
  void SetUp() override {
    HudTest::SetUp();
    HudRadar() = HudRadarState{};
    HudStoreTable() = HudStores{};
    HudLock() = HudLockState{};
    Init();
    // A test that shuts the HUD down and builds it again has to fetch the view from HudObject()
    // once more instead of relying on this pointer.
    view_ = HudObject().current;
    ASSERT_EQ(view_, &HudObject().view1);
  }
  // The live vehicles are freed first, then the player and the radar owner are cleared, because
  // either may still point to one of them.
  void TearDown() override {
    VehFreeLive();
    g_veh.player = nullptr;
    HudRadar().owner = nullptr;
    HudTest::TearDown();
  }

  // A live vehicle of that team at a place, with half its health.
  static CVehicle* AddVehicle(qVec3 at, int team, const char* title, int surfaceClass = 0) {
    // A local record is filled in and handed to VehAddLive; the vehicle that returns is the one
    // the tests use.
    CVehicle type;
    type.team = team;
    type.maxHealth = 100.0f;
    type.health = 50.0f;
    type.state = VEH_STATE_AI;
    type.surfaceClass = surfaceClass;
    // The title is a char pointer while the callers pass string literals, so nothing may write
    // through it.
    type.title = const_cast<char*>(title);
    CVehicle* v = VehAddLive(&type);
    v->position = v->aimPoint = at;
    // An unrotated matrix at the same place, so that position, aim point and matrix agree.
    v->matrix = qMtx3x4{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, at};
    return v;
  }

  CHudView* view_ = nullptr;
};

// The accessors return null for a piece that could not be built, as the test with the missing
// pictures shows, so a pointer here means that the piece was built.
TEST_F(CombatHud, TheDemoLayoutBuildsEveryPieceOfEveryView) {
  for (CHudView* v : std::initializer_list<CHudView*>{&HudObject().view1, &HudObject().view3}) {
    EXPECT_NE(v->Targets(), nullptr) << v->m_id;
    EXPECT_NE(v->Radar(), nullptr) << v->m_id;
    EXPECT_NE(v->Mfd(), nullptr) << v->m_id;
  }
  // The cockpit's radar and MFD are drawn on its displays, not over the view.
  EXPECT_EQ(HudObject().view3.m_radar.m_pos[0], 14);
  EXPECT_EQ(HudObject().view3.m_mfd.m_pos[0], 0);
  EXPECT_EQ(HudObject().view3.m_radar.m_list, &HudObject().view3.m_displays[CHudVirtualCockpitView::LEFT]);
  EXPECT_EQ(HudObject().view3.m_mfd.m_list, &HudObject().view3.m_displays[CHudVirtualCockpitView::RIGHT]);
}

// The codes are 0 inside, 1 left, 2 right, 4 above and 8 below. A point on the left edge still
// counts as inside, and a projection that already reported a side keeps its code whatever the
// coordinates say.
TEST(CombatHudEdges, EdgeCodesAgainstTheClipRectangle) {
  const RenderRect clip{16, 16, 623, 463};
  struct Case {
    int x, y, projected, code;
  } cases[] = {
      {16, 100, 0, 0},   // on the left edge: inside
      {15, 100, 0, 1},   {624, 100, 0, 2}, {300, 15, 0, 4}, {300, 464, 0, 8},
      {10, 10, 0, 4},    // left and above: the vertical test wins
      {300, 200, 2, 2},  // beyond the view though within the rectangle: the projection's code stays
  };
  for (const Case& c : cases) EXPECT_EQ(CHudTargets::EdgeCode(c.x, c.y, c.projected, clip), c.code) << c.x << "," << c.y;
}

TEST_F(CombatHud, ABoxCarriesTheLabelAndAHealthBarCutToTheHealth) {
  CVehicle* enemy = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  CHudTargets& t = *view_->Targets();
  // Adding fills the box at once, so it can be checked before any tick. A target straight ahead of
  // the eye lands in the middle of the 640 x 480 screen, at (320, 240).
  HudTargetsAdd(CTargetRef::Vehicle(enemy));
  ASSERT_EQ(t.m_count, 1);
  HudTargetBox& b = t.m_boxes[0];
  EXPECT_EQ(b.edge, 0);
  EXPECT_EQ(b.x, 320);
  EXPECT_EQ(b.y, 240);
  EXPECT_FALSE(b.box.IsHidden());
  // Half health of a 21-pixel box: the warning bar, trunc(0.5 x 20 - 0.5) = 9 pixels.
  ASSERT_EQ(b.box.Width(), 21);
  EXPECT_EQ(b.bar.GetImage(), t.m_bars[1]);
  EXPECT_EQ(b.barSource.right - b.barSource.left, 9);
  EXPECT_STREQ(const_cast<CQ2DText&>(b.desc).GetText(), "Fencer");
  EXPECT_FALSE(b.desc.IsHidden());
  // The frame drawn puts the box on the screen, then the boxes are cleared for the next frame.
  const uint16_t green = static_cast<uint16_t>(q2DColourPixel(q2DRGB(14, 196, 8)));
  Clear(0);
  HudTick();
  EXPECT_EQ(t.m_count, 0);
  EXPECT_TRUE(t.m_boxes[0].box.IsHidden());
  Clear(0);
  HudTick();
  // This tick has no target, so it counts the green that other instruments draw in the same area.
  // The box is then judged by what it adds to this number.
  const int without = CountPixels(300, 220, 341, 261, green);
  HudTargetsAdd(CTargetRef::Vehicle(enemy));
  Clear(0);
  HudTick();
  EXPECT_GT(CountPixels(300, 220, 341, 261, green), without + 40);
}

TEST_F(CombatHud, SixtyBoxesAFrameAndTheRestGetNone) {
  CVehicle* enemy = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  for (int i = 0; i < 61; ++i) HudTargetsAdd(CTargetRef::Vehicle(enemy));
  // The 61st target is dropped. The tick empties m_count for the next frame, and HudTargetsCount
  // still gives the number of the frame just drawn.
  EXPECT_EQ(view_->Targets()->m_count, 60);
  HudTick();
  EXPECT_EQ(HudTargetsCount(), 60);
}

TEST_F(CombatHud, AnEnemyOutsideTheViewGetsAnArrowAndAFriendNothing) {
  CVehicle* enemy = AddVehicle(qVec3{-1000, 0, -100}, 2, "Fencer");
  CVehicle* friendly = AddVehicle(qVec3{-1000, 0, -100}, 1, "Wingman");
  CHudTargets& t = *view_->Targets();
  HudTargetsAdd(CTargetRef::Vehicle(enemy));
  HudTargetsAdd(CTargetRef::Vehicle(friendly));
  // The target lies ten times as far to the left as ahead, so it gets code 1, the arrow image and
  // a place on the left edge of the clip rectangle.
  EXPECT_EQ(t.m_boxes[0].edge, 1);
  EXPECT_EQ(t.m_boxes[0].box.GetImage(), t.m_current[1]);
  EXPECT_EQ(t.m_boxes[0].box.GetX(), t.m_clip.left);
  // The friend still takes the second entry of m_boxes, but its box is hidden.
  EXPECT_TRUE(t.m_boxes[1].box.IsHidden());
}

TEST_F(CombatHud, SelectingLocksTheBoxAndATargetWithoutABoxDropsTheLock) {
  CVehicle* enemy = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  CVehicle* other = AddVehicle(qVec3{0, 0, -200}, 2, "Gunship");
  // The second reference is a live vehicle that was not added this frame, so it has no box to
  // lock.
  const CTargetRef ref = CTargetRef::Vehicle(enemy), missing = CTargetRef::Vehicle(other);
  HudTargetsAdd(ref);
  // A successful selection returns the target's place and swaps its box for the lock symbol. One
  // without a box returns null, clears the lock symbol and leaves the lock timer at 1.0.
  const qVec3* at = HudTargetsSelect(&ref);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->z, -100.0f);
  CHudTargets& t = *view_->Targets();
  EXPECT_EQ(t.m_lockSymbol, &t.m_boxes[0].lock);
  EXPECT_FALSE(t.m_boxes[0].lock.IsHidden());
  EXPECT_TRUE(t.m_boxes[0].box.IsHidden());
  EXPECT_EQ(HudDesignatedObject(), enemy);
  EXPECT_EQ(HudTargetsSelect(&missing), nullptr);
  EXPECT_EQ(t.m_lockSymbol, nullptr);
  EXPECT_EQ(HudLock().timer, 1.0f);
}

// The demo's sounds open beside the HUD, on the dummy audio driver.
class CombatHudSounds : public CombatHud {
 protected:
  void SetUp() override {
    CombatHud::SetUp();
    // If the sounds do not open, SetUp stops here rather than go on to the cues.
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
    SndCueReset();
  }
  void TearDown() override {
    // The cues are stopped while the sounds are still open, and the HUD goes down last, in the
    // reverse order of SetUp.
    SndCueStopAll();
    sounds_.Close();
    CombatHud::TearDown();
  }
  // Counts the cue slots that hold a voice and returns the last of them, or null when none does.
  // The pointer identifies a cue reliably when the count is 1.
  static const SndCue* Busy(int* count) {
    const SndCue* busy = nullptr;
    *count = 0;
    for (int i = 0; i < SND_CUE_SLOTS; ++i)
      if (SndCueSlots()[i].voice) busy = &SndCueSlots()[i], ++*count;
    return busy;
  }
  DemoSoundsOpen sounds_;
};

TEST_F(CombatHudSounds, TheLockToneIsAHalfSecondCueThatAHeldLockRenews) {
  CVehicle* enemy = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  CVehicle* player = AddVehicle(qVec3{0, 0, 0}, 1, "Hornet");
  // The tone depends on being airborne: the last step clears the phase and the lock then adds no
  // cue.
  player->flightPhase = PHASE_AIRBORNE;
  g_veh.player = player;
  HudStoreTable().stations[HudStoreTable().selectedGun].count = 100;
  const CTargetRef ref = CTargetRef::Vehicle(enemy);
  // Ids handed out at mission load never share the tone's voice.
  for (int i = 0; i < 3; ++i) SndCueNewId();
  // The other cue has id 0 and lasts 5 s, so it outlives the 1.2 s that this test ticks through.
  SndCuePlay(0, qSndFindGroup("locked_on_them_sg"), 5.0f, nullptr, nullptr);
  int count = 0;
  // Each pass locks again after 0.3 s, before the half second is over. The count stays at 2
  // because the tone keeps its voice instead of taking another one.
  for (int frame = 0; frame < 3; ++frame) {
    HudTargetsAdd(ref);
    ASSERT_NE(HudTargetsSelect(&ref), nullptr);
    Busy(&count);
    EXPECT_EQ(count, 2) << "one tone beside the other cue, frame " << frame;
    SndCueTick(0.3f);
  }
  SndCueExpire();
  Busy(&count);
  EXPECT_EQ(count, 2) << "renewed 0.3 s ago";
  // The first expiry came 0.3 s after the last lock and kept the tone. This tick makes it 0.6 s,
  // past the half second, so the next expiry ends it.
  SndCueTick(0.3f);
  SndCueExpire();
  const SndCue* left = Busy(&count);
  EXPECT_EQ(count, 1) << "the tone ends 0.5 s after the last lock";
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->id, 0);
  // On the ground the lock stays silent.
  player->flightPhase = 0;
  HudTargetsAdd(ref);
  HudTargetsSelect(&ref);
  Busy(&count);
  EXPECT_EQ(count, 1);
}

TEST_F(CombatHud, ANetworkGameNamesTheParticipantAndTeamOnTheBox) {
  g_veh.multiplayer = 1;
  // The HUD is built again after the flag changes, so that its pieces are set up for a network
  // game.
  HudShutdown();
  Init();
  HudTargetsSetParticipantNames([](const CVehicle* v, std::string* name, std::string* team) {
    // Returning false says that nobody flies this aircraft; its box then falls back to the
    // vehicle's title.
    if (std::strcmp(v->title, "Fencer") != 0) return false;
    *name = "Kestrel";
    *team = "Blue Wing";
    return true;
  });
  CVehicle* flown = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  CVehicle* computer = AddVehicle(qVec3{20, 0, -100}, 2, "Gunship");
  HudTargetsAdd(CTargetRef::Vehicle(flown));
  HudTargetsAdd(CTargetRef::Vehicle(computer));
  // Taken from HudObject() because the HUD has been rebuilt since SetUp stored its view.
  CHudTargets& t = *HudObject().current->Targets();
  HudTargetBox& b = t.m_boxes[0];
  EXPECT_STREQ(b.desc.GetString(), "Kestrel");
  EXPECT_STREQ(b.team.GetString(), "Blue Wing");
  EXPECT_FALSE(b.team.IsHidden());
  // Y grows downwards, so a smaller value is higher on the screen.
  EXPECT_LT(b.team.GetY(), b.box.GetY()) << "over the box";
  EXPECT_GT(b.desc.GetY(), b.box.GetY()) << "under it";
  // An aircraft nobody flies keeps its label and shows no team.
  EXPECT_STREQ(t.m_boxes[1].desc.GetString(), "Gunship");
  EXPECT_TRUE(t.m_boxes[1].team.IsHidden());
  // Outside a network game the label stands.
  HudTargetsSetParticipantNames(nullptr);
  g_veh.multiplayer = 0;
  HudShutdown();
  // The vehicles survive the rebuild, so the same aircraft can be added again and shows its title
  // in place of the name.
  Init();
  HudTargetsAdd(CTargetRef::Vehicle(flown));
  EXPECT_STREQ(HudObject().current->Targets()->m_boxes[0].desc.GetString(), "Fencer");
}

TEST_F(CombatHud, TheCockpitWithoutItsHeadUpLayersDrawsOnlyThePadlockedTargetsBox) {
  CVehicle* enemy = AddVehicle(qVec3{0, 0, -100}, 2, "Fencer");
  CVehicle* other = AddVehicle(qVec3{20, 0, -100}, 2, "Gunship");
  CVehicle* player = AddVehicle(qVec3{0, 0, 0}, 1, "Hornet");
  g_veh.player = player;
  player->currentTarget = CTargetRef::Vehicle(enemy);
  HudSelectView(3);
  HudSetHeadUpLayers(0);
  CHudTargets& t = *HudObject().view3.Targets();
  for (bool padlock : {true, false}) {
    CamSetPadlock(padlock);
    // Every tick empties the boxes, so both targets are added again for each padlock setting.
    HudTargetsAdd(CTargetRef::Vehicle(enemy));
    HudTargetsAdd(CTargetRef::Vehicle(other));
    HudTick();
    // With the padlock on, the current target gets the selected box; with it off that box is
    // hidden. The shoot cue stays hidden both times.
    EXPECT_EQ(t.m_selectedBox.box.IsHidden(), !padlock) << padlock;
    EXPECT_TRUE(t.m_shoot.IsHidden());
  }
  // The padlock and the head-up layers are put back, so that later tests do not start with this
  // cockpit setting.
  CamSetPadlock(0);
  HudSetHeadUpLayers(1);
}

TEST(CombatHudEdges, RadarTextsOfRangeAndHeight) {
  char text[16];
  // One unit of the text is 185.2 world units. A whole number is written without decimals, while
  // 2.5 keeps its fraction.
  CHudRadar::RangeText(5 * 185.2f, text);
  EXPECT_STREQ(text, "5");
  CHudRadar::RangeText(2.5f * 185.2f, text);
  EXPECT_STREQ(text, "2.5");
  const float ft = 1.0f / 32.80839895013f;
  // The figure is in thousands of feet. The cases match adding a half and cutting towards zero:
  // 0.45 gives 0, 0.6 gives 1, and -1.6 + 0.5 = -1.1 gives -1, not -2.
  EXPECT_EQ(CHudRadar::AltitudeFigure(450 * ft), 0);
  EXPECT_EQ(CHudRadar::AltitudeFigure(600 * ft), 1);
  EXPECT_EQ(CHudRadar::AltitudeFigure(-1600 * ft), -1);
}

TEST_F(CombatHud, RadarRangeStepsWrapAtTheMinimum) {
  HudRadarState& s = HudRadar();
  s.index = 2;
  HudRadarSetRange(1);
  HudRadarRangeUp();
  EXPECT_EQ(s.index, 1);
  // Index 2 is the smallest range. Going down from 1 reaches it, and going down once more returns
  // to 1 instead of running past the end.
  HudRadarRangeDown();
  EXPECT_EQ(s.index, 2);
  HudRadarRangeDown();
  EXPECT_EQ(s.index, 1);
  // At the smallest range one ring marks the edge.
  s.index = 2;
  // The index was written directly, so the rings have to be brought into line by hand.
  view_->Radar()->ApplyRange();
  EXPECT_FALSE(view_->m_radar.m_rings[0].IsHidden());
  EXPECT_TRUE(view_->m_radar.m_rings[1].IsHidden());
  EXPECT_EQ(view_->m_radar.m_rings[0].m_radius, 56);
}

TEST_F(CombatHud, RadarShowsVehiclesStrictlyWithinTheRange) {
  CVehicle* owner = AddVehicle(qVec3{0, 0, 0}, 1, "Hornet");
  g_veh.player = owner;
  HudRadarSetOwner(owner);
  // The two enemies are placed around this first range, so it has to be the one in use for the
  // count below to hold.
  const float r = HudRadar().ranges[0];
  AddVehicle(qVec3{0, 0, -r}, 2, "At the range");
  AddVehicle(qVec3{0, 0, -r + 1.0f}, 2, "Inside");
  CVehicle* dead = AddVehicle(qVec3{0, 0, -10}, 2, "Dead");
  dead->state = VEH_STATE_DEAD;
  HudTick();
  // One contact is left: the vehicle exactly at the range, the dead one and the owner itself are
  // not counted.
  ASSERT_EQ(HudRadar().count, 1);
  // Straight ahead of a jet facing north: above the radar's centre.
  EXPECT_NEAR(view_->m_radar.m_contacts[0].m_px, 60, 1);
  EXPECT_LT(view_->m_radar.m_contacts[0].m_py, 10);
}

TEST_F(CombatHud, RadarShowsTheTrackedMissilesWithinTheRangeByTheirSeekers) {
  CVehicle* owner = AddVehicle(qVec3{0, 0, 0}, 1, "Hornet");
  g_veh.player = owner;
  HudRadarSetOwner(owner);
  const float r = HudRadar().ranges[0];
  // All fields start at zero, so the unseen missile sits at the owner's place, well within range,
  // and its type alone keeps it off the radar.
  qWepProjectile heat{}, beyond{}, own{}, unseen{};
  heat.position = {0, 0, -r};  // at the range: shown
  beyond.position = {0, 0, -r - 1.0f};
  own.position = {0, 0, -10};
  for (qWepProjectile* p : {&heat, &beyond, &own, &unseen}) p->direction = {0, 0, -1};
  MissileTrack(&heat, DECOY_FLARE, 0, 0);
  MissileTrack(&beyond, DECOY_CHAFF, 1, 0);
  MissileTrack(&unseen, DECOY_CHAFF, 1, 1);  // seeker type 1 stays off the radar
  MissileTrack(&own, DECOY_CHAFF, 1, 2);
  HudTick();
  const CHudRadar& radar = view_->m_radar;
  EXPECT_FALSE(radar.m_missiles[0].IsHidden());
  // The shown missiles fill the entries without gaps: the player's own was tracked last but takes
  // the second one. Unlike a vehicle, a missile exactly at the range is shown.
  EXPECT_FALSE(radar.m_missiles[1].IsHidden());
  EXPECT_TRUE(radar.m_missiles[2].IsHidden());
  EXPECT_EQ(radar.m_missiles[0].m_colour, radar.m_colours[8]) << "a heat seeker";
  EXPECT_EQ(radar.m_missiles[1].m_colour, radar.m_colours[10]) << "the player's own";
  EXPECT_NE(radar.m_colours[8], radar.m_colours[10]);
  // The tracked projectiles are locals of this test, so the tracking is reset before they go out
  // of scope.
  MissileTrackReset(nullptr);
}

TEST_F(CombatHud, JammingDrawsInterferenceAndItsTextAboveAThreshold) {
  CHudRadar& radar = view_->m_radar;
  // The levels lie on either side of 0.3, where the text appears.
  for (float level : {0.2f, 0.35f}) {
    HudRadarSetJamming(level);
    HudTick();
    EXPECT_EQ(radar.m_jamText.IsHidden(), level < 0.3f) << level;
  }
  // The jamming level is set back to zero so that it does not carry over into another test.
  HudRadarSetJamming(0.0f);
}

TEST_F(CombatHud, MfdPagesStepAroundAndBack) {
  HudMfdPages& p = HudMfdState();
  EXPECT_EQ(p.current, 3);
  HudMfdNextPage();
  EXPECT_EQ(p.current, 0);
  HudMfdSetPage(2);
  HudMfdNextPage();
  EXPECT_EQ(p.current, 3);
  // There are pages 0 to 3; a number past them is ignored and changes neither the current page nor
  // the one remembered for going back.
  HudMfdSetPage(4);
  EXPECT_EQ(p.current, 3);
  // Going back returns to the page shown before and does not count down: from 3 it goes to 2, and
  // from 2 it goes to 3 again.
  HudMfdPreviousPage();
  EXPECT_EQ(p.current, 2);
  HudMfdPreviousPage();
  EXPECT_EQ(p.current, 3);
}

TEST_F(CombatHud, DamagePageZonesAndColoursFollowTheHealth) {
  CHudDamagePage& d = view_->m_mfd.m_damage;
  // Counts the zone pictures that are visible now, so it has to be called again after each health
  // change.
  const auto shown = [&] {
    int n = 0;
    for (const CQ2DBitmap& z : d.m_zones) n += !z.IsHidden();
    return n;
  };
  d.SetHealth(1.0f);
  EXPECT_STREQ(d.m_overall.GetText(), "100 %");
  EXPECT_EQ(d.m_overall.m_topColour, d.m_colours[0]);
  EXPECT_EQ(shown(), 0);
  d.SetHealth(0.96f);
  EXPECT_EQ(shown(), 0);
  // Exactly 0.95 already marks damage, while 0.96 marks none.
  d.SetHealth(0.95f);
  const int* order = HudDamageZoneOrder();
  // The first two entries of the damage order are marked together. They may name the same zone,
  // and then a single picture appears.
  EXPECT_EQ(shown(), order[0] == order[1] ? 1 : 2);
  d.SetHealth(0.0f);
  EXPECT_STREQ(d.m_overall.GetText(), "0 %");
  EXPECT_EQ(shown(), 10);
  for (int z = 0; z < CHudDamagePage::ZONES; ++z) EXPECT_EQ(d.m_zones[z].GetImage(), d.m_zoneImages[z][1]);
  for (const CQ2DText& l : d.m_labels) EXPECT_EQ(l.m_topColour, d.m_colours[2]);
  // The overall colour changes from the first to the second between 0.61 and 0.45, and to the
  // third between 0.45 and 0.295.
  for (auto [h, colour] : {std::pair{0.45f, 1}, {0.295f, 2}, {0.61f, 0}}) {
    d.SetHealth(h);
    EXPECT_EQ(d.m_overall.m_topColour, d.m_colours[colour]) << h;
  }
}

TEST_F(CombatHud, TheSystemDamageLightFlashesBelowTheLevelThroughEveryReport) {
  CHudDamagePage& d = view_->m_mfd.m_damage;
  // The level is in percent and the test is strict: 0.39 lights the lamp, and exactly 0.40 puts it
  // out.
  ASSERT_EQ(d.m_idiotLevel, 40);
  CHudWarningLight& light = view_->m_lights.m_lights[HUD_LIGHT_SYSDMG];
  d.SetHealth(0.39f);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_SYSDMG], 1);
  const float start = light.m_timer;
  // The health is reported every frame: the flash keeps its rhythm.
  for (int i = 0; i < 3; ++i) {
    HudTick();
    d.SetHealth(0.39f);
  }
  // The timer runs down with the ticks. If a repeated report restarted it, it would be back at its
  // starting value here and the lamp would not flash.
  EXPECT_LT(light.m_timer, start);
  d.SetHealth(0.40f);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_SYSDMG], 0);
}

TEST_F(CombatHud, DamageBringsThePageUpForFourSecondsAndReturns) {
  CHudDamagePage& d = view_->m_mfd.m_damage;
  HudMfdSetPage(2);
  HudSetHealth(1.0f);
  HudSetHealth(0.96f);
  // No single report loses more than 0.04, and a total of 0.07 leaves the page alone. The next
  // 0.03 brings the total to 0.10 and turns the page, so the losses are added up across reports.
  HudSetHealth(0.93f);
  EXPECT_EQ(HudMfdGetPage(), 2);
  HudSetHealth(0.90f);
  EXPECT_EQ(HudMfdGetPage(), 1);
  EXPECT_EQ(d.m_returnPage, 2);
  // With one-second frames three ticks stay within the four seconds, and the fourth brings back
  // the page stored in m_returnPage.
  g_qUtlClock.gameDelta = 1.0f;
  for (int i = 0; i < 3; ++i) HudTick();
  EXPECT_EQ(HudMfdGetPage(), 1);
  HudTick();
  EXPECT_EQ(HudMfdGetPage(), 2);
}

TEST_F(CombatHud, StoresPageSplitsPylonRoundsAndNamesAreCut) {
  CHudStoresPage& s = view_->m_mfd.m_stores;
  // The smaller half goes to the first count and the rest to the second: 5 splits into 2 and 3.
  // With 3 rounds the first half is 1 and is hidden, while the second shows 2.
  HudStoresSetCount(3, 5.0f);
  EXPECT_STREQ(s.m_countA[1].GetText(), "2");
  EXPECT_STREQ(s.m_countB[1].GetText(), "3");
  EXPECT_FALSE(s.m_countA[1].IsHidden());
  HudStoresSetCount(3, 3.0f);
  EXPECT_TRUE(s.m_countA[1].IsHidden());
  EXPECT_STREQ(s.m_countB[1].GetText(), "2");
  HudStoresSetCount(7, 12.0f);
  EXPECT_STREQ(s.m_chaff.GetText(), "C 12");
  HudStoresSetStation(2, "A name of forty characters for the page!", "AIM9XYZW", "AIM-9 SIDEWINDER", 1);
  // The full name is cut to 28 characters and the short name on the page to 7.
  EXPECT_EQ(std::strlen(HudStoreTable().stations[2].fullName), 28u);
  EXPECT_STREQ(s.m_names[2].GetText(), "AIM9XYZ");
  // The last loaded pylon emptied: no missile is selected any more.
  HudStoresSelect(3);
  // Station 2 was named but given no rounds, so it cannot take over when station 3 runs empty.
  HudStoresSetCount(3, 0.0f);
  EXPECT_EQ(HudStoreTable().selectedMissile, -1);
  EXPECT_STREQ(s.m_curMis.GetText(), "--");
}

TEST_F(CombatHud, SelectingAStationColoursItAndSetsTheWeaponModeLightByItsKind) {
  CHudStoresPage& s = view_->m_mfd.m_stores;
  // The last argument tells the kind of store: 1 leaves the weapon mode light at 0 when the
  // station is selected, and 0 sets it to 2.
  HudStoresSetStation(2, "Sidewinder", "AIM-9", "AIM-9", 1);
  HudStoresSetStation(4, "Laser bomb", "GBU-12", "GBU-12", 0);
  HudStoresSetCount(2, 2.0f);
  HudStoresSetCount(4, 2.0f);
  HudStoresSelect(4);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_WEPS_MODE], 2) << "an air-to-ground store";
  EXPECT_EQ(s.m_names[4].m_topColour, s.m_selColour);
  EXPECT_STREQ(s.m_curMis.GetText(), "Laser bomb");
  HudStoresSelect(2);
  EXPECT_EQ(HudObject().lights[HUD_LIGHT_WEPS_MODE], 0);
  // A new selection must also give the station selected before its normal colour back, or two
  // names would look selected.
  EXPECT_EQ(s.m_names[4].m_topColour, s.m_lineColour);
  EXPECT_EQ(s.m_names[2].m_topColour, s.m_selColour);
}

TEST_F(CombatHud, TheHeadUpReadoutFollowsTheSelectedGunAndStation) {
  const CHudCurrentWeapons& w = *view_->CurrentWeapons();
  HudStoresSetStation(0, "M61 cannon", "M61", "GUN", 0);
  HudStoresSetStation(2, "Sidewinder", "AIM-9", "AIM9", 1);
  HudStoresSetStation(4, "Laser bomb", "GBU-12", "GBU12", 0);
  HudStoresSetCount(0, 570.0f);
  HudStoresSetCount(2, 2.0f);
  HudStoresSetCount(4, 1.0f);
  // The gun and the missile station are selected separately: choosing station 2 next leaves the
  // gun line on station 0.
  HudStoresSelect(0);
  HudStoresSelect(2);
  EXPECT_STREQ(w.m_gun[0].GetString(), "GUN");
  EXPECT_STREQ(w.m_gun[1].GetString(), "570");
  EXPECT_STREQ(w.m_missile[0].GetString(), "AIM9");
  EXPECT_STREQ(w.m_missile[1].GetString(), "2");
  // Firing counts down the selected lines only.
  HudStoresSetCount(0, 569.0f);
  HudStoresSetCount(2, 1.0f);
  HudStoresSetCount(4, 0.0f);
  EXPECT_STREQ(w.m_gun[1].GetString(), "569");
  EXPECT_STREQ(w.m_missile[1].GetString(), "1");
  // An empty station can still be selected, and the readout shows its 0 rounds.
  HudStoresSelect(4);
  EXPECT_STREQ(w.m_missile[0].GetString(), "GBU12");
  EXPECT_STREQ(w.m_missile[1].GetString(), "0");
  // A reload of the selected station renames it at once; every pylon empty leaves none.
  HudStoresSetStation(4, "Iron bomb", "MK-82", "MK82", 0);
  EXPECT_STREQ(w.m_missile[0].GetString(), "MK82");
  // Station 4 is empty already, so this removes the last missile and the line falls back to two
  // dashes without a count.
  HudStoresSetCount(2, 0.0f);
  EXPECT_STREQ(w.m_missile[0].GetString(), "--");
  EXPECT_STREQ(w.m_missile[1].GetString(), "");
}

TEST_F(CombatHud, StoresShownForAWhileOnlyFromAnotherPage) {
  CHudStoresPage& s = view_->m_mfd.m_stores;
  HudMfdSetPage(0);
  HudStoresShowFor(2.0f);
  // Page 0 is the stores page itself, so there is nothing to come back from and no timer starts.
  EXPECT_EQ(s.m_timedOn, 0);
  HudMfdSetPage(2);
  HudStoresShowFor(2.0f);
  EXPECT_EQ(HudMfdGetPage(), 0);
  // One frame of 2.5 s passes the 2 s asked for, so a single tick restores page 2.
  g_qUtlClock.gameDelta = 2.5f;
  HudTick();
  EXPECT_EQ(HudMfdGetPage(), 2);
}

TEST(CombatHudEdges, ObjectivePageScrollsToKeepTheSelectionInView) {
  // The arguments are the number of entries and the selected one. The page holds seven rows, so
  // the last possible start is the count less seven: 12 - 7 = 5, and 30 - 7 = 23 below. Seven
  // entries fit without scrolling.
  EXPECT_EQ(CHudObjectiveListPage::FirstVisible(12, 9), 5);
  EXPECT_EQ(CHudObjectiveListPage::FirstVisible(12, 2), 0);
  EXPECT_EQ(CHudObjectiveListPage::FirstVisible(7, 6), 0);
  EXPECT_EQ(CHudObjectiveListPage::FirstVisible(30, 29), 23);
}

TEST(CombatHudEdges, LabelsAtOnePointStackUpwardsTheFirstLowest) {
  RenderRect labels[3];
  bool shown[3] = {};
  for (int i = 0; i < 3; ++i) {
    labels[i] = RenderRect{100, 200, 160, 212};
    // A label that covers one already shown moves up by the 12 pixels given, the height of a
    // label, until it is free: the third goes from 200 past 188 to 176. It is marked as shown
    // afterwards, so it is not compared with itself.
    CHudObjectiveMarkers::Unstack(labels, shown, i, 12);
    shown[i] = true;
  }
  EXPECT_EQ(labels[0].top, 200);
  EXPECT_EQ(labels[1].top, 188);
  EXPECT_EQ(labels[2].top, 176);
}

TEST_F(CombatHud, ObjectiveMarkersLabelEveryEntryInViewAndBoxTheOnesInSight) {
  static MissionMarker ahead, behind;
  ahead.pos = {0.0f, 0.0f, -100.0f};
  ahead.desc = "Ahead";
  behind.pos = {0.0f, 0.0f, 100.0f};
  behind.desc = "Behind";
  HudObjListClear();
  HudObjListAdd(OBJE_WAYPOINT, &ahead, 0, nullptr);
  HudObjListAdd(OBJE_WAYPOINT, &behind, 0, nullptr);
  CHudObjectiveMarkers& m = view_->m_markers;
  ASSERT_EQ(HudObjListCount(), 2);
  HudTick();
  const HudObjectiveMarker& first = m.m_markers[0];
  EXPECT_FALSE(first.label.IsHidden());
  EXPECT_TRUE(first.box.IsHidden()) << "a point not in sight gets its label only";
  EXPECT_TRUE(m.m_markers[1].label.IsHidden()) << "behind the eye";
  // Being in sight decides the box and the health bar. The label needs just a point in front of
  // the eye, which is why it was shown before this.
  HudObjListGet(0)->targetVisible = 1;
  HudTick();
  EXPECT_FALSE(first.box.IsHidden());
  EXPECT_FALSE(first.bar.IsHidden());
  EXPECT_EQ(first.bar.GetImage(), view_->m_targets.m_bars[0]) << "no target node: full health";
  HudObjListClear();
}

TEST_F(CombatHud, AViewWhosePiecesLackTheirPicturesBuildsWithoutThem) {
  // The radar's and the MFD's pictures misnamed, the target boxes' missing:
  // those pieces are left out, the rest of the view builds.
  qRdrNode* tree = Parse(
      "( COMMON ( RADAR ( BACKGROUND (\"radar_bent\") ) MFD ( MFD_QIM (12) DIMS (128 128) )"
      " TARGET ( GOODBAR (\"goodbar\") ) OBJECTIVES ( CLIP_RECT (0 0 639 479) ) ) )");
  // A separate view built from this small tree; the HUD's own views keep their pieces.
  CHudThirdPersonView v;
  v.ReadConfig(tree);
  v.Build();
  EXPECT_EQ(v.Radar(), nullptr);
  EXPECT_EQ(v.Mfd(), nullptr);
  EXPECT_EQ(v.StoresPage(), nullptr);
  EXPECT_EQ(v.Targets(), nullptr);
  // The markers have nothing but a clip rectangle in this layout and still build, so they do not
  // depend on the missing pictures.
  EXPECT_NE(v.ObjectiveMarkers(), nullptr);
  // A tick and a teardown have to cope with the pieces that are absent.
  v.Update(0.05f);
  v.Teardown();
  qRdrFree(tree);
}

TEST_F(CombatHud, TheObjectivePageFollowsANewSelectionAtOnce) {
  static MissionMarker a, b;
  a.pos = {0.0f, 0.0f, -100.0f};
  a.desc = "Alpha";
  b.pos = {0.0f, 0.0f, -200.0f};
  b.desc = "Bravo";
  HudObjListClear();
  HudObjListAdd(OBJE_WAYPOINT, &a, 0, nullptr);
  HudObjListAdd(OBJE_WAYPOINT, &b, 0, nullptr);
  HudObjListSelectFirst();
  CHudObjectiveListPage& page = view_->m_mfd.m_objectives;
  page.m_rate = 100.0f;
  HudMfdSetPage(2);
  HudTick();
  // The height of the highlight's first point is kept for comparison, because the next tick moves
  // it.
  const int first = page.m_highlight.m_points[0][1];
  HudObjListNext();
  HudTick();
  EXPECT_EQ(page.m_highlight.m_points[0][1], first + 20) << "the highlight moved down a row";
  HudObjListClear();
}

TEST_F(CombatHud, APieceWithoutItsPictureIsLeftOutAndNamedOnce) {
  qRdrNode* tree = Parse("( BACKGROUND (\"no_such_radar\") POSITION (8 8) )");
  ::testing::internal::CaptureStderr();
  // Two separate radars fail on the same picture, so whatever suppresses the second message must
  // outlive a single radar.
  for (int i = 0; i < 2; ++i) {
    CHudRadar radar;
    radar.ReadConfig(tree);
    radar.Build();
    EXPECT_EQ(radar.Valid(), 0);
    // An invalid piece is still updated and torn down here, since its owner may do both without
    // asking Valid().
    radar.Update(0.05f);
    radar.Teardown();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string named = "HUD: RADAR: picture \"no_such_radar\"";
  const size_t first = err.find(named);
  ASSERT_NE(first, std::string::npos) << err;
  // The search goes on just behind the first match, so a second message would be found.
  EXPECT_EQ(err.find(named, first + 1), std::string::npos) << err;
  qRdrFree(tree);
}

}  // namespace
}  // namespace hudtest

namespace hudtest {
namespace {

TEST_F(HudTest, DoubledPixelsRefreshTheInsetOnceASecondAndTheDashboardBlanksItWhenOff) {
  // The video mode is set before Init, so that the HUD is built for doubled pixels.
  CfgSetVMode(3);
  Init();
  ASSERT_TRUE(CfgGetReplicate());
  HudSelectView(2);
  ASSERT_EQ(HudGetViewId(), 2);
  HudInsetOpen(7);
  // A freshly opened inset is ready at once, and the first tick uses that up.
  EXPECT_EQ(HudInsetIsReady(), 1);
  HudTick();
  EXPECT_EQ(HudInsetIsReady(), 0) << "the picture was just taken";
  int ticks = 1;
  // The count starts at 1 for the tick above, so 20 more frames of 0.05 s make 21. The limit of
  // 100 ends the loop if the inset does not become ready.
  while (!HudInsetIsReady() && ticks < 100) {
    HudTick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 21) << "one second of 0.05 s frames after the first";
  // Off, the inset's place is covered in black.
  HudInsetOpen(0);
  const RenderRect& r = HudObject().view2.m_inset.m_picture;
  // The screen starts out white, so any black counted in the inset's place was drawn by this tick.
  Clear(0xFFFF);
  HudTick();
  // Two pixels are left out on each side, so the expected count is the width less 4 times the
  // height less 4, and every pixel inside has to be black.
  EXPECT_EQ(CountPixels(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, 0),
            (r.right - r.left - 4) * (r.bottom - r.top - 4));
}

}  // namespace
}  // namespace hudtest
