// The 2-D screen tests: a 640 x 480 software display on SDL's dummy driver,
// a private folder holding an image archive of solid test pictures and a
// reader archive with the test dialog definitions (compiled from
// screens.qrd.txt beside the tests) and a small sound script, and the mouse
// record set by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qInput.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"
#include "twod_fixture.h"

namespace screentest {

using twodtest::Picture;

// The test pictures: name, size and one 565 colour each.
inline const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> pictures = {
      {"bg_corner", 16, 16, 0x1111}, {"bg_small", 40, 30, 0x2222}, {"btn", 100, 20, 0x3333},
      {"btn_hi", 100, 20, 0x4444},   {"btn_act", 100, 20, 0x5555}, {"btn_dis", 100, 20, 0x6666},
      {"ptr", 8, 8, 0x7777},         {"mb_back", 300, 200, 0x8888}, {"mb_btn", 60, 20, 0x9999},
      {"square", 32, 16, 0xAAAA},
  };
  return pictures;
}

inline uint16_t PictureColour(const char* name) { return twodtest::PictureColour(Pictures(), name); }

class ScreenTest : public twodtest::TwoDTest {
 protected:
  void SetUp() override {
    EnterFolder("q2dscreen_");
    ASSERT_EQ(OpenDisplay("ScreenTest", "screen test"), QVID_OK);
    qVidLockBack();
    // The game sets the render target's size from its window; here it is the back buffer.
    displaytest::TargetBackBuffer();

    SetVMode(5);
    WriteImages(Pictures());
    WriteReaderArchive("screens.qrd.txt", {"screens.qrd", "dialog.qrd"});
    *qInMouseRecord() = qInMouseState{};
    q2DSetPageFlipping(1);
  }

  void TearDown() override {
    *qInMouseRecord() = qInMouseState{};
    CloseAll();
  }

  static void FillBack(uint16_t pixel) {
    for (int y = 0; y < qVidBackHeight(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(qVidBackPixels()) +
                                              static_cast<size_t>(y) * qVidBackPitch());
      for (int x = 0; x < qVidBackWidth(); ++x) row[x] = pixel;
    }
  }

  // The screen's elements in list order.
  static std::vector<CQ2DElement*> Elements(const CQ2DElementList& list) {
    std::vector<CQ2DElement*> out;
    for (CQ2DElement* e = list.m_head; e; e = e->m_next) out.push_back(e);
    return out;
  }
};

}  // namespace screentest
