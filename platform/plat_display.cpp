// The display service over SDL: surfaces live in memory; each write into the
// primary converts it once, straight into the window's SDL surface.
#include "plat_display.h"

#include <SDL.h>
#include <sched.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plat_bitmap.h"
#include "plat_dialog.h"
#include "plat_inputscript.h"
#include "plat_file.h"
#include "plat_gl3d.h"
#include "plat_menu.h"
#include "plat_time.h"
#include "plat_window.h"

struct PlatPalette {
  uint32_t entries[256] = {};
  int refs = 1;
};

struct PlatSurface {
  PlatDisplay* display = nullptr;
  uint32_t caps = 0;
  int width = 0, height = 0, bits = 16, pitch = 0;
  PlatPixelFormat format;
  std::vector<uint8_t> memory;
  bool locked = false;
  bool lost = false;
  int failRestores = 0;
  int busyFlips = 0;
  int pageLocks = 0;
  bool sourceKey = false;
  uint32_t keyLow = 0, keyHigh = 0;
  int refs = 1;
  PlatSurface* attached = nullptr;   // the back buffer of a flipping primary
  PlatSurface* owner = nullptr;      // the primary a back buffer belongs to
  PlatPalette* palette = nullptr;
};

struct PlatDisplay {
  PlatDisplayDeviceDesc device;
  PlatWindow* window = nullptr;
  uint32_t coop = 0;
  int width = 0, height = 0, bits = 0;
  PlatPixelFormat format;
  PlatSurface* primary = nullptr;
  std::vector<PlatSurface*> surfaces;
  bool minimized = false;          // a full-screen window minimised: no restore
};

namespace {

std::vector<PlatDisplay*> s_displays;
std::vector<PlatDisplayDeviceDesc> s_testDevices;
bool s_useTestDevices = false;
int s_greenBits = 0;                 // 0: not chosen yet
int s_cursorCount = 0;
uint64_t s_frames = 0;
PlatBitmap s_lastFrame;              // the frame as shown, when a copy was made
PlatFrameHook s_hook = nullptr;
void* s_hookUser = nullptr;

}  // namespace

void platDisplaySetVideoHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // The window is shown from its own surface, never through SDL's OpenGL
  // stand-in for it: on a machine without a GPU that stand-in runs Mesa's
  // software OpenGL, a dozen threads and several times the processor time
  // of the plain copy, and beside the 3-D device's own context it shows
  // nothing at all.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

namespace {

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  platDisplaySetVideoHints();
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

PlatDisplayDeviceDesc HostDevice() {
  PlatDisplayDeviceDesc d;
  d.primary = true;
  if (EnsureVideo()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* screen = SDL_GetDisplayName(0);
    d.name = driver ? driver : "display";
    d.description = std::string("SDL display ") + (screen ? screen : "0");
  } else {
    d.name = "memory";
    d.description = "Display in memory (no host video)";
  }
  d.has3D = true;  // the 3-D interface answers, with the OpenGL driver when a context can be made
  PlatDisplay3DDriverDesc gl;
  if (plat3DProbe(&gl, nullptr)) {
    // The player chooses the card by its own name (the renderer's, without
    // the details in brackets), not by the window system's.
    d.name = gl.description.substr(0, gl.description.find(" ("));
    d.drivers.push_back(gl);
    d.totalVideoMemory = d.freeVideoMemory = 32u << 20;
    d.totalTextureMemory = d.freeTextureMemory = 16u << 20;
  }
  return d;
}

std::vector<PlatDisplayDeviceDesc> Devices() {
  if (s_useTestDevices) return s_testDevices;
  return {HostDevice()};
}

int GreenBits() {
  if (s_greenBits == 0) {
    const char* f = std::getenv("VXA_DISPLAY_FORMAT");
    s_greenBits = (f && std::strcmp(f, "555") == 0) ? 5 : 6;
  }
  return s_greenBits;
}

PlatPixelFormat FormatFor(int bits) {
  PlatPixelFormat f;
  f.bits = bits;
  if (bits == 16 && GreenBits() == 5) {
    f.redMask = 0x7C00;
    f.greenMask = 0x03E0;
    f.blueMask = 0x001F;
  } else if (bits == 16) {
    f.redMask = 0xF800;
    f.greenMask = 0x07E0;
    f.blueMask = 0x001F;
  }
  return f;
}

bool RectInside(const PlatRect& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

uint8_t* RowOf(PlatSurface* s, int y) { return s->memory.data() + static_cast<size_t>(y) * s->pitch; }

// ---------------------------------------------------------------------------
// Pixel conversion to 0x00RRGGBB. A 16-bit pixel's low and high bytes carry
// disjoint bits of each expanded channel (the bits a channel repeats into its
// low end come from its own top bits), so two 256-entry tables ORed together
// convert exactly.

struct Rgb16Table {
  uint32_t greenMask = 0;
  uint32_t low[256] = {};
  uint32_t high[256] = {};
};

uint32_t Expand16(uint32_t p, bool g5) {
  uint32_t r, g, b;
  if (g5) {
    r = (p >> 10) & 31;
    g = (p >> 5) & 31;
    b = p & 31;
    g = (g << 3) | (g >> 2);
  } else {
    r = (p >> 11) & 31;
    g = (p >> 5) & 63;
    b = p & 31;
    g = (g << 2) | (g >> 4);
  }
  r = (r << 3) | (r >> 2);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

const Rgb16Table& TableFor(uint32_t greenMask) {
  static Rgb16Table tables[2];
  Rgb16Table& t = tables[greenMask == 0x03E0 ? 1 : 0];
  if (t.greenMask != greenMask) {
    const bool g5 = greenMask == 0x03E0;
    for (uint32_t i = 0; i < 256; ++i) {
      t.low[i] = Expand16(i, g5);
      t.high[i] = Expand16(i << 8, g5);
    }
    t.greenMask = greenMask;
  }
  return t;
}

// Where presented pixels come from: a mode's primary surface (16-bit or
// palette) or a true-colour picture.
struct PixelSource {
  const uint8_t* base = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
  int bits = 32;                       // 8, 16 or 32
  const uint32_t* palette = nullptr;   // 8-bit: 256 entries, or null for grey
  const Rgb16Table* table = nullptr;   // 16-bit
};

PixelSource SourceOf(const PlatSurface* s) {
  PixelSource src;
  src.base = s->memory.data();
  src.pitch = s->pitch;
  src.width = s->width;
  src.height = s->height;
  src.bits = s->bits;
  if (s->bits == 8) {
    const PlatPalette* pal = s->palette;
    if (!pal && s->owner) pal = s->owner->palette;
    src.palette = pal ? pal->entries : nullptr;
  } else {
    src.table = &TableFor(s->format.greenMask);
  }
  return src;
}

PixelSource SourceOf(const PlatBitmap& b) {
  PixelSource src;
  src.base = reinterpret_cast<const uint8_t*>(b.pixels.data());
  src.pitch = b.width * 4;
  src.width = b.width;
  src.height = b.height;
  return src;
}

#if defined(__SSE2__)
// Eight 16-bit pixels at a time into an aligned target, with stores that go
// past the caches: the window's surface is written once and read by the host.
// A field of n bits widens to 8 by repeating its top bits below it, which is
// the field moved to the top of a 16-bit lane times 1 + 2^-n, taken from the
// high half of one multiply: no shifts and ors per channel.
template <bool G5>
void Convert16Vector(const uint16_t* in, uint32_t* out, int n) {
  const __m128i redMask = _mm_set1_epi16(static_cast<short>(G5 ? 0x7C00 : 0xF800));
  const __m128i greenMask = _mm_set1_epi16(G5 ? 0x03E0 : 0x07E0);
  const __m128i redScale = _mm_set1_epi16(G5 ? 528 : 264), blueScale = _mm_set1_epi16(264);
  const __m128i greenScale = _mm_set1_epi16(static_cast<short>(G5 ? 16896 : 8320));
  for (int i = 0; i + 8 <= n; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(p, redMask), redScale);
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(p, greenMask), greenScale);
    const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), blueScale);
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(gb, r));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(gb, r));
  }
}
#endif

// Copies bytes past the caches, for targets that are written once here and
// read elsewhere: the window's surface (by the host) and the primary (only
// when someone locks it).
void StreamBytes(const uint8_t* in, uint8_t* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0; ++i) out[i] = in[i];
  for (; i + 16 <= n; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
#endif
  if (i < n) std::memcpy(out + i, in + i, n - i);
}

void StreamCopy(const uint32_t* in, uint32_t* out, int n) {
  StreamBytes(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out), static_cast<size_t>(n) * 4);
}

// A whole 16-bit row: by vector where the target allows, by table elsewhere.
void Convert16Row(const uint16_t* in, uint32_t* out, int n, const Rgb16Table& t) {
  int i = 0;
#if defined(__SSE2__)
  while (i < n && (reinterpret_cast<uintptr_t>(out + i) & 15) != 0) {
    out[i] = t.low[in[i] & 0xFF] | t.high[in[i] >> 8];
    ++i;
  }
  const int body = (n - i) & ~7;
  if (t.greenMask == 0x03E0) Convert16Vector<true>(in + i, out + i, body);
  else Convert16Vector<false>(in + i, out + i, body);
  i += body;
#endif
  for (; i < n; ++i) out[i] = t.low[in[i] & 0xFF] | t.high[in[i] >> 8];
}

uint32_t Grey(uint32_t i) { return (i << 16) | (i << 8) | i; }

// Row y of the source converted into out; with a column table, out[i] is the
// source's pixel xs[i], else the row is converted whole.
void ConvertRow(const PixelSource& s, int y, const int* xs, int n, uint32_t* out) {
  const uint8_t* row = s.base + static_cast<size_t>(y) * s.pitch;
  if (s.bits == 16) {
    const auto* p = reinterpret_cast<const uint16_t*>(row);
    const uint32_t* lo = s.table->low;
    const uint32_t* hi = s.table->high;
    if (xs) {
      for (int i = 0; i < n; ++i) {
        const uint32_t v = p[xs[i]];
        out[i] = lo[v & 0xFF] | hi[v >> 8];
      }
    } else {
      Convert16Row(p, out, n, *s.table);
    }
  } else if (s.bits == 8) {
    if (s.palette) {
      for (int i = 0; i < n; ++i) out[i] = s.palette[row[xs ? xs[i] : i]];
    } else {
      for (int i = 0; i < n; ++i) out[i] = Grey(row[xs ? xs[i] : i]);
    }
  } else {
    const auto* p = reinterpret_cast<const uint32_t*>(row);
    if (xs) {
      for (int i = 0; i < n; ++i) out[i] = p[xs[i]];
    } else {
      std::memcpy(out, p, static_cast<size_t>(n) * 4);
    }
  }
}

// Nearest-pixel mapping of n target columns onto `from` source columns starting at first.
void ColumnTable(int first, int from, int n, std::vector<int>* xs) {
  xs->resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) (*xs)[static_cast<size_t>(i)] = first + static_cast<int>(static_cast<int64_t>(i) * from / n);
}

void ToBitmap(const PixelSource& s, PlatBitmap* out) {
  out->width = s.width;
  out->height = s.height;
  out->pixels.resize(static_cast<size_t>(s.width) * s.height);
  out->palette.clear();
  out->indices.clear();
  for (int y = 0; y < s.height; ++y) ConvertRow(s, y, nullptr, s.width, out->pixels.data() + static_cast<size_t>(y) * s.width);
}

// ---------------------------------------------------------------------------
// The window. A window on a real display gets at most one picture per refresh
// of that display; the headless drivers have no refresh to wait for.

bool Headless() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

void WaitForRefresh(SDL_Window* sdl) {
  static uint64_t s_next = 0;
  if (Headless()) return;
  SDL_DisplayMode mode;
  int rate = 0;
  if (SDL_GetWindowDisplayMode(sdl, &mode) == 0) rate = mode.refresh_rate;
  if (rate <= 0) rate = 60;
  const uint64_t period = 1000000000ull / static_cast<uint64_t>(rate);
  uint64_t now = platPerfCounter();
  if (now < s_next) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(s_next - now));
    now = platPerfCounter();
  }
  s_next = std::max(now, s_next) + period;
  if (s_next > now + 2 * period) s_next = now + period;
}

bool DirectRgb(const SDL_Surface* t) {
  return t->format->BytesPerPixel == 4 && t->format->Rmask == 0xFF0000 && t->format->Gmask == 0xFF00 &&
         t->format->Bmask == 0xFF;
}

// Rows copied whole into a surface before they are shown from it.
struct RowCopy {
  const uint8_t* from = nullptr;
  int pitch = 0;
  PlatSurface* to = nullptr;

  void Rows(int first, int end) const {
    const size_t bytes = static_cast<size_t>(to->width) * (to->bits / 8);
    for (int y = first; y < end; ++y) StreamBytes(from + static_cast<size_t>(y) * pitch, RowOf(to, y), bytes);
  }
};

// A present's rows shared between the caller and a few helper threads. The
// conversion is bound by memory writes, which one core alone does not keep
// busy. The caller first prepares the rows in order (the copy into the
// primary, which reads the back buffer: only the caller's core touches it, so
// the next frame finds it in its own cache); the helpers, woken meanwhile,
// take the bands whose rows are prepared. Presents come from one thread.
class RowCrew {
 public:
  using Band = void (*)(void* user, int first, int end);

  // Runs prepare over [0, rows) in order on the calling thread and band over
  // each band once it is prepared; returns when all bands are done.
  // Whether bands run beside the caller at all.
  bool Shared() {
    Start();
    return helpers_ > 0;
  }

  void Run(int rows, Band prepare, Band band, void* user) {
    Start();
    const int bands = helpers_ > 0 ? std::min((rows + kBandRows - 1) / kBandRows, kMaxBands) : 1;
    if (bands <= 1) {
      if (prepare) prepare(user, 0, rows);
      band(user, 0, rows);
      return;
    }
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = Job{band, user, rows, bands, 0};
      finished_.store(0, std::memory_order_relaxed);
      ready_.store(prepare ? 0 : rows, std::memory_order_relaxed);
      generation = ++generation_;
    }
    wake_.notify_all();
    if (prepare) {
      for (int b = 0; b < bands; ++b) {
        const int end = BandEnd(rows, bands, b);
        prepare(user, BandEnd(rows, bands, b - 1), end);
        Fence();
        ready_.store(end, std::memory_order_release);
      }
    }
    Work(generation);
    // The last bands are a few microseconds from done: sleeping on them
    // would cost more than the wait.
    while (finished_.load(std::memory_order_acquire) < bands) std::this_thread::yield();
  }

 private:
  static constexpr int kBandRows = 32;
  static constexpr int kMaxBands = 64;
  struct Job {
    Band band = nullptr;
    void* user = nullptr;
    int rows = 0, bands = 0, next = 0;
  };

  static int BandEnd(int rows, int bands, int b) {
    return b < 0 ? 0 : static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / bands);
  }

  // Stores past the caches land before what follows them.
  static void Fence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
  }

  void Start() {
    if (started_) return;
    started_ = true;
    const unsigned cores = UsableCores();
    const int wanted = cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0;
    for (int i = 0; i < wanted; ++i) {
      try {
        std::thread([this] { Serve(); }).detach();
        ++helpers_;
      } catch (...) {
        break;
      }
    }
  }

  // The cores this process may run on: helpers that share the caller's only
  // core would take turns with it instead of working beside it.
  static unsigned UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
  }

  // Takes bands of the job of this generation until none is left.
  void Work(uint64_t generation) {
    for (;;) {
      Job job;
      int b;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation_ != generation || job_.next >= job_.bands) return;
        b = job_.next++;
        job = job_;
      }
      const int end = BandEnd(job.rows, job.bands, b);
      while (ready_.load(std::memory_order_acquire) < end) std::this_thread::yield();
      job.band(job.user, BandEnd(job.rows, job.bands, b - 1), end);
      Fence();
      finished_.fetch_add(1, std::memory_order_release);
    }
  }

  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
      }
      Work(seen);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  Job job_;
  std::atomic<int> ready_{0}, finished_{0};
  uint64_t generation_ = 0;
  bool started_ = false;
  int helpers_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
RowCrew& Crew() {
  static RowCrew* crew = new RowCrew;
  return *crew;
}

// Converts the source straight into a 32-bit window surface: row by row at the
// same size, else scaled to fit with the aspect kept and black bars around.
// With a copy, the source's rows are first copied from it.
void DrawInto(SDL_Surface* target, const PixelSource& s, const RowCopy* copy = nullptr) {
  static std::vector<int> xs;
  auto* base = static_cast<uint8_t*>(target->pixels);
  auto row = [&](int y) { return reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * target->pitch); };
  if (target->w == s.width && target->h == s.height) {
    struct Rows {
      const PixelSource* s;
      const RowCopy* copy;
      uint8_t* base;
      int pitch;
    } rows{&s, copy, base, target->pitch};
    auto prepare = [](void* p, int first, int end) { static_cast<const Rows*>(p)->copy->Rows(first, end); };
    auto convert = [](void* p, int first, int end) {
      const auto* r = static_cast<const Rows*>(p);
      for (int y = first; y < end; ++y)
        ConvertRow(*r->s, y, nullptr, r->s->width, reinterpret_cast<uint32_t*>(r->base + static_cast<size_t>(y) * r->pitch));
    };
    // Waking the helpers costs about what one core converts of a small frame.
    constexpr int64_t kSharedFrom = 400000;
    if (static_cast<int64_t>(s.width) * s.height >= kSharedFrom && Crew().Shared()) {
      Crew().Run(s.height, copy ? +prepare : nullptr, convert, &rows);
    } else if (copy) {
      // Alone, each row goes on to the window from the copy's source, which
      // the copy has just read into the cache.
      PixelSource from = s;
      from.base = copy->from;
      from.pitch = copy->pitch;
      for (int y = 0; y < s.height; ++y) {
        copy->Rows(y, y + 1);
        ConvertRow(from, y, nullptr, s.width, row(y));
      }
    } else {
      convert(&rows, 0, s.height);
    }
    return;
  }
  if (copy) copy->Rows(0, s.height);
  const double scale = std::min(static_cast<double>(target->w) / s.width, static_cast<double>(target->h) / s.height);
  const int dw = std::max(1, static_cast<int>(s.width * scale));
  const int dh = std::max(1, static_cast<int>(s.height * scale));
  const int dx = (target->w - dw) / 2, dy = (target->h - dh) / 2;
  ColumnTable(0, s.width, dw, &xs);
  static std::vector<uint32_t> line;
  line.resize(static_cast<size_t>(dw));
  auto bar = [&](int y) { std::memset(row(y), 0, static_cast<size_t>(target->w) * 4); };
  int y = 0;
  for (; y < dy; ++y) bar(y);
  for (int sy = 0; sy < s.height; ++sy) {
    bool converted = false;  // rows repeated by the scale convert once
    for (; y < dy + dh && static_cast<int64_t>(y - dy) * s.height / dh == sy; ++y) {
      if (!converted) ConvertRow(s, sy, xs.data(), dw, line.data());
      converted = true;
      uint32_t* out = row(y);
      std::memset(out, 0, static_cast<size_t>(dx) * 4);
      StreamCopy(line.data(), out + dx, dw);
      std::memset(out + dx + dw, 0, static_cast<size_t>(target->w - dx - dw) * 4);
    }
  }
  for (; y < target->h; ++y) bar(y);
}

SDL_Surface* LockTarget(SDL_Window* sdl) {
  SDL_Surface* target = SDL_GetWindowSurface(sdl);
  if (!target || (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)) return nullptr;
  return target;
}

void UpdateWindow(SDL_Window* sdl, SDL_Surface* target) {
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
#if defined(__SSE2__)
  _mm_sfence();  // the vector stores land before the host reads the surface
#endif
  WaitForRefresh(sdl);
  SDL_UpdateWindowSurface(sdl);
}

void ShowOnWindow(PlatWindow* window, const PixelSource& s) {
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window));
  if (!sdl || s.width <= 0 || s.height <= 0) return;
  SDL_Surface* target = LockTarget(sdl);
  if (!target) {
    WaitForRefresh(sdl);  // a frame the window could not take still keeps the display's pace
    return;
  }
  if (DirectRgb(target)) {
    DrawInto(target, s);
  } else {
    // A window surface in another format: SDL converts from a true-colour copy.
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    static PlatBitmap rgb;
    ToBitmap(s, &rgb);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(rgb.pixels.data(), rgb.width, rgb.height, 32,
                                                          rgb.width * 4, SDL_PIXELFORMAT_RGB888);
    if (!src) return;
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    const double scale = std::min(static_cast<double>(target->w) / rgb.width, static_cast<double>(target->h) / rgb.height);
    SDL_Rect dst{0, 0, static_cast<int>(rgb.width * scale), static_cast<int>(rgb.height * scale)};
    dst.x = (target->w - dst.w) / 2;
    dst.y = (target->h - dst.h) / 2;
    SDL_BlitScaled(src, nullptr, target, &dst);
    SDL_FreeSurface(src);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  }
  UpdateWindow(sdl, target);
}

// ---------------------------------------------------------------------------
// Frames. What the window shows comes from the current source: the primary of
// the mode, or the picture painted while no mode owns the window (also the
// primary's last contents once it is released). A true-colour copy of the
// frame is made only when something needs one: an overlay drawn over it, the
// frame hook, a frame dump, or a read-back.

PlatWindow* s_shownWindow = nullptr;
const PlatSurface* s_shownPrimary = nullptr;
PlatBitmap s_picture;
bool s_composedValid = false;

const char* DumpDir() {
  static const char* dir = std::getenv("VXA_FRAME_DUMP_DIR");
  return dir && *dir ? dir : nullptr;
}

// Whether the frame with this number is dumped.
bool DumpsFrame(uint64_t frame) {
  static long every = [] {
    const char* e = std::getenv("VXA_FRAME_DUMP_EVERY");
    long n = e ? std::strtol(e, nullptr, 10) : 1;
    return n < 1 ? 1L : n;
  }();
  return DumpDir() && (frame - 1) % static_cast<uint64_t>(every) == 0;
}

void DumpFrame(const PlatBitmap& frame) {
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(s_frames));
  std::string error;
  if (!platBitmapSavePng((std::string(DumpDir()) + name).c_str(), frame, &error)) {
    std::fprintf(stderr, "display: frame not written: %s\n", error.c_str());
    std::fflush(stderr);
  }
}

PixelSource CurrentSource() { return s_shownPrimary ? SourceOf(s_shownPrimary) : SourceOf(s_picture); }

bool OverlayShown(PlatWindow* window) { return platMenuOverlayShown(window) || platDialogOverlayShown(window); }

// The frame as shown, overlays included, into s_lastFrame.
void ComposeFrame(PlatWindow* window) {
  ToBitmap(CurrentSource(), &s_lastFrame);
  platMenuDrawOverlay(window, &s_lastFrame);
  platDialogDrawOverlay(window, &s_lastFrame);
  s_composedValid = true;
}

// Whether the frame needs its true-colour copy: an overlay is drawn over it,
// or a new frame goes to the hook or to a dump.
bool NeedsCopy(PlatWindow* window, bool newFrame) {
  return OverlayShown(window) || (newFrame && (s_hook || DumpsFrame(s_frames + 1)));
}

// A new frame is counted, handed to the hook, dumped, and moves scripted input on.
void CountFrame() {
  ++s_frames;
  if (s_hook) s_hook(s_hookUser, s_lastFrame);
  if (DumpsFrame(s_frames)) DumpFrame(s_lastFrame);
  platInputScriptFrame(s_frames);
}

// Shows the current source on the window.
void Present(PlatWindow* window, bool newFrame) {
  s_shownWindow = window;
  s_composedValid = false;
  if (NeedsCopy(window, newFrame)) {
    ComposeFrame(window);
    ShowOnWindow(window, SourceOf(s_lastFrame));
  } else {
    s_lastFrame = PlatBitmap{};
    ShowOnWindow(window, CurrentSource());
  }
  if (newFrame) CountFrame();
}

// The released primary's last contents stay what the window shows.
void KeepPicture(const PlatSurface* s) {
  if (s != s_shownPrimary) return;
  ToBitmap(SourceOf(s), &s_picture);
  s_shownPrimary = nullptr;
}

void PresentPrimary(PlatSurface* primary) {
  PlatDisplay* d = primary->display;
  if (!d || d->primary != primary) return;
  if (s_shownPrimary && s_shownPrimary != primary) KeepPicture(s_shownPrimary);
  s_shownPrimary = primary;
  Present(d->window, true);
}

// A copy of whole rows onto all of the primary, when the window shows the
// primary as it is: the rows are copied and go on to the window from the
// primary. False (nothing done) otherwise.
bool CopyAndPresent(PlatSurface* primary, const uint8_t* from, int fromPitch, int left, int top) {
  PlatDisplay* d = primary->display;
  if (!d || d->primary != primary || NeedsCopy(d->window, true)) return false;
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(d->window));
  SDL_Surface* target = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
  if (!target || !DirectRgb(target) || !(target = LockTarget(sdl))) return false;
  if (s_shownPrimary && s_shownPrimary != primary) KeepPicture(s_shownPrimary);
  s_shownPrimary = primary;
  s_shownWindow = d->window;
  s_composedValid = false;
  s_lastFrame = PlatBitmap{};
  const RowCopy copy{from + static_cast<size_t>(top) * fromPitch + static_cast<size_t>(left) * (primary->bits / 8),
                     fromPitch, primary};
  DrawInto(target, SourceOf(primary), &copy);
  UpdateWindow(sdl, target);
  CountFrame();
  return true;
}

bool WritesShow(const PlatSurface* s) { return s->display && s->display->primary == s; }

PlatResult Usable(PlatSurface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (s->lost) return PLAT_DDERR_SURFACELOST;
  return PLAT_DD_OK;
}

PlatSurface* NewSurface(PlatDisplay* d, uint32_t caps, int width, int height) {
  auto* s = new PlatSurface;
  s->display = d;
  s->caps = caps;
  s->width = width;
  s->height = height;
  s->format = d->format;
  s->bits = d->format.bits == 8 ? 8 : 16;
  s->pitch = ((width * (s->bits / 8)) + 7) & ~7;
  s->memory.assign(static_cast<size_t>(s->pitch) * height, 0);
  d->surfaces.push_back(s);
  return s;
}

bool keyed(uint32_t flags, const PlatSurface* src) { return (flags & PLAT_BLT_KEYSRC) && src->sourceKey; }

// Copies rectangle s of the pixels at `from` (laid out as src) to rectangle d of
// dst: whole rows when nothing is stretched or keyed (in the order that lets a
// surface copy onto itself), else through a column table.
template <typename Pixel>
void BltPixels(PlatSurface* dst, const PlatRect& d, const uint8_t* from, const PlatSurface* src, const PlatRect& s,
               uint32_t flags) {
  const int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  auto srcRow = [&](int y) { return reinterpret_cast<const Pixel*>(from + static_cast<size_t>(y) * src->pitch); };
  auto dstRow = [&](int y) { return reinterpret_cast<Pixel*>(RowOf(dst, y)); };
  const bool key = keyed(flags, src);
  if (!key && dw == sw && dh == sh) {
    const bool upward = from == dst->memory.data() && d.top > s.top;
    for (int i = 0; i < dh; ++i) {
      const int y = upward ? dh - 1 - i : i;
      std::memmove(dstRow(d.top + y) + d.left, srcRow(s.top + y) + s.left, static_cast<size_t>(dw) * sizeof(Pixel));
    }
    return;
  }
  static std::vector<int> xs;
  ColumnTable(s.left, sw, dw, &xs);
  const int* col = xs.data();
  for (int y = 0; y < dh; ++y) {
    const Pixel* in = srcRow(s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh));
    Pixel* out = dstRow(d.top + y) + d.left;
    if (key) {
      for (int x = 0; x < dw; ++x) {
        const uint32_t p = in[col[x]];
        if (p < src->keyLow || p > src->keyHigh) out[x] = static_cast<Pixel>(p);
      }
    } else {
      for (int x = 0; x < dw; ++x) out[x] = in[col[x]];
    }
  }
}

void Forget(PlatSurface* s) {
  KeepPicture(s);
  if (s->display) {
    auto& list = s->display->surfaces;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    if (s->display->primary == s) s->display->primary = nullptr;
  }
  if (s->palette && --s->palette->refs == 0) delete s->palette;
  delete s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Devices.

PlatResult platDisplayEnumerate(PlatDisplayEnumFn fn, void* user) {
  if (!fn) return PLAT_DDERR_INVALIDPARAMS;
  for (const PlatDisplayDeviceDesc& d : Devices())
    if (!fn(user, d.primary ? nullptr : d.guid, d.description.c_str(), d.name.c_str())) break;
  return PLAT_DD_OK;
}

void platDisplayTestSetDevices(const std::vector<PlatDisplayDeviceDesc>& devices) {
  s_testDevices = devices;
  s_useTestDevices = true;
}

void platDisplayTestResetDevices() {
  s_testDevices.clear();
  s_useTestDevices = false;
}

PlatResult platDisplayCreate(const uint8_t* guid, PlatDisplay** out) {
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  for (const PlatDisplayDeviceDesc& d : Devices()) {
    bool match = guid ? (!d.primary && std::memcmp(d.guid, guid, 16) == 0) : d.primary;
    if (!match) continue;
    *out = new PlatDisplay;
    (*out)->device = d;
    s_displays.push_back(*out);
    return PLAT_DD_OK;
  }
  return PlatDDErr(561);  // no device with that identifier
}

void platDisplayRelease(PlatDisplay* d) {
  if (!d) return;
  for (PlatSurface* s : d->surfaces) s->display = nullptr;
  std::erase(s_displays, d);
  delete d;
}

PlatResult platDisplayGetCaps(PlatDisplay* d, PlatDisplayCaps* driver, PlatDisplayCaps* emulation) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (d->device.capsFail) return PLAT_DDERR_GENERIC;
  if (driver) driver->nonLocalVideoMemory = d->device.nonLocalVideoMemory;
  if (emulation) emulation->nonLocalVideoMemory = false;
  return PLAT_DD_OK;
}

PlatResult platDisplayAvailableMemory(PlatDisplay* d, uint32_t kinds, uint32_t* total, uint32_t* free) {
  if (!d || !total || !free) return PLAT_DDERR_INVALIDPARAMS;
  if (kinds & PLAT_MEM_TEXTURE) {
    *total = d->device.totalTextureMemory;
    *free = d->device.freeTextureMemory;
  } else {
    *total = d->device.totalVideoMemory;
    *free = d->device.freeVideoMemory;
  }
  return PLAT_DD_OK;
}

PlatResult platDisplayEnum3DDrivers(PlatDisplay* d, PlatDisplay3DEnumFn fn, void* user) {
  if (!d || !fn) return PLAT_DDERR_INVALIDPARAMS;
  if (!d->device.has3D) return PLAT_DDERR_UNSUPPORTED;
  for (const PlatDisplay3DDriverDesc& drv : d->device.drivers)
    if (!fn(user, drv)) break;
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------
// Mode.

PlatResult platDisplaySetCooperativeLevel(PlatDisplay* d, PlatWindow* window, uint32_t flags) {
  if (!d || !window) return PLAT_DDERR_INVALIDPARAMS;
  d->window = window;
  d->coop = flags;
  return PLAT_DD_OK;
}

PlatResult platDisplaySetMode(PlatDisplay* d, int width, int height, int bits) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (!d->window || !(d->coop & PLAT_COOP_EXCLUSIVE)) return PLAT_DDERR_NOEXCLUSIVEMODE;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (bits != 8 && bits != 16))
    return PLAT_DDERR_INVALIDMODE;
  d->width = width;
  d->height = height;
  d->bits = bits;
  d->format = FormatFor(bits);
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(d->window));
  if (d->coop & PLAT_COOP_FULLSCREEN) {
    if (sdl) SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    if (sdl) SDL_SetWindowFullscreen(sdl, 0);
    platWindowSetClientSize(d->window, width, height);
  }
  platWindowShow(d->window, true);
  return PLAT_DD_OK;
}

PlatResult platDisplayRestoreMode(PlatDisplay* d) {
  if (!d) return PLAT_DDERR_INVALIDOBJECT;
  if (d->window && (d->coop & PLAT_COOP_FULLSCREEN)) {
    if (auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(d->window))) SDL_SetWindowFullscreen(sdl, 0);
  }
  return PLAT_DD_OK;
}

void platDisplaySetGreenBits(int bits) { s_greenBits = bits == 5 ? 5 : 6; }
int platDisplayGreenBits() { return GreenBits(); }

// ---------------------------------------------------------------------------
// Surfaces.

PlatResult platSurfaceCreate(PlatDisplay* d, const PlatSurfaceDesc& desc, PlatSurface** out) {
  if (!d || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (d->bits == 0) return PLAT_DDERR_NOEXCLUSIVEMODE;
  PlatSurface* s;
  if (desc.caps & PLAT_SURF_PRIMARY) {
    if (d->primary) return PlatDDErr(564);  // a primary exists already
    s = NewSurface(d, desc.caps, d->width, d->height);
    d->primary = s;
    if (desc.caps & PLAT_SURF_FLIP) {
      s->attached = NewSurface(d, PLAT_SURF_BACKBUFFER | (desc.caps & PLAT_SURF_3DDEVICE), d->width, d->height);
      s->attached->owner = s;
    }
  } else {
    if (desc.width <= 0 || desc.height <= 0 || desc.width > 8192 || desc.height > 8192)
      return PLAT_DDERR_INVALIDPARAMS;
    s = NewSurface(d, desc.caps, desc.width, desc.height);
  }
  s->sourceKey = desc.sourceKey;
  s->keyLow = desc.keyLow;
  s->keyHigh = desc.keyHigh;
  *out = s;
  return PLAT_DD_OK;
}

PlatResult platSurfaceGetAttached(PlatSurface* s, uint32_t caps, PlatSurface** out) {
  if (!s || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (!(caps & PLAT_SURF_BACKBUFFER) || !s->attached) return PLAT_DDERR_NOTFOUND;
  ++s->attached->refs;
  *out = s->attached;
  return PLAT_DD_OK;
}

void platSurfaceRelease(PlatSurface* s) {
  if (!s || --s->refs > 0) return;
  if (s->owner) {
    s->owner->attached = nullptr;
  }
  if (PlatSurface* back = s->attached) {
    back->owner = nullptr;
    platSurfaceRelease(back);
  }
  Forget(s);
}

PlatResult platSurfacePixelFormat(PlatSurface* s, PlatPixelFormat* out) {
  if (!s || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = s->format;
  return PLAT_DD_OK;
}

PlatResult platSurfaceLock(PlatSurface* s, PlatLockInfo* out) {
  if (PlatResult r = Usable(s)) return r;
  if (!out) return PLAT_DDERR_INVALIDPARAMS;
  if (s->locked) return PLAT_DDERR_SURFACEBUSY;
  s->locked = true;
  out->pixels = s->memory.data();
  out->pitch = s->pitch;
  out->width = s->width;
  out->height = s->height;
  return PLAT_DD_OK;
}

PlatResult platSurfaceUnlock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  if (!s->locked) return PLAT_DDERR_NOTLOCKED;
  s->locked = false;
  if (WritesShow(s)) PresentPrimary(s);
  return PLAT_DD_OK;
}

PlatResult platSurfaceBlt(PlatSurface* dst, const PlatRect* dstRect, PlatSurface* src, const PlatRect* srcRect,
                          uint32_t flags) {
  if (PlatResult r = Usable(dst)) return r;
  if (PlatResult r = Usable(src)) return r;
  if (dst->locked || src->locked) return PLAT_DDERR_SURFACEBUSY;
  if (dst->bits != src->bits) return PlatDDErr(145);  // pixel formats differ
  PlatRect d = dstRect ? *dstRect : PlatRect{0, 0, dst->width, dst->height};
  PlatRect s = srcRect ? *srcRect : PlatRect{0, 0, src->width, src->height};
  if (!RectInside(d, dst->width, dst->height) || !RectInside(s, src->width, src->height)) return PLAT_DDERR_INVALIDRECT;

  const bool whole = d.left == 0 && d.top == 0 && d.right == dst->width && d.bottom == dst->height;
  if (src != dst && whole && !keyed(flags, src) && s.right - s.left == dst->width && s.bottom - s.top == dst->height &&
      CopyAndPresent(dst, src->memory.data(), src->pitch, s.left, s.top))
    return PLAT_DD_OK;
  if (src == dst && (keyed(flags, src) || d.right - d.left != s.right - s.left || d.bottom - d.top != s.bottom - s.top)) {
    std::vector<uint8_t> copy = src->memory;  // a stretched or keyed copy within one surface reads the old pixels
    if (src->bits == 8) BltPixels<uint8_t>(dst, d, copy.data(), src, s, flags);
    else BltPixels<uint16_t>(dst, d, copy.data(), src, s, flags);
  } else if (src->bits == 8) {
    BltPixels<uint8_t>(dst, d, src->memory.data(), src, s, flags);
  } else {
    BltPixels<uint16_t>(dst, d, src->memory.data(), src, s, flags);
  }
  if (WritesShow(dst)) PresentPrimary(dst);
  return PLAT_DD_OK;
}

PlatResult platSurfaceFill(PlatSurface* dst, const PlatRect* rect, uint32_t pixel) {
  if (PlatResult r = Usable(dst)) return r;
  if (dst->locked) return PLAT_DDERR_SURFACEBUSY;
  PlatRect d = rect ? *rect : PlatRect{0, 0, dst->width, dst->height};
  if (!RectInside(d, dst->width, dst->height)) return PLAT_DDERR_INVALIDRECT;
  for (int y = d.top; y < d.bottom; ++y) {
    uint8_t* row = RowOf(dst, y);
    if (dst->bits == 8) std::memset(row + d.left, static_cast<int>(pixel & 0xFF), static_cast<size_t>(d.right - d.left));
    else std::fill(reinterpret_cast<uint16_t*>(row) + d.left, reinterpret_cast<uint16_t*>(row) + d.right, static_cast<uint16_t>(pixel));
  }
  if (WritesShow(dst)) PresentPrimary(dst);
  return PLAT_DD_OK;
}

PlatResult platSurfaceFlip(PlatSurface* primary) {
  if (PlatResult r = Usable(primary)) return r;
  PlatSurface* back = primary->attached;
  if (!back) return PLAT_DDERR_NOTFLIPPABLE;
  if (primary->busyFlips > 0) {
    --primary->busyFlips;
    return PLAT_DDERR_WASSTILLDRAWING;
  }
  if (PlatResult r = Usable(back)) return r;
  if (primary->locked || back->locked) return PLAT_DDERR_SURFACEBUSY;
  // The contents move, the memory stays: pointers from earlier locks remain valid.
  if (CopyAndPresent(primary, back->memory.data(), back->pitch, 0, 0)) return PLAT_DD_OK;
  std::copy(back->memory.begin(), back->memory.end(), primary->memory.begin());
  if (WritesShow(primary)) PresentPrimary(primary);
  return PLAT_DD_OK;
}

PlatResult platSurfaceRestore(PlatSurface* s) {
  if (!s) return PLAT_DDERR_INVALIDOBJECT;
  if (s->failRestores > 0) {
    --s->failRestores;
    return PLAT_DDERR_SURFACELOST;
  }
  if (s->display && s->display->minimized) return PLAT_DDERR_SURFACELOST;
  s->lost = false;
  if (s->attached) s->attached->lost = false;
  return PLAT_DD_OK;
}

bool platSurfaceIsLost(PlatSurface* s) { return s && s->lost; }

PlatResult platSurfacePageLock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  ++s->pageLocks;
  return PLAT_DD_OK;
}

PlatResult platSurfacePageUnlock(PlatSurface* s) {
  if (PlatResult r = Usable(s)) return r;
  if (s->pageLocks == 0) return PLAT_DDERR_NOTPAGELOCKED;
  --s->pageLocks;
  return PLAT_DD_OK;
}

void platSurfaceTestLose(PlatSurface* s) {
  if (!s) return;
  s->lost = true;
  if (s->attached) s->attached->lost = true;
}

void platSurfaceTestFailRestores(PlatSurface* s, int count) {
  if (s) s->failRestores = count;
}

void platSurfaceTestBusyFlips(PlatSurface* s, int count) {
  if (s) s->busyFlips = count;
}

void platDisplayLoseSurfaces() {
  size_t count = 0;
  for (PlatDisplay* d : s_displays) {
    for (PlatSurface* s : d->surfaces) s->lost = true;
    count += d->surfaces.size();
  }
  std::fprintf(stderr, "display: %zu surface(s) lost\n", count);
  std::fflush(stderr);
}

void platDisplayWindowMinimized(PlatWindow* window, bool minimized) {
  for (PlatDisplay* d : s_displays) {
    if (d->window != window || !(d->coop & PLAT_COOP_FULLSCREEN)) continue;
    d->minimized = minimized;
    if (!minimized) continue;
    for (PlatSurface* s : d->surfaces) s->lost = true;
    std::fprintf(stderr, "display: the full-screen window was minimised: %zu surface(s) lost\n", d->surfaces.size());
    std::fflush(stderr);
  }
}

PlatResult platPaletteCreate(PlatDisplay* d, const uint32_t* entries256, PlatPalette** out) {
  if (!d || !out) return PLAT_DDERR_INVALIDPARAMS;
  *out = new PlatPalette;
  if (entries256) std::memcpy((*out)->entries, entries256, sizeof((*out)->entries));
  return PLAT_DD_OK;
}

PlatResult platPaletteSetEntries(PlatPalette* p, int first, int count, const uint32_t* entries) {
  if (!p || !entries || first < 0 || count < 0 || first + count > 256) return PLAT_DDERR_INVALIDPARAMS;
  std::memcpy(p->entries + first, entries, sizeof(uint32_t) * static_cast<size_t>(count));
  return PLAT_DD_OK;
}

void platPaletteRelease(PlatPalette* p) {
  if (p && --p->refs == 0) delete p;
}

PlatResult platSurfaceSetPalette(PlatSurface* s, PlatPalette* p) {
  if (PlatResult r = Usable(s)) return r;
  if (s->bits != 8) return PLAT_DDERR_UNSUPPORTED;
  if (p) ++p->refs;
  if (s->palette && --s->palette->refs == 0) delete s->palette;
  s->palette = p;
  return PLAT_DD_OK;
}

// ---------------------------------------------------------------------------
// Window and frames.

void platDisplayPaintWindow(PlatWindow* window, const PlatBitmap& picture, const PlatRect* update) {
  if (!window) return;
  int w = 0, h = 0;
  platWindowClientSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  if (s_shownPrimary || s_shownWindow != window || s_picture.width != w || s_picture.height != h) {
    if (s_shownPrimary && s_shownPrimary->width == w && s_shownPrimary->height == h) {
      KeepPicture(s_shownPrimary);  // painting over what the mode showed last
    } else {
      s_picture = PlatBitmap{};
      s_picture.width = w;
      s_picture.height = h;
      s_picture.pixels.assign(static_cast<size_t>(w) * h, 0);
    }
    s_shownPrimary = nullptr;
  }
  PlatRect r = update ? *update : PlatRect{0, 0, w, h};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min({r.right, w, picture.width});
  r.bottom = std::min({r.bottom, h, picture.height});
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(&s_picture.pixels[static_cast<size_t>(y) * w + r.left], &picture.pixels[static_cast<size_t>(y) * picture.width + r.left],
                static_cast<size_t>(std::max(0, r.right - r.left)) * 4);
  Present(window, true);
}

void platDisplayRefresh(PlatWindow* window) {
  if (window && window == s_shownWindow && (s_shownPrimary || !s_picture.pixels.empty())) Present(window, false);
}

uint64_t platDisplayFrameCount() { return s_frames; }

bool platDisplayLastFrame(PlatBitmap* out) {
  if (s_frames == 0 || !out) return false;
  if (!s_composedValid) ComposeFrame(s_shownWindow);
  *out = s_lastFrame;
  return true;
}

void platDisplaySetFrameHook(PlatFrameHook hook, void* user) {
  s_hook = hook;
  s_hookUser = user;
}

int platDisplayShowCursor(bool show) {
  s_cursorCount += show ? 1 : -1;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(s_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return s_cursorCount;
}

int platDisplayDesktopBits() {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    if (bits > 0) return bits;
  }
  return 32;
}

void platDisplaySetWindowIcon(PlatWindow* window, const PlatBitmap& icon) {
  auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window));
  if (!sdl || icon.width <= 0 || icon.height <= 0) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon.pixels.data()), icon.width,
                                                      icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!s) return;
  SDL_SetWindowIcon(sdl, s);
  SDL_FreeSurface(s);
}

void platDisplayWindowClientRect(PlatWindow* window, PlatRect* out) {
  if (!out) return;
  int w = 0, h = 0, x = 0, y = 0;
  platWindowClientSize(window, &w, &h);
  if (auto* sdl = static_cast<SDL_Window*>(platWindowHostHandle(window))) SDL_GetWindowPosition(sdl, &x, &y);
  *out = PlatRect{x, y, x + w, y + h};
}
