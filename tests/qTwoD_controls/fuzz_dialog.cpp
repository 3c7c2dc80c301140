// libFuzzer target: dialog definitions. The input after its first byte is a
// reader tree, loaded from a reader archive as the game loads "dialog.qrd";
// when it loads, its section CONTROLS builds a screen (fonts, background
// images, videos, texts and sounds, the pointer) on a headless 640 x 480
// display, a control of every class is bound to a block of BUTTONS and a
// primitive of every kind to a block of PRIMITIVES, and the screen runs a few
// frames with the mouse moving and clicking over it. The first byte chooses
// the video mode (its low two bits: the screen's offset) and which block each
// control takes (the rest), so that every class meets every kind of block.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "qTwoDPrim.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qVideo.h"
#include "qrdtext.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_dialog: %s\n", what);
  std::abort();
}

struct Picture {
  const char* name;
  int width, height;
  uint16_t pixel;
};

// The pictures the seed definitions name.
const Picture kPictures[] = {
    {"edit", 200, 20, 0x1111},       {"cycle", 120, 20, 0x2222},      {"cycle_hi", 120, 20, 0x2323},
    {"icon", 16, 16, 0x3333},        {"list", 200, 90, 0x4444},       {"sb_up", 16, 16, 0x5555},
    {"sb_up_hi", 16, 16, 0x5656},    {"sb_down", 16, 16, 0x5757},     {"sb_thumb", 16, 20, 0x5858},
    {"box", 16, 16, 0x6666},         {"box_on", 16, 16, 0x6767},      {"box_dis", 16, 16, 0x6868},
    {"box_hi", 16, 16, 0x6969},      {"gauge_empty", 200, 10, 0x7777}, {"gauge_full", 200, 10, 0x7878},
    {"spin", 100, 20, 0x8888},       {"btn", 100, 20, 0x3333},        {"ptr", 8, 8, 0x7777},
};

// The private folder of the run, named by absolute paths: the working folder
// stays where libFuzzer reads its corpus.
std::string g_dir;

std::string InDir(const char* name) { return g_dir + "/" + name; }

void WriteImages() {
  std::vector<ImageRecord> records(std::size(kPictures));
  std::vector<std::vector<uint16_t>> pixels(std::size(kPictures));
  std::vector<TextureArchiveItem> items;
  for (size_t i = 0; i < std::size(kPictures); ++i) {
    const Picture& p = kPictures[i];
    pixels[i].assign(static_cast<size_t>(p.width) * p.height, p.pixel);
    qImgSetSize(&records[i], p.width, p.height);
    records[i].flags = Q_IMG_16BIT;
    records[i].pixels = pixels[i].data();
    items.push_back({p.name, &records[i], -1});
  }
  FILE* f = std::fopen(InDir("rimage.qbd").c_str(), "wb");
  if (!f || qImgArchiveWrite(f, items.data(), static_cast<int>(items.size()), nullptr, 0) != 0)
    Fail("cannot write the image archive");
  std::fclose(f);
  qImgSetArchivesEnabled(1);
  qImgTextureDirReset(0);
  qImgAddTexturePath(g_dir.c_str());
  qImgRegisterImageSet(1);
}

// The sound script "sounds.qrd" with the set "DIALOG" of one click, in the
// default reader archive; the definitions come and go in another.
void WriteSounds() {
  std::string error;
  std::string script = "(SYNTAX 2 SOUND_PATH \"" + InDir("sounds") +
                       "\" SETS (\"DIALOG\" ((\"snd_click\" \"click.wav\"))))";
  qRdrNode* root = qrdtParse(script, "sounds.qrd", &error);
  std::vector<uint8_t> bytes;
  if (!root || !qRdrEncode(root, &bytes)) Fail("cannot build the sound script");
  qRdrFree(root);
  CQarArchive a;
  if (!a.Create(InDir("sounds.qbd").c_str()) || !a.AddEntry("sounds.qrd", bytes.data(), static_cast<uint32_t>(bytes.size())) ||
      !a.Close())
    Fail("cannot write the sound archive");
  PlatWaveFormat f{PLAT_WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
  std::vector<uint8_t> samples(2205 * 2, 0x10);
  std::vector<uint8_t> wav;
  qSndWavEncode(f, samples.data(), static_cast<uint32_t>(samples.size()), nullptr, 0, &wav);
  std::filesystem::create_directories(InDir("sounds"));
  FILE* out = std::fopen(InDir("sounds/click.wav").c_str(), "wb");
  if (!out || std::fwrite(wav.data(), 1, wav.size(), out) != wav.size()) Fail("cannot write the click");
  std::fclose(out);
}

qCfgSetting* g_vmode = nullptr;

// The sound output stops before the process's own objects go: its mixer runs
// on the host's audio thread until then.
void Stop() {
  qSndShutdown();
  std::filesystem::remove_all(g_dir);
}

void Start() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char* tmp = std::getenv("TMPDIR");
  g_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_dialog_" + std::to_string(getpid());
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);

  platDisplayTestResetDevices();
  qVidReset();
  PlatWindow* window = platWindowCreate("FuzzDialog", "fuzz dialog", 640, 480, nullptr, nullptr);
  if (!window || qVidOpen(window, 0, 0, QVID_640x480x16) != QVID_OK) Fail("cannot open the display");
  qVidLockBack();
  if (qInInit(window, nullptr) != 0) Fail("cannot start the input module");
  g_vmode = qCfgRegister("VMode", Q_CFG_DWORD, 4, Q_CFG_MEMORY);
  WriteImages();
  WriteSounds();
  qRdrInit(nullptr);
  if (!qRdrAddArchive(InDir("sounds.qbd").c_str(), 1)) Fail("cannot open the sound archive");
  if (qSndInit(nullptr) != 1 || qSndOpen(nullptr, "sounds.qrd") != 1 || qSndLoadSet("DIALOG") != 1)
    Fail("cannot start the sounds");
  std::atexit(Stop);
  q2DSetPageFlipping(0);
  const RenderRect whole{0, 0, qVidBackWidth(), qVidBackHeight()};
  qRndrSetTarget(qVidBackPixels(), &whole, 16, qVidBackPitch());
}

// The definition as the only entry of the second reader archive.
bool OfferDefinition(const uint8_t* data, size_t size) {
  qRdrDropArchives(0);
  CQarArchive a;
  if (!a.Create(InDir("dialog.qbd").c_str()) || !a.AddEntry("dialog.qrd", data, static_cast<uint32_t>(size)) || !a.Close())
    Fail("cannot write the definition archive");
  return qRdrAddArchive(InDir("dialog.qbd").c_str(), 0) == 1;
}

const char* const kControlNames[] = {"BUTTON", "CHECK",  "RADIOS",   "GAUGE",    "CHOICES", "CONNECTIONS",
                                     "SLIDER", "HSLIDER", "SESSIONS", "SPIN",    "CALLSIGN", "IDBOX"};
const char* const kPrimitiveNames[] = {"HEADING", "RULE", "RULE_ABS", "PICTURE", "AREA"};
constexpr int kControls = static_cast<int>(std::size(kControlNames));
constexpr int kPrimitives = static_cast<int>(std::size(kPrimitiveNames));

struct Built {
  CQ2DButton button;
  CQ2DCheckBox check;
  CQ2DRadioGroup radios;
  CQ2DSlider gauge;
  CQ2DCycleButton choices, connections;
  CQ2DScrollBar slider, hslider;
  CQ2DListBox sessions;
  CQ2DSpinList spin;
  CQ2DEditBox callsign, idbox;
  CQ2DText heading;
  CQ2DLine rule, ruleAbs;
  CQ2DBitmap picture{0};
  CQ2DMouseTrap area;

  CQ2DButton* Control(int i) {
    CQ2DButton* all[kControls] = {&button,  &check,   &radios,   &gauge, &choices,  &connections,
                                  &slider,  &hslider, &sessions, &spin,  &callsign, &idbox};
    return all[i];
  }
  CQ2DElement* Primitive(int i) {
    CQ2DElement* all[kPrimitives] = {&heading, &rule, &ruleAbs, &picture, &area};
    return all[i];
  }
};

// What a screen's code does with its controls once they are bound.
void Exercise(Built& b) {
  for (const char* row : {"Kestrel", "Golf", "Hotel", "India", "Juliet", "Kilo"}) b.sessions.AddItem(row);
  b.sessions.m_itemCount = b.sessions.RowCount();
  b.sessions.m_visibleRows = 3;
  b.sessions.Select(2);
  b.sessions.ScrollTo(1);
  b.slider.AttachListBox(&b.sessions);
  b.slider.Step(1);
  b.hslider.SetValue(3);
  b.hslider.GetValue();
  for (const char* entry : {"one", "two", "three", "four"}) b.spin.AddEntry(entry);
  b.spin.SetSelection(1);
  b.choices.AddItemText("extra");
  b.choices.SetRange(1, 4);
  b.choices.SetIndex(2);
  b.connections.AddItemText("TCP/IP");
  b.connections.SetIndex(0);
  b.check.SetChecked(1);
  b.radios.Select(1);
  b.radios.EnableItem(2);
  b.gauge.SetFraction(0.5f);
  b.callsign.SetText("maverick");
  b.callsign.SetFocus(1);
  b.idbox.SetText("17");
  b.button.UpdateState();
}

void SetMouse(int x, int y, int left) {
  qInMouseState* m = qInMouseRecord();
  m->x = x;
  m->y = y;
  m->button[0] = left;
  m->button[1] = 0;
}

void RunFrames(CQ2DScreen& screen) {
  screen.SetActive(1);
  const int points[][2] = {{45, 105}, {310, 25}, {25, 305}, {64, 344}, {520, 100}, {520, 218},
                           {410, 310}, {210, 444}, {320, 120}, {120, 404}, {45, 225}, {5, 5}};
  for (const auto& p : points) {
    SetMouse(p[0], p[1], Q_IN_PRESSED);
    screen.Update(0.02f);
    SetMouse(p[0] + 3, p[1] + 2, Q_IN_HELD);
    screen.Update(0.02f);
    SetMouse(p[0] + 3, p[1] + 2, Q_IN_RELEASED);
    screen.Update(0.02f);
  }
  SetMouse(0, 0, 0);
  screen.Update(0.5f);
  screen.SetActive(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  if (size == 0) return 0;
  static const int kModes[] = {5, 2, 6, 7};
  g_vmode->value.i = kModes[data[0] & 3];
  int shift = data[0] >> 2;
  if (!OfferDefinition(data + 1, size - 1)) return 0;

  auto screen = std::make_unique<CQ2DScreen>();
  qRdrNode* tree = screen->LoadDefinition("dialog.qrd", "CONTROLS", 0);
  if (tree) {
    qVidLockBack();
    auto built = std::make_unique<Built>();
    for (int i = 0; i < kControls; ++i)
      screen->BindControl(tree, built->Control(i), kControlNames[(i + shift) % kControls]);
    for (int i = 0; i < kPrimitives; ++i)
      screen->BindPrimitive(tree, built->Primitive(i), kPrimitiveNames[(i + shift) % kPrimitives]);
    screen->EndDefinition(tree);
    Exercise(*built);
    RunFrames(*screen);
    // The controls leave before the screen, as a screen's own members do.
    built.reset();
  }
  screen.reset();
  qInSetCharCallback(nullptr, nullptr);
  *qInMouseRecord() = qInMouseState{};
  return 0;
}
