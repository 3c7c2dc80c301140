// The demo's sounds as the program opens them: the sound script of the run
// folder, read through its reader archive, on SDL's dummy audio driver with the
// output held so that no test waits on a device. A fixture calls Open() from
// its SetUp under ASSERT_NO_FATAL_FAILURE and Close() from its TearDown.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "plat_audio.h"
#include "qReader.h"
#include "qSound.h"

class DemoSoundsOpen {
 public:
  void Open() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(DRAXIL_RUN_DIR);
    platSoundHoldOutput(true);
    qRdrInit(nullptr);
    ASSERT_TRUE(qRdrAddArchive("qbd\\qrdr.qbd", 1));
    ASSERT_EQ(qSndInit(nullptr), 1);
    ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd"), 1);
  }
  void Close() {
    qSndShutdown();
    qRdrDropArchives(1);
    qRdrTerm();
    platSoundHoldOutput(false);
    std::filesystem::current_path(old_);
  }

 private:
  std::filesystem::path old_;
};
