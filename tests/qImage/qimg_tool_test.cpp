// The qimg tool: PNG pictures packed into archives the engine reads, its
// listing and dump, and its refusals.
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "img_fixture.h"
#include "run_tool.h"

using namespace imgtest;

namespace {

// The program name is put in front here, so callers pass the subcommand and its arguments, parted
// by spaces.
ToolRun Qimg(const std::string& args) { return RunTool("qimg " + args); }

// Pictures and manifests go into the test's own folder, the tool packs them into out.qbd beside
// them, and because that folder is on the texture path the engine can then open the result by its
// set name.
class QimgToolTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // The folder member put itself on the path when it was built, which comes before SetUp. The
    // base SetUp then runs qImgTerm, so the path is added again after it.
    qImgAddTexturePath(folder.Dir().c_str());
  }
  // A w x h RGBA picture with `colours` distinct colours; alpha 0 on odd pixels when masked.
  void Picture(const std::string& file, int w, int h, int colours, bool masked = false) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) {
      // The colour number is split over two channels: its low five bits step red by 8, the rest
      // steps green by 4. These are the step sizes of 565, so distinct colours stay distinct
      // there; colour 33 becomes red 8, green 4.
      const int c = i % colours;
      px.insert(px.end(), {uint8_t(8 * (c % 32)), uint8_t(4 * (c / 32)), 0x80,
                           uint8_t(masked && (i % 2) ? 0 : 255)});
    }
    png_image image;
    // libpng's simplified API expects a zeroed struct with the version filled in before it is
    // used.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng to work it out from the width, as the rows are packed without
    // gaps.
    ASSERT_TRUE(png_image_write_to_file(&image, folder.Path(file).c_str(), 0, px.data(), 0, nullptr));
    files.push_back(file);
  }
  std::string Manifest(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the tool is started.
    std::ofstream(folder.Path("m.txt")) << text;
    files.push_back("m.txt");
    return folder.Path("m.txt");
  }
  void TearDown() override {
    // A manifest written several times is listed several times; the later removes fail and their
    // result is ignored.
    for (const std::string& f : files) std::remove(folder.Path(f).c_str());
    ImageTest::TearDown();
  }
  ArchiveFolder folder;
  // The archive is listed from the start because the tool writes it, not one of the helpers above.
  std::vector<std::string> files{"out.qbd"};
};

TEST_F(QimgToolTest, PacksEveryFormatForTheEngine) {
  Picture("a.png", 4, 4, 16, true);
  Picture("b.png", 8, 4, 5);
  Picture("g.png", 4, 4, 3);
  // Four lines make five images, as mip=2 turns g into g_1 and g_2. a.png is packed twice, so mask
  // and key can be compared on the same pixels.
  const std::string manifest = Manifest(
      "# test pictures\n"
      "a a.png rgb565 mask\n"
      "k a.png rgb565 keyed\n"
      "b b.png palette\n"
      "g g.png shared=0 mip=2\n");
  const std::string out = folder.Path("out.qbd");
  ASSERT_EQ(Qimg("pack " + out + " " + manifest).status, 0);

  ToolRun list = Qimg("list " + out);
  EXPECT_EQ(list.status, 0);
  for (const char* line : {"5 images, 1 palettes", "rgb565 + mask", "palette of 5", "g_1", "g_2",
                           "2 x 2    shared palette 0"})
    EXPECT_NE(list.output.find(line), std::string::npos) << line << "\n" << list.output;

  // The engine finds them by name, in any letter case.
  qImgTextureSetAdd("out", 0, 0);
  ImageRecord* b = qImgArchiveFind("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->paletteCount, 5);
  EXPECT_EQ(b->width, 8);
  ImageRecord* g = qImgArchiveFind("g_2");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags & Q_IMG_SHARED_PALETTE, Q_IMG_SHARED_PALETTE);
  ASSERT_NE(g->palette, nullptr);
  ImageRecord* a = qImgArchiveFind("a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->mask, nullptr);
  EXPECT_EQ(a->mask[1], 0);
  EXPECT_EQ(static_cast<uint16_t*>(a->pixels)[1], 0);  // keyed through its mask
  // Keyed: transparent by pixel 0, without a mask plane.
  ImageRecord* k = qImgArchiveFind("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->mask, nullptr);
  EXPECT_EQ(k->flags & (Q_IMG_16BIT | Q_IMG_TRANSPARENT), Q_IMG_16BIT | Q_IMG_TRANSPARENT);
  EXPECT_EQ(static_cast<uint16_t*>(k->pixels)[1], 0);
  // Pixel 2 is even and so opaque; its colour (16, 0, 0x80) must not fall on the transparent value
  // 0.
  EXPECT_NE(static_cast<uint16_t*>(k->pixels)[2], 0);
  for (ImageRecord* i : {a, b, g, k}) qImgFree(i);

  ToolRun dump = Qimg("dump " + out + " g_1");
  EXPECT_EQ(dump.status, 0);
  EXPECT_NE(dump.output.find("archive palette 0:"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("size 4 x 4"), std::string::npos) << dump.output;
  dump = Qimg("dump " + out + " b");
  EXPECT_NE(dump.output.find("own palette:"), std::string::npos) << dump.output;
}

TEST_F(QimgToolTest, ShrinkHalvesEveryPicture) {
  Picture("a.png", 8, 4, 2);
  const std::string out = folder.Path("out.qbd");
  ASSERT_EQ(Qimg("pack " + out + " " + Manifest("a a.png palette\n") + " --shrink 1").status, 0);
  EXPECT_NE(Qimg("list " + out).output.find("4 x 2"), std::string::npos);
}

TEST_F(QimgToolTest, RefusalsNameTheirCause) {
  Picture("many.png", 32, 16, 300);
  Picture("ok.png", 2, 2, 2);
  struct Case {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"many many.png palette\n", "more than 256 colours"},
      {"ok ok.png jpeg\n", "m.txt:1: unknown format jpeg"},
      {"\nok ok.png palette bright\n", "m.txt:2: unknown option bright"},
      {"ok missing.png palette\n", "missing.png"},
      {"a_name_of_thirty_three_characters ok.png palette\n", "longer than 31 characters"},
      {"ok ok.png rgb565 mip=12\n", "mip=N takes 1 to 9 levels"},
      {"ok ok.png palette keyed\n", "keyed takes an rgb565 image without a mask"},
  };
  const std::string out = folder.Path("out.qbd");
  for (const Case& c : cases) {
    ToolRun r = Qimg("pack " + out + " " + Manifest(c.manifest));
    EXPECT_EQ(r.status, 1) << c.manifest;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.manifest << r.output;
    // None of these packs succeeds and the folder is new for this test, so a file found here would
    // come from a refused run.
    EXPECT_FALSE(platFileExists(out.c_str())) << "no archive is left behind: " << c.manifest;
  }
  // Status 1 stands for input that is refused, here a PNG given as an archive, and status 2 for
  // missing arguments.
  EXPECT_EQ(Qimg("list " + folder.Path("ok.png")).status, 1);
  EXPECT_EQ(Qimg("pack").status, 2);
}

}  // namespace
