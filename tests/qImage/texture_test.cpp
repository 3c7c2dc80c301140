// The texture directory, archive-set name resolution, texture loading with mip
// chains, and the directory's scene-file section.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "img_fixture.h"
#include "qBytes.h"

using namespace imgtest;

namespace {

// Tests write archives of the 8 x 8 picture, or damaged ones, into a new folder, register a set
// with UseTextureSet, and then look images up directly or through the directory.
class TextureTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    folder = std::make_unique<ArchiveFolder>();
    picture = TestImage::TrueColour(8, 8);
  }
  // A texture set that starts at `level` (the set list is emptied first).
  void UseTextureSet(int level, int rVariant) {
    qImgTextureFreeAll();
    // The folder is added after the free, so the lookup does not depend on what the free leaves of
    // the path.
    qImgAddTexturePath(folder->Dir().c_str());
    qImgTextureSetAdd("texture", level, rVariant);
  }
  std::unique_ptr<ArchiveFolder> folder;
  TestImage picture;
};

TEST_F(TextureTest, ArchiveNameFollowsLevelAndVariant) {
  // The exact level is tried first, then the lower numbers downwards, then the name without a
  // number. Level 0 takes the plain name first and then counts down from 8. At level 6, texture8
  // is passed over for texture2. The r variant does not fall back to names without the r, so the
  // last case finds nothing.
  struct Case {
    std::vector<std::string> files;
    int level;
    int rVariant;
    const char* chosen;
  } cases[] = {
      {{"texture.qbd", "texture8.qbd"}, 0, 0, "texture.qbd"},
      {{"texture8.qbd", "texture2.qbd"}, 0, 0, "texture8.qbd"},
      {{"texture2.qbd"}, 0, 0, "texture2.qbd"},
      {{"texture8.qbd", "texture6.qbd", "texture2.qbd"}, 6, 0, "texture6.qbd"},
      {{"texture8.qbd", "texture2.qbd"}, 6, 0, "texture2.qbd"},
      {{"texture8.qbd", "texture.qbd"}, 2, 0, "texture.qbd"},
      {{"texture3.qbd", "texture1.qbd"}, 2, 0, "texture1.qbd"},
      {{"rtexture16.qbd", "rtexture8.qbd"}, 16, 1, "rtexture16.qbd"},
      // Above level 8 the numbered levels below it start at 8.
      {{"rtexture12.qbd", "rtexture8.qbd"}, 16, 1, "rtexture8.qbd"},
      {{"rtexture1.qbd", "rtexture.qbd"}, 16, 1, "rtexture1.qbd"},
      {{"rtexture.qbd", "texture8.qbd"}, 16, 1, "rtexture.qbd"},
      {{"texture.qbd"}, 4, 1, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder for each case keeps the files of earlier cases out of the choice, and the changing
    // image name keeps an earlier find from passing for this one.
    ArchiveFolder own;
    for (const std::string& f : c.files) own.Write(f, {{"t" + std::to_string(n), &picture}});
    qImgTextureFreeAll();
    qImgAddTexturePath(own.Dir().c_str());
    qImgTextureSetAdd("texture", c.level, c.rVariant);
    ImageRecord* image = qImgArchiveFind(("t" + std::to_string(n++)).c_str());
    // An empty chosen name means that no archive fits and the image must not be found.
    EXPECT_EQ(image != nullptr, c.chosen[0] != 0) << c.chosen;
    EXPECT_STREQ(qImgTextureSetFile(0), c.chosen) << "level " << c.level << " r " << c.rVariant;
    // In the last case image is null, so this also relies on qImgFree taking null.
    qImgFree(image);
  }
}

TEST_F(TextureTest, SetWithoutFilesIsTriedOnce) {
  UseTextureSet(0, 0);
  EXPECT_EQ(qImgArchiveFind("tex"), nullptr);
  folder->Write("texture.qbd", {{"tex", &picture}});
  // The failed search is remembered: the archive is there now, but the set does not look again
  // until it is registered anew.
  EXPECT_EQ(qImgArchiveFind("tex"), nullptr);
  UseTextureSet(0, 0);  // a new set resolves afresh
  ImageRecord* image = qImgArchiveFind("tex");
  EXPECT_NE(image, nullptr);
  qImgFree(image);
}

TEST_F(TextureTest, ArchiveOfAnotherVersionIsNotUsed) {
  folder->Write("texture.qbd", {{"tex", &picture}});
  auto bytes = folder->ReadBytes("texture.qbd");
  // The version is the i32 at byte 4 of the header; the rest of the archive stays as the engine
  // wrote it.
  qbytes::PutI32(&bytes[4], 2);
  folder->WriteBytes("texture.qbd", bytes);
  UseTextureSet(0, 0);
  TextureDirEntry* e = qImgTextureAdd("tex");
  qImgTextureLoadAll();
  EXPECT_EQ(e->image, qImgDefaultImage());
  EXPECT_EQ(e->state, Q_TEX_LOADED);
  EXPECT_TRUE(Reported("version 2"));
}

TEST_F(TextureTest, DamagedDirectoriesAreRefused) {
  // The header takes 24 bytes, with the palette count at 8 and the entry count at 12. The first
  // entry follows, its image offset 32 bytes in and its palette index at 36, which gives bytes 56
  // and 60 of the file. Index 1 is already too high because the archive has no palettes.
  struct Case {
    const char* what;
    size_t offset;  // of the i32 to damage
    int32_t value;
  } cases[] = {
      {"image offset past the file", 24 + 32, 0x7FFFFFF0},
      {"palette index past the palettes", 24 + 36, 1},
      {"entry count past the file", 12, 1000},
      {"negative palette count", 8, -1},
  };
  for (const Case& c : cases) {
    // Written again for each case, so that one field at a time is wrong.
    folder->Write("texture.qbd", {{"tex", &picture}});
    auto bytes = folder->ReadBytes("texture.qbd");
    qbytes::PutI32(&bytes[c.offset], c.value);
    folder->WriteBytes("texture.qbd", bytes);
    UseTextureSet(0, 0);
    // Cleared after the set is registered, so that the reports counted below come from the lookup.
    Traces().clear();
    EXPECT_EQ(qImgArchiveFind("tex"), nullptr) << c.what;
    EXPECT_FALSE(Traces().empty()) << c.what;
  }
}

// However often the game asks for a picture, the error log names a missing or
// damaged archive, and each picture it cannot find, once.
TEST_F(TextureTest, MissingAndDamagedArchivesAreNamedInTheErrorLogOnce) {
  // Keeping 10 bytes cuts the 24-byte header, while 80 leaves the header and the first entry's
  // fields intact and loses picture data.
  struct Case {
    const char* what;
    size_t keep;        // bytes of the archive kept; 0 removes it
    const char* named;  // what the archive's own line says
  } cases[] = {
      {"missing", 0, "texture.qbd is not there"},
      {"cut inside its header", 10, "texture.qbd: the archive header is cut short"},
      {"cut inside its picture", 80, "texture.qbd: image tex cannot be read"},
  };
  for (const Case& c : cases) {
    // Faults already logged are not logged again, and the cases share the names texture.qbd and
    // tex. Without this reset the later cases would miss lines.
    qErrDataFaultReset();
    folder->Write("texture.qbd", {{"tex", &picture}});
    auto bytes = folder->ReadBytes("texture.qbd");
    // Guards the table: if the archive were shorter than the cut, resizing would lengthen it with
    // zeros instead.
    ASSERT_GT(bytes.size(), c.keep);
    if (c.keep) {
      bytes.resize(c.keep);
      folder->WriteBytes("texture.qbd", bytes);
    } else {
      std::remove((folder->Dir() + "/texture.qbd").c_str());
    }
    UseTextureSet(0, 0);
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(qImgArchiveFind("tex"), nullptr) << c.what;
    std::string log = testing::internal::GetCapturedStderr();
    auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_NE(log.find(c.named), std::string::npos) << c.what << "\n" << log;
    EXPECT_NE(log.find("image tex is in no image archive"), std::string::npos) << c.what << "\n" << log;
    // One line for the archive and one for the picture. Three lookups that each logged both would
    // give six.
    EXPECT_EQ(lines, 2) << c.what << "\n" << log;
  }
}

TEST_F(TextureTest, WithArchivesOffEveryTextureIsTheDefault) {
  folder->Write("texture.qbd", {{"tex", &picture}});
  UseTextureSet(0, 0);
  // Switched off after the set is registered, so the archive does hold tex and the switch alone
  // causes the default image.
  qImgSetArchivesEnabled(0);
  TextureDirEntry* e = qImgTextureAdd("tex");
  qImgTextureLoadAll();
  EXPECT_EQ(e->image, qImgDefaultImage());
  qImgSetArchivesEnabled(1);
}

TEST_F(TextureTest, MipChainLinksTheLevelsTheArchivesHold) {
  TestImage level2 = TestImage::TrueColour(4, 4), level3 = TestImage::TrueColour(2, 2);
  TestImage alone = TestImage::TrueColour(8, 8);
  // The grass chain has three levels that halve from 8 to 4 to 2, and sky has a first level with
  // no second one.
  folder->Write("texture.qbd",
                {{"grass_1", &picture}, {"grass_2", &level2}, {"grass_3", &level3}, {"sky_1", &alone}});
  UseTextureSet(0, 0);
  TextureDirEntry* grass = qImgTextureAdd("grass_1");
  TextureDirEntry* sky = qImgTextureAdd("sky_1");
  // Loading probes for grass_4 and sky_2 to find the end of each chain, and these probes must
  // leave the error log empty.
  testing::internal::CaptureStderr();
  qImgTextureLoadAll();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "") << "the level after the last is looked for, not missing";
  // Archive lookups ignore letter case, while the directory does not.
  EXPECT_EQ(qImgArchiveHas("GRASS_3"), 1);
  EXPECT_EQ(qImgArchiveHas("grass_4"), 0);
  ASSERT_NE(grass->next, nullptr);
  ASSERT_NE(grass->next->next, nullptr);
  EXPECT_EQ(grass->next->next->next, nullptr);
  EXPECT_STREQ(grass->next->name, "grass_2");
  EXPECT_EQ(grass->next->state, Q_TEX_LOADED);
  // The scale says how much smaller a level is than the first: 8 / 4 = 2 here and 8 / 2 = 4 for
  // the level after it.
  EXPECT_FLOAT_EQ(grass->next->image->mipScale, 2.0f);
  EXPECT_FLOAT_EQ(grass->next->next->image->mipScale, 4.0f);
  EXPECT_EQ(qImgTextureMip(grass, 0), grass->image);
  EXPECT_EQ(qImgTextureMip(grass, 1)->width, 4);
  EXPECT_EQ(qImgTextureMip(grass, 7)->width, 2);  // a short chain gives its last image
  EXPECT_EQ(sky->next, nullptr);
  // Two names were added by hand; loading entered grass_2 and grass_3 itself.
  EXPECT_EQ(qImgTextureCount(), 4);
  // No entry gives the default image too, so a caller always gets something to draw.
  EXPECT_EQ(qImgTextureMip(nullptr, 0), qImgDefaultImage());
}

TEST_F(TextureTest, SoftwareTexturesArePrepared) {
  folder->Write("texture.qbd", {{"tex", &picture}});
  UseTextureSet(0, 0);
  TextureDirEntry* e = qImgTextureAdd("tex");
  qImgTextureLoadAll();
  // A width of 8 is 2 to the power 3, and the mask 7 wraps a column number with a bitwise and:
  // column 9 becomes 1.
  EXPECT_EQ(e->image->widthExp, 3);
  EXPECT_EQ(e->image->colMask, 7u);
}

TEST_F(TextureTest, ReleasedTexturesLoadAfresh) {
  folder->Write("texture.qbd", {{"tex", &picture}});
  UseTextureSet(0, 0);
  TextureDirEntry* e = qImgTextureAdd("tex");
  qImgTextureLoadAll();
  qImgTextureRelease(e);
  EXPECT_EQ(e->state, Q_TEX_RELEASED);
  EXPECT_EQ(e->image, nullptr);
  // Between release and reload the entry has no image of its own, and the mip lookup covers the
  // gap with the default.
  EXPECT_EQ(qImgTextureMip(e, 0), qImgDefaultImage());
  qImgTextureLoad(e, 0);
  EXPECT_EQ(e->state, Q_TEX_LOADED);
  ASSERT_NE(e->image, nullptr);
  EXPECT_EQ(e->image->width, 8);
}

TEST_F(TextureTest, NamesEnterTheDirectoryOnce) {
  TextureDirEntry* a = qImgTextureAdd("runway.bmp");
  // Folder and extension are stripped before the comparison, so all three spellings lead to one
  // entry.
  EXPECT_EQ(qImgTextureAdd("runway"), a);
  EXPECT_EQ(qImgTextureAdd("textures\\runway.bmp"), a);
  EXPECT_STREQ(a->name, "runway");
  EXPECT_EQ(a->state, Q_TEX_NAMED);
  // Names in the directory match by exact letter case, unlike those in an archive.
  EXPECT_EQ(qImgTextureFind("RUNWAY"), nullptr);
  EXPECT_EQ(qImgTextureIndex(a), 0);
  EXPECT_EQ(qImgTextureAt(0), a);
  EXPECT_EQ(qImgTextureAt(1), nullptr);
  // The default entry lives outside the directory and therefore has no index.
  EXPECT_EQ(qImgTextureIndex(qImgDefaultTextureEntry()), -1);
  EXPECT_STREQ(qImgDefaultTextureEntry()->name, "DEFAULT_TEXTURE");
}

TEST_F(TextureTest, NamesThatDoNotFitAreRefused) {
  // The name has 19 characters, which with the closing zero fills the 20 bytes a directory record
  // gives it. The next name has 20 and leaves no room for the zero.
  EXPECT_NE(qImgTextureAdd("nineteen_characters"), nullptr);
  EXPECT_EQ(qImgTextureAdd("twenty_characters__x"), nullptr);
  EXPECT_TRUE(Reported("does not fit"));
  EXPECT_EQ(qImgTextureAdd(""), nullptr);
}

TEST_F(TextureTest, FullDirectoryRefusesMoreNames) {
  for (int i = 0; i < Q_TEX_DIR_SIZE; ++i)
    ASSERT_NE(qImgTextureAdd(("t" + std::to_string(i)).c_str()), nullptr);
  // The limit applies to new names; a name already entered is looked up before room is needed.
  EXPECT_EQ(qImgTextureAdd("one_more"), nullptr);
  EXPECT_TRUE(Reported("Too many textures"));
  EXPECT_NE(qImgTextureAdd("t17"), nullptr);  // known names are still found
}

TEST_F(TextureTest, DirectorySectionRoundTrip) {
  TextureDirEntry* a = qImgTextureAdd("grass_1");
  TextureDirEntry* b = qImgTextureAdd("grass_2");
  qImgTextureAdd("sea");
  a->next = b;
  FILE* f = std::tmpfile();
  ASSERT_EQ(qImgTextureWriteDir(f), 3);
  // A record takes 36 bytes: the name at byte 8, the state at 28 and the next link at 32, so three
  // make 108.
  EXPECT_EQ(std::ftell(f), 3 * 36);
  // Emptied before reading, so the entries checked below can come from the file alone.
  qImgTextureDirReset(0);
  std::rewind(f);
  ASSERT_EQ(qImgTextureReadDir(3, f), 3);
  std::fclose(f);
  EXPECT_STREQ(qImgTextureAt(2)->name, "sea");
  // The link is stored as an index, with -1 for none, and turned back into a pointer when read.
  EXPECT_EQ(qImgTextureAt(0)->next, qImgTextureAt(1));
  EXPECT_EQ(qImgTextureAt(1)->next, nullptr);
  EXPECT_EQ(qImgTextureAt(0)->state, Q_TEX_NAMED);
  EXPECT_EQ(qImgTextureAt(0)->image, nullptr);
}

TEST_F(TextureTest, BadDirectorySectionsLeaveTheDirectoryUnchanged) {
  qImgTextureAdd("kept");
  FILE* f = std::tmpfile();
  // The file is still empty, so the report about the array size shows that the count is checked
  // before data is read.
  EXPECT_EQ(qImgTextureReadDir(4097, f), -1);
  EXPECT_TRUE(Reported("Too many textures for texture array size."));

  // Two records built by hand in the 36-byte layout; the cases below change the links and the
  // second name.
  uint8_t rec[2][36] = {};
  std::strcpy(reinterpret_cast<char*>(rec[0] + 8), "a");
  std::strcpy(reinterpret_cast<char*>(rec[1] + 8), "b");
  qbytes::PutI32(rec[0] + 28, Q_TEX_NAMED);
  qbytes::PutI32(rec[1] + 28, Q_TEX_NAMED);
  // With two records the valid links are 0, 1 and -1, so 2 points past the end. Links 1 and 0 lead
  // from the first record to the second and back without an end.
  struct Case {
    const char* what;
    int32_t next0, next1;
    bool unterminated;
  } cases[] = {{"next past the count", 2, -1, false},
               {"a chain that loops", 1, 0, false},
               {"a name without its end", -1, -1, true}};
  for (const Case& c : cases) {
    qbytes::PutI32(rec[0] + 32, c.next0);
    qbytes::PutI32(rec[1] + 32, c.next1);
    // Filling all 20 bytes with x leaves no room for a closing zero. The other cases clear the
    // field and put the name b back.
    std::memset(rec[1] + 8, c.unterminated ? 'x' : 0, 20);
    if (!c.unterminated) rec[1][8] = 'b';
    std::rewind(f);
    std::fwrite(rec, 1, sizeof rec, f);
    // C requires a reposition between writing to a stream and reading from it, besides the need to
    // start at the first record.
    std::rewind(f);
    Traces().clear();
    EXPECT_EQ(qImgTextureReadDir(2, f), -1) << c.what;
    EXPECT_TRUE(Reported("Error reading Draxil Texture directory data.")) << c.what;
    // The count stays at the one entry made beforehand, so a bad second record must not leave the
    // first one behind.
    EXPECT_EQ(qImgTextureCount(), 1) << c.what;
    EXPECT_STREQ(qImgTextureAt(0)->name, "kept");
  }
  std::fclose(f);
}

TEST_F(TextureTest, DirectoryResetRegistersTheTextureSetBySetting) {
  folder->Write("texture.qbd", {{"tex", &picture}});
  qImgTextureFreeAll();
  qImgAddTexturePath(folder->Dir().c_str());
  // No set is added by hand here: the reset with 1 registers the texture set itself.
  qImgTextureDirReset(1);
  qImgTextureDirReset(1);  // a second reset replaces the set, it does not add one
  TextureDirEntry* e = qImgTextureAdd("tex");
  qImgTextureLoadAll();
  EXPECT_NE(e->image, qImgDefaultImage());
  EXPECT_STREQ(qImgTextureSetFile(0), "texture.qbd");
  // A second set at index 1 would show that the repeated reset had added to the list.
  EXPECT_EQ(qImgTextureSetFile(1), nullptr);
}

}  // namespace
