// Display layer state: reset, open and close of a video mode.
#include "qVideo.h"
#include "plat_window.h"

namespace {
struct VideoState {
  PlatWindow* window;
  int open;
  int hardware;
  int primaryLockable;
  int mode;
  int width, height;
  int clearEnabled;
};
VideoState s_vid;

void ModeSize(int mode, int* w, int* h) {
  switch (mode) {
    case 6: *w = 800; *h = 600; break;
    case 7: *w = 1024; *h = 768; break;
    default: *w = 640; *h = 480; break;
  }
}
}  // namespace

int qVidReset() {
  s_vid = VideoState{};
  s_vid.primaryLockable = 1;
  return QVID_OK;
}

int qVidOpen(PlatWindow* window, int hardwareMode, int primaryLockable, int mode) {
  if (s_vid.open) return QVID_ALREADY_OPEN;
  s_vid.window = window;
  s_vid.hardware = hardwareMode;
  s_vid.primaryLockable = primaryLockable;
  s_vid.mode = mode;
  ModeSize(mode, &s_vid.width, &s_vid.height);
  if (window) {
    platWindowSetClientSize(window, s_vid.width, s_vid.height);
    platWindowShow(window, true);
  }
  s_vid.open = 1;
  return QVID_OK;
}

int qVidClose() {
  s_vid.open = 0;
  return QVID_OK;
}

int qVidIsOpen() { return s_vid.open; }
int qVidHardware() { return s_vid.hardware; }
int qVidDisplayWidth() { return s_vid.width; }
int qVidDisplayHeight() { return s_vid.height; }

int qVidSetClearEnabled(int flag) {
  int old = s_vid.clearEnabled;
  s_vid.clearEnabled = flag;
  return old;
}

void qVidUpdateClientRect() {}
