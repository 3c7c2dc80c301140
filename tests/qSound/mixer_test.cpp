// A sound played through the module and the real mixer: the mixed samples have
// the level of its volume, the balance of its place and go on while it loops.
#include <cmath>

#include "sound_fixture.h"

namespace {

using Mixed = SoundTest;

TEST_F(Mixed, LevelPanAndLoopOfAPositionedSound) {
  WriteScript(R"((SYNTAX 2 SOUND_PATH "sounds" SETS ("S" (("hum" "hum.wav" "3D" LOOPED RANGE (50 400))))))");
  WriteFile("sounds/hum.wav", TestWav(441, 20000));   // 20 ms at 22050 Hz
  Open();
  ASSERT_EQ(qSndLoadSet("S"), 1);
  qMtx3x4 listener{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qSndSetListener(&listener, nullptr);
  qVec3 right{128, 0, 0};
  qSndVoice* v = qSndPlayAt(qSndFind("hum"), &right, 0.5f, nullptr);   // -1000 - 936 at 128, pan 1600
  ASSERT_NE(v, nullptr);
  std::vector<int16_t> out = Mix(3000);   // more than three times the sound's length
  const double rightLevel = 20000 * std::pow(10.0, -1936 / 2000.0), leftLevel = rightLevel * std::pow(10.0, -0.8);
  for (int i : {0, 500, 881, 882, 2000, 2999}) {
    EXPECT_NEAR(out[2 * i], leftLevel, 20) << i;
    EXPECT_NEAR(out[2 * i + 1], rightLevel, 20) << i;
  }
  qSndStop(v);
  out = Mix(10);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
