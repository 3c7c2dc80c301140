// The briefing and loading screen: while the main thread loads a mission, a
// worker thread runs the briefing script of "briefing.qrd" section "C%dM%d"
// (ticker text, waits, sounds, a key wait) and draws it with the loading
// gauge. What the two threads share is atomic or under one mutex; only the
// main thread reads the keyboard, and it hands the presses over.
#pragma once
#include <string>
#include <vector>

struct qRdrNode;

// One script step: a keyword and its arguments.
struct BriefingStep {
  enum Kind { OFFSET, FRAMEON, BLITIMAGE, WAIT, CLEARTEXT, TICKERTEXT, PLAYSOUND, WAITFORKEY };
  Kind kind;
  std::string text;     // image, sound or ticker text
  float a = 0.0f, b = 0.0f;
};

enum { BRIEFING_TICKER_MAX = 510 };

// The script: at most one step begins per update.
class CBriefingScript {
public:
  // The steps of a SCRIPT list; unknown keywords are skipped. The count read.
  int Load(const qRdrNode* script);
  void Start() { m_running = true; }
  // dt seconds; a key press handed over since the last update in `key`.
  void Update(float dt, bool key);
  bool Running() const { return m_running; }
  bool Finished() const { return m_step >= m_steps.size(); }
  const std::string& Ticker() const { return m_ticker; }
  int Beeps() const { return m_beeps; }
  const std::string& Frame() const { return m_frame; }
  const std::vector<std::string>& SoundsPlayed() const { return m_sounds; }
  int OffsetX() const { return m_offsetX; }
  int OffsetY() const { return m_offsetY; }
  size_t StepCount() const { return m_steps.size(); }

private:
  std::vector<BriefingStep> m_steps;
  size_t m_step = 0;
  bool m_running = false;
  bool m_inStep = false;
  float m_timer = 0.0f;
  size_t m_typed = 0;
  std::string m_ticker, m_frame;
  std::vector<std::string> m_sounds;
  int m_beeps = 0;
  int m_offsetX = 0, m_offsetY = 0;
};

// What the worker draws in one frame.
struct BriefingView {
  std::string ticker, message, frame;
  float progress;
  bool gauge;
};

// The services the briefing uses, replaceable by tests.
struct BriefingHooks {
  void (*draw)(const BriefingView& view);   // lock, draw, unlock and present: worker only
  void (*sleepMs)(int ms);
  void (*pumpNetwork)();                     // main thread
  bool (*readKey)();                         // main thread: true for a new press
  void (*playSound)(const char* name);
  void (*flushKeys)();
};
void BriefingSetHooks(const BriefingHooks* hooks);   // null: the real services

// The entry points the mission load calls, on the main thread. StartBriefing
// gives 0 (and shows nothing) when the worker cannot start; the others are
// then no-ops and the load goes on without a briefing.
int StartBriefing(int campaign, int mission, int network);
void BriefingContinue();
void BriefingProgress(float fraction);
void BriefingSetMessage(const char* text);
void EndBriefing();
bool BriefingActive();
