// libFuzzer target: movie scripts on arbitrary bytes, read from a reader
// archive as the game reads "fmv.qrd", on a headless 640 x 480 display. Every
// sequence the file names is loaded and stepped on its own clock, 50 ms a
// step, until it ends or for at most 20 seconds of script time, so that its
// pictures, fades, blurs, movies and sounds all run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "plat_display.h"
#include "plat_window.h"
#include "qFMV.h"
#include "qInput.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

PlatWindow* OpenDisplay() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platDisplayTestResetDevices();
  qVidReset();
  PlatWindow* window = platWindowCreate("FuzzFmv", "fuzz movie script", 640, 480, nullptr, nullptr);
  if (!window || qVidOpen(window, 0, 0, QVID_640x480x16) != QVID_OK || qInInit(window, nullptr) != 0) std::abort();
  qRndrSetupForMode();
  const RenderRect whole{0, 0, qVidBackWidth(), qVidBackHeight()};
  qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
  return window;
}

// The names of the file's sequences: every key whose value is a list.
std::vector<std::string> SequenceNames() {
  std::vector<std::string> names;
  qRdrNode* root = qRdrLoad("fmv.qrd");
  if (!root) return names;
  for (int i = 1; i < qRdrListLen(root) && names.size() < 8; ++i) {
    const qRdrNode* key = qRdrListAt(root, i);
    const qRdrNode* value = qRdrListAt(root, i + 1);
    if (key->type == QRDR_STRING && value->type == QRDR_LIST) names.emplace_back(key->value.s);
  }
  qRdrFree(root);
  return names;
}

void Play(PlatWindow* window, const std::string& sequence) {
  CQFmvScript script(nullptr, nullptr, window);
  if (script.Load("fmv.qrd", sequence.c_str()) <= 0) return;
  if (script.ActionCount() < 0) std::abort();
  double time = 0.0;
  if (!script.Begin(time)) return;
  for (int step = 0; step < 400 && script.Step(time); ++step) time += 0.05;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzScratch scratch("fuzz_fmv_script");
  static PlatWindow* const window = OpenDisplay();
  if (size > (1u << 20) || !scratch.Enter()) return 0;
  qRdrInit(nullptr);
  if (scratch.OfferTree("fmv.qrd", data, size))
    for (const std::string& sequence : SequenceNames()) Play(window, sequence);
  qRdrDropArchives(1);
  qRdrTerm();
  return scratch.Leave();
}
