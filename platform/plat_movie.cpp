// Movie files through FFmpeg: the stream service and the MCI-style player.
#include "plat_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "plat_audio.h"
#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_file.h"
#include "plat_input.h"
#include "plat_time.h"
#include "plat_window.h"

namespace {

// Frames decoded past the wanted one before a seek is cheaper.
constexpr int kSkipLimit = 24;

// Turns a negative FFmpeg return code into readable text, for use inside the reasons that Open
// reports.
std::string AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// One demuxer with one decoder on one of its streams.
struct Decoder {
  // All pointers start null and the FFmpeg free functions accept that, so the destructor also
  // cleans up after an Open that stopped halfway.
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Index of the chosen stream in the file; negative when there is none, and then codec stays
  // null.
  int stream = -1;
  // Set once the end of the file has been signalled to the decoder; only SeekTo clears it.
  bool drained = false;

  ~Decoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // Returns true also when the file lacks a stream of the wanted type, so callers must ask Has()
  // before using Stream, Next or SeekTo. On failure the reason is a sentence fragment;
  // platMovieOpen puts the path in front of it.
  bool Open(const std::string& path, AVMediaType type, std::string* error) {
    int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (r < 0) return Fail(error, "cannot be read (" + AvText(r) + ")");
    r = avformat_find_stream_info(format, nullptr);
    if (r < 0) return Fail(error, "has no readable streams (" + AvText(r) + ")");
    stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    if (stream < 0) return true;  // no stream of that kind: nothing to decode
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec) return Fail(error, "uses a codec that cannot be decoded");
    codec = avcodec_alloc_context3(dec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) return Fail(error, "out of memory");
    avcodec_parameters_to_context(codec, par);
    r = avcodec_open2(codec, dec, nullptr);
    if (r < 0) return Fail(error, "decoder refused the stream (" + AvText(r) + ")");
    return true;
  }

  // Returns false so that a check can store its reason and leave in a single return statement. A
  // null error pointer is accepted.
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

  bool Has() const { return codec != nullptr; }
  AVStream* Stream() const { return format->streams[stream]; }

  // The next decoded frame; false at the end or on an error.
  bool Next() {
    // The decoder is asked for output first and fed only when it answers EAGAIN. One packet may
    // yield no frame or several, so packets and frames cannot be paired one to one.
    while (true) {
      int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r != AVERROR(EAGAIN)) return false;
      if (drained) return false;
      r = av_read_frame(format, packet);
      // At the end of the file a null packet makes the decoder hand out the frames it still holds
      // back for reordering. Without it the last pictures of a movie could be lost.
      if (r < 0) {
        drained = true;
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      // Packets of other streams are dropped here, which is why picture and sound each need a
      // Decoder with its own demuxer.
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
  }

  // Lands on a seek point at or before the timestamp, so the caller has to decode forward to the
  // frame it wants. The flush discards frames left from the old position; clearing drained lets
  // Next read packets again, even after the end was reached.
  void SeekTo(int64_t timestamp) {
    av_seek_frame(format, stream, timestamp, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    drained = false;
  }
};

}  // namespace

// An open movie, owned by whoever called platMovieOpen. The same file is opened twice, once for
// each decoder, so reading sound never moves the picture position.
struct PlatMovie {
  std::string path;
  PlatMovieInfo info;
  Decoder video;
  Decoder audio;
  SwsContext* scaler = nullptr;
  int scalerFormat = -1;
  SwrContext* resampler = nullptr;
  int nextFrame = 0;                // the frame the video decoder gives next
  std::vector<uint8_t> scratch;     // converted pictures in padded rows
  std::vector<int16_t> pending;     // converted samples not yet handed out
  // Index into pending in single samples, not in frames; for stereo it advances by two a frame.
  size_t pendingAt = 0;
  // Set when the decoder gives no more sound; later reads then return 0 without asking it again.
  bool audioEnded = false;

  ~PlatMovie() {
    sws_freeContext(scaler);
    swr_free(&resampler);
  }

  // Derives the frame number from the timestamp, counted from the stream's start. Rounding matters
  // with coarse time bases: at 30 frames a second in milliseconds, frame 1 is stamped 33, which
  // gives 0.99 and must become 1. A frame without a timestamp is taken to be the expected one.
  int FrameOf(const AVFrame* f) const {
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) return nextFrame;
    const AVStream* s = video.Stream();
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const double seconds = static_cast<double>(ts - start) * av_q2d(s->time_base);
    return static_cast<int>(std::llround(seconds * info.rateNum / info.rateDen));
  }
};

namespace {

// Needs an opened video decoder and info.fileBytes already set. Fills in the picture part of info
// only after every check has passed, so later code can allocate by width and height and divide by
// the rate.
bool CheckVideo(PlatMovie* m, std::string* error) {
  const AVStream* s = m->video.Stream();
  const AVCodecParameters* par = s->codecpar;
  PlatMovieInfo& info = m->info;
  if (par->width <= 0 || par->height <= 0 || par->width > PLAT_MOVIE_MAX_SIDE || par->height > PLAT_MOVIE_MAX_SIDE)
    return Decoder::Fail(error, "has a picture size out of range (" + std::to_string(par->width) + " x " +
                                    std::to_string(par->height) + ")");
  // The average rate is preferred; the stream's base rate serves when no average is known.
  AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000.0) return Decoder::Fail(error, "has no valid frame rate");
  // The frame count comes from the first source that has one: the stream's own count, its
  // duration, then the container's duration. A duration of 10000 ticks of 1/1000 s at 25 frames a
  // second gives 250 frames.
  int64_t frames = s->nb_frames;
  if (frames <= 0 && s->duration != AV_NOPTS_VALUE)
    frames = av_rescale_q(s->duration, s->time_base, av_inv_q(rate));
  if (frames <= 0 && m->video.format->duration > 0)
    frames = av_rescale_q(m->video.format->duration, AV_TIME_BASE_Q, av_inv_q(rate));
  // Every frame takes at least one byte of the file.
  if (frames <= 0 || frames > info.fileBytes || frames > INT32_MAX)
    return Decoder::Fail(error, "announces " + std::to_string(frames) + " frames in a file of " +
                                    std::to_string(info.fileBytes) + " bytes");
  info.width = par->width;
  info.height = par->height;
  info.rateNum = rate.num;
  info.rateDen = rate.den;
  info.frameCount = static_cast<int>(frames);
  return true;
}

// Needs an opened audio decoder and info.fileBytes. Fills in the sound part of info and builds the
// resampler that platMovieReadAudio depends on.
bool CheckAudio(PlatMovie* m, std::string* error) {
  const AVStream* s = m->audio.Stream();
  const AVCodecParameters* par = s->codecpar;
  PlatMovieInfo& info = m->info;
  if (par->sample_rate <= 0 || par->sample_rate > 192000 || par->ch_layout.nb_channels <= 0 ||
      par->ch_layout.nb_channels > 8)
    return Decoder::Fail(error, "has a sound format out of range");
  int64_t frames = 0;
  // Converts the duration into sample frames: two seconds at 44100 Hz become 88200. It stays 0
  // when the stream gives no duration.
  if (s->duration != AV_NOPTS_VALUE) frames = av_rescale_q(s->duration, s->time_base, AVRational{1, par->sample_rate});
  // Uncompressed sound must fit into the file as announced.
  const int bits = av_get_bits_per_sample(par->codec_id);
  // bits is 0 for compressed codecs, which skips this test. For 16-bit stereo, 44100 frames need
  // 44100 * 2 * 2 = 176400 bytes.
  if (bits > 0 && frames * par->ch_layout.nb_channels * (bits / 8) > info.fileBytes)
    return Decoder::Fail(error, "announces more sound than the file holds");
  info.sampleRate = par->sample_rate;
  // Sources with more than two channels are mixed down to stereo; mono stays mono.
  info.channels = std::min(par->ch_layout.nb_channels, 2);
  info.audioFrames = frames;
  AVChannelLayout out;
  av_channel_layout_default(&out, info.channels);
  // Input and output rate are the same, so only the sample format and the channel layout change,
  // to interleaved 16-bit samples.
  int r = swr_alloc_set_opts2(&m->resampler, &out, AV_SAMPLE_FMT_S16, par->sample_rate, &m->audio.codec->ch_layout,
                              m->audio.codec->sample_fmt, par->sample_rate, 0, nullptr);
  if (r < 0 || swr_init(m->resampler) < 0) return Decoder::Fail(error, "has a sound format that cannot be converted");
  return true;
}

// The pixel size used in platMovieReadFrame must agree with this choice: 4 bytes for
// PLAT_MOVIE_XRGB32, 2 for the other formats.
AVPixelFormat AvPixels(PlatMoviePixels format) {
  switch (format) {
    case PLAT_MOVIE_RGB555: return AV_PIX_FMT_RGB555LE;
    case PLAT_MOVIE_RGB565: return AV_PIX_FMT_RGB565LE;
    default: return AV_PIX_FMT_BGR0;  // little-endian 0x00RRGGBB
  }
}

}  // namespace

// Returns a movie that the caller must hand to platMovieClose, or null with a reason that begins
// with the path as it was given. A movie with only picture or only sound is accepted.
PlatMovie* platMovieOpen(const char* path, std::string* error) {
  auto m = std::make_unique<PlatMovie>();
  m->path = platPathMap(path ? path : "");
  // This setting applies to FFmpeg in the whole process, not just to this movie.
  av_log_set_level(AV_LOG_QUIET);
  FILE* f = std::fopen(m->path.c_str(), "rb");
  if (!f) {
    if (error) *error = std::string(path ? path : "") + ": file not found";
    return nullptr;
  }
  // The size is taken first because CheckVideo and CheckAudio measure the announced lengths
  // against it.
  std::fseek(f, 0, SEEK_END);
  m->info.fileBytes = std::ftell(f);
  std::fclose(f);
  std::string why;
  bool ok = m->video.Open(m->path, AVMEDIA_TYPE_VIDEO, &why) && m->audio.Open(m->path, AVMEDIA_TYPE_AUDIO, &why);
  if (ok && !m->video.Has() && !m->audio.Has()) ok = Decoder::Fail(&why, "has neither picture nor sound");
  if (ok && m->video.Has()) ok = CheckVideo(m.get(), &why);
  if (ok && m->audio.Has()) ok = CheckAudio(m.get(), &why);
  if (!ok) {
    if (error) *error = std::string(path) + ": " + why;
    return nullptr;
  }
  return m.release();
}

// Null is allowed; platMciOpen relies on that when opening failed.
void platMovieClose(PlatMovie* movie) { delete movie; }

// The reference points into the movie and ends with platMovieClose.
const PlatMovieInfo& platMovieInfo(const PlatMovie* movie) { return movie->info; }

// Writes the picture into out, which must hold info.height rows at a distance of pitch bytes.
// Reading in ascending order is cheap, since the decoder simply runs on; going back costs a seek.
bool platMovieReadFrame(PlatMovie* m, int index, PlatMoviePixels format, void* out, int pitch, std::string* error) {
  if (!m->video.Has() || index < 0 || index >= m->info.frameCount) {
    if (error) *error = m->path + ": no frame " + std::to_string(index);
    return false;
  }
  // With nextFrame at 10, index 34 is reached by decoding on, while 35 or 9 causes a seek.
  if (index < m->nextFrame || index > m->nextFrame + kSkipLimit) {
    const AVStream* s = m->video.Stream();
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const AVRational perFrame{m->info.rateDen, m->info.rateNum};
    // Converts the frame number into stream ticks: frame 50 at 25 frames a second is 180000 in a
    // time base of 1/90000, plus the stream's start.
    m->video.SeekTo(start + av_rescale_q(index, perFrame, s->time_base));
    m->nextFrame = -1;
  }
  while (true) {
    if (!m->video.Next()) {
      if (error) *error = m->path + ": frame " + std::to_string(index) + " cannot be decoded";
      // Every valid index is below frameCount, so the next call is forced to seek instead of
      // continuing from a failed position.
      m->nextFrame = m->info.frameCount;
      return false;
    }
    const int got = m->FrameOf(m->video.frame);
    m->nextFrame = got + 1;
    // A frame past the wanted one is accepted too, so a gap in the timestamps shows the following
    // picture rather than failing.
    if (got >= index) break;
  }
  AVFrame* f = m->video.frame;
  const AVPixelFormat want = AvPixels(format);
  // The converter is kept between calls and rebuilt when the caller asks for another pixel format.
  if (m->scalerFormat != want || !m->scaler) {
    sws_freeContext(m->scaler);
    m->scaler = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), m->info.width,
                               m->info.height, want, SWS_POINT, nullptr, nullptr, nullptr);
    m->scalerFormat = want;
  }
  if (!m->scaler) {
    if (error) *error = m->path + ": pictures cannot be converted";
    return false;
  }
  // The converter writes whole blocks of pixels: a width that is not a
  // multiple of its block would run past the caller's rows, so it writes
  // into padded rows of its own that are then copied out.
  const int bytesPerPixel = format == PLAT_MOVIE_XRGB32 ? 4 : 2;
  const int rowBytes = m->info.width * bytesPerPixel;
  // Rounds the width up to a multiple of 32 pixels: 100 pixels become 128, so with 4 bytes each a
  // padded row has 512 bytes, of which 400 are copied out.
  const int padded = (m->info.width + 31) / 32 * 32 * bytesPerPixel;
  m->scratch.resize(static_cast<size_t>(padded) * (m->info.height + 1));
  // The output formats are packed, so just the first of the four planes is used.
  uint8_t* planes[4] = {m->scratch.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {padded, 0, 0, 0};
  sws_scale(m->scaler, f->data, f->linesize, 0, f->height, planes, pitches);
  // Only rowBytes are copied for each row; any bytes between that and pitch stay as the caller
  // left them.
  for (int y = 0; y < m->info.height; ++y)
    std::memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(y) * pitch, m->scratch.data() + static_cast<size_t>(y) * padded,
                rowBytes);
  return true;
}

// Fills out with interleaved samples and returns the number of frames written, a frame being one
// sample for each channel. Fewer than asked means that the track has ended; 0 also means no sound
// at all.
int platMovieReadAudio(PlatMovie* m, int16_t* out, int frames) {
  if (!m->audio.Has() || frames <= 0) return 0;
  const int ch = m->info.channels;
  int done = 0;
  while (done < frames) {
    // Leftovers of the last decoded block go out first. A new block is decoded only when they are
    // used up, so assigning to pending below loses nothing.
    const size_t have = (m->pending.size() - m->pendingAt) / ch;
    if (have > 0) {
      const size_t n = std::min<size_t>(have, static_cast<size_t>(frames - done));
      std::memcpy(out + static_cast<size_t>(done) * ch, m->pending.data() + m->pendingAt, n * ch * sizeof(int16_t));
      m->pendingAt += n * ch;
      done += static_cast<int>(n);
      continue;
    }
    if (m->audioEnded || !m->audio.Next()) {
      m->audioEnded = true;
      break;
    }
    AVFrame* f = m->audio.frame;
    // This is an upper bound for the output; pending is cut to the real count after the
    // conversion. A failed conversion counts as no samples, and the loop goes on with the next
    // block.
    const int room = swr_get_out_samples(m->resampler, f->nb_samples);
    m->pending.assign(static_cast<size_t>(std::max(room, 0)) * ch, 0);
    uint8_t* dst = reinterpret_cast<uint8_t*>(m->pending.data());
    const int got = swr_convert(m->resampler, &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    m->pending.resize(static_cast<size_t>(std::max(got, 0)) * ch);
    m->pendingAt = 0;
  }
  return done;
}

// ---------------------------------------------------------------------------
// The MCI-style device.

namespace {

// The device owns its movie but not its window. The rectangles count only while their flags are
// set, and a breakScanCode of 0 means that no key breaks playback.
struct MciDevice {
  PlatMovie* movie = nullptr;
  PlatWindow* window = nullptr;
  bool hasDestination = false, hasSource = false;
  PlatRect destination{}, source{};
  int breakScanCode = 0;
};

// Built on first use. Adding or erasing other devices leaves a pointer from Find valid, because
// map entries do not move.
std::map<uint32_t, MciDevice>& Devices() {
  static std::map<uint32_t, MciDevice> s_devices;
  return s_devices;
}
// Counts upwards, so closing a device does not make its id available to the next one.
uint32_t s_nextDevice = 1;

MciDevice* Find(uint32_t id) {
  auto it = Devices().find(id);
  return it == Devices().end() ? nullptr : &it->second;
}

// The keyboard's scan code of the few virtual keys a break key may be.
int ScanCodeOfVirtualKey(int key) {
  switch (key) {
    case 27: return 0x01;   // Escape
    case 13: return 0x1C;   // Return
    case 32: return 0x39;   // Space
    default: return 0;
  }
}

// Reads the keyboard queue until it is empty, even after a hit, so other keys pressed during
// playback are consumed too.
bool BreakPressed(const MciDevice& d) {
  platInputPump();
  PlatKeyEvent events[16];
  int count = 0;
  bool hit = false;
  while (platKbdRead(events, 16, &count) == PLAT_IN_OK && count > 0) {
    for (int i = 0; i < count; ++i)
      if (d.breakScanCode && events[i].scanCode == static_cast<uint32_t>(d.breakScanCode) && (events[i].data & 0x80))
        hit = true;
  }
  return hit;
}

// The movie's sound track, read whole and played on a device of its own,
// which the host mixes with the game's sounds.
class TrackPlayer {
 public:
  // Decodes the whole track before playback begins. If there is no sound, or a sound call fails,
  // m_ready stays false and the movie plays silently.
  explicit TrackPlayer(PlatMovie* movie) {
    const PlatMovieInfo& info = movie->info;
    if (info.sampleRate <= 0) return;
    std::vector<int16_t> samples, block(static_cast<size_t>(info.sampleRate) * info.channels);
    int n;
    // Each round asks for one second of sound; the last block is usually shorter, so only the n
    // frames returned are appended.
    while ((n = platMovieReadAudio(movie, block.data(), info.sampleRate)) > 0)
      samples.insert(samples.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(n) * info.channels);
    if (samples.empty() || platSoundCreate(&m_device) != PLAT_SND_OK) return;
    PlatWaveFormat format{PLAT_WAVE_FORMAT_PCM, static_cast<uint16_t>(info.channels),
                          static_cast<uint32_t>(info.sampleRate), 0, static_cast<uint16_t>(2 * info.channels), 16};
    // For 44100 Hz stereo, blockAlign is 4 and this gives 176400 bytes a second.
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    const PlatSoundBufferDesc desc{PLAT_SNDBUF_CTRLVOLUME, bytes, &format};
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (platSoundCreateBuffer(m_device, &desc, &m_buffer) != PLAT_SND_OK ||
        platSoundBufferLock(m_buffer, 0, bytes, &p1, &b1, &p2, &b2) != PLAT_SND_OK)
      return;
    std::memcpy(p1, samples.data(), b1);
    platSoundBufferUnlock(m_buffer, p1, b1, p2, b2);
    m_ready = true;
  }
  ~TrackPlayer() {
    if (m_device) platSoundRelease(m_device);  // with its buffer
  }
  // Rewinds first, so that each pass of a repeated movie starts the sound from its beginning.
  void Start() {
    if (m_ready) {
      platSoundBufferSetCurrentPosition(m_buffer, 0);
      platSoundBufferPlay(m_buffer, 0);
    }
  }
  void Stop() {
    if (m_buffer) platSoundBufferStop(m_buffer);
  }

 private:
  PlatSound* m_device = nullptr;
  PlatSoundBuffer* m_buffer = nullptr;
  bool m_ready = false;
};

// One decoded frame, fitted into the destination, painted into the window.
void Show(const MciDevice& d, const std::vector<uint32_t>& frame, PlatBitmap* canvas) {
  const PlatMovieInfo& info = d.movie->info;
  int cw = 0, ch = 0;
  platWindowClientSize(d.window, &cw, &ch);
  if (cw <= 0 || ch <= 0) return;
  // The canvas is kept from frame to frame and cleared only when the client size changes; the area
  // outside the destination therefore keeps its zero pixels.
  if (canvas->width != cw || canvas->height != ch) {
    canvas->width = cw;
    canvas->height = ch;
    canvas->pixels.assign(static_cast<size_t>(cw) * ch, 0);
  }
  PlatRect src = d.hasSource ? d.source : PlatRect{0, 0, info.width, info.height};
  PlatRect dst = d.hasDestination ? d.destination : PlatRect{0, 0, cw, ch};
  // The source is clamped to the picture so that no row or column outside the frame is read. An
  // inverted rectangle ends up with no size and is caught below.
  src.left = std::clamp(src.left, 0, info.width);
  src.right = std::clamp(src.right, src.left, info.width);
  src.top = std::clamp(src.top, 0, info.height);
  src.bottom = std::clamp(src.bottom, src.top, info.height);
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  for (int y = std::max(dst.top, 0); y < std::min(dst.bottom, ch); ++y) {
    const int sy = src.top + static_cast<int>(static_cast<int64_t>(y - dst.top) * sh / dh);
    const uint32_t* row = frame.data() + static_cast<size_t>(sy) * info.width;
    uint32_t* to = canvas->pixels.data() + static_cast<size_t>(y) * cw;
    for (int x = std::max(dst.left, 0); x < std::min(dst.right, cw); ++x)
      to[x] = row[src.left + static_cast<int>(static_cast<int64_t>(x - dst.left) * sw / dw)];
  }
  platDisplayPaintWindow(d.window, *canvas, nullptr);
}

}  // namespace

// Only the type "MPEGVideo" is known. On success the new device owns the movie until platMciClose.
uint32_t platMciOpen(const char* deviceType, const char* file, uint32_t* device) {
  if (!deviceType || std::strcmp(deviceType, "MPEGVideo") != 0) return PLAT_MCIERR_INVALID_DEVICE_NAME;
  if (!file || !platFileExists(file)) return PLAT_MCIERR_FILE_NOT_FOUND;
  std::string error;
  PlatMovie* movie = platMovieOpen(file, &error);
  // A file with sound alone has a frameCount of 0 and is refused, since playback is driven by
  // frames.
  if (!movie || movie->info.frameCount <= 0) {
    platMovieClose(movie);
    return PLAT_MCIERR_INVALID_FILE;
  }
  const uint32_t id = s_nextDevice++;
  Devices()[id].movie = movie;
  if (device) *device = id;
  return 0;
}

// A null window is allowed; platMciPlay then falls back on the main window.
uint32_t platMciWindow(uint32_t device, PlatWindow* window) {
  MciDevice* d = Find(device);
  if (!d) return PLAT_MCIERR_INVALID_DEVICE_ID;
  d->window = window;
  return 0;
}

// A null rectangle restores the default: the whole client area as destination, the whole picture
// as source.
uint32_t platMciPut(uint32_t device, const PlatRect* destination, const PlatRect* source) {
  MciDevice* d = Find(device);
  if (!d) return PLAT_MCIERR_INVALID_DEVICE_ID;
  d->hasDestination = destination != nullptr;
  if (destination) d->destination = *destination;
  d->hasSource = source != nullptr;
  if (source) d->source = *source;
  return 0;
}

// A key that ScanCodeOfVirtualKey does not know switches the break key off. A null window keeps
// the one already set.
uint32_t platMciBreak(uint32_t device, int virtualKey, PlatWindow* window) {
  MciDevice* d = Find(device);
  if (!d) return PLAT_MCIERR_INVALID_DEVICE_ID;
  if (window) d->window = window;
  d->breakScanCode = ScanCodeOfVirtualKey(virtualKey);
  return 0;
}

// Blocks until the last frame's time is over, the break key is pressed or a frame fails. With
// repeat only the latter two end it. Both from and to are included, and a negative to means the
// last frame.
uint32_t platMciPlay(uint32_t device, int from, int to, bool repeat) {
  MciDevice* d = Find(device);
  if (!d) return PLAT_MCIERR_INVALID_DEVICE_ID;
  if (!d->window) d->window = platWindowMain();
  if (!d->window) return PLAT_MCIERR_HARDWARE;
  const PlatMovieInfo& info = d->movie->info;
  const int last = to < 0 ? info.frameCount - 1 : to;
  if (from < 0 || from >= info.frameCount || last < from || last >= info.frameCount) return PLAT_MCIERR_OUTOFRANGE;
  std::vector<uint32_t> frame(static_cast<size_t>(info.width) * info.height);
  PlatBitmap canvas;
  const double msPerFrame = 1000.0 * info.rateDen / info.rateNum;
  // Created before the clock starts, because decoding the track takes time that would otherwise
  // make the first pictures late. Its destructor also ends the sound on the early returns below.
  TrackPlayer track(d->movie);
  do {
    // Taken anew for each pass, so a repeated movie begins again at from.
    const uint32_t start = platTimeMs();
    int shown = -1;
    // The track can only start at its beginning, so a play that begins at a later frame has no
    // sound.
    if (from == 0) track.Start();
    while (true) {
      // Breaking off counts as success, not as an error.
      if (BreakPressed(*d)) return 0;
      // The picture follows the clock: frames that are late are not shown.
      const int due = from + static_cast<int>((platTimeMs() - start) / msPerFrame);
      // At 25 frames a second msPerFrame is 40, so 100 ms after the start frame from + 2 is due,
      // whether or not the one before it was shown.
      if (due > last) break;
      // The loop turns faster than the frame rate; this keeps one picture from being decoded and
      // painted repeatedly.
      if (due != shown) {
        std::string error;
        if (!platMovieReadFrame(d->movie, due, PLAT_MOVIE_XRGB32, frame.data(), info.width * 4, &error))
          return PLAT_MCIERR_INVALID_FILE;
        Show(*d, frame, &canvas);
        shown = due;
      }
      platTimePass();
      platSleepMs(2);
    }
    track.Stop();
  } while (repeat);
  return 0;
}

// Only checks the id, because playback runs entirely inside platMciPlay.
uint32_t platMciStop(uint32_t device) { return Find(device) ? 0u : static_cast<uint32_t>(PLAT_MCIERR_INVALID_DEVICE_ID); }

uint32_t platMciClose(uint32_t device) {
  MciDevice* d = Find(device);
  if (!d) return PLAT_MCIERR_INVALID_DEVICE_ID;
  // The map entry holds a plain pointer, so the movie has to be freed before the entry is erased;
  // d is invalid afterwards.
  platMovieClose(d->movie);
  Devices().erase(device);
  return 0;
}

bool platMciErrorString(uint32_t error, char* text, int size) {
  static const struct {
    uint32_t code;
    const char* text;
  } kTexts[] = {
      {PLAT_MCIERR_INVALID_DEVICE_ID, "No movie device is open with this id."},
      {PLAT_MCIERR_HARDWARE, "The movie device has no window to play into."},
      {PLAT_MCIERR_INVALID_DEVICE_NAME, "There is no movie device of this type."},
      {PLAT_MCIERR_FILE_NOT_FOUND, "The movie file cannot be found."},
      {PLAT_MCIERR_OUTOFRANGE, "The frames asked for lie outside the movie."},
      {PLAT_MCIERR_INVALID_FILE, "The movie file is damaged or cannot be played on this device."},
  };
  // Leaves an empty string for an unknown code. With a size of 0 or less nothing is written, and
  // the result just tells whether the code is known.
  if (size > 0) text[0] = '\0';
  for (const auto& t : kTexts)
    if (t.code == error) {
      // A message longer than the buffer is cut off and still ends with a zero.
      if (size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", t.text);
      return true;
    }
  return false;
}
