// The briefing and loading screen.
#include "fe_briefing.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "plat_time.h"
#include "plat_window.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

int Len(const qRdrNode* l) { return l && l->type == QRDR_LIST ? l->value.list[0].value.i - 1 : 0; }
const qRdrNode* El(const qRdrNode* l, int i) { return i >= 1 && i <= Len(l) ? &l->value.list[i] : nullptr; }
const char* Str(const qRdrNode* n) { return n && n->type == QRDR_STRING ? n->value.s : nullptr; }
float Num(const qRdrNode* n, float fallback) {
  if (n && n->type == QRDR_FLOAT) return n->value.f;
  if (n && n->type == QRDR_INT) return static_cast<float>(n->value.i);
  return fallback;
}

// ---------------------------------------------------------------------------
// The real services.

CQ2DTextBox* s_textBox = nullptr;

// The gauge: a bar across the lower part of the page, filled to the progress.
void FillRect(int x0, int y0, int x1, int y1, uint16_t colour) {
  auto* base = static_cast<uint8_t*>(qVidBackPixels());
  if (!base || qVidBitsPerPixel() != 16) return;
  x0 = x0 < 0 ? 0 : x0, y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > qVidDisplayWidth() ? qVidDisplayWidth() : x1;
  y1 = y1 > qVidDisplayHeight() ? qVidDisplayHeight() : y1;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(base + static_cast<size_t>(y) * qVidBackPitch());
    for (int x = x0; x < x1; ++x) row[x] = colour;
  }
}

void RealDraw(const BriefingView& v) {
  static RenderRect rect;
  rect = RenderRect{0, 0, qVidDisplayWidth(), qVidDisplayHeight()};
  q2DOverlaySetTarget(0, &rect);
  qVidLockBack();
  const int wasOn = qVidSetClearEnabled(1);
  qVidClearBack();
  qVidSetClearEnabled(wasOn);
  if (!s_textBox) {
    s_textBox = new CQ2DTextBox(8);
    s_textBox->SetFont("Arial", 14, 700);
    s_textBox->SetColors(q2DRGB(120, 255, 120), q2DRGB(60, 200, 60));
    s_textBox->SetPosition(40, 40);
  }
  s_textBox->ClearLines();
  size_t start = 0;
  while (start <= v.ticker.size()) {
    const size_t end = v.ticker.find('\n', start);
    s_textBox->Printf("%s", v.ticker.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (v.gauge) {
    const int w = qVidDisplayWidth(), h = qVidDisplayHeight();
    FillRect(w / 8, h - 60, w - w / 8, h - 40, 0x2104);
    FillRect(w / 8, h - 60, w / 8 + static_cast<int>(static_cast<float>(w * 3 / 4) * v.progress), h - 40, 0x07E0);
    s_textBox->Printf("%s", v.message.c_str());
  }
  s_textBox->Update(0.0f);
  s_textBox->Draw();
  qVidUnlockBack();
  qVidPresent();
}

void RealSleep(int ms) { platSleepMs(static_cast<uint32_t>(ms)); }
void RealPump() { qNetReceive(-1); }
bool RealReadKey() {
  platMsgPeek(nullptr, false);   // hands over scripted input, as the message pump does
  // Straight from the buffer: a poll would take the key into the key states first.
  return qInKbdGetKey(0) != 0;
}
void RealPlay(const char* name) {
  if (qSndEntry* e = qSndFind(name)) qSndPlay(e, 1.0f);
}
void RealFlush() { qInKbdFlush(); }

const BriefingHooks kReal = {RealDraw, RealSleep, RealPump, RealReadKey, RealPlay, RealFlush};
const BriefingHooks* s_hooks = &kReal;

// ---------------------------------------------------------------------------
// The shared state of one briefing.

struct Briefing {
  std::atomic<int> running{0}, done{0}, scriptOn{0}, keys{0};
  int network = 0;
  std::atomic<float> progress{0.0f};
  std::mutex mutex;          // the label text
  std::string message;
  bool gauge = false;
  CBriefingScript script;
  std::thread worker;
};
Briefing* s_briefing = nullptr;

void Worker(Briefing* b) {
  b->running = 1;
  uint32_t last = platTimeMs();
  int keysSeen = 0;
  while (b->running) {
    const uint32_t now = platTimeMs();
    const float dt = static_cast<float>(now - last) / 1000.0f;
    last = now;
    const int keys = b->keys.load();
    if (b->scriptOn) b->script.Update(dt, keys != keysSeen);
    keysSeen = keys;
    BriefingView view;
    view.ticker = b->script.Ticker();
    view.frame = b->script.Frame();
    view.progress = b->progress.load();
    view.gauge = b->gauge;
    {
      std::lock_guard<std::mutex> lock(b->mutex);
      view.message = b->message;
    }
    s_hooks->draw(view);
    s_hooks->sleepMs(10);
  }
  b->done = 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The script.

int CBriefingScript::Load(const qRdrNode* script) {
  *this = CBriefingScript{};
  static const struct {
    const char* word;
    BriefingStep::Kind kind;
  } kWords[] = {{"OFFSET", BriefingStep::OFFSET},       {"FRAMEON", BriefingStep::FRAMEON},
                {"BLITIMAGE", BriefingStep::BLITIMAGE}, {"WAIT", BriefingStep::WAIT},
                {"CLEARTEXT", BriefingStep::CLEARTEXT}, {"TICKERTEXT", BriefingStep::TICKERTEXT},
                {"PLAYSOUND", BriefingStep::PLAYSOUND}, {"WAITFORKEY", BriefingStep::WAITFORKEY}};
  for (int i = 1; i <= Len(script); ++i) {
    const qRdrNode* s = El(script, i);
    const char* word = Str(Len(s) ? El(s, 1) : s);
    if (!word) continue;
    for (const auto& k : kWords) {
      if (std::strcmp(word, k.word) != 0) continue;
      BriefingStep step{k.kind, "", 0.0f, 0.0f};
      int arg = 2;
      if (const char* t = Str(El(s, arg))) {
        const char* loc = k.kind == BriefingStep::TICKERTEXT ? qUtlLocText(t) : nullptr;
        step.text = loc ? loc : t;
        ++arg;
      }
      step.a = Num(El(s, arg), k.kind == BriefingStep::TICKERTEXT ? 0.03f : 0.0f);
      step.b = Num(El(s, arg + 1), 0.0f);
      m_steps.push_back(step);
    }
  }
  return static_cast<int>(m_steps.size());
}

void CBriefingScript::Update(float dt, bool key) {
  if (!m_running || Finished()) return;
  BriefingStep& s = m_steps[m_step];
  if (!m_inStep) {
    m_inStep = true;
    m_timer = s.a;
    m_typed = 0;
  }
  bool next = true;
  switch (s.kind) {
    case BriefingStep::OFFSET: m_offsetX = static_cast<int>(s.a), m_offsetY = static_cast<int>(s.b); break;
    case BriefingStep::FRAMEON:
    case BriefingStep::BLITIMAGE: m_frame = s.text; break;
    case BriefingStep::CLEARTEXT: m_ticker.clear(); break;
    case BriefingStep::PLAYSOUND:
      m_sounds.push_back(s.text);
      s_hooks->playSound(s.text.c_str());
      break;
    case BriefingStep::WAIT:
      m_timer -= dt;
      next = m_timer < 0.0f;
      break;
    case BriefingStep::WAITFORKEY:
      // A negative time waits for the key alone.
      if (s.a >= 0.0f) m_timer -= dt;
      next = key || (s.a >= 0.0f && m_timer < 0.0f);
      break;
    case BriefingStep::TICKERTEXT: {
      m_timer -= dt;
      while (m_timer <= 0.0f && m_typed < s.text.size()) {
        m_timer += s.a > 0.0f ? s.a : 0.03f;
        const char c = s.text[m_typed++];
        if (m_ticker.size() >= BRIEFING_TICKER_MAX) continue;
        if (c == '~') m_ticker += '\n';
        else if (c == '^') m_ticker += '\t';
        else {
          m_ticker += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (c != ' ') {
            ++m_beeps;
            s_hooks->playSound("snd_brief_beep");
          }
        }
      }
      next = m_typed >= s.text.size();
      break;
    }
  }
  if (next) {
    ++m_step;
    m_inStep = false;
  }
}

// ---------------------------------------------------------------------------
// The entry points.

void BriefingSetHooks(const BriefingHooks* hooks) { s_hooks = hooks ? hooks : &kReal; }

bool BriefingActive() { return s_briefing != nullptr; }

int StartBriefing(int campaign, int mission, int network) {
  if (s_briefing) EndBriefing();
  auto* b = new Briefing;
  char section[16];
  std::snprintf(section, sizeof section, "C%1dM%1d", campaign, mission);
  if (qRdrNode* root = qRdrLoad("briefing.qrd")) {
    if (const qRdrNode* s = qRdrFind(root, section)) {
      b->script.Load(qRdrFind(s, "SCRIPT"));
      b->gauge = qRdrFind(s, "TIMER") != nullptr;
    }
    qRdrFree(root);
  } else {
    std::printf("briefing: cannot read briefing.qrd\n");
  }
  if (const char* label = qUtlLocMessage(36994)) b->message = label;
  b->scriptOn = 0;
  b->network = network;
  try {
    b->worker = std::thread(Worker, b);
  } catch (const std::system_error&) {
    std::printf("briefing: no worker thread; the mission loads without its briefing\n");
    std::fflush(stdout);
    delete b;
    return 0;
  }
  while (!b->running) s_hooks->sleepMs(1);
  s_briefing = b;
  return 1;
}

void BriefingContinue() {
  if (!s_briefing || s_briefing->network) return;
  s_briefing->script.Start();
  s_briefing->scriptOn = 1;
}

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
  if (!b->network)
    while (!s_hooks->readKey()) s_hooks->sleepMs(100);
  b->running = 0;
  b->worker.join();
  s_hooks->flushKeys();
  delete b;
  s_briefing = nullptr;
  delete s_textBox;
  s_textBox = nullptr;
}
