// Movie scripts: a named sequence of actions read from "fmv.qrd" and run one
// after another against the wall clock; any key press ends the whole script.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_time.h"
#include "plat_window.h"
#include "qError.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Builds a list of timed actions from a script file and plays them in order on the screen.
// CQFmvScript::Load turns each list element into an action through qFmvMakeAction and appends it;
// Run then calls Begin once and Step until it returns 0. An action gets one Start, then Update
// until that returns 0, then End. The times passed in are seconds since the script began, so an
// action that lasts must remember its own start. CQFmvAction::Run plays a single action without a
// script.
enum { SOUND_NAME_SIZE = 51 };  // at most 50 characters and the terminator

// Allocated with malloc because the script releases its folder with std::free.
char* Dup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

// Child i of an element (1 is the action name, 2 the first argument), or null.
const qRdrNode* Arg(const qRdrNode* element, int i) { return qRdrListAt(element, i); }

// Gives an empty string rather than null, so callers can compare it directly. The text belongs to
// the reader's tree, and an action must copy what it keeps, since Load frees the tree before the
// script runs.
const char* ArgString(const qRdrNode* element, int i) {
  const qRdrNode* n = Arg(element, i);
  return n && n->type == QRDR_STRING ? n->value.s : "";
}

// A float is cut toward zero, so 2.9 gives 2; a missing or non-numeric argument gives the
// fallback.
int ArgInt(const qRdrNode* element, int i, int fallback) {
  const qRdrNode* n = Arg(element, i);
  if (n && n->type == QRDR_INT) return n->value.i;
  if (n && n->type == QRDR_FLOAT) return static_cast<int>(n->value.f);
  return fallback;
}

double ArgFloat(const qRdrNode* element, int i, double fallback) {
  const qRdrNode* n = Arg(element, i);
  if (n && n->type == QRDR_FLOAT) return n->value.f;
  if (n && n->type == QRDR_INT) return n->value.i;
  return fallback;
}

void StopEverySound() {
  qSndSnapshot* playing = qSndSnapshotPlaying();
  qSndSnapshotStop(playing);
  qSndSnapshotFree(playing);
  qSndStopAll();
}

// Passes on the buffer's address as it is at this moment, which is why fades and blurs call it
// again after taking the lock.
void PointEffectsAtBack() { qRndrSetEffectTarget(qVidBackPixels(), qVidBackWidth(), qVidBackHeight(), qVidBackPitch()); }

void TargetSize(int* width, int* height) {
  int bits = 0, pitch = 0;
  *width = *height = 0;
  qRndrGetTarget(width, height, &bits, &pitch);
}

// The back buffer in black, whatever the world last asked its clears to show.
void ClearToBlack() {
  const uint32_t colour = qVidClearColor();
  // Clearing may be switched off at this point, so it is forced on for one clear; colour and
  // switch are then put back as they were.
  const int wasOn = qVidSetClearEnabled(1);
  qVidSetClearColor(0);
  qVidClearBack();
  qVidSetClearColor(colour);
  qVidSetClearEnabled(wasOn);
}

// ---------------------------------------------------------------------------
// Pictures.

class CImageAction : public CQFmvAction {
 public:
  CImageAction(const char* name, int present, int x, int y) : m_name(name), m_present(present), m_x(x), m_y(y) {}
  // End may already have run; the null pointer it leaves behind keeps the image from being
  // released twice.
  ~CImageAction() override { End(); }
  void Start(double) override { m_image = qImgGet(m_name.c_str()); }
  int Update(double) override {
    if (m_image) {
      qVidLockBack();
      qRndrBlit(m_image, m_x, m_y, 0, nullptr);
      qVidUnlockBack();
    }
    // LOADIMAGE passes 0 here: its picture stays in the back buffer until a later action presents
    // it.
    if (m_present) qVidPresent();
    return 0;
  }
  void End() override {
    if (m_image) qImgRelease(m_image);
    m_image = nullptr;
  }

 private:
  std::string m_name;
  int m_present, m_x, m_y;
  ImageRecord* m_image = nullptr;
};

class CWaitAction : public CQFmvAction {
 public:
  explicit CWaitAction(double seconds) : m_seconds(seconds) {}
  void Start(double elapsed) override { m_start = elapsed; }
  // Measured from the action's own start: a wait of 2 s that starts at 3.5 ends with the first
  // update at 5.5 or later.
  int Update(double elapsed) override { return elapsed < m_start + m_seconds; }
  void End() override { qVidPresent(); }

 private:
  double m_seconds, m_start = 0.0;
};

class CFadeAction : public CQFmvAction {
 public:
  CFadeAction(int fadeIn, const int rgb[3], double seconds, double strength)
      : m_fadeIn(fadeIn), m_seconds(seconds), m_strength(strength) {
    // Clamped before the cast, which would otherwise wrap: 256 would become 0.
    m_colour = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(std::clamp(rgb[0], 0, 255)),
                                                 static_cast<uint8_t>(std::clamp(rgb[1], 0, 255)),
                                                 static_cast<uint8_t>(std::clamp(rgb[2], 0, 255))));
  }
  ~CFadeAction() override { End(); }
  void Start(double elapsed) override {
    m_start = elapsed;
    // The untinted picture is kept because each update draws it afresh before tinting; otherwise
    // the tints would pile up from frame to frame.
    m_grab = qVidGrabBuffer(1);
  }
  int Update(double elapsed) override {
    int done = 0;
    const double factor = qFmvFadeFactor(m_fadeIn, elapsed, m_start, m_seconds, &done);
    qVidLockBack();
    PointEffectsAtBack();
    if (m_grab) qRndrBlit(m_grab, 0, 0, 0, nullptr);
    qRndrSetTint(m_colour, nullptr, m_strength * factor);
    qRndrApplyTint();
    qRndrClearTint();
    qVidUnlockBack();
    qVidPresent();
    // Tested after presenting, so the final tint is shown before the action ends.
    return !done;
  }
  void End() override {
    if (m_grab) qImgFree(m_grab);
    m_grab = nullptr;
  }

 private:
  int m_fadeIn;
  double m_seconds, m_strength, m_start = 0.0;
  uint16_t m_colour = 0;
  ImageRecord* m_grab = nullptr;
};

// ---------------------------------------------------------------------------
// Movies.

// What the window shows: the movie player draws straight into it, past the
// video buffers, so its last frame is taken from the presented picture.
ImageRecord* GrabShownPicture() {
  PlatBitmap shown;
  // Falls back to a video buffer when there is no presented frame or its size differs from the
  // back buffer's, as the copy is drawn unscaled at the corner.
  if (!platDisplayLastFrame(&shown) || shown.width != qVidBackWidth() || shown.height != qVidBackHeight())
    return qVidGrabBuffer(2);
  ImageRecord* image = qImgNew();
  qImgSetSize(image, shown.width, shown.height);
  auto* pixels = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(shown.width) * shown.height * 2));
  for (size_t i = 0; i < shown.pixels.size(); ++i) {
    const uint32_t p = shown.pixels[i];
    // Red, green and blue sit in bits 16-23, 8-15 and 0-7: 0xFF8000 packs as 255, 128, 0.
    pixels[i] = static_cast<uint16_t>(qVidPackRGB(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                                  static_cast<uint8_t>(p)));
  }
  qImgSetPixels(image, pixels, nullptr);
  // The flag hands the malloc'd pixels over to the image, so they are not freed here.
  image->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
  return image;
}

class CMciAction : public CQFmvAction {
 public:
  explicit CMciAction(const std::string& path) : m_path(path) {}
  ~CMciAction() override { delete m_movie; }
  void Start(double) override {
    if (m_path.empty()) return;
    m_movie = new CQMciMovie(m_path.c_str(), m_script ? m_script->m_window : nullptr);
    int w = 0, h = 0;
    TargetSize(&w, &h);
    m_movie->SetDestination(0, 0, w, h);
    // The movie plays inside this call, so Update has nothing left to wait for and returns 0.
    m_movie->Play(0, -1, 0);
  }
  int Update(double) override { return 0; }
  void End() override {
    if (!m_movie) return;
    // Taken before Stop closes the device, then drawn both before and after it, so the movie's
    // last picture stays on screen for the next action.
    ImageRecord* grab = GrabShownPicture();
    ShowGrab(grab);
    m_movie->Stop();
    ShowGrab(grab);
    if (grab) qImgFree(grab);
    delete m_movie;
    m_movie = nullptr;
  }

 private:
  static void ShowGrab(ImageRecord* grab) {
    if (!grab) return;
    qVidLockBack();
    qRndrBlit(grab, 0, 0, 0, nullptr);
    qVidUnlockBack();
    qVidPresent();
  }
  std::string m_path;
  CQMciMovie* m_movie = nullptr;
};

// ---------------------------------------------------------------------------
// Blurs and sounds.

class CBlurAction : public CQFmvAction {
 public:
  CBlurAction(int type, int passes) : m_type(type), m_passes(passes) {}
  void Start(double) override { PointEffectsAtBack(); }
  int Update(double) override {
    qVidLockBack();
    PointEffectsAtBack();
    // The passes work in place, each on the result of the one before.
    for (int i = 0; i < m_passes; ++i) qRndrRectEffect(nullptr, m_type);
    qVidUnlockBack();
    qVidPresent();
    return 0;
  }
  void End() override { PointEffectsAtBack(); }

 private:
  int m_type, m_passes;
};

class CSoundAction : public CQFmvAction {
 public:
  // Names longer than 50 characters are cut to fit the buffer.
  explicit CSoundAction(const char* name) { std::snprintf(m_name, sizeof m_name, "%s", name); }
  void Start(double) override {
    qSndEntry* entry = qSndFind(m_name);
    if (!entry) return;
    if (m_voice) qSndStop(m_voice);
    m_voice = qSndPlay(entry, 1.0f);
  }
  // Ends at once, so the following actions run while the sound is still playing.
  int Update(double) override { return 0; }

 private:
  char m_name[SOUND_NAME_SIZE];
  qSndVoice* m_voice = nullptr;
};

// Every pass blurs the whole screen within one update, which nothing can
// interrupt: a damaged count would freeze the program. A few passes already
// blur the picture away.
constexpr int kMostBlurPasses = 16;

// A missing count means one pass. Counts outside 0 to 16 are reported and clamped: 40 becomes 16
// and -3 becomes 0.
int BlurPasses(const qRdrNode* element) {
  const int passes = ArgInt(element, 2, 1);
  if (passes >= 0 && passes <= kMostBlurPasses) return passes;
  Q_DATA_FAULT("movie script: %s of %d passes is cut to %d", ArgString(element, 1), passes,
               std::clamp(passes, 0, kMostBlurPasses));
  return std::clamp(passes, 0, kMostBlurPasses);
}

// The movie's path in the script's folder, else on a CD-ROM; empty when it is
// found nowhere.
std::string MoviePath(const CQFmvScript* script, const char* file) {
  char path[520];
  std::snprintf(path, sizeof path, "%s\\%s", script->Folder(), file);
  if (qUtlFileExists(path)) return path;
  if (const char* found = qUtlFindOnDrives(Q_DRIVE_CDROM, path)) return found;
  // An empty path is no error for the movie actions: their Start returns early and the script
  // moves on.
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------

double qFmvNow() { return platTimeMs() * 0.001; }

// Gives the share of the tint to apply: a fade-in runs from 1 to 0, a fade-out from 0 to 1. A 2 s
// fade-in started at 4 gives 0.5 at 5 and is done at 6.
double qFmvFadeFactor(int fadeIn, double elapsed, double start, double seconds, int* done) {
  // Written as a negation so that NaN is caught along with zero and negative lengths; the fade
  // then jumps to its final value and no division takes place.
  if (!(seconds > 0.0)) {
    *done = 1;
    return fadeIn ? 0.0 : 1.0;
  }
  const double t = std::clamp((elapsed - start) / seconds, 0.0, 1.0);
  *done = elapsed - start >= seconds;
  return fadeIn ? 1.0 - t : t;
}

CQFmvAviAction::CQFmvAviAction(const char* path, int streaming) : m_streaming(streaming) {
  std::snprintf(m_path, sizeof m_path, "%s", path ? path : "");
}

CQFmvAviAction::~CQFmvAviAction() { End(); }

void CQFmvAviAction::Start(double) {
  if (!m_path[0]) return;
  m_stream = new CQAviStream(m_path, m_streaming);
  m_first = 1;
  m_lastFrame = -1;
}

int CQFmvAviAction::Update(double elapsed) {
  if (!m_stream || !m_stream->IsOpen()) return 0;
  if (m_first) {
    m_first = 0;
    // The movie's clock starts with the first update instead of in Start, so the time spent
    // opening the stream skips no frames.
    m_start = elapsed;
  }
  // The frame follows from the time, so a slow machine drops frames instead of falling behind: 0.5
  // s at 15 frames a second gives frame 7.
  const int frame = static_cast<int>((elapsed - m_start) * m_stream->FramesPerSecond());
  // The frame is still due on screen, so the action goes on without decoding or drawing it again.
  if (frame == m_lastFrame) return 1;
  m_lastFrame = frame;
  qVidLockBack();
  const int next = m_stream->DecodeFrame(frame);
  // A movie smaller than the screen stands in its middle, as the pages do,
  // on black: the sequence's earlier stills and clips filled the whole screen.
  ImageRecord* picture = m_stream->Image();
  int width = 0, height = 0;
  TargetSize(&width, &height);
  if (picture->width < width || picture->height < height) ClearToBlack();
  // A 320 x 240 picture on a 640 x 480 target lands at 160, 120. The lower limit of 0 puts a
  // larger picture at the top left corner.
  qRndrBlit(picture, std::max((width - picture->width) / 2, 0), std::max((height - picture->height) / 2, 0), 0,
            nullptr);
  qVidUnlockBack();
  // The page is copied on: a card shows its render buffer, which only the
  // copy brings the movie's frame into.
  qVidPresent(nullptr, nullptr, 0, 1);
  return next != 0;
}

void CQFmvAviAction::End() {
  delete m_stream;
  m_stream = nullptr;
}

// The caller owns the result, which is null for an unknown name. Each action copies its arguments,
// so the element may be freed afterwards.
CQFmvAction* qFmvMakeAction(const qRdrNode* element, CQFmvScript* script) {
  const char* name = ArgString(element, 1);
  CQFmvAction* a = nullptr;
  if (!std::strcmp(name, "SHOWIMAGE")) {
    a = new CImageAction(ArgString(element, 2), 1, 0, 0);
  } else if (!std::strcmp(name, "LOADIMAGE")) {
    a = new CImageAction(ArgString(element, 2), 0, 0, 0);
  } else if (!std::strcmp(name, "BLITIMAGE")) {
    a = new CImageAction(ArgString(element, 2), 1, ArgInt(element, 3, 0), ArgInt(element, 4, 0));
  } else if (!std::strcmp(name, "WAIT")) {
    a = new CWaitAction(ArgFloat(element, 2, 0.0));
  } else if (!std::strcmp(name, "FADEIN") || !std::strcmp(name, "FADEOUT")) {
    int rgb[3] = {0, 0, 0};
    qRdrListToInt3(Arg(element, 2), rgb);
    a = new CFadeAction(name[4] == 'I', rgb, ArgFloat(element, 3, 0.0), ArgFloat(element, 4, 1.0));
  } else if (!std::strcmp(name, "PLAYAVI")) {
    // The flag is read only from a list of exactly three elements: name, file and flag.
    const int streaming = qRdrListLen(element) == 3 ? ArgInt(element, 3, 0) : 0;
    a = new CQFmvAviAction(MoviePath(script, ArgString(element, 2)).c_str(), streaming);
  } else if (!std::strcmp(name, "PLAYMCI")) {
    a = new CMciAction(MoviePath(script, ArgString(element, 2)));
  } else if (!std::strcmp(name, "BLUR")) {
    a = new CBlurAction(3, BlurPasses(element));
  } else if (!std::strcmp(name, "BLURH")) {
    a = new CBlurAction(1, BlurPasses(element));
  } else if (!std::strcmp(name, "BLURV")) {
    a = new CBlurAction(2, BlurPasses(element));
  } else if (!std::strcmp(name, "PLAYSOUND")) {
    a = new CSoundAction(ArgString(element, 2));
  }
  // Set after construction, so a constructor cannot use m_script; MoviePath is given the script
  // directly for that reason.
  if (a) a->m_script = script;
  return a;
}

// Blocks until the action is done or a quit is pending. Unlike Step, it does not look at the
// keyboard.
void CQFmvAction::Run() {
  const double start = qFmvNow();
  Start(0.0);
  while (!platMsgQuitPending() && Update(qFmvNow() - start)) platTimePass();
  End();
}

CQFmvScript::CQFmvScript(const char* file, const char* sequence, PlatWindow* window)
    : m_window(window ? window : qUtlMainWindow()) {
  if (file && sequence) Load(file, sequence);
}

CQFmvScript::~CQFmvScript() {
  DeleteActions();
  std::free(m_folder);
}

// The script owns its actions. The next pointer is read first because the delete destroys the node
// that holds it.
void CQFmvScript::DeleteActions() {
  while (m_head) {
    CQFmvAction* next = m_head->m_next;
    delete m_head;
    m_head = next;
  }
  m_tail = m_current = nullptr;
}

// Takes ownership. The current action is moved to the head only when there was none.
void CQFmvScript::Append(CQFmvAction* action) {
  if (m_tail) m_tail->m_next = action;
  else m_head = action;
  m_tail = action;
  if (!m_current) m_current = m_head;
}

int CQFmvScript::ActionCount() const {
  int n = 0;
  for (CQFmvAction* a = m_head; a; a = a->m_next) ++n;
  return n;
}

// Returns the number of elements read, -1 when the file cannot be read, and 0 when the sequence is
// absent or holds an element that is not a list. Actions are added behind those already loaded.
int CQFmvScript::Load(const char* file, const char* sequence) {
  qRdrNode* root = qRdrLoad(file);
  if (!root) {
    Q_TRACE("Failed to find FMV definitions (fmv.qrd)");
    return -1;
  }
  // Must come before the actions are made, because MoviePath builds its paths from this folder.
  if (const char* folder = qRdrGetString(root, "FMV_PATH")) {
    std::free(m_folder);
    m_folder = Dup(folder);
  }
  if (const char* images = qRdrGetString(root, "IMAGE_PATH")) qImgAddTexturePath(images);
  const qRdrNode* list = qRdrFind(root, sequence);
  if (!list || list->type != QRDR_LIST) {
    qRdrFree(root);
    return 0;
  }
  const int count = qRdrListLen(list);
  int read = 0;
  for (int i = 1; i <= count; ++i) {
    const qRdrNode* element = qRdrListAt(list, i);
    if (element->type != QRDR_LIST) {
      Q_TRACE("Error in parsing fmv actions:  file=%s, tag=%s", file, sequence);
      read = 0;
      break;
    }
    if (CQFmvAction* a = qFmvMakeAction(element, this)) Append(a);
    // Elements with an unknown action name count too, so the result can exceed ActionCount.
    ++read;
  }
  qRdrFree(root);
  return read;
}

int CQFmvScript::Play(const char* file, const char* sequence) {
  Load(file, sequence);
  Run(sequence);
  return 1;
}

int CQFmvScript::Run(const char* name) {
  if (Begin(qFmvNow())) {
    // Said once the keyboard is flushed, so a key sent on this line ends the
    // sequence rather than being dropped before it.
    if (name) {
      std::printf("movie: sequence %s plays\n", name);
      std::fflush(stdout);
    }
    // The script blocks its caller; a short sleep per step keeps it from
    // spinning while an action waits.
    while (Step(qFmvNow())) {
      platTimePass();
      platSleepMs(1);
    }
  }
  // Back to the head, so the same list can be run again.
  m_current = m_head;
  return 1;
}

// Returns 0 for an empty list. The sound set is loaded before the first Start, which may already
// play from it, and the flush keeps an earlier key press from ending the script.
int CQFmvScript::Begin(double time) {
  m_current = m_head;
  if (!m_current) return 0;
  PointEffectsAtBack();
  qSndLoadSet("FMV");
  qInKbdFlush();
  m_startTime = time;
  m_current->Start(0.0);
  return 1;
}

// Makes one step and returns 0 once no action is left. After the last action ends it still returns
// 1; the next call finds none and stops the loop.
int CQFmvScript::Step(double time) {
  if (!m_current) return 0;
  // A quit request (a signal, the window closed) stays queued for the main
  // loop, which ends the program once the script has let go.
  if (qInKbdGetKey(0) || platMsgQuitPending()) {
    // Only the running action needs its End: earlier ones have had theirs, and later ones were
    // never started.
    m_current->End();
    StopEverySound();
    m_current = nullptr;
    return 0;
  }
  qInPoll(1);
  const double elapsed = time - m_startTime;
  if (!m_current->Update(elapsed)) {
    m_current->End();
    m_current = m_current->m_next;
    // The next action starts within the same step and with the same time, so no gap opens between
    // the two.
    if (m_current) m_current->Start(elapsed);
  }
  return 1;
}
