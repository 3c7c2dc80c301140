// The ground of the 2-D toolkit's tests: a private working folder, the
// headless display, an image archive "rimage.qbd" of solid test pictures
// registered as the image set, and a reader archive "qrdr.qbd" holding the
// test dialog definitions (compiled from a text file beside the tests) and
// the sound script "sounds.qrd" with the set "DIALOG", whose one sound
// "snd_click" is a second of click in sounds/click.wav. The fixtures derive
// from TwoDTest and open what they need in their own order.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "headless_display.h"
#include "plat_audio.h"
#include "plat_window.h"
#include "qArchive.h"
#include "qCfg.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDScreen.h"
#include "qrdtext.h"
#include "temp_folder.h"

namespace twodtest {

// A test picture: name, size and one 565 colour.
struct Picture {
  const char* name;
  int width, height;
  uint16_t pixel;
};

inline uint16_t PictureColour(const std::vector<Picture>& pictures, const char* name) {
  for (const Picture& p : pictures)
    if (!std::strcmp(p.name, name)) return p.pixel;
  return 0;
}

class TwoDTest : public ::testing::Test {
 protected:
  // A new folder named after the prefix, with a "sounds" folder in it,
  // becomes the working folder; the sound output goes to SDL's dummy driver.
  void EnterFolder(const char* prefix) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    old_ = std::filesystem::current_path();
    dir_ = temp_.emplace(prefix).Path();
    std::filesystem::create_directories(dir_ / "sounds");
    std::filesystem::current_path(dir_);
  }

  // Opens the headless display on a window of this fixture; returns qVidOpen's answer.
  int OpenDisplay(const char* name, const char* title) {
    return displaytest::OpenHeadlessDisplay(name, title, &window_);
  }

  static void SetVMode(int mode) {
    qCfgSetting* s = qCfgRegister("VMode", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
    ASSERT_NE(s, nullptr);
    s->value.i = mode;
  }

  // Writes the pictures into rimage.qbd in the folder and registers it.
  void WriteImages(const std::vector<Picture>& pictures) {
    std::vector<ImageRecord> records(pictures.size());
    std::vector<std::vector<uint16_t>> pixels(pictures.size());
    std::vector<TextureArchiveItem> items;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const Picture& p = pictures[i];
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

  // Compiles the definition file beside the tests into qrdr.qbd under each of
  // the entry names, with sounds.qrd beside them, starts the reader on the
  // archive, and writes the click.
  void WriteReaderArchive(const char* definitionFile, std::initializer_list<const char*> entries) {
    std::ifstream in(std::string(DRAXIL_TEST_SOURCE_DIR) + "/" + definitionFile);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> dialog = Compile(text.str(), definitionFile);
    std::vector<uint8_t> sounds =
        Compile(R"((SYNTAX 2 SOUND_PATH "sounds" SETS ("DIALOG" (("snd_click" "click.wav")))))", "sounds.qrd");
    CQarArchive a;
    ASSERT_TRUE(a.Create("qrdr.qbd"));
    for (const char* entry : entries)
      ASSERT_TRUE(a.AddEntry(entry, dialog.data(), static_cast<uint32_t>(dialog.size())));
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

  // Starts the sound module with the set "DIALOG" holding "snd_click".
  void OpenSounds() {
    ASSERT_EQ(qSndInit(nullptr), 1);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
    ASSERT_EQ(qSndLoadSet("DIALOG"), 1);
    ASSERT_NE(qSndFind("snd_click"), nullptr);
  }

  // Stops the modules the ground started, closes the display and its window,
  // and leaves and removes the folder.
  void CloseAll() {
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
  }

  static uint16_t BackPixel(int x, int y) { return displaytest::BackPixel(x, y); }

  static void SetMouse(int x, int y, int left, int right = 0) {
    qInMouseState* m = qInMouseRecord();
    m->x = x;
    m->y = y;
    m->button[0] = left;
    m->button[1] = right;
  }

  static bool InList(const CQ2DElementList& list, const CQ2DElement* element) {
    for (CQ2DElement* e = list.m_head; e; e = e->m_next)
      if (e == element) return true;
    return false;
  }

  PlatWindow* window_ = nullptr;

 private:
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

  std::optional<TempFolder> temp_;
  std::filesystem::path old_, dir_;
};

}  // namespace twodtest
