// The reference-counted image cache.
#include "img_fixture.h"

using namespace imgtest;

namespace {

// Each test starts with an archive holding one 4 by 4 image, vexlan2, written before the image set
// is registered. The folder is a member so that it lasts through the test, as an image freed on
// its last release has to be read from it again.
class CacheTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    folder = std::make_unique<ArchiveFolder>();
    picture = TestImage::TrueColour(4, 4);
    folder->Write("rimage.qbd", {{"vexlan2", &picture}});
    qImgRegisterImageSet(1);
  }
  std::unique_ptr<ArchiveFolder> folder;
  TestImage picture;
};

// Two gets share one record and count 2; the releases take it to 1 and then 0, where the entry
// goes.
TEST_F(CacheTest, LoadsOnceFreesOnTheLastReleaseAndReloadsAfter) {
  ImageRecord* first = qImgGet("vexlan2");
  ASSERT_NE(first, nullptr);
  ImageRecord* second = qImgGet("vexlan2");
  EXPECT_EQ(second, first);
  EXPECT_EQ(qImgCacheCount(), 1);
  EXPECT_EQ(qImgCacheRefs("vexlan2"), 2);

  qImgRelease(first);
  EXPECT_EQ(qImgCacheRefs("vexlan2"), 1);
  EXPECT_EQ(static_cast<uint16_t*>(second->pixels)[0], picture.pixels16[0]);  // still alive
  qImgRelease(second);
  EXPECT_EQ(qImgCacheCount(), 0);

  ImageRecord* again = qImgGet("vexlan2");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(qImgCacheRefs("vexlan2"), 1);
  qImgRelease(again);
}

TEST_F(CacheTest, NamesAreExact) {
  ImageRecord* a = qImgGet("vexlan2");
  ImageRecord* b = qImgGet("VEXLAN2");  // the archive matches any case, the cache does not
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(qImgCacheCount(), 2);
  qImgRelease(a);
  qImgRelease(b);
}

// A failed load must leave no empty entry behind.
TEST_F(CacheTest, MissingImageCachesNothing) {
  EXPECT_EQ(qImgGet("market1"), nullptr);
  EXPECT_EQ(qImgCacheCount(), 0);
}

TEST_F(CacheTest, PeekedImagesStayOutsideTheCache) {
  ImageRecord* cached = qImgGet("vexlan2");
  // Peeking makes a separate record even when the name is cached, and leaves the entry's count at
  // 1.
  ImageRecord* peeked = qImgPeek("vexlan2");
  ASSERT_NE(peeked, nullptr);
  EXPECT_NE(peeked, cached);
  qImgRelease(peeked);  // not held by an entry: freed at once
  EXPECT_EQ(qImgCacheRefs("vexlan2"), 1);
  qImgRelease(cached);
}

// The default image has no entry, so releasing it must not lower another image's count.
TEST_F(CacheTest, ReleasingTheDefaultImageDoesNothing) {
  ImageRecord* held = qImgGet("vexlan2");
  qImgRelease(qImgDefaultImage());
  EXPECT_EQ(qImgDefaultImage()->width, 8);
  EXPECT_EQ(qImgCacheRefs("vexlan2"), 1);
  qImgRelease(held);
}

TEST_F(CacheTest, ReleaseWithoutACacheIsReported) {
  qImgCacheClear();
  // Drops earlier reports, so that the match below can only come from the release.
  Traces().clear();
  EXPECT_EQ(qImgRelease(qImgDefaultImage()), 0);
  EXPECT_TRUE(Reported("lazy programmer alert!"));
}

}  // namespace
