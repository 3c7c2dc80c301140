// The engine's random generator covers 0..32767 and repeats from a seed.
#include <gtest/gtest.h>

#include "qUtil.h"

TEST(EngineRandom, FifteenBitRangeRepeatableFromSeed) {
  qUtlSRand(12345);
  int lo = Q_RAND_MAX, hi = 0;
  int first[4];
  for (int i = 0; i < 100000; ++i) {
    int r = qUtlRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, Q_RAND_MAX);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
    if (i < 4) first[i] = r;
  }
  EXPECT_LT(lo, 16);
  EXPECT_GT(hi, Q_RAND_MAX - 16);
  qUtlSRand(12345);
  for (int v : first) EXPECT_EQ(qUtlRand(), v);
}
