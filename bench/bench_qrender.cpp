// Software rasteriser benchmarks: every run routine, every filler at three
// triangle sizes, span-buffer inserts at 1x, 3x and 10x overdraw on 640x480,
// and a whole synthetic frame of textured triangles. Each engine figure is
// measured beside the plain per-pixel reference doing the same work (from
// tests/qRender/raster_reference: per-pixel texel addressing and blending, and
// for fillers, spans and frames a float depth buffer with a perspective
// division per pixel), and the run ends with a table of ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qMath.h"
#include "raster_reference.h"
#include "render_fixture.h"

namespace {

// Times engine rendering code and a reference version of the same work on identical seeded inputs,
// with a bool parameter choosing the side. The run benchmarks pass their inputs through the global
// g_qRndrRun, while the filler, span and frame benchmarks build a scene once and replay it in the
// timed loop. Every pass over a scene starts by emptying the span buffer or the depth buffer, so
// that iterations do equal work. RegisterAll gives the two sides names that differ only in
// "/engine" and "/reference", and RatioReporter relies on that to pair their items per second.
// main must therefore register everything before it runs the benchmarks through that reporter.
constexpr int kW = 640, kH = 480;

// ---------------------------------------------------------------------------
// Run routines.

struct RunData {
  // Both textures are 256 x 256, since Make is given the sizes as powers of two (8, 8).
  rtest::Texture tex16, tex8;
  std::vector<uint16_t> dest;
  std::vector<uint16_t> shadeSet;
  RunData() {
    std::mt19937 rng(3);
    tex16.Make(8, 8, false, true);
    tex8.Make(8, 8, true, true);
    // Setting the low bit keeps every texel nonzero, here and in the 8-bit texture below, so no
    // zero texel occurs in either one.
    for (uint16_t& t : tex16.texels16) t = static_cast<uint16_t>(rng() | 1);
    for (uint8_t& t : tex8.texels8) t = static_cast<uint8_t>(rng() | 1);
    for (uint8_t& m : tex16.mask) m = static_cast<uint8_t>(rng());
    tex8.mask = tex16.mask;
    // Assigning the vector may move its storage, so the image record is pointed at the copied mask
    // again. Sharing one mask gives the 8-bit and 16-bit mask runs the same pattern.
    tex8.image.mask = tex8.mask.data();
    for (uint16_t& p : tex8.palette) p = static_cast<uint16_t>(rng());
    // 32 blocks of 256 entries, which PrepareRun installs as the palette for the palette-shaded
    // run.
    shadeSet.resize(32 * 256);
    for (uint16_t& p : shadeSet) p = static_cast<uint16_t>(rng());
    // Runs start at most 511 pixels in and are registered with at most 256 pixels, so the last
    // pixel written is 766, well inside the buffer.
    dest.resize(2048);
    for (uint16_t& p : dest) p = static_cast<uint16_t>(rng());
  }
};

// Built on first use and then shared, so the random fill stays out of the timed loops and both
// sides read the same texels.
RunData& Runs() {
  static RunData data;
  return data;
}

// Pairs an engine routine with the reference kind that does the same work; paletted selects the
// 8-bit texture. The name also carries meaning, because BM_Run looks for "555" in it to choose the
// pixel format of the reference.
struct RunKind {
  const char* name;
  qRndrTexRunFn engine;
  ref::Run kind;
  bool paletted;
};

const RunKind kRunKinds[] = {
    {"opaque16", qRndrTextureRun16, ref::Run::Opaque16, false},
    {"opaque8", qRndrTextureRun8, ref::Run::Opaque8, true},
    {"keyed16", qRndrKeyRun16, ref::Run::Keyed16, false},
    {"keyed8", qRndrKeyRun8, ref::Run::Keyed8, true},
    {"paletteShaded8", qRndrPaletteShadeRun, ref::Run::PaletteShaded, true},
    {"maskPlane16_565", qRndrMaskRun16_565, ref::Run::Mask16, false},
    {"maskPlane8_565", qRndrMaskRun8_565, ref::Run::Mask8, true},
    {"constAlpha16_565", qRndrAlphaRun16_565, ref::Run::Alpha16, false},
    {"constAlpha8_565", qRndrAlphaRun8_565, ref::Run::Alpha8, true},
    {"maskOpacity16_565", qRndrMaskAlphaRun16_565, ref::Run::MaskAlpha16, false},
    {"maskOpacity8_565", qRndrMaskAlphaRun8_565, ref::Run::MaskAlpha8, true},
    {"keyedAlpha16_565", qRndrKeyAlphaRun16_565, ref::Run::KeyAlpha16, false},
    {"keyedAlpha16_555", qRndrKeyAlphaRun16_555, ref::Run::KeyAlpha16, false},
};

// Fills the global run state except for dest, which BM_Run sets before each call. Fields that a
// given routine has no use for are set as well, so nothing left by an earlier benchmark carries
// over.
void PrepareRun(const RunKind& k) {
  RunData& d = Runs();
  RenderRunState& rs = g_qRndrRun;
  const ImageRecord& im = k.paletted ? d.tex8.image : d.tex16.image;
  rs.texels = im.pixels;
  rs.palette = k.kind == ref::Run::PaletteShaded ? d.shadeSet.data() : im.palette;
  rs.mask = im.mask;
  rs.colMask = im.colMask;
  rs.rowMask = im.rowMask;
  // With 1 << 20 per texel, the run advances 0.75 texel across and 0.2 texel down per pixel, so it
  // crosses texture rows instead of staying on one.
  rs.uStep = (1 << 20) * 3 / 4;
  rs.vStep = (1 << 20) / 5;
  rs.alpha = 140;
  rs.opacity = 0.7f;
  // In units of 1 << 16 the intensity starts at 10 and gains 1/16 per pixel. A 256-pixel run ends
  // just under 26, within the 32 blocks of shadeSet.
  rs.intensity = 10 << 16;
  rs.intensityStep = 1 << 12;
}

void BM_Run(benchmark::State& state, const RunKind* k, bool reference) {
  PrepareRun(*k);
  const int count = static_cast<int>(state.range(0));
  // Texture positions have 20 fraction bits, and a width of 256 takes 8 bits, so 20 - 8 = 12
  // brings a v position down to a row offset in texels.
  const int shift = 12;  // 256 texels wide
  const bool is565 = std::string(k->name).find("555") == std::string::npos;
  int32_t u = 0;
  for (auto _ : state) {
    // Moving the destination and the texture start a little each iteration varies alignment and
    // texels, so the figure does not rest on one favourable position.
    g_qRndrRun.dest = Runs().dest.data() + (u & 511);
    if (reference) ref::TextureRun(k->kind, is565, u << 14, u << 13, count, shift);
    else k->engine(u << 14, u << 13, count, shift);
    ++u;
    // Makes the compiler assume that memory is read here, so the pixel writes cannot be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// which selects fill (0), 565 blend (1) or 565 shade (2), in the order of the solid names in
// RegisterAll. The small target is opened for its 565 mode; the pixels go to the shared dest
// buffer.
void BM_SolidRuns(benchmark::State& state, int which, bool reference) {
  const int count = static_cast<int>(state.range(0));
  rtest::Target target;
  target.Open(8, 8, true);
  float c[3] = {0.7f, 0.4f, 0.2f};
  qRndrSetFogColor(c);
  qRndrUseFogColor();
  // The fog colour has to be selected first, as this takes a copy of whichever table is current.
  // The copy goes to the reference shade run only.
  const ColorTable table = *qRndrCurrentColorTable();
  int i = 0;
  for (auto _ : state) {
    uint16_t* d = Runs().dest.data() + (i & 511);
    g_qRndrRun.dest = d;
    if (which == 0) reference ? ref::FillRun(0x1234, count) : qRndrFillRun(0x1234, count);
    else if (which == 1) reference ? ref::BlendRun(true, 0x1234, 120, count) : qRndrBlendRun565(0x1234, 120, count);
    else if (reference) ref::ShadeRun(true, table, d, count, 40 << 16, 1 << 13);
    else qRndrShadeRun565(d, count, 40 << 16, 1 << 13);
    ++i;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// ---------------------------------------------------------------------------
// Fillers: a grid of square cells over 640 x 480, each filled by two right
// triangles that meet on its diagonal.

enum class FillerKind { Flat, FlatAlpha, Textured, TexturedAlpha, Masked, MaskedAlpha, Shaded };
const char* const kFillerNames[] = {"flat", "flatAlpha", "textured", "texturedAlpha",
                                    "masked", "maskedAlpha", "shaded"};

// Global because the fill routine is a plain function pointer and has no argument through which to
// pass a counter.
long g_countedPixels = 0;
void CountPixels(uint32_t, int count) { g_countedPixels += count; }

// Cells that do not fit whole are left out. Size 8 gives 80 x 60 cells and 9600 triangles, size 48
// gives 13 x 10 cells and 260 triangles, and size 240 gives 2 x 2 cells and 8 triangles.
// Throughput is therefore counted in covered pixels, not triangles.
struct FillScene {
  rtest::Target target;
  rtest::Texture tex;
  std::vector<float> tris;  // 9 floats each
  std::vector<float> depth = std::vector<float>(static_cast<size_t>(kW) * kH);
  long pixels = 0;          // covered pixels of all triangles
  // Texture coordinates and intensities of the upper-left and the lower-right triangle of a cell.
  float uv[2][6] = {{0, 0, 1, 0, 0, 1}, {1, 0, 1, 1, 0, 1}};
  // The corners on the shared diagonal have equal values in both triangles, 240 at the upper right
  // and 130 at the lower left, so shading is continuous across the cell.
  float intensities[2][3] = {{20, 240, 130}, {240, 250, 130}};

  explicit FillScene(int size) {
    target.Open(kW, kH, true);
    tex.Make(6, 6, false, true);
    std::mt19937 rng(11);
    for (uint16_t& t : tex.texels16) t = static_cast<uint16_t>(rng() | 1);
    for (uint8_t& m : tex.mask) m = static_cast<uint8_t>(rng());
    for (int y = 0; y + size <= kH; y += size)
      for (int x = 0; x + size <= kW; x += size) {
        // Depth falls off to the right so that the perspective runs divide;
        // the four corners lie on one plane.
        const float l = float(x) + 0.25f, r = float(x + size) - 0.25f, t = float(y) + 0.25f, b = float(y + size) - 0.25f;
        // The fourth corner follows from the other three: 0.2 + 0.4 - 0.5 = 0.1. Any other value
        // would bend the cell along its diagonal.
        const float w00 = 0.5f, w10 = 0.2f, w01 = 0.4f, w11 = w10 + w01 - w00;
        const float upper[9] = {l, t, w00, r, t, w10, l, b, w01};
        const float lower[9] = {r, t, w10, r, b, w11, l, b, w01};
        tris.insert(tris.end(), upper, upper + 9);
        tris.insert(tris.end(), lower, lower + 9);
      }
    // Covered pixels, counted once with the engine's own rules.
    g_qRndrRoutines.fillRun = CountPixels;
    g_countedPixels = 0;
    // Resets the buffer so that spans already in it cannot hide part of the grid and lower the
    // count.
    qRndrSpanBufferReset();
    for (size_t i = 0; i < tris.size(); i += 9) qRndrFillFlat(&tris[i], &tris[i], 3, 0);
    pixels = g_countedPixels;
    // fillRun still points at CountPixels, so the routines for the mode are chosen again before
    // timing. Left in place, it would make the flat filler count pixels instead of drawing them.
    qRndrSetupForMode();
    float c[3] = {0.8f, 0.8f, 0.9f};
    qRndrSetFogColor(c);
    qRndrUseFogColor();
  }

  // Triangle i's half of its cell: 0 upper left, 1 lower right.
  static int Half(size_t i) { return static_cast<int>((i / 9) & 1); }

  void Engine(FillerKind kind) {
    // Without this the spans of the previous pass would still occupy the rows, and the same
    // triangles would meet their own earlier depths.
    qRndrSpanBufferReset();
    TextureDirEntry* e = &tex.entry;
    for (size_t i = 0; i < tris.size(); i += 9) {
      const float* t = &tris[i];
      const float* c = uv[Half(i)];
      switch (kind) {
        case FillerKind::Flat: qRndrFillFlat(t, t, 3, 0x1234); break;
        case FillerKind::FlatAlpha: qRndrFillFlatAlpha(t, t, 3, 120, 0x1234); break;
        case FillerKind::Textured: qRndrFillTextured(e, t, nullptr, t, c, 3, -1); break;
        case FillerKind::TexturedAlpha: qRndrFillTexturedAlpha(e, t, nullptr, t, c, 3, 140, -1); break;
        case FillerKind::Masked: qRndrFillMasked(e, t, t, c, 3, -1); break;
        case FillerKind::MaskedAlpha: qRndrFillMaskedAlpha(e, t, t, c, 3, 0.7f, -1); break;
        case FillerKind::Shaded: qRndrFillTexturedShaded(e, t, nullptr, t, c, intensities[Half(i)], 3, 0, -1); break;
      }
    }
  }

  void Reference(FillerKind kind) {
    ref::FillInputs in;
    in.texels = tex.texels16.data();
    in.mask = tex.mask.data();
    in.n = in.m = 6;
    in.colour = 0x1234;
    // These values must match the constants passed in Engine: 120 for the flat alpha filler, 140
    // for the textured one, and 0.7 for masked opacity. Otherwise the two sides would blend
    // differently.
    in.alpha = kind == FillerKind::FlatAlpha ? 120 : 140;
    in.opacity = 0.7f;
    in.table = qRndrCurrentColorTable();
    // Larger depth values are nearer, so zero stands for an empty pixel.
    std::fill(depth.begin(), depth.end(), 0.0f);
    in.depth = depth.data();
    for (size_t i = 0; i < tris.size(); i += 9) {
      in.intensities = intensities[Half(i)];
      ref::FillPerPixel(static_cast<ref::Fill>(kind), in, &tris[i], uv[Half(i)], target.pixels.data(), kW, kH, kW);
    }
  }
};

void BM_Filler(benchmark::State& state, FillerKind kind, int size, bool reference) {
  FillScene scene(size);
  for (auto _ : state) {
    if (reference) scene.Reference(kind);
    else scene.Engine(kind);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * scene.pixels);
}

// ---------------------------------------------------------------------------
// Span buffer: random spans over 640 x 480 at a given overdraw.

struct SpanSet {
  std::vector<int> row;
  std::vector<RenderSpan> spans;
  explicit SpanSet(int overdraw) {
    std::mt19937 rng(overdraw);
    std::uniform_int_distribution<int> width(8, 128), depth(1, 1000), slope(-50, 50);
    for (int y = 0; y < kH; ++y) {
      for (int covered = 0; covered < overdraw * kW;) {
        const int w = width(rng);
        // The upper bound depends on the width, so the inclusive end x0 + w - 1 never passes 639.
        const int x0 = std::uniform_int_distribution<int>(0, kW - w)(rng);
        const float d0 = depth(rng) / 1000.0f, step = slope(rng) / 1.0e6f;
        spans.push_back({nullptr, x0, x0 + w - 1, d0, d0 + step * (w - 1), step});
        row.push_back(y);
        covered += w;
      }
    }
  }
};

void BM_SpanInsert(benchmark::State& state, int overdraw, bool reference) {
  // The library may call this function several times while it settles on an iteration count, so
  // each set is generated once per overdraw and kept until exit.
  static std::map<int, SpanSet*> sets;
  if (!sets[overdraw]) sets[overdraw] = new SpanSet(overdraw);
  const SpanSet& set = *sets[overdraw];
  qRndrInit();
  qRndrSpanBufferAlloc(kH);
  std::vector<float> depth(static_cast<size_t>(kW) * kH);
  // Counts pixels on the reference side and pieces on the engine side. The two are not comparable;
  // the sum exists to keep the results in use.
  long visible = 0;
  RenderSpan* pieces[Q_RNDR_MAX_PIECES];
  for (auto _ : state) {
    if (reference) {
      std::fill(depth.begin(), depth.end(), 0.0f);
      for (size_t i = 0; i < set.spans.size(); ++i) {
        const RenderSpan& s = set.spans[i];
        float* row = &depth[static_cast<size_t>(set.row[i]) * kW];
        for (int x = s.x0; x <= s.x1; ++x) {
          const float d = s.depth0 + (x - s.x0) * s.depthStep;
          if (d > row[x]) {
            row[x] = d;
            ++visible;
          }
        }
      }
    } else {
      qRndrSpanBufferReset();
      for (size_t i = 0; i < set.spans.size(); ++i) {
        *qRndrPendingSpan() = set.spans[i];
        // n goes in as the capacity of pieces and comes back as the number of visible pieces, so
        // it has to be set again before every insert.
        int n = Q_RNDR_MAX_PIECES;
        qRndrSpanInsert(pieces, set.row[i], &n);
        visible += n;
      }
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(set.spans.size()));
  if (!reference) state.counters["dropped"] = qRndrSpanDropped();
}

// ---------------------------------------------------------------------------
// A whole frame: a few thousand textured triangles at 640 x 480.

struct FrameScene {
  rtest::Target target;
  rtest::Texture tex[4];
  std::vector<float> tris;
  std::vector<int> texOf;
  ref::DepthBuffer zbuffer;
  FrameScene() {
    target.Open(kW, kH, true);
    std::mt19937 rng(21);
    for (rtest::Texture& t : tex) {
      t.Make(6, 6, false, false);
      for (uint16_t& p : t.texels16) p = static_cast<uint16_t>(rng());
    }
    std::uniform_real_distribution<float> px(0, kW), py(0, kH), size(6, 60), w(0.05f, 1.0f);
    // 3000 is the number of attempts. A triangle with a corner beyond the right or bottom edge is
    // dropped whole, so the "triangles" counter reports the number kept.
    for (int i = 0; i < 3000; ++i) {
      const float x = px(rng), y = py(rng), s = size(rng);
      const float t[9] = {x, y, w(rng), x + s, y + s * 0.2f, w(rng), x + s * 0.3f, y + s, w(rng)};
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside &= t[k * 3] < kW && t[k * 3 + 1] < kH;
      if (!inside) continue;
      tris.insert(tris.end(), t, t + 9);
      // Added only for kept triangles, so texOf has one entry per nine floats in tris and its size
      // serves as the triangle count.
      texOf.push_back(i & 3);
    }
    zbuffer.Reset(kW, kH);
  }
};

void BM_Frame(benchmark::State& state, bool reference) {
  static FrameScene* scene = new FrameScene();
  // Coordinates reach 2, so the texture repeats across each triangle and texel addressing has to
  // wrap.
  const float uv[6] = {0, 0, 2, 0, 0, 2};
  for (auto _ : state) {
    if (reference) {
      std::fill(scene->zbuffer.depth.begin(), scene->zbuffer.depth.end(), 0.0f);
      for (size_t i = 0; i < scene->texOf.size(); ++i)
        scene->zbuffer.FillTextured(&scene->tris[i * 9], uv, scene->tex[scene->texOf[i]].texels16.data(), 6, 6);
    } else {
      qRndrSpanBufferReset();
      for (size_t i = 0; i < scene->texOf.size(); ++i) {
        const float* t = &scene->tris[i * 9];
        qRndrSubmitTextured(t, nullptr, t, uv, 3, &scene->tex[scene->texOf[i]].entry, 1.0f, 0);
      }
      // Submitting can leave drawing pending, so both flushes belong inside the timed loop;
      // without them the frame would be measured unfinished.
      qRndrFlushTransparent();
      qRndrFlushOverwrite();
    }
    benchmark::ClobberMemory();
  }
  // One item is one whole frame, which makes the ratio table show frames per second here.
  state.SetItemsProcessed(state.iterations());
  state.counters["triangles"] = static_cast<double>(scene->texOf.size());
  if (!reference) state.counters["poolUsed"] = qRndrSpanPoolUsed();
}

// ---------------------------------------------------------------------------
// Registration and the ratio table.

void RegisterAll() {
  // k must be a reference: BM_Run receives its address and uses it after this loop has ended,
  // which works because kRunKinds is static.
  for (const RunKind& k : kRunKinds)
    for (bool reference : {false, true})
      benchmark::RegisterBenchmark((std::string("run/") + k.name + (reference ? "/reference" : "/engine")).c_str(),
                                   BM_Run, &k, reference)
          ->Arg(32)
          ->Arg(256);
  const char* solid[] = {"fill", "blend565", "shade565"};
  for (int which = 0; which < 3; ++which)
    for (bool reference : {false, true})
      benchmark::RegisterBenchmark((std::string("run/") + solid[which] + (reference ? "/reference" : "/engine")).c_str(),
                                   BM_SolidRuns, which, reference)
          ->Arg(32)
          ->Arg(256);
  const std::pair<const char*, int> sizes[] = {{"small", 8}, {"medium", 48}, {"large", 240}};
  for (int kind = 0; kind < 7; ++kind)
    for (const auto& [sizeName, size] : sizes)
      for (bool reference : {false, true})
        benchmark::RegisterBenchmark(
            (std::string("filler/") + kFillerNames[kind] + "/" + sizeName + (reference ? "/reference" : "/engine")).c_str(),
            BM_Filler, static_cast<FillerKind>(kind), size, reference);
  for (int overdraw : {1, 3, 10})
    for (bool reference : {false, true})
      benchmark::RegisterBenchmark(
          (std::string("span/insert/overdraw") + std::to_string(overdraw) + (reference ? "/reference" : "/engine")).c_str(),
          BM_SpanInsert, overdraw, reference);
  for (bool reference : {false, true})
    benchmark::RegisterBenchmark(reference ? "frame/3000tris/reference" : "frame/3000tris/engine", BM_Frame, reference);
}

// Collects items per second by name, then prints engine / reference ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // This counter exists only for runs that called SetItemsProcessed; a run without it gets no
      // row in the table.
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %14s %14s %8s\n", "work", "engine/s", "reference/s", "ratio");
    for (const auto& [name, rate] : rates_) {
      // The suffix can sit inside the name, because the library appends arguments.
      // "run/opaque16/engine/32" is looked up as "run/opaque16/reference/32" and printed as
      // "run/opaque16/32".
      const size_t at = name.find("/engine");
      if (at == std::string::npos) continue;
      std::string refName = name;
      refName.replace(at, 7, "/reference");
      auto it = rates_.find(refName);
      // A filter on the command line may leave out the partner, and a zero rate cannot be divided
      // by; such rows are skipped. A ratio above 1 means that the engine is faster.
      if (it == rates_.end() || it->second <= 0) continue;
      std::string work = name;
      work.erase(at, 7);
      std::printf("%-44s %14.4g %14.4g %7.2fx\n", work.c_str(), rate, it->second, rate / it->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Takes the library's own flags out of argv, so whatever remains afterwards is unrecognised and
  // ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
