// The camera's view settings, its frame, the dynamic level of detail, the zone
// choice and the guards and side paths of the render entry points.
#include "camera_fixture.h"

namespace {
using namespace camtest;

class CameraApi : public CameraTest {};

// The effective angle is the base divided by the zoom. Setting the zoom caps the result at 1.396,
// while setting the base afterwards applies the zoom without the cap: 1.0 / 0.5 gives 1.396 in the
// first order and 2.0 in the second. A base of 1.2 at zoom 2 gives 0.6, below the cap in either
// order.
TEST_F(CameraApi, ZoomClampsTheFieldOfViewAndTheBaseDoesNot) {
  struct Case {
    const char* what;
    bool fovFirst;
    float base, zoom;
    float fov;
  } cases[] = {
      {"zoom 0.5 on a base of 1.0", true, 1.0f, 0.5f, 1.396f},
      {"the same base set after the zoom", false, 1.0f, 0.5f, 2.0f},
      {"zoom 2 halves the base", true, 1.2f, 2.0f, 0.6f},
      {"a zero zoom stays at the limit", true, 1.0f, 0.0f, 1.396f},
  };
  for (const Case& c : cases) {
    dwNode* camera = dwCameraNew();
    if (c.fovFirst) dwCameraSetFOV(camera, c.base, c.base);
    dwCameraSetZoom(camera, c.zoom, c.zoom);
    // In this order the zoom is already stored when the base arrives, which is the only way the
    // cases get past the limit.
    if (!c.fovFirst) dwCameraSetFOV(camera, c.base, c.base);
    const dwCamera* r = Rec(camera);
    EXPECT_FLOAT_EQ(r->fov[0], c.fov) << c.what;
    EXPECT_FLOAT_EQ(r->fov[1], c.fov) << c.what;
    EXPECT_FLOAT_EQ(r->halfFov[0], c.fov / 2) << c.what;
    // The derived values must follow the zoomed angle, not the base: half of it, and one over the
    // tangent of that half.
    EXPECT_NEAR(r->inverseTangents[0], 1.0f / std::tan(c.fov / 2), 1e-5f) << c.what;
    float h = 0, v = 0;
    dwCameraGetFOV(camera, &h, &v);
    // Reading the angle back and setting it again must not apply the zoom twice, so the getter
    // returns 1.0 even where the camera works with 1.396.
    EXPECT_FLOAT_EQ(h, c.base) << "the getter gives the base: " << c.what;
  }
}

// The first byte counts the codes that follow and 255 marks the end. {2, 3, 255, 255} promises two
// codes but ends after one, and a count of 4 cannot fit in the three bytes left, so both are
// dropped. In {1, 9, 255, 255} the end comes only after the counted code, so the set is taken.
TEST_F(CameraApi, ZoneSetsWithoutCodesOrWithAnEndInsideTheCountChangeNothing) {
  struct Case {
    uint8_t set[4];
    bool taken;
  } cases[] = {
      {{2, 3, 255, 255}, false},
      {{0, 3, 4, 5}, false},
      {{4, 1, 2, 3}, false},
      {{1, 9, 255, 255}, true},
      {{3, 1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    dwNode* camera = dwCameraNew();
    // A dropped set is not reported: the call returns DW_OK either way, and only zoneSetOn tells
    // whether the set was taken.
    EXPECT_EQ(dwCameraSetZoneSet(camera, c.set), DW_OK);
    const dwCamera* r = Rec(camera);
    EXPECT_EQ(r->zoneSetOn, c.taken ? 1 : 0) << int(c.set[0]) << " " << int(c.set[1]);
    if (c.taken) EXPECT_EQ(std::memcmp(r->zoneSet, c.set, 4), 0);
    else EXPECT_EQ(r->zoneSet[0], 0);
  }
}

TEST_F(CameraApi, SettersReportNullNodesAndWrongClasses) {
  dwNode* object = dwObject3DNew();
  EXPECT_EQ(dwCameraSetNearFarClip(nullptr, 1, 2), DW_NULL);
  EXPECT_EQ(dwCameraSetZoom(object, 1, 1), DW_WRONG_CLASS);
  EXPECT_EQ(dwCameraSetFOV(object, 1, 1), DW_WRONG_CLASS);
  EXPECT_EQ(dwCameraSetLODMultiplier(nullptr, 1), DW_NULL);
  EXPECT_EQ(dwCameraUpdate(object), DW_WRONG_CLASS);
  EXPECT_EQ(dwCameraRenderSoftware(nullptr, 0), DW_NULL);
  // A null camera is answered differently here: dwCameraRenderNode refuses, where
  // dwCameraRenderSoftware reports DW_NULL.
  EXPECT_EQ(dwCameraRenderNode(nullptr, object, 0), DW_REFUSED);
  float m = 0;
  dwNode* camera = dwCameraNew();
  dwCameraSetLODMultiplier(camera, 0.5f);
  dwCameraGetLODMultiplier(camera, &m);
  EXPECT_FLOAT_EQ(m, 0.5f);
  // The inverse square is kept in step with the multiplier: 1 / (0.5 * 0.5) = 4.
  EXPECT_FLOAT_EQ(Rec(camera)->inverseLodSquare, 4.0f);
}

TEST_F(CameraApi, UpdateBuildsTheFrameFarCornersAndClipPoints) {
  dwNode* parent = dwObject3DNew();
  // The camera hangs below a parent that is both moved and turned, so the frame is right only if
  // the two transforms are combined. Its own offset of 10 lies along the axis of the turn, so the
  // turn does not shift it and the world position is (100, 10, 0).
  dwObject3DTranslate(parent, 100.0f, 0.0f, 0.0f);
  dwObject3DRotate(parent, 0.0f, kPi / 2, 0.0f);
  dwNode* camera = dwCameraNew();
  dwObject3DAddChild(parent, camera);
  dwCameraSetFOV(camera, kPi / 2, kPi / 3);
  dwCameraSetNearFarClip(camera, 2.0f, 50.0f);
  dwCameraSetTranslate(camera, 0.0f, 10.0f, 0.0f);
  ASSERT_EQ(dwCameraUpdate(camera), DW_OK);
  const dwCamera* c = Rec(camera);
  EXPECT_NEAR(c->worldPosition.x, 100.0f, 1e-4f);
  EXPECT_NEAR(c->worldPosition.y, 10.0f, 1e-4f);
  EXPECT_NEAR(c->worldAngles.yaw, kPi / 2, 1e-5f) << "the parent's turn";
  EXPECT_NEAR(c->viewVector.x, -1.0f, 1e-5f) << "a quarter turn looks along -x";
  // Both points lie on the line of sight along -x from x = 100: the near clip of 2 gives 98 and
  // the far clip of 50 gives 50.
  EXPECT_NEAR(c->nearPoint.x, 98.0f, 1e-4f);
  EXPECT_NEAR(c->farPoint.x, 50.0f, 1e-4f);
  // The corners are in the camera's own space, so the parent's move and turn do not show in them.
  // Half of each angle gives the extent at depth 50: tan 45 degrees * 50 = 50 across and tan 30
  // degrees * 50, about 28.9, up or down. Corners 0 and 3 are diagonally opposite.
  const float d = std::tan(kPi / 4) * 50.0f, e = -std::tan(kPi / 6) * 50.0f;
  EXPECT_NEAR(c->farCorners[0].x, d, 1e-3f);
  EXPECT_NEAR(c->farCorners[0].y, e, 1e-3f);
  EXPECT_FLOAT_EQ(c->farCorners[0].z, -50.0f);
  EXPECT_NEAR(c->farCorners[3].x, -d, 1e-3f);
  EXPECT_NEAR(c->farCorners[3].y, -e, 1e-3f);
  // An update leaves neither flag raised, although the clip distances and the position were
  // changed just before it.
  EXPECT_EQ(c->clipChanged, 0);
  EXPECT_EQ(c->axesStale, 0);
  EXPECT_NEAR(c->worldPlanes[4].x, -1.0f, 1e-5f) << "the near plane faces the view";
}

class CameraRender : public CameraTest {};

TEST_F(CameraRender, ACameraWithoutWorldOrWindowDrawsNothing) {
  dwNode* world = GridWorld();
  FillCells(world);
  dwNode* noWorld = dwCameraNew();
  dwCameraSetWindow(noWorld, NewWindow());
  dwNode* noWindow = dwCameraNew();
  dwCameraSetWorld(noWindow, world);
  for (dwNode* camera : {noWorld, noWindow}) {
    EXPECT_EQ(dwCameraRenderSoftware(camera, 1), DW_NULL);
    EXPECT_EQ(dwCameraRenderHardware(camera, 1), DW_NULL);
    // The node passed is a real child of the world when there is one, so the refusal comes from
    // the incomplete camera and not from the node.
    EXPECT_EQ(dwCameraRenderNode(camera, world->children ? world->children[0] : camera, 0), DW_NULL);
  }
  EXPECT_TRUE(DrawnNodes().empty());
  // This is the middle of cell c5r5 (5 * 100 + 50). Drawing something from here shows that the
  // empty list above was not caused by an empty view.
  dwNode* good = Camera(world, 550, 10, -550, 0);
  EXPECT_EQ(dwCameraRenderSoftware(good, 0), DW_OK);
  EXPECT_FALSE(DrawnNodes().empty()) << "the same world through a complete camera";
}

TEST_F(CameraRender, DynamicLODStepsOncePerRenderWithinItsBand) {
  dwNode* world = GridWorld();
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  dwCameraSetDynamicLOD(1, 25.0f);
  // A frame of 0.01 s is 100 per second, above the 25 asked for; the 0.1 s used further down is 10
  // per second, below it.
  g_qUtlClock.gameDelta = 0.01f;
  for (int i = 0; i < 10; ++i) dwCameraRenderSoftware(camera, 0);
  float m = 0;
  dwCameraGetLODMultiplier(camera, &m);
  EXPECT_FLOAT_EQ(m, 1.0f) << "fast frames keep the top of the band";
  g_qUtlClock.gameDelta = 0.1f;
  std::vector<float> seen;
  for (int i = 0; i < 10; ++i) {
    dwCameraRenderSoftware(camera, 0);
    dwCameraGetLODMultiplier(camera, &m);
    seen.push_back(m);
  }
  // Each slow render takes off 0.05: 0.95 after the first, 0.65 after the seventh and 0.6 after
  // the eighth. The ninth and tenth change nothing.
  EXPECT_NEAR(seen[0], 0.95f, 1e-5f);
  EXPECT_NEAR(seen[6], 0.65f, 1e-5f);
  EXPECT_NEAR(seen[7], 0.6f, 1e-5f) << "eight slow renders reach the floor";
  EXPECT_NEAR(seen[9], 0.6f, 1e-5f);
  EXPECT_NEAR(Rec(camera)->inverseLodSquare, 1.0f / 0.36f, 1e-4f);
  dwCameraSetDynamicLOD(0, 0.0f);
  g_qUtlClock.gameDelta = 0.01f;
  // The frame is fast again, so with the adjustment still on the multiplier could climb; staying
  // at 0.6 shows that it is really off.
  dwCameraRenderSoftware(camera, 0);
  dwCameraGetLODMultiplier(camera, &m);
  EXPECT_NEAR(m, 0.6f, 1e-5f) << "off, the multiplier is left alone";
}

TEST_F(CameraRender, OneCameraLeavesTheClearPolygonsAndTwoReplaceThem) {
  dwNode* world = GridWorld();
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  // Three numbers per vertex, x, y and depth: a square from 10 to 50 both ways at depth 100.
  const float square[] = {10, 10, 100, 50, 10, 100, 50, 50, 100, 10, 50, 100};
  qRndrClearPolygonsReset();
  qRndrClearPolygonAdd(4, square);
  // Row 30 runs through the middle of the square. The row may have no span at all, hence the null
  // check, and the bounds of 20 and 40 leave room for rounding at the edges.
  auto covered = [] {
    const RenderSpan* s = qRndrSpanRow(30);
    return s && s->x0 <= 20 && s->x1 >= 40;
  };
  dwCameraRenderSoftware(camera, 0);
  EXPECT_TRUE(covered()) << "with one camera the registered polygons stay";
  // This camera is never rendered and has no window; its existence alone changes how the first one
  // treats the polygons.
  dwNode* second = dwCameraNew();
  dwCameraRenderSoftware(camera, 0);
  EXPECT_FALSE(covered()) << "a second camera makes the window's own polygons count, and it has none";
  dwWindowSetClearPolygon(window, 1);
  for (float p : {0.0f, 1.0f, 2.0f, 3.0f}) {
    // The four steps give (10, 10), (10, 50), (50, 50) and (50, 10), the same square as above, so
    // covered() can check both.
    const qVec3 v{p < 1.5f ? 10.0f : 50.0f, (p == 1.0f || p == 2.0f) ? 50.0f : 10.0f, 0.0f};
    dwWindowAddClearPolygonVertex(window, &v);
  }
  dwWindowCloseClearPolygon(window);
  dwCameraRenderSoftware(camera, 0);
  EXPECT_TRUE(covered()) << "the window's closed polygon is in the span buffer";
  dwCameraDelete(second);
}

TEST_F(CameraRender, TheGroundUnderTheCameraChoosesTheZones) {
  dwNode* world = GridWorld();
  Material* m = dModMaterialDefault();
  Model3D* ground = dModModelNew();
  const qVec3 quad[4] = {{0, 0, 0}, {100, 0, 0}, {100, 0, -100}, {0, 0, -100}};
  // One code, 7. The polygon carries this set, and the camera takes it over when it stands above
  // the polygon.
  const uint8_t sea[4] = {1, 7, 255, 255};
  ASSERT_EQ(dModPolygonAdd(ground, 4, quad, nullptr, 0, nullptr, nullptr, m, 0, 0, sea), 0);
  dwNode* tile = dwObject3DNew();
  dwNodeSetDescription(tile, "sea");
  dwNodeSetModel(tile, ground);
  // The quad now spans x 500 to 600 and z -500 to -600, with the camera over its centre. Boat and
  // tank stand 50 ahead of the camera, so only their zones decide which one is drawn.
  dwObject3DTranslate(tile, 500, 0, -500);
  dwNode* boat = Boxed("boat", {-5, 0, -5}, {5, 4, 5});
  dwNodeSetZone(boat, 7);
  dwObject3DTranslate(boat, 550, 0, -600);
  dwNode* tank = Boxed("tank", {-5, 0, -5}, {5, 4, 5});
  dwNodeSetZone(tank, 3);
  dwObject3DTranslate(tank, 560, 0, -600);
  dwNodeUpdateQueued();
  dwWorldAddChild(world, tile);
  dwWorldAddChild(world, boat);
  dwWorldAddChild(world, tank);
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  dwCameraRenderSoftware(camera, 0);
  EXPECT_EQ(std::memcmp(dwGetRenderZoneSet(), sea, 4), 0);
  EXPECT_NE(Find("boat"), nullptr);
  EXPECT_EQ(Find("tank"), nullptr) << "zone 3 is not in the sea's set";

  // Over no ground the set empties and every zone passes.
  DrawnNodes().clear();
  dwCameraSetTranslate(camera, 50, 10, -50);
  dwCameraSetRotate(camera, 0, kPi, 0);
  dwCameraRenderSoftware(camera, 0);
  EXPECT_EQ(dwGetRenderZoneSet()[0], 0);
  dwCameraSetTranslate(camera, 550, 10, -550);
  dwCameraSetRotate(camera, 0, 0, 0);
  DrawnNodes().clear();
  dwCameraRenderSoftware(camera, 0);
  EXPECT_NE(Find("boat"), nullptr) << "back over the sea the ground is asked again";
  EXPECT_EQ(Find("tank"), nullptr);

  // A set of its own wins while the mode is 1.
  const uint8_t land[4] = {1, 3, 255, 255};
  dwCameraSetZoneSet(camera, land);
  DrawnNodes().clear();
  dwCameraRenderSoftware(camera, 0);
  EXPECT_NE(Find("tank"), nullptr);
  EXPECT_EQ(Find("boat"), nullptr);
  // The camera still holds its own set here, so the boat's return comes from the mode alone.
  dModSetSurfaceFilterMode(0);
  DrawnNodes().clear();
  dwCameraRenderSoftware(camera, 0);
  EXPECT_NE(Find("boat"), nullptr) << "mode 0 filters nothing";
  EXPECT_NE(Find("tank"), nullptr);
}

TEST_F(CameraRender, TheHardwareRenderFlushesThroughTheDriverAndLeavesTheSpanBuffer) {
  // The driver's slots take captureless lambdas, so the log has to be static; it is cleared
  // because it would outlive a repeated run of the test.
  static std::string calls;
  calls.clear();
  g_videoDriver.flushTransparent = [] { calls += 'T'; };
  g_videoDriver.flushOverwrite = [] { calls += 'O'; };
  g_videoDriver.drawTint = [] { calls += 'D'; };
  dwNode* world = GridWorld();
  FillCells(world);
  dwNode* camera = Camera(world, 550, 10, -550, 0);
  // The span buffer covered by a near polygon, as if a software frame had hidden everything.
  const float screen[] = {0, 0, 100, 160, 0, 100, 160, 120, 100, 0, 120, 100};
  qRndrClearPolygonsReset();
  qRndrClearPolygonAdd(4, screen);
  qRndrSpanBufferReset();
  // With two cameras a software render would replace the registered polygons by the window's, so
  // an unchanged span row below shows that the hardware path skips that step too.
  dwCameraNew();
  EXPECT_EQ(dwCameraRenderHardware(camera, 1), DW_OK);
  // The order matters as much as the number of calls: two transparent flushes, then overwrite,
  // transparent and overwrite, with the tint last over the finished picture.
  EXPECT_EQ(calls, "TTOTOD");
  EXPECT_EQ(DrawnNodes().size(), 12u) << "the software span buffer hides nothing from a hardware frame";
  const RenderSpan* s = qRndrSpanRow(30);
  EXPECT_TRUE(s && s->x0 == 0 && s->x1 >= 150) << "and it is not touched";
  // The driver table is global and TearDown does not reset these slots, so the test empties them
  // itself.
  g_videoDriver.flushTransparent = nullptr;
  g_videoDriver.flushOverwrite = nullptr;
  g_videoDriver.drawTint = nullptr;
}

TEST_F(CameraRender, HorizonsFollowTheCamera) {
  dwNode* world = GridWorld();
  dwNode* sky = Boxed("sky", {-1, -1, -1}, {1, 1, 1});
  dwNode* sea = Boxed("sea", {-1, 0, -1}, {1, 0, 1});
  dwObject3DTranslate(sea, 0, -3, 0);
  dwNode* camera = Camera(world, 420, 30, -380, 0);
  // Neither horizon is a child of the world; the camera alone moves them. The sky takes over all
  // three coordinates, the XZ horizon only x and z.
  dwCameraSetHorizon(camera, sky);
  dwCameraSetHorizonXZ(camera, sea);
  dwCameraRenderSoftware(camera, 0);
  qVec3 p{};
  dwNodeGetWorldPosition(sky, &p);
  EXPECT_FLOAT_EQ(p.x, 420);
  EXPECT_FLOAT_EQ(p.y, 30);
  EXPECT_FLOAT_EQ(p.z, -380);
  dwNodeGetWorldPosition(sea, &p);
  EXPECT_FLOAT_EQ(p.x, 420);
  EXPECT_FLOAT_EQ(p.y, -3) << "the XZ horizon keeps its height";
  EXPECT_FLOAT_EQ(p.z, -380);
  // Moving the horizons must not leave them waiting in the update list after the render.
  EXPECT_EQ(dwListCount(DW_LIST_UPDATE), 0);
}

}  // namespace
