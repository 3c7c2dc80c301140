// Movies: movie scripts read from "fmv.qrd" (pictures, waits, fades, blurs,
// sounds, AVI and MPEG movies run one after another against a wall clock),
// the AVI stream that decodes a movie's frames into the screen format with
// its sound track playing through the sound module, and the MCI-style player.
#pragma once
#include <cstdint>

struct PlatWindow;
struct PlatMovie;
struct ImageRecord;
struct qSndEntry;
struct qSndVoice;
struct qRdrNode;
struct QVidRect;

// ---------------------------------------------------------------------------
// The AVI stream.

class CQAviStream {
 public:
  // Opens the file's sound track (streamed through a ring of two halves when
  // `streaming`, else read whole) and its pictures; a failure is reported and
  // leaves a stream that decodes nothing.
  CQAviStream(const char* file, int streaming);
  ~CQAviStream();
  CQAviStream(const CQAviStream&) = delete;
  CQAviStream& operator=(const CQAviStream&) = delete;

  // Decodes a frame into Image() and returns the next frame index, 0 after
  // the last (and 0 when nothing can be decoded). With a sound track the frame
  // is the one the sound has reached (the index is not used; frames the
  // picture fell behind on are skipped); without one, `index` (or the next
  // frame for -1).
  int DecodeFrame(int index);

  int IsOpen() const { return m_movie != nullptr && m_image != nullptr; }
  int FrameCount() const { return m_frameCount; }
  double FramesPerSecond() const { return m_fps; }
  int MsPerFrame() const { return m_msPerFrame; }
  int CurrentFrame() const { return m_current; }
  int HasSound() const { return m_sound != nullptr; }
  int Width() const;
  int Height() const;
  ImageRecord* Image() const { return m_image; }
  // Frames are decoded with this pixel as the key of transparent pixels.
  void SetKeyed(int keyed);
  // Sample frames of sound the stream has played so far.
  int64_t PlayedSamples();

 private:
  void OpenSound();
  void OpenPictures();
  void RefillHalf(int half);
  int FrameFromSound();

  char* m_file = nullptr;
  PlatMovie* m_movie = nullptr;
  ImageRecord* m_image = nullptr;   // the decoded frame, screen pixels
  int m_frameCount = 0;
  double m_fps = 0.0;
  int m_msPerFrame = 0;
  int m_current = -1;
  // Sound.
  qSndEntry* m_sound = nullptr;
  qSndVoice* m_voice = nullptr;
  int m_streaming = 0;
  int m_firstPlay = 0;
  uint32_t m_bufferBytes = 0;
  uint32_t m_blockAlign = 0;
  int m_sampleRate = 0;
  int m_filledHalf = 1;           // the half written last
  uint32_t m_lastPosition = 0;    // bytes
  int64_t m_playedBytes = 0;
};

// ---------------------------------------------------------------------------
// The MCI-style movie player.

class CQMciMovie {
 public:
  enum : uint32_t { HAS_SOURCE = 0x20000, HAS_DESTINATION = 0x40000 };
  CQMciMovie(const char* file, PlatWindow* window);
  ~CQMciMovie();
  CQMciMovie(const CQMciMovie&) = delete;
  CQMciMovie& operator=(const CQMciMovie&) = delete;

  void SetDestination(int left, int top, int right, int bottom);
  void SetSource(int left, int top, int right, int bottom);
  // Plays frames from..to (to -1: the end), blocking; Escape breaks it.
  // 1 when it played, 0 after a reported error.
  int Play(int from, int to, int repeat);
  int Stop();
  int ReportError(uint32_t error) const;

  char* m_file = nullptr;
  PlatWindow* m_window = nullptr;
  uint32_t m_flags = 0;
  int m_source[4] = {};
  int m_destination[4] = {};
  uint32_t m_device = 0;
};

// ---------------------------------------------------------------------------
// Movie scripts.

class CQFmvScript;

class CQFmvAction {
 public:
  virtual ~CQFmvAction() = default;
  // Nonzero while the action wants more frames; elapsed is seconds since the
  // script began.
  virtual int Update(double elapsed) = 0;
  virtual void Start(double elapsed) { (void)elapsed; }
  virtual void End() {}
  // The action alone: Start, Update with the time since the start until it is
  // done, End.
  void Run();

  CQFmvAction* m_next = nullptr;
  CQFmvScript* m_script = nullptr;
};

// PLAYAVI: one decoded frame per update, the picture at the movie's own rate.
class CQFmvAviAction : public CQFmvAction {
 public:
  // An empty path: the movie was found nowhere and the action does nothing.
  CQFmvAviAction(const char* path, int streaming);
  ~CQFmvAviAction() override;
  int Update(double elapsed) override;
  void Start(double elapsed) override;
  void End() override;

  char m_path[520] = {};
  int m_streaming = 0;
  CQAviStream* m_stream = nullptr;
  int m_first = 1;
  int m_lastFrame = -1;
  double m_start = 0.0;
};

class CQFmvScript {
 public:
  CQFmvScript(const char* file = nullptr, const char* sequence = nullptr, PlatWindow* window = nullptr);
  ~CQFmvScript();
  CQFmvScript(const CQFmvScript&) = delete;
  CQFmvScript& operator=(const CQFmvScript&) = delete;

  // The number of elements read; 0 when the sequence is missing, -1 when the
  // file is.
  int Load(const char* file, const char* sequence);
  int Play(const char* file, const char* sequence);
  // Plays the sequence loaded; `name`, when given, is logged as it begins.
  int Run(const char* name = nullptr);
  int Begin(double time);
  int Step(double time);

  int ActionCount() const;
  CQFmvAction* First() const { return m_head; }
  CQFmvAction* Current() const { return m_current; }
  const char* Folder() const { return m_folder ? m_folder : ""; }

  PlatWindow* m_window = nullptr;
  char* m_folder = nullptr;
  double m_startTime = 0.0;

 private:
  void Append(CQFmvAction* action);
  void DeleteActions();
  CQFmvAction* m_head = nullptr;
  CQFmvAction* m_tail = nullptr;
  CQFmvAction* m_current = nullptr;
};

// The script clock: timeGetTime in seconds.
double qFmvNow();

// The tint factor of a fade at `elapsed`: FADEIN gives 1 - t, FADEOUT t, with
// t = (elapsed - start) / seconds; *done is set once the fade is over. A fade
// of 0 seconds (or less) is over at once: FADEIN at 0, FADEOUT at 1.
double qFmvFadeFactor(int fadeIn, double elapsed, double start, double seconds, int* done);

// The action of a script element (a list: the action's name, then its
// arguments); null for a name that is no action.
CQFmvAction* qFmvMakeAction(const qRdrNode* element, CQFmvScript* script);
