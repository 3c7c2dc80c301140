// Sound nodes of the scene with the demo sounds: attached to a world they
// start their sample at the render's update, and switching them off stops it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "demo_sounds.h"
#include "plat_audio.h"
#include "qClass.h"
#include "qModel.h"
#include "qReader.h"
#include "qSound.h"

namespace {

// Setup opens the sounds and loads the COMMON set before it starts the node module and a pool of
// 64 nodes. Teardown goes the other way, so the nodes are gone before the sound system closes.
class SoundNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(sounds_.Open());
    ASSERT_EQ(qSndLoadSet("COMMON"), 1);
    dModInit();
    dwNodePoolInit(64);
  }
  void TearDown() override {
    dwNodePoolFree();
    dModTerm();
    sounds_.Close();
  }
  DemoSoundsOpen sounds_;
};

TEST_F(SoundNodes, AnAttachedNodePlaysUntilSwitchedOffAndStartsAgainWhenOn) {
  dwNode* world = dwWorldNew();
  dwNode* hum = dwSoundNew();
  ASSERT_EQ(dwSoundSetSample(hum, "engine_sound"), DW_OK);
  auto* s = static_cast<dwSound*>(hum->classData);
  ASSERT_NE(s->sample, nullptr) << "the sample is found by name";
  dwSoundSetPosition(hum, 10, 0, -10);
  EXPECT_EQ(s->voice, nullptr) << "nothing plays before the world's update";
  ASSERT_EQ(dwWorldAddSound(world, hum), DW_OK);
  dclsWorldUpdateSounds(world);
  ASSERT_NE(s->voice, nullptr);
  EXPECT_TRUE(qSndIsPlaying(s->voice));
  EXPECT_TRUE(s->flags & dwSoundFlag::positional);
  // A copy of the voice pointer is needed because switching the node off clears s->voice at once,
  // without waiting for an update. Only the copy can show that the voice itself stopped too.
  qSndVoice* first = s->voice;
  dwNodeSetActive(hum, 0);
  EXPECT_EQ(s->voice, nullptr);
  EXPECT_FALSE(qSndIsPlaying(first));
  dclsWorldUpdateSounds(world);
  EXPECT_EQ(s->voice, nullptr) << "an inactive node stays silent";
  dwNodeSetActive(hum, 1);
  dclsWorldUpdateSounds(world);
  ASSERT_NE(s->voice, nullptr);
  EXPECT_TRUE(qSndIsPlaying(s->voice));
  // The node is taken out of the world first and deleted second, so the world is not asked to drop
  // a deleted node.
  EXPECT_EQ(dwWorldDeleteSound(world, hum), DW_OK);
  EXPECT_EQ(dwSoundDelete(hum), DW_OK);
}

}  // namespace
