// The control tests: a 640 x 480 software display on SDL's dummy driver with
// the back buffer locked, the input module on the same window (keys are pushed
// into the host's queue, the mouse record is set by hand), a private folder
// holding an image archive of solid test pictures and a reader archive with
// the test dialog definitions (compiled from controls.qrd.txt beside the
// tests) and a sound script, and a screen built from section CONTROLS.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "qTwoDControls.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qVideo.h"
#include "qrdtext.h"

namespace controlstest {

// The test pictures: name, size and one 565 colour each.
struct Picture {
  const char* name;
  int width, height;
  uint16_t pixel;
};
inline const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"edit", 200, 20, 0x1111},       {"cycle", 120, 20, 0x2222},     {"cycle_hi", 120, 20, 0x2323},
      {"icon", 16, 16, 0x3333},        {"list", 200, 90, 0x4444},      {"sb_up", 16, 16, 0x5555},
      {"sb_up_hi", 16, 16, 0x5656},    {"sb_down", 16, 16, 0x5757},    {"sb_thumb", 16, 20, 0x5858},
      {"box", 16, 16, 0x6666},         {"box_on", 16, 16, 0x6767},     {"box_dis", 16, 16, 0x6868},
      {"box_hi", 16, 16, 0x6969},      {"gauge_empty", 200, 10, 0x7777}, {"gauge_full", 200, 10, 0x7878},
      {"spin", 100, 20, 0x8888},
  };
  return pictures;
}

inline uint16_t PictureColour(const char* name) {
  for (const Picture& p : Pictures())
    if (!std::strcmp(p.name, name)) return p.pixel;
  return 0;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("q2dcontrols_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "sounds");
    std::filesystem::current_path(dir_);

    platDisplayTestResetDevices();
    platDisplaySetGreenBits(6);
    ::testing::internal::CaptureStdout();
    qVidReset();
    window_ = platWindowCreate("ControlsTest", "controls test", 640, 480, nullptr, nullptr);
    int opened = qVidOpen(window_, 0, 0, QVID_640x480x16);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, QVID_OK);
    qVidLockBack();
    ASSERT_EQ(qInInit(window_, nullptr), 0);

    qCfgSetting* s = qCfgRegister("VMode", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
    ASSERT_NE(s, nullptr);
    s->value.i = 5;
    WriteImages();
    WriteReaderArchive();
    *qInMouseRecord() = qInMouseState{};
    q2DSetPageFlipping(0);

    screen_ = std::make_unique<CQ2DScreen>();
    tree_ = screen_->LoadDefinition("controls.qrd", "CONTROLS", 0);
    ASSERT_NE(tree_, nullptr);
    ASSERT_NE(screen_->OpenSection(), nullptr);
    // As a front-end screen does: the back buffer locked and the render target.
    qVidLockBack();
    RenderRect whole{0, 0, 640, 480};
    qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
  }

  void TearDown() override {
    if (tree_) screen_->EndDefinition(tree_);
    tree_ = nullptr;
    controls_.clear();
    screen_.reset();
    *qInMouseRecord() = qInMouseState{};
    qInSetCharCallback(nullptr, nullptr);
    qInTerm();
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

  // A control of the screen bound to its block; it lives until the test ends
  // and goes before the screen.
  template <class T, class... Args>
  T* Bind(const char* name, Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* control = owned.get();
    screen_->BindControl(tree_, control, name);
    controls_.push_back(std::move(owned));
    return control;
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

  static void SetMouse(int x, int y, int left, int right = 0) {
    qInMouseState* m = qInMouseRecord();
    m->x = x;
    m->y = y;
    m->button[0] = left;
    m->button[1] = right;
  }

  // One frame of the screen with the mouse at (x, y) and that left-button code.
  void Frame(int x, int y, int left = 0, float dt = 0.02f) {
    SetMouse(x, y, left);
    screen_->Update(dt);
  }

  // A click at (x, y): a press frame and a release frame.
  void Click(int x, int y) {
    Frame(x, y, Q_IN_PRESSED);
    Frame(x, y, Q_IN_RELEASED);
    Frame(x, y, 0);
  }

  // Keys typed on the keyboard reach the typed-character callback.
  static void Type(SDL_Scancode key, bool shift = false) {
    if (shift) PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(key, true);
    PushKey(key, false);
    if (shift) PushKey(SDL_SCANCODE_LSHIFT, false);
  }
  static void TypeAndRead(const std::vector<SDL_Scancode>& keys) {
    for (SDL_Scancode k : keys) Type(k);
    qInKbdRead(0);
  }

  static bool InList(const CQ2DElementList& list, const CQ2DElement* element) {
    for (CQ2DElement* e = list.m_head; e; e = e->m_next)
      if (e == element) return true;
    return false;
  }

  std::unique_ptr<CQ2DScreen> screen_;
  qRdrNode* tree_ = nullptr;

 private:
  static void PushKey(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
  }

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
    std::ifstream in(std::string(DRAXIL_TEST_SOURCE_DIR) + "/controls.qrd.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> dialog = Compile(text.str(), "controls.qrd.txt");
    std::vector<uint8_t> sounds =
        Compile(R"((SYNTAX 2 SOUND_PATH "sounds" SETS ("DIALOG" (("snd_click" "click.wav")))))", "sounds.qrd");
    CQarArchive a;
    ASSERT_TRUE(a.Create("qrdr.qbd"));
    ASSERT_TRUE(a.AddEntry("controls.qrd", dialog.data(), static_cast<uint32_t>(dialog.size())));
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
  std::vector<std::unique_ptr<CQ2DElement>> controls_;
};

}  // namespace controlstest
