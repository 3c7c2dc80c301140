// Sound, light, sequence and animate nodes: their records, their links to a
// world, and the per-frame steps of sequences and animates.
#include <gtest/gtest.h>

#include <vector>

#include "scene_fixture.h"
#include "qClass.h"
#include "qUtil.h"

namespace {

// Time is driven by hand in these tests: they set the global game delta and call dwNodeUpdateAll
// once per frame, then read the class records directly.
class Nodes : public scene_test::Scene {
 protected:
  // The clock is a global that outlives the fixture, so a delta left in it would move the
  // sequences and animates of a later test.
  void TearDown() override {
    g_qUtlClock.gameDelta = 0.0f;
    Scene::TearDown();
  }

  // The child index shown after each step of one second.
  std::vector<int> Shown(int loop, int repeat, int steps, bool* activeAfter) {
    dwNode* s = dwSequenceNew();
    for (int i = 0; i < 3; ++i) dwSequenceAddChild(s, dwObject3DNew(), i, 1.0f);
    dwSequenceSetLoop(s, loop);
    dwSequenceSetRepeat(s, repeat);
    dwSequenceSetActive(s, 1);
    g_qUtlClock.gameDelta = 1.0f;
    auto* r = static_cast<dwSequence*>(s->classData);
    // With a delta of 1, the first step goes from 0.5 to 1.5 and passes the end of child 0 at 1.0.
    // Stopping between boundaries also keeps rounding from deciding which child is shown.
    r->elapsed = 0.5f;   // mid-way, so that every step crosses one boundary
    std::vector<int> shown;
    for (int i = 0; i < steps; ++i) {
      dwNodeUpdateAll();
      shown.push_back(r->current);
    }
    *activeAfter = r->active != 0;
    return shown;
  }
};

TEST_F(Nodes, SequencesStepThroughTheirChildrenByLoopAndRepeat) {
  // Loop 0 runs back and forth and loop 1 starts over from child 0. Without repeat, the first
  // stops at the last child and the second returns to child 0, and both then go inactive.
  struct Case {
    int loop, repeat, steps;
    std::vector<int> shown;
    bool active;
  } cases[] = {
      {0, 1, 8, {1, 2, 2, 1, 0, 0, 1, 2}, true},   // ends shown twice as the direction turns
      {0, 0, 3, {1, 2, 2}, false},
      {1, 1, 6, {1, 2, 0, 1, 2, 0}, true},
      {1, 0, 4, {1, 2, 0, 0}, false},
  };
  for (const Case& c : cases) {
    bool active;
    // Shown builds a new sequence on every call, so no case inherits the position or direction of
    // the one before.
    EXPECT_EQ(Shown(c.loop, c.repeat, c.steps, &active), c.shown) << "loop " << c.loop << " repeat " << c.repeat;
    EXPECT_EQ(active, c.active);
  }
}

TEST_F(Nodes, ALongFrameSkipsSeveralChildrenAndDeletingTheCurrentOneResets) {
  dwNode* s = dwSequenceNew();
  std::vector<dwNode*> kids;
  for (int i = 0; i < 4; ++i) {
    kids.push_back(dwObject3DNew());
    dwSequenceAddChild(s, kids.back(), i, 1.0f);
  }
  dwSequenceSetActive(s, 1);
  dwSequenceSetRepeat(s, 1);
  // Four children of one second each cover 0 to 4, so 3.5 falls in the last one, child 3, after
  // three boundaries in a single update.
  g_qUtlClock.gameDelta = 3.5f;
  dwNodeUpdateAll();
  auto* r = static_cast<dwSequence*>(s->classData);
  EXPECT_EQ(r->current, 3);
  EXPECT_EQ(dwSequenceDeleteChild(s, kids[3]), DW_OK);
  EXPECT_EQ(r->current, 0) << "the index no longer names a child";
  EXPECT_EQ(r->childCount, 3);
  // Three children are left, so 3 would be the next index for appending, and 5 would leave a gap.
  EXPECT_EQ(dwSequenceAddChild(s, kids[3], 5, 1.0f), DW_REFUSED) << "an index past the end";
}

// Keeping the two ranges apart matters because the record stores the inverse of their difference,
// which equal values would turn into a division by zero.
TEST_F(Nodes, LightRangesKeepTheSmallerFirstAndNeverEqual) {
  dwNode* l = dwLightNew();
  float a, b;
  dwLightSetRanges(l, 64, 32);
  dwLightGetRanges(l, &a, &b);
  EXPECT_EQ(a, 32.0f);
  EXPECT_EQ(b, 64.0f);
  dwLightSetRanges(l, 50, 50);
  dwLightGetRanges(l, &a, &b);
  EXPECT_EQ(a, 50.0f);
  // Equal ranges are separated by adding 10 to the second: 50 and 50 become 50 and 60, and the
  // inverse is 1 / 10 = 0.1.
  EXPECT_EQ(b, 60.0f);
  EXPECT_FLOAT_EQ(static_cast<dwLight*>(l->classData)->inverseRange, 0.1f);
  EXPECT_EQ(dwLightSetRanges(dwSoundNew(), 1, 2), DW_WRONG_CLASS);
}

TEST_F(Nodes, EachPlainLightSettingLandsInItsOwnFieldAndMarksTheLightChanged) {
  dwNode* light = dwLightNew();
  auto* l = static_cast<dwLight*>(light->classData);
  // Cleared by hand, so that the 1 read below can only come from the setter.
  l->changed = 0;
  ASSERT_EQ(dwLightSetAmbient(light, 0.25f), DW_OK);
  EXPECT_EQ(l->changed, 1);
  dwLightSetDiffuse(light, 0.75f);
  dwLightSetDirectional(light, 1);
  dwLightSetSaturated(light, 0);
  dwLightSetTranslate(light, 1, 2, 3);
  dwLightSetOrientation(light, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(l->ambient, 0.25f);
  EXPECT_EQ(l->diffuse, 0.75f);
  EXPECT_EQ(l->directional, 1);
  EXPECT_EQ(l->saturated, 0);
  // The values passed in differ from each other, so a setter that mixed up its arguments would
  // show here and in the roll.
  EXPECT_EQ(l->translate.y, 2.0f);
  EXPECT_EQ(l->orientation.roll, 0.3f);
  EXPECT_EQ(dwLightSetDiffuse(dwSoundNew(), 1.0f), DW_WRONG_CLASS);
  EXPECT_EQ(dwLightSetOrientation(nullptr, 0, 0, 0), DW_NULL);
}

// A link is recorded on both sides, in the world's table and in the count of the light or sound.
// While that count is above zero the node cannot be deleted, so it must be removed from the world
// first.
TEST_F(Nodes, LightsAndSoundsAreAddedToAndRemovedFromAWorld) {
  dwNode* world = dwWorldNew();
  dwNode* light = dwLightNew();
  dwNode* sound = dwSoundNew();
  auto* w = static_cast<dwWorld*>(world->classData);
  auto* l = static_cast<dwLight*>(light->classData);
  auto* s = static_cast<dwSound*>(sound->classData);
  EXPECT_EQ(dwWorldDeleteLight(world, light), DW_NULL) << "not attached";
  ASSERT_EQ(dwWorldAddLight(world, light), DW_OK);
  ASSERT_EQ(dwWorldAddSound(world, sound), DW_OK);
  EXPECT_EQ(w->lightCount, 1);
  EXPECT_EQ(w->lightRecords[0], l);
  EXPECT_EQ(l->worldCount, 1);
  EXPECT_EQ(s->worldCount, 1);
  EXPECT_EQ(dwNodeDelete(light), DW_REFUSED) << "a light attached to a world stays";
  EXPECT_EQ(dwWorldDeleteLight(world, light), DW_OK);
  EXPECT_EQ(dwWorldDeleteSound(world, sound), DW_OK);
  EXPECT_EQ(w->lightCount, 0);
  EXPECT_EQ(w->soundCount, 0);
  EXPECT_EQ(l->worldCount, 0);
  // Removing a second time gives the same result as removing something that was never attached.
  EXPECT_EQ(dwWorldDeleteSound(world, sound), DW_NULL);
  EXPECT_EQ(dwNodeDelete(light), DW_OK);
  EXPECT_EQ(dwNodeDelete(sound), DW_OK);
}

TEST_F(Nodes, ALightUnderAParentTakesItsWorldPlaceAtTheUpdate) {
  dwNode* world = dwWorldNew();
  dwNode* mast = dwObject3DNew();
  dwObject3DTranslate(mast, 10, 0, -5);
  dwNode* light = dwLightNew();
  dwLightSetTranslate(light, 0, 3, 0);
  dwNodeAddChild(mast, light);
  dwWorldAddLight(world, light);
  // The queue is drained first, because the light's world position depends on the mast's updated
  // transform: (10, 0, -5) plus the local (0, 3, 0) gives (10, 3, -5).
  dwNodeUpdateQueued();
  dclsWorldUpdateLights(world);
  const auto* l = static_cast<dwLight*>(light->classData);
  EXPECT_FLOAT_EQ(l->worldPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(l->worldPosition.y, 3.0f);
  EXPECT_FLOAT_EQ(l->pointPosition.z, -5.0f) << "a point source keeps its world position";
  // The world's light pass consumes the mark that the setters leave, so a light that stays as it
  // is does not count as changed in the next pass.
  EXPECT_EQ(l->changed, 0);
  dwWorldDeleteLight(world, light);
}

TEST_F(Nodes, ASoundNodeIsPositionalUnderAParentOrOnceItsPositionIsSet) {
  dwNode* world = dwWorldNew();
  dwNode* root = dwSoundNew();
  dwNode* parent = dwObject3DNew();
  dwNode* child = dwSoundNew();
  dwNodeAddChild(parent, child);
  dwWorldAddSound(world, root);
  dwWorldAddSound(world, child);
  dclsWorldUpdateSounds(world);
  // Reads the flags of the sound record, which are separate from the node's own flags checked
  // further down.
  auto flags = [](dwNode* n) { return static_cast<dwSound*>(n->classData)->flags; };
  EXPECT_FALSE(flags(root) & dwSoundFlag::positional);
  EXPECT_TRUE(flags(child) & dwSoundFlag::positional);
  dwSoundSetPosition(root, 1, 2, 3);
  dclsWorldUpdateSounds(world);
  EXPECT_TRUE(flags(root) & dwSoundFlag::positional);
  // Without a parent, the position that was set is already the world position.
  EXPECT_FLOAT_EQ(static_cast<dwSound*>(root->classData)->worldPosition.z, 3.0f);
  EXPECT_EQ(dwNodeSetActive(root, 0), DW_OK) << "the sound branch of the node switch";
  EXPECT_FALSE(root->flags & dwFlag::active);
  dwWorldDeleteSound(world, root);
  dwWorldDeleteSound(world, child);
}

TEST_F(Nodes, AnAnimateTrackBlendsItsKeysAndFinishesWithoutALoop) {
  dwNode* a = dwAnimateNew();
  const dwAnimateKey keys[3] = {{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                                {{10, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                                {{10, 20, 0}, {0, 0, 0}, {2, 2, 2}}};
  // The 2 seconds cover the whole track, so each of the two stretches between three keys lasts one
  // second. The first step of 0.5 is halfway from x 0 to 10, hence 5.
  ASSERT_EQ(dwAnimateSetTrack(a, keys, 3, 2.0f), DW_OK);
  auto* r = static_cast<dwAnimate*>(a->classData);
  g_qUtlClock.gameDelta = 0.5f;
  dwNodeUpdateAll();
  EXPECT_FLOAT_EQ(r->position.x, 5.0f);
  dwNodeUpdateAll();
  dwNodeUpdateAll();
  // Three steps make 1.5 seconds, halfway through the second stretch: y is between 0 and 20, and
  // the scale between 1 and 2.
  EXPECT_FLOAT_EQ(r->position.y, 10.0f);
  EXPECT_FLOAT_EQ(r->scale.x, 1.5f);
  dwNodeUpdateAll();
  dwNodeUpdateAll();
  // Five steps make 2.5 seconds, past the end of the track, so the node has reached its finished
  // state and no longer runs.
  EXPECT_EQ(r->state, 2);
  EXPECT_FALSE(r->flags & dwAnimateFlag::running);
  EXPECT_EQ(dwNodeDelete(a), DW_OK);
}

}  // namespace
