// The briefing and loading screen.
#include "fe_briefing.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "frontend.h"
#include "plat_time.h"
#include "plat_window.h"
#include "qImage.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Null for a missing node and for one of another type, so callers test one pointer for both.
const char* Str(const qRdrNode* n) { return n && n->type == QRDR_STRING ? n->value.s : nullptr; }
float Num(const qRdrNode* n, float fallback) {
  if (n && n->type == QRDR_FLOAT) return n->value.f;
  if (n && n->type == QRDR_INT) return static_cast<float>(n->value.i);
  return fallback;
}
// The range test comes before the cast because converting a float that does not fit an int is
// undefined in C++. Fractions are cut toward zero: 12.7 gives 12, while 200000 gives 0, not the
// limit.
int Int(const qRdrNode* n) {
  const float f = Num(n, 0.0f);
  // Written so that a damaged file's NaN lands on 0 too.
  return f >= -100000.0f && f <= 100000.0f ? static_cast<int>(f) : 0;
}
// The pair (a b) below the key of a block, each 0 when missing.
void Pair(const qRdrNode* block, const char* key, int* a, int* b) {
  // The value found starts at position 1, unlike a script step, where the keyword takes position 1
  // and the arguments start at 2.
  const qRdrNode* v = qRdrFind(block, key);
  *a = Int(qRdrListAt(v, 1));
  *b = Int(qRdrListAt(v, 2));
}

// ---------------------------------------------------------------------------
// The page the real services draw: the section's own background, fonts and
// primitives, then the frame, the ticker and the script's pictures, then the
// gauge. Built on the main thread, drawn only by the worker, freed after the
// worker is joined.

class CBriefingPage : public CFullScreenDialog {
public:
  CBriefingPage(const char* section, const CBriefingScript& script, const BriefingTimerDef* timer);
  // No mouse dispatch: the keyboard and mouse belong to the main thread.
  int Update(float dt) override { return CQ2DElementList::Update(dt); }
  void OnUnreadableDefinition(const char* file, const char* section) override {
    std::printf("briefing: no section %s in %s: an empty page\n", section ? section : "", file);
  }
  void Show(const BriefingView& v);
  int GaugeFrames() const { return static_cast<int>(m_anim.size()); }

private:
  static void ShowText(CQ2DText& text, const std::string& value, std::string* shown);
  CQ2DTextBox m_messages{6};
  CQ2DText m_wait;
  CQ2DBitmap m_frame;
  CQ2DText m_ticker;
  // Keyed by picture name, which Show compares with the view's. Held by pointer because Add is
  // given each bitmap's address, which must not move when the vector grows.
  std::vector<std::pair<std::string, std::unique_ptr<CQ2DBitmap>>> m_images;
  std::vector<std::unique_ptr<CQ2DBitmap>> m_anim;
  CQ2DBitmap m_bar;
  CQ2DText m_label;
  // m_bar.m_source points here, so changing this rectangle in Show crops the bar without another
  // call.
  RenderRect m_barSource{0, 0, 0, 0};
  bool m_gauge = false;
  std::string m_shownTicker, m_shownPrompt, m_shownMessage;
};

CBriefingPage::CBriefingPage(const char* section, const CBriefingScript& script, const BriefingTimerDef* timer) {
  qRdrNode* tree = LoadDefinition("briefing.qrd", section, 0);
  if (tree) {
    BindPrimitive(tree, &m_messages, "MESSAGES");
    BindPrimitive(tree, &m_wait, "WAIT");
  }
  const int ox = m_offset.x, oy = m_offset.y;
  // The frame, the ticker's place and font, the pictures' place: the last step read sets each.
  const BriefingStep* lastImage = nullptr;
  for (const BriefingStep& s : script.Steps()) {
    if (s.kind == BriefingStep::FRAMEON) {
      if (m_frame.SetImage(s.text.c_str())) {
        // The ticker's area is 20 pixels smaller than the frame in both directions: a 300 by 200
        // frame gives 280 by 180. It needs the loaded picture's size, so a failed load leaves the
        // ticker without this area.
        const RenderRect area{0, 0, m_frame.Width() - 20, m_frame.Height() - 20};
        m_ticker.SetWrapRect(&area);
      } else {
        std::printf("briefing: no picture %s\n", s.text.c_str());
      }
      m_frame.SetPosition(ox + s.x, oy + s.y);
    } else if (s.kind == BriefingStep::TICKERTEXT) {
      ApplyFont(&m_ticker, s.font);
      m_ticker.SetPosition(ox + s.x, oy + s.y);
    } else if (s.kind == BriefingStep::BLITIMAGE) {
      // Set before the duplicate test, so that a repeated picture still moves the place all the
      // pictures share, though it is loaded once.
      lastImage = &s;
      bool known = false;
      for (const auto& i : m_images) known = known || i.first == s.text;
      if (known) continue;
      auto bitmap = std::make_unique<CQ2DBitmap>();
      if (!bitmap->SetImage(s.text.c_str())) std::printf("briefing: no picture %s\n", s.text.c_str());
      m_images.emplace_back(s.text, std::move(bitmap));
    } else if (s.kind == BriefingStep::WAITFORKEY) {
      m_wait.SetPosition(s.x, s.y);
    }
  }
  Add(&m_frame);
  Add(&m_ticker);
  for (auto& i : m_images) {
    if (lastImage) i.second->SetPosition(ox + lastImage->x, oy + lastImage->y);
    Add(i.second.get());
  }
  if (timer) {
    m_gauge = true;
    const int bx = ox + timer->bitmapX, by = oy + timer->bitmapY;
    // File names count from 1 and m_anim from 0: with the bitmap name "X", "X1" becomes frame 0,
    // and a gap at "X4" leaves three frames.
    for (int n = 1; n <= BRIEFING_GAUGE_FRAMES; ++n) {
      const std::string name = timer->bitmap + std::to_string(n);
      if (!qImgArchiveHas(name.c_str())) break;   // the animation ends at the first missing frame
      auto frame = std::make_unique<CQ2DBitmap>();
      if (!frame->SetImage(name.c_str())) break;
      frame->SetPosition(bx, by);
      Add(frame.get());
      m_anim.push_back(std::move(frame));
    }
    if (!m_bar.SetImage(timer->gauge.c_str())) std::printf("briefing: no picture %s\n", timer->gauge.c_str());
    m_bar.SetPosition(bx + timer->gaugeX, by + timer->gaugeY);
    m_bar.m_source = &m_barSource;
    Add(&m_bar);
    ApplyFont(&m_label, timer->labelFont);
    m_label.SetPosition(bx + timer->labelX, by + timer->labelY);
    Add(&m_label);
  }
  if (tree) EndDefinition(tree);
  SetAllFlags(0);
  // What the script and the gauge show comes with their steps and updates.
  for (CQ2DElement* e : {static_cast<CQ2DElement*>(&m_wait), static_cast<CQ2DElement*>(&m_frame),
                         static_cast<CQ2DElement*>(&m_ticker), static_cast<CQ2DElement*>(&m_bar),
                         static_cast<CQ2DElement*>(&m_label)})
    e->SetVisible(0);
  for (auto& i : m_images) i.second->SetVisible(0);
  for (auto& f : m_anim) f->SetVisible(0);
  m_messages.SetVisible(1);
  SetActive(1);
}

// SetText runs only on a change; the visibility is set on every call, with an empty value hiding
// the element.
void CBriefingPage::ShowText(CQ2DText& text, const std::string& value, std::string* shown) {
  if (value != *shown) {
    *shown = value;
    text.SetText(value.c_str());
  }
  text.SetVisible(value.empty() ? 0 : 1);
}

void CBriefingPage::Show(const BriefingView& v) {
  m_frame.SetVisible(v.frame.empty() || !m_frame.GetImage() ? 0 : 1);
  for (auto& i : m_images) i.second->SetVisible(i.first == v.image && i.second->GetImage() ? 1 : 0);
  // The font draws no tab: a tab stop is four blanks.
  std::string ticker;
  for (char c : v.ticker) ticker += c == '\t' ? std::string("    ") : std::string(1, c);
  ShowText(m_ticker, ticker, &m_shownTicker);
  ShowText(m_wait, v.prompt, &m_shownPrompt);
  if (!m_gauge) return;
  for (size_t i = 0; i < m_anim.size(); ++i) m_anim[i]->SetVisible(static_cast<int>(i) == v.gaugeFrame ? 1 : 0);
  // The bar is uncovered from its left edge by cropping the source: 200 pixels wide at 0.25 gives
  // a source 50 wide. A zero width hides the bar instead of drawing an empty rectangle.
  const int drawn = CBriefingGauge::DrawnWidth(m_bar.Width(), v.progress);
  m_barSource = RenderRect{0, 0, drawn, m_bar.Height()};
  m_bar.SetVisible(drawn > 0 ? 1 : 0);
  ShowText(m_label, v.message, &m_shownMessage);
}

// ---------------------------------------------------------------------------
// The real services.

CBriefingPage* s_page = nullptr;
qSndVoice* s_voice = nullptr;   // the last PLAYSOUND's
int s_savedSwap = 0;            // the buffer swap in force before the briefing

// Clearing is switched on just for this clear and then put back to its former setting; presenting
// waits until the buffer is unlocked.
void RealDraw(const BriefingView& v) {
  qVidLockBack();
  FrontEndSetRenderTarget();
  const int wasOn = qVidSetClearEnabled(1);
  qVidClearBack();
  qVidSetClearEnabled(wasOn);
  if (s_page) {
    s_page->Show(v);
    // The clear wiped the whole buffer, so every element has to be drawn again, changed or not.
    s_page->InvalidateAll();
    s_page->Update(0.0f);
  }
  qVidUnlockBack();
  qVidPresent();
}

// The page is drawn whole into the back buffer every frame: no flipping, no swap.
int RealOpen(const char* section, const CBriefingScript& script, const BriefingTimerDef* timer) {
  // Saved first so that RealClose can put it back. s_page needs no lock: it is set before the
  // worker starts and deleted after the join.
  s_savedSwap = qVidSetBufferSwap(0);
  q2DSetPageFlipping(0);
  FrontEndSetRenderTarget();
  s_page = new CBriefingPage(section, script, timer);
  return s_page->GaugeFrames();
}

// The page goes and both video pages are left cleared.
void RealClose() {
  if (s_voice) qSndStop(s_voice);
  s_voice = nullptr;
  if (s_page) s_page->SetActive(0);
  delete s_page;
  s_page = nullptr;
  const int wasOn = qVidSetClearEnabled(1);
  for (int i = 0; i < 2; ++i) {
    qVidLockBack();
    qVidClearBack();
    qVidUnlockBack();
    qVidPresent();
  }
  qVidSetClearEnabled(wasOn);
  qVidSetBufferSwap(s_savedSwap);
  q2DSetPageFlipping(s_savedSwap);
}

void RealSleep(int ms) { platSleepMs(static_cast<uint32_t>(ms)); }
void RealPump() { qNetReceive(-1); }
bool RealReadKey() {
  platMsgPeek(nullptr, false);   // hands over scripted input, as the message pump does
  // A request to quit (a closed window, a signal) ends the wait as a key does,
  // so that the program can leave rather than wait for ever.
  if (platMsgQuitPending()) return true;
  // Key by key (a frame's poll would take the presses for the key states): a
  // release or a modifier is passed over.
  for (int i = 0; i < 64; ++i)
    if (qInKbdGetKey(0) != 0) return true;
  return false;
}
// Script sounds come with replace and cut off the one before; the ticker's beeps come without it
// and leave s_voice alone, so they do not stop a script sound. An unknown name plays nothing, but
// with replace the old sound has already been stopped.
void RealPlay(const char* name, float volume, bool replace) {
  if (replace && s_voice) {
    qSndStop(s_voice);
    s_voice = nullptr;
  }
  qSndEntry* e = qSndFind(name);
  qSndVoice* voice = e ? qSndPlay(e, volume) : nullptr;
  if (replace) s_voice = voice;
}
void RealFlush() { qInKbdFlush(); }
// A real failure shows only when std::thread throws, which StartBriefing catches; a replacement
// hook can refuse earlier.
bool RealStartThread() { return true; }
qRdrNode* RealLoad() { return qRdrLoad("briefing.qrd"); }

// The order has to follow the members of BriefingHooks. Several share a type, such as pumpNetwork,
// flushKeys and closePage, so swapping them would still compile.
const BriefingHooks kReal = {RealDraw,  RealSleep, RealPump,        RealReadKey, RealPlay,
                             RealFlush, RealOpen,  RealClose,       RealStartThread, RealLoad};
const BriefingHooks* s_hooks = &kReal;

// ---------------------------------------------------------------------------
// The shared state of one briefing. Written by the main thread before the
// worker starts and read-only afterwards: network, gauge, gaugeFrames. The
// script belongs to the worker once it runs.

struct Briefing {
  // The worker sets running and EndBriefing clears it; scriptOn lets the script begin. keys counts
  // presses instead of flagging them, so the main thread only adds and the worker only compares
  // with the count it last saw.
  std::atomic<int> running{0}, done{0}, scriptOn{0}, keys{0};
  int network = 0;
  std::atomic<float> progress{0.0f};
  std::mutex mutex;          // the label text
  std::string message;
  bool gauge = false;
  int gaugeFrames = 0;
  CBriefingScript script;
  // Must be joined before the Briefing is deleted: destroying a thread that is still joinable ends
  // the program.
  std::thread worker;
};
Briefing* s_briefing = nullptr;

void Worker(Briefing* b) {
  b->running = 1;
  uint32_t last = platTimeMs();
  int keysSeen = 0;
  bool started = false;
  CBriefingGauge gauge(b->gaugeFrames);
  while (b->running) {
    platTimePass();
    const uint32_t now = platTimeMs();
    // The unsigned subtraction stays right when the millisecond counter wraps around.
    const float dt = static_cast<float>(now - last) / 1000.0f;
    last = now;
    // Read once, so that the comparison and keysSeen use the same count and a press arriving in
    // between is left for the next pass. Several presses within one pass count as one, and presses
    // before the script starts are dropped.
    const int keys = b->keys.load();
    if (!started && b->scriptOn) {
      b->script.Start();
      started = true;
    }
    b->script.Update(dt, keys != keysSeen);
    keysSeen = keys;
    BriefingView view;
    view.ticker = b->script.Ticker();
    view.frame = b->script.Frame();
    view.image = b->script.Image();
    view.prompt = b->script.Prompt();
    view.progress = b->progress.load();
    view.gauge = b->gauge;
    view.gaugeFrame = b->gauge ? gauge.Step() : 0;
    if (b->gauge) {
      // The lock covers the copy alone; drawing happens outside it, so BriefingSetMessage does not
      // wait for a frame.
      std::lock_guard<std::mutex> lock(b->mutex);
      view.message = b->message;
    }
    s_hooks->draw(view);
    s_hooks->sleepMs(10);
  }
  b->done = 1;
}

int s_gaugeCounter = 0;   // stepped by the worker only

}  // namespace

// ---------------------------------------------------------------------------
// The script.

int CBriefingScript::Load(const qRdrNode* script) {
  *this = CBriefingScript{};
  static const struct {
    const char* word;
    int kind;   // -1 for OFFSET, which is no step
  } kWords[] = {{"OFFSET", -1},
                {"FRAMEON", BriefingStep::FRAMEON},
                {"BLITIMAGE", BriefingStep::BLITIMAGE},
                {"WAIT", BriefingStep::WAIT},
                {"CLEARTEXT", BriefingStep::CLEARTEXT},
                {"TICKERTEXT", BriefingStep::TICKERTEXT},
                {"PLAYSOUND", BriefingStep::PLAYSOUND},
                {"WAITFORKEY", BriefingStep::WAITFORKEY}};
  int offsetX = 0, offsetY = 0;
  for (int i = 1; i <= qRdrListLen(script); ++i) {
    const qRdrNode* s = qRdrListAt(script, i);
    // A step may be a list led by its keyword or the bare keyword, as CLEARTEXT needs no
    // arguments.
    const char* word = Str(qRdrListLen(s) ? qRdrListAt(s, 1) : s);
    if (!word) continue;
    for (const auto& k : kWords) {
      if (std::strcmp(word, k.word) != 0) continue;
      if (k.kind < 0) {
        // Replaces the earlier offset rather than adding to it. After OFFSET 10 20, a FRAMEON at 5
        // 5 lands on 15 25.
        offsetX = Int(qRdrListAt(s, 2)), offsetY = Int(qRdrListAt(s, 3));
        break;
      }
      BriefingStep step{static_cast<BriefingStep::Kind>(k.kind), "", 0.0f};
      const char* text = Str(qRdrListAt(s, 2));
      switch (step.kind) {
        case BriefingStep::FRAMEON:
        case BriefingStep::BLITIMAGE:
          step.text = text ? text : "";
          step.x = offsetX + Int(qRdrListAt(s, 3)), step.y = offsetY + Int(qRdrListAt(s, 4));
          break;
        case BriefingStep::WAIT: step.time = Num(qRdrListAt(s, 2), 0.0f); break;
        case BriefingStep::CLEARTEXT: break;
        case BriefingStep::TICKERTEXT: {
          const char* loc = text ? qUtlLocText(text) : nullptr;
          // A text that has no localized entry is used as it stands. The copy keeps the step valid
          // after StartBriefing frees the tree.
          step.text = loc ? loc : text ? text : "";
          step.time = Num(qRdrListAt(s, 3), 0.03f);
          step.x = offsetX + Int(qRdrListAt(s, 4)), step.y = offsetY + Int(qRdrListAt(s, 5));
          step.font = Int(qRdrListAt(s, 6));
          break;
        }
        case BriefingStep::PLAYSOUND:
          step.text = text ? std::string(text).substr(0, 79) : "";
          step.time = Num(qRdrListAt(s, 3), 1.0f);
          break;
        case BriefingStep::WAITFORKEY: {
          const char* loc = text ? qUtlLocText(text) : nullptr;
          step.text = (loc ? std::string(loc) : text ? std::string(text) : std::string()).substr(0, 511);
          step.x = Int(qRdrListAt(s, 3)), step.y = Int(qRdrListAt(s, 4));
          // A missing time becomes -1, which makes Update wait for the key with no time limit.
          step.time = Num(qRdrListAt(s, 5), -1.0f);
          break;
        }
      }
      m_steps.push_back(step);
      break;
    }
  }
  return static_cast<int>(m_steps.size());
}

// Runs the current step for one update and moves on when it is done; the following step begins
// with the update after. A key counts only for the WAITFORKEY step current at that moment, since
// it is not stored.
void CBriefingScript::Update(float dt, bool key) {
  if (!m_running || Finished()) return;
  BriefingStep& s = m_steps[m_step];
  if (!m_inStep) {
    m_inStep = true;
    // The ticker counts its timer up from 0, the waits count theirs down from the step's time.
    m_timer = s.kind == BriefingStep::TICKERTEXT ? 0.0f : s.time;
    m_typed = 0;
  }
  bool next = true;
  switch (s.kind) {
    case BriefingStep::FRAMEON: m_frame = s.text; break;
    case BriefingStep::BLITIMAGE: m_image = s.text; break;
    case BriefingStep::CLEARTEXT: m_ticker.clear(); break;
    case BriefingStep::PLAYSOUND: s_hooks->playSound(s.text.c_str(), s.time, true); break;
    case BriefingStep::WAIT:
      m_timer -= dt;
      // A wait ends only below zero: 0.05 s with updates of 0.02 s leaves 0.03, 0.01 and then
      // -0.01, ending on the third.
      next = m_timer < 0.0f;
      break;
    case BriefingStep::WAITFORKEY:
      m_prompt = s.text;
      // A negative time waits for the key alone.
      if (s.time >= 0.0f) m_timer -= dt;
      next = key || (s.time >= 0.0f && m_timer < 0.0f);
      if (next) m_prompt.clear();
      break;
    case BriefingStep::TICKERTEXT: {
      // One character each interval: the timer counts the time since the last.
      const float interval = s.time > 0.0f ? s.time : 0.03f;
      m_timer += dt;
      // One character an update at most, and the time beyond the interval is dropped: with 0.03 s
      // and updates of 0.02 s, the timer reaches 0.04 on every second update, so a character takes
      // 0.04 s.
      if (m_timer >= interval && m_typed < s.text.size()) {
        m_timer = 0.0f;
        const char c = s.text[m_typed++];
        // The ticker keeps its text across TICKERTEXT steps until CLEARTEXT, so the limit holds
        // for their sum. Characters past it still use up their interval, but silently.
        if (m_ticker.size() >= BRIEFING_TICKER_MAX) {
          // past the limit the rest is taken without being shown
        } else if (c == '~') m_ticker += '\n';
        else if (c == '^') m_ticker += '\t';
        else {
          // The cast to unsigned char is needed because toupper and isspace are undefined for most
          // negative values, which a plain char can hold.
          m_ticker += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (!std::isspace(static_cast<unsigned char>(c))) {
            ++m_beeps;
            s_hooks->playSound("snd_brief_beep", 1.0f, false);
          }
        }
      }
      // True at once for an empty text, which then takes a single update.
      next = m_typed >= s.text.size();
      break;
    }
  }
  if (next) {
    ++m_step;
    m_inStep = false;
  }
}

int CBriefingGauge::Step() {
  if (m_frames <= 0) return 0;
  // With 4 frames the results run 0, 1, 2, 3, 0. The counter outlives the briefing, so the next
  // one goes on from where it stopped.
  return s_gaugeCounter++ % m_frames;
}

int CBriefingGauge::DrawnWidth(int width, float progress) {
  if (!(progress > 0.0f)) return 0;   // also a progress that is not a number
  if (progress >= 1.0f) return width;
  return static_cast<int>(static_cast<float>(width) * progress);
}

// ---------------------------------------------------------------------------
// The entry points.

void BriefingSetHooks(const BriefingHooks* hooks) { s_hooks = hooks ? hooks : &kReal; }
const BriefingHooks& BriefingRealHooks() { return kReal; }

bool BriefingActive() { return s_briefing != nullptr; }

int StartBriefing(int campaign, int mission, int network) {
  // A briefing still open is ended first, which outside a network game waits for a key.
  if (s_briefing) EndBriefing();
  if (!s_hooks->startThread()) {
    std::printf("briefing: no worker thread; the mission loads without its briefing\n");
    std::fflush(stdout);
    return 0;
  }
  auto* b = new Briefing;
  char section[16];
  // The widths are minimums, so campaign 1, mission 12 gives "C1M12".
  std::snprintf(section, sizeof section, "C%1dM%1d", campaign, mission);
  BriefingTimerDef timer;
  if (qRdrNode* root = s_hooks->loadBriefings()) {
    if (const qRdrNode* s = qRdrFind(root, section)) {
      b->script.Load(qRdrFind(s, "SCRIPT"));
      if (const qRdrNode* t = qRdrFind(s, "TIMER")) {
        b->gauge = true;
        if (const char* name = qRdrGetString(t, "BITMAP")) timer.bitmap = name;
        if (const char* name = qRdrGetString(t, "GUAGEBITMAP")) timer.gauge = name;
        Pair(t, "BITMAPLOC", &timer.bitmapX, &timer.bitmapY);
        Pair(t, "GUAGELOC", &timer.gaugeX, &timer.gaugeY);
        Pair(t, "LABELLOC", &timer.labelX, &timer.labelY);
        Pair(t, "TIMERLOC", &timer.timerX, &timer.timerY);
        timer.labelFont = Int(qRdrFind(t, "LABELFONT"));
      }
    }
    // Load and the assignments above copied their strings, so nothing kept points into the tree.
    qRdrFree(root);
  } else {
    std::printf("briefing: cannot read briefing.qrd\n");
  }
  if (b->gauge) std::srand(platTimeSeed());
  if (const char* label = qUtlLocMessage(36994)) b->message = label;
  b->network = network;
  // The page and the frame count must be ready before the thread starts, since the worker reads
  // both without a lock.
  b->gaugeFrames = s_hooks->openPage(section, b->script, b->gauge ? &timer : nullptr);
  try {
    b->worker = std::thread(Worker, b);
  } catch (const std::system_error&) {
    std::printf("briefing: no worker thread; the mission loads without its briefing\n");
    std::fflush(stdout);
    s_hooks->closePage();
    delete b;
    return 0;
  }
  while (!b->running) s_hooks->sleepMs(1);
  // Published only once the worker has set running. Otherwise EndBriefing could clear running
  // first, the worker would set it again and the join would never return.
  s_briefing = b;
  return 1;
}

void BriefingContinue() {
  // In a network game the script is never started, so the worker has only the gauge to show.
  if (!s_briefing || s_briefing->network) return;
  s_briefing->scriptOn = 1;
}

// Keeps the network served during the load and passes a key press on to the script. The sleep
// costs the load about 100 ms a call.
void BriefingProgress(float fraction) {
  if (!s_briefing) return;
  s_hooks->pumpNetwork();
  s_briefing->progress = fraction;
  if (s_hooks->readKey()) ++s_briefing->keys;
  s_hooks->sleepMs(100);
}

void BriefingSetMessage(const char* text) {
  if (!s_briefing || !text || !s_briefing->gauge) return;
  std::lock_guard<std::mutex> lock(s_briefing->mutex);
  s_briefing->message = text;
}

void EndBriefing() {
  Briefing* b = s_briefing;
  if (!b) return;
  // One key press ends the briefing; it is the main thread's, also when a key wait is pending.
  if (!b->network) {
    // The worker goes on drawing during the wait. The press is not added to keys, so it cannot
    // also answer a WAITFORKEY step.
    std::printf("briefing: waiting for a key\n");
    std::fflush(stdout);
    while (!s_hooks->readKey()) s_hooks->sleepMs(100);
  }
  // The worker finishes its frame and leaves its loop. The page and the Briefing may go only after
  // the join, as the worker uses both until then.
  b->running = 0;
  b->worker.join();
  // Drops what is left of the key input, so that it does not carry over into the mission.
  s_hooks->flushKeys();
  s_hooks->closePage();
  delete b;
  s_briefing = nullptr;
  std::printf("briefing: ended\n");
  std::fflush(stdout);
}
