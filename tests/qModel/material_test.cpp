// Materials: sharing by content, the soil rule, purge, texture cycles, soil
// names and the material section of the scene file.
#include <cstring>

#include "model_fixture.h"
#include "qArchive.h"
#include "qBytes.h"
#include "qReader.h"
#include "qUtil.h"
#include "temp_folder.h"

using namespace modtest;

namespace {

// Checks how material records are shared, freed, purged, animated by texture cycles and saved,
// along with the table of soil names. The fixture restarts the module before each test with a
// table of 64 records unless MaterialSize is overridden, so expected counts follow from what the
// test itself adds. CycleTest supplies one flat material and four textures, and steps the frame
// counter and game clock by hand. SectionTest fills a small table, writes it to a temporary file
// and reads the bytes back, either whole or with a field damaged. Reports pile up in the trace
// list, so tests clear it before they look for a new one.
class MaterialTest : public ModelTest {};

TEST_F(MaterialTest, EqualTemplatesShareOneRecord) {
  // Soil 0 acts as "not given": it matches any soil, and the shared record ends up with the soil
  // that is not 0. Two different non-zero soils keep the records apart even when the rest is
  // equal.
  struct Case {
    const char* what;
    float redA;
    int soilA;
    float redB;
    int soilB;
    bool shared;
    int soilAfter;  // of the first record
  } cases[] = {
      {"same content", 10, 2, 10, 2, true, 2},
      {"first soil 0 takes the second's", 10, 0, 10, 3, true, 3},
      {"second soil 0 keeps the first's", 10, 4, 10, 0, true, 4},
      {"two different soils", 10, 2, 10, 3, false, 2},
      {"different colour", 10, 0, 11, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Emptying the table makes the used count below belong to this case alone; a record left from
    // the case before could otherwise match the new templates.
    dModMaterialFreeAll();
    Material a = Template(c.redA), b = Template(c.redB);
    a.soil = c.soilA;
    b.soil = c.soilB;
    Material* ma = dModMaterialFindOrAdd(&a);
    Material* mb = dModMaterialFindOrAdd(&b);
    EXPECT_EQ(ma == mb, c.shared) << c.what;
    // This is read after the second call, because that call may change the soil of the record the
    // first one returned (0 becomes 3 in the second case).
    EXPECT_EQ(ma->soil, c.soilAfter) << c.what;
    EXPECT_EQ(dModMaterialsUsed(), c.shared ? 1 : 2) << c.what;
  }
}

// Both templates have the same colours and flags, so the texture alone tells the records apart. A
// lookup by null texture gives null.
TEST_F(MaterialTest, TexturesTakePartInTheMatch) {
  Material* a = Textured("runway");
  Material* b = Textured("grass");
  EXPECT_NE(a, b);
  EXPECT_EQ(Textured("runway"), a);
  EXPECT_EQ(dModMaterialFindByTexture(qImgTextureFind("grass")), b);
  EXPECT_EQ(dModMaterialFindByTexture(nullptr), nullptr);
}

TEST_F(MaterialTest, DefaultsAndIndexes) {
  Material m{};
  m.flags = 0xF700;
  dModMaterialDefaults(&m);
  EXPECT_EQ(m.flags, 0xF0FF);  // alpha 255, bits 8-10 cleared, the rest kept
  EXPECT_EQ(m.screenColor, 0x7FFF);
  EXPECT_FLOAT_EQ(m.content1, 0.5f);
  Material* t = Flat();
  EXPECT_EQ(dModMaterialAt(dModMaterialIndex(t)), t);
  // The default material lies outside the array and has no index, so -1 cannot be turned back into
  // it: dModMaterialAt(-1) gives null.
  EXPECT_EQ(dModMaterialIndex(dModMaterialDefault()), -1);
  EXPECT_EQ(dModMaterialAt(-1), nullptr);
  // With 64 records the valid indexes are 0 to 63, so 64 is the first one past the end.
  EXPECT_EQ(dModMaterialAt(64), nullptr);
}

TEST_F(MaterialTest, FreedRecordsAreReusedAndNotFoundAgain) {
  Material* a = Flat(1);
  dModMaterialFree(a);
  dModMaterialFree(a);  // a second free changes nothing
  EXPECT_EQ(dModMaterialsUsed(), 0);
  Material* b = Flat(2);
  // The freed record is handed out again, which means a pointer kept after dModMaterialFree can
  // come to describe a different material.
  EXPECT_EQ(b, a);
  EXPECT_FLOAT_EQ(b->red, 2.0f);
  Material* c = Flat(1);
  EXPECT_NE(c, b);
  EXPECT_EQ(dModMaterialsUsed(), 2);
}

// Four records are added; one is freed by hand and two are held by polygons, so the purge finds
// exactly one to free. Freeing the middle one first leaves a gap between the two used records that
// the purge has to get past.
TEST_F(MaterialTest, PurgeFreesWhatNoPolygonUses) {
  Material* used1 = Flat(1);
  Material* middle = Flat(2);
  Material* used2 = Flat(3);
  Material* unused = Flat(4);
  Model3D* m = dModModelNew();
  const qVec3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  dModPolygonAdd(m, 3, tri, nullptr, 0, nullptr, nullptr, used1, 0, 0, nullptr);
  dModPolygonAdd(m, 3, tri, nullptr, 0, nullptr, nullptr, used2, 0, 0, nullptr);
  dModMaterialFree(middle);
  EXPECT_EQ(dModMaterialPurge(), 1);
  EXPECT_EQ(dModMaterialsUsed(), 2);
  EXPECT_EQ(unused->flags, 0);  // freed
  // The purge bits share the flags word with the alpha. They must be clear again afterwards, and
  // the alpha of 255 set by the template must survive.
  EXPECT_EQ(used1->flags & MATL_PURGE_BITS, 0);
  EXPECT_EQ(used2->flags & MATL_PURGE_BITS, 0);
  EXPECT_EQ(used1->flags & MATL_ALPHA_MASK, 0xFF);
}

// Either of two things makes a material special: the writable flag or a texture cycle. A plain
// flat material has neither.
TEST_F(MaterialTest, SpecialMaterials) {
  Material* plain = Flat();
  EXPECT_EQ(dModMaterialIsSpecial(plain), 0);
  Material t = Template(7);
  t.flags |= MATL_WRITABLE;
  EXPECT_NE(dModMaterialIsSpecial(dModMaterialFindOrAdd(&t)), 0);
  Material* cycled = Flat(8);
  dModSetCycleFrames(cycled, 2);
  EXPECT_NE(dModMaterialIsSpecial(cycled), 0);
}

class MaterialDeathTest : public MaterialTest {
 protected:
  int MaterialSize() override { return 3; }
};

TEST_F(MaterialDeathTest, ExhaustedTableIsTheFatalStop) {
  // The three reds differ, so nothing is shared and the table is full. The fourth material is
  // asked for inside EXPECT_EXIT, which runs it in a child process; the stop ends that process and
  // not the test run.
  for (int i = 0; i < 3; ++i) Flat(static_cast<float>(i));
  EXPECT_EXIT(
      {
        qVidSetHardware(2);
        Flat(99);
      },
      ::testing::ExitedWithCode(1), "Draxil material resource failure");
}

TEST_F(MaterialTest, ArraySizeIsSetOnceBeforeAllocation) {
  // The fixture has already fixed the size at 64, so a new size is refused and the old one stays.
  EXPECT_EQ(dModSetMaterialArraySize(100), 0);
  EXPECT_TRUE(Reported("Error setting material array size; size already set to 64."));
  EXPECT_EQ(dModMaterialArraySize(), 64);
  // dModTerm forgets the size, which lets the upper limit be tried: 32768 is refused, and 32767 is
  // the largest size accepted.
  dModTerm();
  Traces().clear();
  EXPECT_EQ(dModSetMaterialArraySize(32768), 0);
  EXPECT_TRUE(Reported("Error setting material array size to 32768; limit is 32767."));
  EXPECT_EQ(dModSetMaterialArraySize(32767), 1);
  EXPECT_EQ(dModMaterialArraySize(), 32767);
}

// ---------------------------------------------------------------------------
// Cycles.

class CycleTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    material = Flat();
    for (const char* n : {"f0", "f1", "f2", "f3"}) frames.push_back(qImgTextureAdd(n));
  }
  // One frame: the counter moves on and the game time passes.
  void Frame(float seconds) {
    // dModCycleAdvance acts once per value of the frame counter, so without this step a second
    // call would leave the cycle where it was.
    ++g_videoDriver.frameCounter;
    g_qUtlClock.gameDelta = seconds;
    dModCycleAdvance(material);
  }
  Material* material = nullptr;
  std::vector<TextureDirEntry*> frames;
};

// The capacity is fixed when the cycle is made, and its slots start out with the default texture.
// A frame beyond the capacity is refused. Asking for fewer slots keeps the present cycle, while
// asking for more replaces it, so its frames have to be added again.
TEST_F(CycleTest, FramesFillTheSlotsUpToCapacity) {
  EXPECT_EQ(dModSetCycleFrames(dModMaterialDefault(), 4), 0);
  EXPECT_EQ(dModSetCycleFrames(material, 3), 1);
  EXPECT_EQ(material->flags & (MATL_TEXTURED | MATL_CYCLED), MATL_TEXTURED | MATL_CYCLED);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(material->cycle->slots[i], qImgDefaultTextureEntry());
  EXPECT_FLOAT_EQ(material->cycle->speed, 15.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dModCycleAddFrame(material, frames[i]), 1);
  EXPECT_EQ(dModCycleAddFrame(material, frames[3]), 0);
  EXPECT_EQ(dModSetCycleFrames(material, 2), 0);  // smaller: kept
  EXPECT_EQ(material->cycle->slots[2], frames[2]);
  EXPECT_EQ(dModSetCycleFrames(material, 5), 1);  // larger: a new cycle
  EXPECT_EQ(material->cycle->added, 0);
}

TEST_F(CycleTest, AdvanceShowsTheSlotOfThePositionOncePerFrame) {
  dModSetCycleFrames(material, 4);
  for (TextureDirEntry* f : frames) dModCycleAddFrame(material, f);
  SetCycleTextureLoop(material, 1);
  SetCycleTextureSpeed(material, 10.0f);
  // The texture shown belongs to the position before the step's own time is added. At 10 frames a
  // second the positions shown are 0, 1, 2, then 4.5 wrapped by 4 to 0.5, then 1.5, which gives
  // slots 0, 1, 2, 0, 1.
  struct Step {
    float seconds;
    int shown;
  } steps[] = {{0.1f, 0}, {0.1f, 1}, {0.25f, 2}, {0.1f, 0}, {0.1f, 1}};
  for (const Step& s : steps) {
    Frame(s.seconds);
    EXPECT_EQ(material->texture, frames[s.shown]);
  }
  const float position = material->cycle->position;
  dModCycleAdvance(material);  // same frame: nothing
  EXPECT_FLOAT_EQ(material->cycle->position, position);
}

TEST_F(CycleTest, NonLoopingCycleHoldsItsLastFrame) {
  dModSetCycleFrames(material, 4);
  for (TextureDirEntry* f : frames) dModCycleAddFrame(material, f);
  // Ten seconds at the default 15 frames a second would reach 150; without looping the position
  // stops at 3, the last slot. The texture follows one call later, since a call shows the position
  // it starts from.
  Frame(10.0f);
  EXPECT_FLOAT_EQ(material->cycle->position, 3.0f);
  Frame(10.0f);
  EXPECT_EQ(material->texture, frames[3]);
}

TEST_F(CycleTest, NegativePositionsStayInsideTheSlots) {
  dModSetCycleFrames(material, 4);
  for (TextureDirEntry* f : frames) dModCycleAddFrame(material, f);
  SetCycleTextureLoop(material, 1);
  SetCycleTextureSpeed(material, -0.5f);  // below one frame a second: the position stays negative
  // Each step moves by -0.5 x 1.5 = -0.75, so six steps end at -4.5. That is more than one whole
  // cycle of 4 below zero, and a slot index taken straight from it would fall outside the array.
  for (int i = 0; i < 6; ++i) {
    Frame(1.5f);
    const TextureDirEntry* shown = material->texture;
    EXPECT_TRUE(shown == frames[0] || shown == frames[1] || shown == frames[2] || shown == frames[3]);
  }
  EXPECT_LT(material->cycle->position, 0.0f);
  SetCycleTextureSpeed(material, -2.0f);
  Frame(1.0f);
  // No time passes here; the call is needed to show the position that the one before it reached.
  Frame(0.0f);
  EXPECT_EQ(material->texture, frames[1]);  // -4.5 - 2 wrapped by 2 x 4 frames to 1.5
}

// Without a cycle the setters return 0 and report, and advancing reports too instead of following
// the null cycle pointer.
TEST_F(CycleTest, SettersWithoutACycleReport) {
  EXPECT_EQ(SetCycleTextureLoop(material, 1), 0);
  EXPECT_TRUE(Reported("SetCycleTextureLoop:  Texture not cycled"));
  EXPECT_EQ(SetCycleTextureSpeed(material, 1), 0);
  EXPECT_TRUE(Reported("SetCycleTextureSpeed:  Texture not cycled"));
  dModCycleAdvance(material);
  EXPECT_TRUE(Reported("Material Cycle Pointer is NULL: flag is (FALSE)"));
}

// ---------------------------------------------------------------------------
// Soils.

TEST_F(MaterialTest, SoilNamesMatchWholeWordsInAnyCase) {
  // A known name matches when it is followed by the end of the text or by white space, so "water
  // sand" and "FIRE" with a tab are found, while "waterfall" is not. Empty and null names give -1.
  struct Case {
    const char* name;
    int soil;
  } cases[] = {{"default", 0}, {"Water", 1},    {"water sand", 1}, {"waterfall", -1},
               {"FIRE\t", 5},  {"quick", -1},   {"", -1},          {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(dModSoilFind(c.name), c.soil) << (c.name ? c.name : "null");
}

TEST_F(MaterialTest, LoadSoilsAddsNewNamesUpToTheTable) {
  qRdrNode root{};
  qRdrMakeList(&root, 1);
  // List items are counted from 1, hence index 1 here and i + 1 in the loop below.
  qRdrNode& list = root.value.list[1];
  const int names = 120;
  qRdrMakeList(&list, names);
  for (int i = 0; i < names; ++i) {
    std::string name = i == 0 ? "Water" : i == 1 ? "carrier" : i == 2 ? "CARRIER" : "soil" + std::to_string(i);
    qRdrMakeString(&list.value.list[i + 1], name.c_str(), static_cast<uint32_t>(name.size()));
  }
  std::vector<uint8_t> bytes;
  ASSERT_NE(qRdrEncode(&root, &bytes), 0);
  // The encoded bytes stand on their own, so the tree can go now; the reference to its inner list
  // is dead from here on.
  qRdrFreeNode(&root);
  const TempFolder temp("soils-test");
  const std::string archive = temp / "soils_test.qbd";
  {
    CQarArchive qar;
    ASSERT_NE(qar.Create(archive.c_str()), 0);
    qar.AddEntry("soils.qrd", bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(qar.Close(), 0);
  }
  qRdrInit(nullptr);
  ASSERT_NE(qRdrAddArchive(archive.c_str(), 0), 0);
  // The result counts the names added, not those read. "carrier" takes the first free slot and
  // soil3 to soil95 the next 93, which fills the table with 94 new names; the remaining names are
  // dropped.
  EXPECT_EQ(dModSoilsLoad("soils.qrd"), SOIL_SLOTS - SOIL_BUILTIN);
  EXPECT_EQ(dModSoilCount(), SOIL_SLOTS);
  EXPECT_EQ(dModSoilFind("carrier"), SOIL_BUILTIN);
  EXPECT_STREQ(dModSoilName(SOIL_BUILTIN + 1), "soil3");  // "Water" and "CARRIER" were known
  EXPECT_EQ(dModSoilFind("soil95"), SOIL_SLOTS - 1);
  EXPECT_EQ(dModSoilFind("soil96"), -1);
  dModSoilNamesReset();
  EXPECT_EQ(dModSoilCount(), SOIL_BUILTIN);
  EXPECT_EQ(dModSoilFind("carrier"), -1);
  EXPECT_EQ(dModSoilsLoad("missing.qrd"), -1);
  qRdrTerm();
}

// ---------------------------------------------------------------------------
// Scene-file section.

class SectionTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    t0 = qImgTextureAdd("t0");
    t1 = qImgTextureAdd("t1");
    plain = Flat(100);
    plain->green = 50;
    plain->blue = 25;
    // This is no packed form of 100, 50, 25, so the round trip can show that the colour is
    // computed anew and not copied from the file.
    plain->screenColor = 0x1234;
    Material* gone = Flat(1);
    textured = Textured("t1");
    cycled = Flat(9);
    dModSetCycleFrames(cycled, 3);
    dModCycleAddFrame(cycled, t0);
    dModCycleAddFrame(cycled, t1);
    cycled->soil = 4;
    // Freeing a record that was added between the others leaves a hole, so the section must carry
    // a used chain that skips a record.
    dModMaterialFree(gone);
  }
  std::vector<uint8_t> Written() {
    FILE* f = std::tmpfile();
    // The result is the size of the table, not the three materials in use.
    EXPECT_EQ(dModMaterialWrite(f), 64);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
  }
  int Read(const std::vector<uint8_t>& bytes) {
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    int r = dModMaterialRead(f);
    std::fclose(f);
    return r;
  }
  TextureDirEntry *t0 = nullptr, *t1 = nullptr;
  Material *plain = nullptr, *textured = nullptr, *cycled = nullptr;
};

TEST_F(SectionTest, RoundTripRestoresTexturesCyclesAndRepacksColours) {
  const std::vector<uint8_t> bytes = Written();
  // The section is a 16-byte header, all 64 records of 44 bytes, then 28 bytes for the one cycle
  // and 4 for each of its 3 slots, the unfilled one included: 2872 bytes.
  EXPECT_EQ(bytes.size(), 16u + 64 * 44 + 28 + 3 * 4);
  // The indexes are taken while the pointers still name these materials; reading puts each record
  // back at the same index.
  const int plainAt = dModMaterialIndex(plain), texAt = dModMaterialIndex(textured),
            cycAt = dModMaterialIndex(cycled);
  dModMaterialFreeAll();
  qVidSetScreenFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
  ASSERT_EQ(Read(bytes), 64);
  EXPECT_EQ(dModMaterialsUsed(), 3);
  Material* p = dModMaterialAt(plainAt);
  // The colour is packed for the screen format set just above: 96 << 7, 48 << 2 and 3 combine to
  // 0x30C3.
  EXPECT_EQ(p->screenColor, ((100 & 0xF8) << 7) | ((50 & 0xF8) << 2) | (25 >> 3));
  EXPECT_EQ(dModMaterialAt(texAt)->texture, t1);
  Material* c = dModMaterialAt(cycAt);
  ASSERT_NE(c->cycle, nullptr);
  EXPECT_EQ(c->cycle->capacity, 3);
  EXPECT_EQ(c->cycle->added, 2);
  EXPECT_EQ(c->cycle->slots[0], t0);
  EXPECT_EQ(c->cycle->slots[1], t1);
  EXPECT_EQ(c->cycle->slots[2], qImgDefaultTextureEntry());
  EXPECT_EQ(c->soil, 4);
  // The chains still work: new materials come from the free chain.
  Flat(200);
  EXPECT_EQ(dModMaterialsUsed(), 4);
  EXPECT_EQ(Written().size(), bytes.size());
}

// A header of zeros describes a table of size 0. Reading it succeeds with 0 and leaves the three
// materials alone.
TEST_F(SectionTest, EmptySectionReadsNothing) {
  const std::vector<uint8_t> zero(16, 0);
  EXPECT_EQ(Read(zero), 0);
  EXPECT_EQ(dModMaterialsUsed(), 3);
}

TEST_F(SectionTest, BadSectionsAreRefusedAndChangeNothing) {
  const std::vector<uint8_t> good = Written();
  // The only cycle follows directly after the 64 records, at 16 + 2816 = 2832.
  const size_t records = 16, cycle = 16 + 64 * 44;
  const int cycAt = dModMaterialIndex(cycled), texAt = dModMaterialIndex(textured);
  // Each case damages one field of a good section. Most values lie just or far outside their
  // range, but link 63 is a valid index, so a range check alone would not catch it; the chain
  // itself has to be followed.
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    bool word16;
    const char* report;
  } cases[] = {
      {"size above the limit", 0, 40000, false, "buffer data"},
      {"used above the size", 4, 65, false, "buffer data"},
      {"head past the array", 12, 64, false, "buffer data"},
      {"broken chain link", records + 44 * cycAt + 42, 63, true, "buffer data"},
      {"texture past the directory", records + 44 * texAt + 16, 7, false, "buffer data"},
      {"soil past the table", records + 44 * texAt + 32, 100, false, "buffer data"},
      {"cycle capacity past the file", cycle + 16, 1000, false, "cycle texture data"},
      {"cycle frame past the directory", cycle + 28, 9, false, "cycle texture data"},
      {"cycle frames above capacity", cycle + 20, 4, false, "cycle texture data"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    // The chain link is the last 2 bytes of its 44-byte record, so a 4-byte write would spill into
    // the next record.
    if (c.word16)
      qbytes::PutU16(&bad[c.offset], static_cast<uint16_t>(c.value));
    else
      qbytes::PutI32(&bad[c.offset], c.value);
    Traces().clear();
    EXPECT_EQ(Read(bad), -1) << c.what;
    EXPECT_TRUE(Reported(c.report)) << c.what;
    // The live table must be as it was after a refusal, so everything has to be checked before any
    // record is replaced.
    EXPECT_EQ(dModMaterialsUsed(), 3) << c.what;
    EXPECT_EQ(dModMaterialAt(texAt)->texture, t1) << c.what;
  }
  // Of the 12 bytes of cycle frames 6 remain, so the file ends in the middle of the second one.
  std::vector<uint8_t> cut(good.begin(), good.end() - 6);
  EXPECT_EQ(Read(cut), -1);
}

}  // namespace
