// The briefing and loading screen: while the main thread loads a mission, a
// worker thread runs the briefing script of "briefing.qrd" section "C%dM%d"
// (frame and map pictures, ticker text, waits, sounds, a key wait) and draws it
// with the loading gauge. What the two threads share is atomic or under one
// mutex; only the main thread reads the keyboard, and it hands the presses over.
#pragma once
#include <string>
#include <vector>

struct qRdrNode;

// One script step. Positions are relative to the page's origin (the script's
// OFFSET already added), except the key prompt's, which is the page's own.
struct BriefingStep {
  enum Kind { FRAMEON, BLITIMAGE, WAIT, CLEARTEXT, TICKERTEXT, PLAYSOUND, WAITFORKEY };
  Kind kind;
  std::string text;     // image, sound, ticker text or key prompt
  float time = 0.0f;    // seconds (per character for the ticker), or the sound's volume
  int x = 0, y = 0, font = 0;
};

enum { BRIEFING_TICKER_MAX = 510, BRIEFING_GAUGE_FRAMES = 10 };

// The TIMER block: the gauge's animation, bar and label.
struct BriefingTimerDef {
  std::string bitmap;   // animation frames "<bitmap>1", "<bitmap>2", ...
  std::string gauge;    // the bar
  int bitmapX = 0, bitmapY = 0;   // from the page's origin
  int gaugeX = 0, gaugeY = 0;     // these from the animation's place
  int labelX = 0, labelY = 0, labelFont = 0;
  int timerX = 0, timerY = 0;
};

// The script: at most one step begins per update.
class CBriefingScript {
public:
  // The steps of a SCRIPT list; unknown keywords are skipped and OFFSET moves
  // the steps read after it. The count of steps.
  int Load(const qRdrNode* script);
  void Start() { m_running = true; }
  // dt seconds; a key press handed over since the last update in `key`.
  void Update(float dt, bool key);
  bool Running() const { return m_running; }
  bool Finished() const { return m_step >= m_steps.size(); }
  const std::vector<BriefingStep>& Steps() const { return m_steps; }
  const std::string& Ticker() const { return m_ticker; }
  int Beeps() const { return m_beeps; }
  // What the page shows: the frame once FRAMEON ran, the last BLITIMAGE's
  // picture, the prompt of a pending key wait (all empty for none).
  const std::string& Frame() const { return m_frame; }
  const std::string& Image() const { return m_image; }
  const std::string& Prompt() const { return m_prompt; }

private:
  std::vector<BriefingStep> m_steps;
  size_t m_step = 0;
  bool m_running = false;
  bool m_inStep = false;
  float m_timer = 0.0f;
  size_t m_typed = 0;
  std::string m_ticker, m_frame, m_image, m_prompt;
  int m_beeps = 0;
};

// The loading gauge's animation and bar. The animation shows one frame per
// update, wrapping after the last; every gauge steps the same counter.
class CBriefingGauge {
public:
  explicit CBriefingGauge(int frames) : m_frames(frames) {}
  // The frame (0-based) of this update; 0 without frames.
  int Step();
  // The drawn part of a bar `width` pixels wide at the progress (0..1).
  static int DrawnWidth(int width, float progress);

private:
  int m_frames;
};

// What the worker draws in one frame.
struct BriefingView {
  std::string ticker, frame, image, prompt, message;
  float progress = 0.0f;
  bool gauge = false;
  int gaugeFrame = 0;
};

// The services the briefing uses, replaceable by tests. openPage builds what
// the page draws on the main thread before the worker starts (pictures from
// the image cache, fonts) and gives the gauge's frame count; closePage frees
// it after the worker is joined.
struct BriefingHooks {
  void (*draw)(const BriefingView& view);   // lock, draw, unlock and present: worker only
  void (*sleepMs)(int ms);
  void (*pumpNetwork)();                     // main thread
  bool (*readKey)();                         // main thread: true for a new press
  // replace: stops the sound the previous such call started
  void (*playSound)(const char* name, float volume, bool replace);
  void (*flushKeys)();
  int (*openPage)(const char* section, const CBriefingScript& script, const BriefingTimerDef* timer);
  void (*closePage)();
  bool (*startThread)();                     // false: the worker cannot be started
  qRdrNode* (*loadBriefings)();              // the tree of "briefing.qrd", or null
};
void BriefingSetHooks(const BriefingHooks* hooks);   // null: the real services
const BriefingHooks& BriefingRealHooks();

// The entry points the mission load calls, on the main thread. StartBriefing
// gives 0 (and shows nothing) when the worker cannot start; the others are
// then no-ops and the load goes on without a briefing.
int StartBriefing(int campaign, int mission, int network);
void BriefingContinue();
void BriefingProgress(float fraction);
void BriefingSetMessage(const char* text);
void EndBriefing();
bool BriefingActive();
