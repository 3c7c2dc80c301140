// The 2-D screen tests: a 640 x 480 software display on SDL's dummy driver,
// a private folder holding an image archive of solid test pictures and a
// reader archive with the test dialog definitions (compiled from
// screens.qrd.txt beside the tests) and a small sound script, and the mouse
// record set by hand.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qArchive.h"
#include "qCfg.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qrdtext.h"

namespace screentest {

// The test pictures: name, size and one 565 colour each.
struct Picture {
  const char* name;
  int width, height;
  uint16_t pixel;
};
inline const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"bg_corner", 16, 16, 0x1111}, {"bg_small", 40, 30, 0x2222}, {"btn", 100, 20, 0x3333},
      {"btn_hi", 100, 20, 0x4444},   {"btn_act", 100, 20, 0x5555}, {"btn_dis", 100, 20, 0x6666},
      {"ptr", 8, 8, 0x7777},         {"mb_back", 300, 200, 0x8888}, {"mb_btn", 60, 20, 0x9999},
      {"square", 32, 16, 0xAAAA},
  };
  return pictures;
}

inline uint16_t PictureColour(const char* name) {
  for (const Picture& p : Pictures())
    if (!std::strcmp(p.name, name)) return p.pixel;
  return 0;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("q2dscreen_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sounds");
    std::filesystem::current_path(dir_);

    platDisplayTestResetDevices();
    platDisplaySetGreenBits(6);
    ::testing::internal::CaptureStdout();
    qVidReset();
    window_ = platWindowCreate("ScreenTest", "screen test", 640, 480, nullptr, nullptr);
    int opened = qVidOpen(window_, 0, 0, QVID_640x480x16);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, QVID_OK);
    qVidLockBack();
    // The game sets the render target's size from its window; here it is the back buffer.
    RenderRect whole{0, 0, qVidBackWidth(), qVidBackHeight()};
    qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());

    SetVMode(5);
    WriteImages();
    WriteReaderArchive();
    *qInMouseRecord() = qInMouseState{};
    q2DSetPageFlipping(1);
  }

  void TearDown() override {
    *qInMouseRecord() = qInMouseState{};
    qSndShutdown();
    qRdrDropArchives(1);
    qRdrTerm();
    qImgTerm();
    qCfgTerm();
    qVidUnlockBack();
    qVidClose();
    platWindowDestroy(window_);
    platDisplayTestResetDevices();
    q2DSetPageFlipping(1);
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  static void SetVMode(int mode) {
    qCfgSetting* s = qCfgRegister("VMode", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
    ASSERT_NE(s, nullptr);
    s->value.i = mode;
  }

  // Starts the sound module with the set "DIALOG" holding "snd_click".
  void OpenSounds() {
    ASSERT_EQ(qSndInit(nullptr), 1);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
    ASSERT_EQ(qSndLoadSet("DIALOG"), 1);
    ASSERT_NE(qSndFind("snd_click"), nullptr);
  }

  static uint16_t BackPixel(int x, int y) {
    const auto* row = static_cast<const uint8_t*>(qVidBackPixels()) + static_cast<size_t>(y) * qVidBackPitch();
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
  }

  static void FillBack(uint16_t pixel) {
    for (int y = 0; y < qVidBackHeight(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) +
                                              static_cast<size_t>(y) * qVidBackPitch());
      for (int x = 0; x < qVidBackWidth(); ++x) row[x] = pixel;
    }
  }

  static void SetMouse(int x, int y, int left, int right = 0) {
    qInMouseState* m = qInMouseRecord();
    m->x = x;
    m->y = y;
    m->button[0] = left;
    m->button[1] = right;
  }

  // The screen's elements in list order.
  static std::vector<CQ2DElement*> Elements(const CQ2DElementList& list) {
    std::vector<CQ2DElement*> out;
    for (CQ2DElement* e = list.m_head; e; e = e->m_next) out.push_back(e);
    return out;
  }
  static bool InList(const CQ2DElementList& list, const CQ2DElement* element) {
    for (CQ2DElement* e = list.m_head; e; e = e->m_next)
      if (e == element) return true;
    return false;
  }

 private:
  void WriteImages() {
    std::vector<ImageRecord> records(Pictures().size());
    std::vector<std::vector<uint16_t>> pixels(Pictures().size());
    std::vector<TextureArchiveItem> items;
    for (size_t i = 0; i < Pictures().size(); ++i) {
      const Picture& p = Pictures()[i];
      pixels[i].assign(static_cast<size_t>(p.width) * p.height, p.pixel);
      qImgSetSize(&records[i], p.width, p.height);
      records[i].flags = Q_IMG_16BIT;
      records[i].pixels = pixels[i].data();
      items.push_back({p.name, &records[i], -1});
    }
    FILE* f = std::fopen("rimage.qbd", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(qImgArchiveWrite(f, items.data(), static_cast<int>(items.size()), nullptr, 0), 0);
    std::fclose(f);
    qImgSetArchivesEnabled(1);
    qImgTextureDirReset(0);
    qImgAddTexturePath(dir_.c_str());
    qImgRegisterImageSet(1);
  }

  static std::vector<uint8_t> Compile(const std::string& text, const char* name) {
    std::string error;
    qRdrNode* root = qrdtParse(text, name, &error);
    EXPECT_NE(root, nullptr) << error;
    std::vector<uint8_t> bytes;
    if (root) {
      EXPECT_TRUE(qRdrEncode(root, &bytes));
    }
    qRdrFree(root);
    return bytes;
  }

  void WriteReaderArchive() {
    std::ifstream in(std::string(DRAXIL_TEST_SOURCE_DIR) + "/screens.qrd.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> dialog = Compile(text.str(), "screens.qrd.txt");
    std::vector<uint8_t> sounds =
        Compile(R"((SYNTAX 2 SOUND_PATH "sounds" SETS ("DIALOG" (("snd_click" "click.wav")))))", "sounds.qrd");
    CQarArchive a;
    ASSERT_TRUE(a.Create("qrdr.qbd"));
    ASSERT_TRUE(a.AddEntry("screens.qrd", dialog.data(), static_cast<uint32_t>(dialog.size())));
    ASSERT_TRUE(a.AddEntry("dialog.qrd", dialog.data(), static_cast<uint32_t>(dialog.size())));
    ASSERT_TRUE(a.AddEntry("sounds.qrd", sounds.data(), static_cast<uint32_t>(sounds.size())));
    ASSERT_TRUE(a.Close());
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qrdr.qbd", 0));

    PlatWaveFormat f{PLAT_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
    std::vector<uint8_t> samples(22050 * 2, 0x10);  // one second
    std::vector<uint8_t> wav;
    qSndWavEncode(f, samples.data(), static_cast<uint32_t>(samples.size()), nullptr, 0, &wav);
    std::ofstream out("sounds/click.wav", std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }

  std::filesystem::path old_, dir_;
  PlatWindow* window_ = nullptr;
};

}  // namespace screentest
