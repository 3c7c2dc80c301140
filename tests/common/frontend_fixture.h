// The ground of the tests that run the game's front-end screens in the
// process: the run folder as the working folder, the settings in a registry
// folder of the suite's own, the game's texts from a library built beside the
// test program, the run folder's reader archive and fonts, a headless 640 x 480
// display and the application's state stack. A fixture derives from
// ScreenTest and opens the pieces in the order its screens need them, since
// what it opens in between (input, sound, the network) depends on that order.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Vexlan2App.h"
#include "headless_display.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qCfg.h"
#include "qImage.h"
#include "qReader.h"
#include "qUtil.h"
#include "qVideo.h"
#include "temp_folder.h"

namespace frontendtest {

template <class App = Vexlan2App>
class ScreenTest : public ::testing::Test {
 protected:
  // For SetUpTestSuite: sound goes to SDL's dummy driver, the settings to a
  // new registry folder named after the prefix, and the run folder becomes the
  // working folder, where the game finds its archives.
  static void EnterRunFolder(const char* prefix) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    s_registry = s_registryFolder.emplace(prefix).Path();
    setenv("VXA_REGISTRY_DIR", s_registry.c_str(), 1);
    s_oldDir = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
  }
  // For TearDownTestSuite: back to the folder before, the registry folder gone.
  static void LeaveRunFolder() {
    std::filesystem::current_path(s_oldDir);
    s_registryFolder.reset();
  }

  // The texts library, the game's settings key and the reader on the run
  // folder's archive. Called through ASSERT_NO_FATAL_FAILURE, so that a
  // failure ends the set-up there.
  static void OpenTextsAndReader(const char* texts) {
    ASSERT_EQ(qUtlLocLoad(texts), 1);
    qCfgInit("Brevanta", "VexlanArdenvale", "1.001");
    qRdrInit(nullptr);
    ASSERT_EQ(qRdrAddArchive("qbd\\qrdr.qbd", 1), 1);
  }
  // The headless display on a window of that class name and title; through
  // ASSERT_NO_FATAL_FAILURE too.
  void OpenDisplay(const char* name, const char* title) {
    ASSERT_EQ(displaytest::OpenHeadlessDisplay(name, title, &m_window), QVID_OK);
  }
  // The dialogs' fonts, found beside the archives; qImgTerm closes them.
  static void OpenFonts() {
    qUtlPathAdd(nullptr, "qbd");
    qImgInit("fonts.qrd", 1);
  }

  // Every state popped, each leaving as it does in the game, before the
  // modules its screens use are closed under it.
  void PopAllStates() {
    while (m_app.TopState()) {
      m_app.RequestPop(1);
      if (!m_app.PerformNextRequest()) break;
    }
  }
  // The display, the reader, the settings and the texts closed, the reverse
  // of their opening; the last step of a TearDown.
  void CloseDisplayAndReader() {
    qVidClose();
    platWindowDestroy(m_window);
    platDisplayTestResetDevices();
    qRdrDropArchives(1);
    qRdrTerm();
    qCfgTerm();
    qUtlLocFree();
  }

  App m_app;
  PlatWindow* m_window = nullptr;

 private:
  static inline std::optional<TempFolder> s_registryFolder;
  static inline std::filesystem::path s_registry, s_oldDir;
};

}  // namespace frontendtest
