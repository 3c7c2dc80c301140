// The object3d, display, switch and LOD records and their setters; camera
// records; the choices that switch and LOD nodes make.
#include "scene_fixture.h"

namespace {
using namespace scene_test;

class SceneClasses : public Scene {};

TEST_F(SceneClasses, TintAndOpacityAreClampedAndSwitchedSeparately) {
  dwNode* n = dwObject3DNew();
  const float colour[3] = {-0.2f, 0.5f, 2.0f};
  // Each component and the level are clamped to the range 0 to 1: -0.2 becomes 0, 2.0 becomes 1
  // and the level 1.5 becomes 1.
  dwObject3DSetTint(n, colour, 1.5f);
  EXPECT_FLOAT_EQ(Obj(n)->tintLevel, 1.0f);
  EXPECT_FLOAT_EQ(Obj(n)->tint[0], 0.0f);
  EXPECT_FLOAT_EQ(Obj(n)->tint[1], 0.5f);
  EXPECT_FLOAT_EQ(Obj(n)->tint[2], 1.0f);
  // Setting a tint does not switch it on; that takes the separate call below.
  EXPECT_FALSE(Obj(n)->flags & dwObjFlag::tint_on);
  dwObject3DSetTint(n, nullptr, -1.0f);
  EXPECT_FLOAT_EQ(Obj(n)->tintLevel, 0.0f);
  EXPECT_FLOAT_EQ(Obj(n)->tint[2], 1.0f) << "no colour keeps the colour";
  dwObject3DSetTintIsSet(n, 1);
  dwObject3DSetOpacity(n, 0.25f);
  dwObject3DSetOpacityIsSet(n, 1);
  float o = 0;
  dwObject3DGetOpacity(n, &o);
  EXPECT_FLOAT_EQ(o, 0.25f);
  // Both flags are tested together, so switching opacity on must not clear the tint flag.
  EXPECT_EQ(Obj(n)->flags & (dwObjFlag::tint_on | dwObjFlag::opacity_on), dwObjFlag::tint_on | dwObjFlag::opacity_on);
}

TEST_F(SceneClasses, ObjectGettersReturnWhatTheSettersStored) {
  dwNode* n = dwObject3DNew();
  dwObject3DTranslate(n, 1, 2, 3);
  dwObject3DTranslateBy(n, 1, 1, 1);
  dwObject3DRotate(n, 0.1f, 0.2f, 0.3f);
  dwObject3DRotateBy(n, 0.1f, 0.1f, 0.1f);
  dwObject3DScale(n, 2, 3, 4);
  float a, b, c;
  dwObject3DGetTranslate(n, &a, &b, &c);
  // The weights 1, 10 and 100 keep the axes apart, so swapped components cannot give the same sum.
  // Position (1, 2, 3) moved by 1 on each axis gives 2 + 30 + 400.
  EXPECT_FLOAT_EQ(a + b * 10 + c * 100, 2 + 30 + 400);
  dwObject3DGetRotate(n, &a, &b, &c);
  // 0.2 set and 0.1 added: the relative call adds to the stored angle.
  EXPECT_FLOAT_EQ(b, 0.3f);
  dwObject3DGetScale(n, &a, &b, &c);
  EXPECT_FLOAT_EQ(c, 4.0f);
  // A node of another class has no object matrix, and the getter answers with null.
  EXPECT_EQ(dwObject3DGetMatrix(dwWindowNew()), nullptr);
}

TEST_F(SceneClasses, DisplayStartsWithItsDefaultsOnTheDisplayList) {
  dwNode* d = dwDisplayNew();
  auto* rec = static_cast<dwDisplay*>(d->classData);
  EXPECT_EQ(rec->width, 1);
  EXPECT_EQ(rec->height, 1);
  EXPECT_FLOAT_EQ(rec->clearColor[0], 0.392f);
  EXPECT_FLOAT_EQ(rec->clearColor[2], 1.0f);
  // A new display enters the display list by itself and leaves it when deleted, as the last check
  // shows.
  EXPECT_EQ(dwListCount(DW_LIST_DISPLAY), 1);
  dwDisplaySetResolution(d, 640, 480);
  dwDisplaySetOrigin(d, 3, 4);
  dwDisplaySetClearColor(d, 0.0f, 0.5f, 1.0f);
  EXPECT_EQ(rec->width * rec->height, 640 * 480);
  EXPECT_EQ(rec->originY, 4);
  EXPECT_FLOAT_EQ(rec->clearColor[1], 0.5f);
  // Status 3 is the answer to a node of the wrong class.
  EXPECT_EQ(dwDisplaySetResolution(dwObject3DNew(), 1, 1), 3);
  EXPECT_EQ(dwNodeDelete(d), 0);
  EXPECT_EQ(dwListCount(DW_LIST_DISPLAY), 0);
}

TEST_F(SceneClasses, LodStartsWithItsBandAndStoresTheFadeOnlyWhenOn) {
  dwNode* lod = dwLODNew();
  auto* rec = static_cast<dwLOD*>(lod->classData);
  EXPECT_EQ(rec->ownDistance, 1);
  EXPECT_FLOAT_EQ(rec->nearSquared, 0.0f);
  EXPECT_FLOAT_EQ(rec->farDistance, 1000.0f);
  // The band is kept in squared distances, so the default far distance of 1000 is stored as
  // 1000000 as well.
  EXPECT_FLOAT_EQ(rec->farSquared, 1000000.0f);
  EXPECT_EQ(rec->uniformScale, 1);
  dwLODSetFade(lod, 1, 30.0f);
  EXPECT_FLOAT_EQ(rec->childrenFadeSquared, 900.0f);
  dwLODSetFade(lod, 0, 50.0f);
  EXPECT_EQ(rec->childrenFade, 0);
  // Switching the fade off ignores the distance passed with it: the record keeps 30 * 30 = 900 and
  // does not take 2500.
  EXPECT_FLOAT_EQ(rec->childrenFadeSquared, 900.0f);
  dwLODSetOwnDistance(lod, 0);
  EXPECT_EQ(rec->ownDistance, 0);
  EXPECT_EQ(dwLODSetFade(dwObject3DNew(), 1, 1.0f), 3);
}

// The band: the near bound belongs to it, the far bound does not.
TEST_F(SceneClasses, LodBand) {
  // A bare record is enough here, because the band test looks only at the two squared bounds. A
  // far bound of 100 means 10 units.
  dwLOD rec{};
  rec.nearSquared = 0.0f;
  rec.farSquared = 100.0f;
  const struct {
    float d2;
    int in;
  } cases[] = {{0.0f, 1}, {50.0f, 1}, {99.99f, 1}, {100.0f, 0}, {-1.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(dwLODInBand(&rec, c.d2), c.in) << c.d2;
  // A near bound of 5 units: a squared distance of 24 is too close and 25 is just inside.
  rec.nearSquared = 25.0f;
  EXPECT_EQ(dwLODInBand(&rec, 24.0f), 0);
  EXPECT_EQ(dwLODInBand(&rec, 25.0f), 1);
}

TEST_F(SceneClasses, SwitchShowsTheChildrenOfItsCurrentMask) {
  dwSwitch rec{};
  // Selection 1 picks the mask 0x5, binary 101, which shows children 0 and 2. Mask 0 would show
  // child 1 only, so reading the wrong entry fails.
  rec.selection = 1;
  rec.childMasks[0] = 0x2;
  rec.childMasks[1] = 0x5;
  const int shown[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dwSwitchShowsChild(&rec, i), shown[i]) << i;
  EXPECT_EQ(dwSwitchShowsChild(&rec, 32), 1) << "bits repeat every 32 children";
  // A selection past the last mask or below zero shows no child, instead of reading outside the
  // array.
  rec.selection = DW_SWITCH_SELECTIONS;
  EXPECT_EQ(dwSwitchShowsChild(&rec, 0), 0);
  rec.selection = -1;
  EXPECT_EQ(dwSwitchShowsChild(&rec, 0), 0);
}

TEST_F(SceneClasses, SwitchAndLodLinkTheirChildren) {
  dwNode* sw = dclsNodeNewClass(DW_CLASS_SWITCH, sizeof(dwSwitch));
  dwNode* lod = dwLODNew();
  dwNode* a = dwObject3DNew();
  dwNode* b = dwObject3DNew();
  // The general add and delete calls have to pick the right linking for the parent's class, here a
  // switch and an LOD.
  EXPECT_EQ(dwNodeAddChild(sw, a), 0);
  EXPECT_EQ(dwNodeAddChild(lod, b), 0);
  EXPECT_TRUE(IsChild(sw, a));
  EXPECT_TRUE(IsChild(lod, b));
  EXPECT_EQ(dwNodeDeleteChild(sw, a), 0);
  EXPECT_EQ(dwNodeDeleteChild(lod, b), 0);
  // The calls made for one class refuse a parent of the other with status 3.
  EXPECT_EQ(dwSwitchAddChild(lod, a), 3);
  EXPECT_EQ(dwLODAddChild(sw, a), 3);
}

TEST_F(SceneClasses, CameraStartsWithItsRecordAndKeepsItsWorldAndWindow) {
  dwNode* cam = dwCameraNew();
  auto* c = static_cast<dwCamera*>(cam->classData);
  EXPECT_FLOAT_EQ(c->zoom[0], 1.0f);
  EXPECT_EQ(c->clipChanged, 1);
  EXPECT_EQ(c->axesStale, 1);
  EXPECT_EQ(c->rotationChanged, 1);
  EXPECT_EQ(c->zoneSetOn, 0);
  EXPECT_EQ(c->zoneSet[0], 0);
  EXPECT_EQ(dwListCount(DW_LIST_CAMERA), 1);
  dwNode* world = dwWorldNew();
  dwNode* window = dwWindowNew();
  EXPECT_EQ(dwCameraSetWorld(cam, world), 0);
  // A window in place of a world is refused with 3 and a null camera with 5. Neither failed call
  // disturbs the world already set, as the getter shows.
  EXPECT_EQ(dwCameraSetWorld(cam, window), 3);
  EXPECT_EQ(dwCameraSetWorld(nullptr, world), 5);
  EXPECT_EQ(dwCameraGetWorld(cam), world);
  EXPECT_EQ(dwCameraSetWindow(cam, window), 0);
  EXPECT_EQ(c->window, window);
  dwCameraSetTranslate(cam, 1, 2, 3);
  dwCameraSetRotate(cam, 0.5f, 0, 0);
  EXPECT_FALSE(cam->flags & dwFlag::queued) << "a parentless camera is rebuilt by its render";
  float x, y, z;
  dwCameraGetTranslate(cam, &x, &y, &z);
  EXPECT_FLOAT_EQ(x + y + z, 6.0f);
  // The flag is set by hand to put the camera in the mode where its matrix is the source of its
  // position.
  c->flags |= dwCameraFlag::matrix_mode;
  dwCameraTranslateBy(cam, 1, 0, 0);
  // The result is 1 and not 2, so the x of 1 set earlier had not been built into the matrix yet.
  EXPECT_FLOAT_EQ(c->localMatrix.t.x, 1.0f) << "matrix mode moves the matrix";
  dwCameraSetRotate(cam, 0, 0, 0);
  // Setting a rotation puts the camera back under its separate translation and rotation values.
  EXPECT_FALSE(c->flags & dwCameraFlag::matrix_mode);
}

}  // namespace
