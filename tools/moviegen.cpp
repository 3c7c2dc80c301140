// moviegen: the demo movies, painted frame by frame and encoded with
// libavcodec at build time.
//   moviegen intro OUT.avi MUSIC.wav   640 x 480 at 15 frames a second, MPEG-4
//                                      part 2 pictures, the music as 16-bit PCM;
//                                      as long as the music
//   moviegen clip OUT.mpg MUSIC.wav    320 x 240 MPEG-1 pictures, 2 seconds at 25,
//                                      the music's first 2 seconds as MP2 sound
//   moviegen lightning OUT.avi         268 x 58 at 15 frames a second, MPEG-4 part 2
//                                      pictures, one second, no sound
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "plat_audio.h"
#include "qSound.h"

namespace {

// A frame buffer that the painters draw into. The pixels vector must already hold width * height
// entries, since Put writes by index and never grows it.
struct Picture {
  int width, height;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // Points outside the picture are dropped, so Fill and Disc may be given shapes that lie partly
  // or wholly off the edge.
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  // The ranges are half-open: x1 and y1 are not painted, and an empty or reversed range paints
  // nothing.
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  void Disc(int cx, int cy, int r, uint32_t c) {
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        if (x * x + y * y <= r * r) Put(cx + x, cy + y, c);
  }
};

// Each channel is rounded and held to 0..255 before packing, so a painter's sum may overshoot
// without spilling into the next channel: 270 becomes 255.
uint32_t Rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// Dawn over a ridge: the sky brightens, the sun rises, an aircraft crosses.
void PaintIntro(Picture& p, int frame, int frames) {
  // Runs from 0 on the first frame to exactly 1 on the last; a single frame stays at 0 rather than
  // dividing by zero.
  const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  for (int y = 0; y < p.height; ++y) {
    const double v = static_cast<double>(y) / p.height;
    const uint32_t sky = Rgb(20 + 200 * t * v + 30 * v, 30 + 120 * t * v, 70 + 90 * t + 40 * (1 - v));
    for (int x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = sky;
  }
  // The sun's centre climbs from 0.8 to 0.35 of the height, in 480 rows from 384 to about 168. It
  // is painted after the sky and before the ridge, so that the ridge hides it while it is low.
  p.Disc(p.width * 2 / 3, static_cast<int>(p.height * (0.8 - 0.45 * t)), p.height / 12, Rgb(255, 220 - 40 * (1 - t), 120));
  for (int x = 0; x < p.width; ++x) {
    const double ridge = 0.72 + 0.05 * std::sin(x * 0.013) + 0.03 * std::sin(x * 0.041 + 1.0);
    p.Fill(x, static_cast<int>(p.height * ridge), x + 1, p.height, Rgb(25 + 30 * t, 40 + 40 * t, 30 + 10 * t));
  }
  // The path starts 80 pixels left of the picture and ends 80 right of it (-80 to 720 for a width
  // of 640). The body reaches 40 pixels each way, so the aircraft is out of sight at both ends.
  const int ax = static_cast<int>(-80 + (p.width + 160) * t);
  const int ay = static_cast<int>(p.height * (0.35 - 0.1 * t));
  const uint32_t body = Rgb(40, 40, 50);
  p.Fill(ax - 40, ay - 3, ax + 40, ay + 3, body);         // fuselage
  // i / 2 gives two successive steps the same row, so 30 steps paint 15 rows, each 20 pixels wide
  // and set one pixel further back than the row above.
  for (int i = 0; i < 30; ++i) p.Fill(ax - 8 - i / 2, ay + i / 2, ax + 12 - i / 2, ay + i / 2 + 1, body);  // wing
  p.Fill(ax - 40, ay - 14, ax - 32, ay - 3, body);        // fin
}

// A radar sweep over a grid.
void PaintClip(Picture& p, int frame, int frames) {
  // Divides by frames, not frames - 1: the last frame stops one step short of the full turn, so a
  // repeat would not show the same angle twice. With 50 frames a step is 7.2 degrees.
  const double angle = 2.0 * M_PI * frame / frames;
  const int cx = p.width / 2, cy = p.height / 2;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double a = std::atan2(y - cy, x - cx);
      // How far the beam has moved past this pixel, from 0 up to a full turn. angle - a can be as
      // low as -pi, and fmod keeps the sign of its argument, so whole turns are added first to
      // keep the result from going negative.
      double behind = std::fmod(angle - a + 4.0 * M_PI, 2.0 * M_PI);
      // 1 on the beam itself and about 0.05 one radian behind it.
      const double glow = std::exp(-3.0 * behind);
      const bool grid = (x % 40 == 0) || (y % 40 == 0);
      p.pixels[static_cast<size_t>(y) * p.width + x] = Rgb(10, 30 + 200 * glow + (grid ? 40 : 0), 20 + 60 * glow);
    }
}

// Lightning over a dark horizon: a bolt forks down, flares and fades.
void PaintLightning(Picture& p, int frame, int frames) {
  const double t = frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
  // Peaks at t = 0.3 and falls off on both sides. With 15 frames the nearest is frame 4 (t = 4/14,
  // about 0.29), where the flash is about 0.92.
  const double flash = std::exp(-6.0 * std::fabs(t - 0.3));
  for (int y = 0; y < p.height; ++y) {
    const double v = static_cast<double>(y) / p.height;
    const uint32_t sky = Rgb(10 + 60 * flash * (1 - v), 14 + 70 * flash * (1 - v), 34 + 110 * flash * (1 - v));
    for (int x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = sky;
  }
  // Later frames show only the sky, which is already painted and still fading. With 15 frames,
  // frame 8 (t = 0.57) is the last with a bolt.
  if (t > 0.6) return;
  // The bolt grows down to full height by t = 0.25. In 58 rows, frame 1 of 15 (t = 0.07) reaches
  // 16 rows.
  const int reach = static_cast<int>(p.height * std::min(1.0, t / 0.25));
  const uint32_t bolt = Rgb(200 + 55 * flash, 210 + 45 * flash, 255);
  int x = p.width / 2;
  for (int y = 0; y < reach; ++y) {
    // The sideways step depends on y alone, so the bolt keeps its shape from frame to frame while
    // it lengthens.
    x += static_cast<int>(std::lround(3.0 * std::sin(y * 1.7 + 0.4)));
    p.Fill(x - 1, y, x + 2, y + 1, bolt);
    if (y > p.height / 3) p.Put(x + (y - p.height / 3) * 2, y, bolt);   // the fork
  }
}

// Owns the contexts and the packet of one movie, so that Encode can return at any step and leave
// the release to the destructor. The two streams belong to format and are freed with it.
struct Output {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();

  ~Output() {
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      // The file handle hangs on the format context, so it has to be closed before that context is
      // freed.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves the finished packets from an encoder to the file. Running dry is success: EAGAIN means
  // the encoder wants more input, AVERROR_EOF that it has been flushed. False means an encoding or
  // writing error.
  bool Drain(AVCodecContext* codec, AVStream* stream) {
    while (true) {
      int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The encoder counts in its own time base, while the muxer may have changed the stream's
      // when the header was written. From 1/25 to 1/90000, for example, tick 1 becomes 3600.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

bool Fail(const char* what) {
  std::fprintf(stderr, "moviegen: %s\n", what);
  return false;
}

// Writes one whole movie, calling paint once per frame with the frame's index and the total. With
// sound null there is no sound stream, and soundCodec and samples play no part.
bool Encode(const char* path, AVCodecID videoCodec, AVCodecID soundCodec, int width, int height, int fps, int frames,
            void (*paint)(Picture&, int, int), const PlatWaveFormat* sound, const std::vector<int16_t>& samples) {
  Output out;
  if (avformat_alloc_output_context2(&out.format, nullptr, nullptr, path) < 0) return Fail("unknown container");
  const AVCodec* vc = avcodec_find_encoder(videoCodec);
  if (!vc) return Fail("no picture encoder");
  out.videoStream = avformat_new_stream(out.format, nullptr);
  out.video = avcodec_alloc_context3(vc);
  out.video->width = width;
  out.video->height = height;
  out.video->time_base = AVRational{1, fps};
  out.video->framerate = AVRational{fps, 1};
  out.video->pix_fmt = AV_PIX_FMT_YUV420P;
  out.video->gop_size = 12;
  // A quarter of a bit per pixel: 640 x 480 at 15 gives 1152000 bits a second.
  out.video->bit_rate = static_cast<int64_t>(width) * height * fps / 4;
  // Has to be set before the encoder is opened, because opening is what produces the global
  // header.
  if (out.format->oformat->flags & AVFMT_GLOBALHEADER) out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(out.video, vc, nullptr) < 0) return Fail("picture encoder refused the settings");
  // Copied only after opening, so that the stream also gets the header data the encoder made.
  avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
  out.videoStream->time_base = out.video->time_base;

  if (sound) {
    const AVCodec* ac = avcodec_find_encoder(soundCodec);
    if (!ac) return Fail("no sound encoder");
    out.audioStream = avformat_new_stream(out.format, nullptr);
    out.audio = avcodec_alloc_context3(ac);
    out.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    out.audio->sample_rate = static_cast<int>(sound->samplesPerSec);
    av_channel_layout_default(&out.audio->ch_layout, sound->channels);
    out.audio->time_base = AVRational{1, out.audio->sample_rate};
    out.audio->bit_rate = 64000;
    if (avcodec_open2(out.audio, ac, nullptr) < 0) return Fail("sound encoder refused the settings");
    avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
    out.audioStream->time_base = out.audio->time_base;
  }
  if (avio_open(&out.format->pb, path, AVIO_FLAG_WRITE) < 0) return Fail("cannot write the file");
  // Every stream must exist by now, because the header describes them all.
  if (avformat_write_header(out.format, nullptr) < 0) return Fail("cannot write the header");

  // One buffer serves all frames; each painter covers every pixel, so nothing of the frame before
  // shows through.
  Picture picture{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  // BGR0 names the byte order in memory, which is how a 0x00RRGGBB word lies on a little-endian
  // machine.
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  AVFrame* yuv = av_frame_alloc();
  yuv->format = AV_PIX_FMT_YUV420P;
  yuv->width = width;
  yuv->height = height;
  av_frame_get_buffer(yuv, 0);
  AVFrame* pcm = av_frame_alloc();
  const int channels = sound ? sound->channels : 1;
  // Encoders of compressed sound take frames of their own size; PCM any size.
  const int chunk = out.audio && out.audio->frame_size > 0 ? out.audio->frame_size : 0;
  size_t soundAt = 0;  // sample frames sent
  const size_t total = samples.size() / channels;
  // Sends sound up to sample frame upTo. An encoder with a fixed frame size gets whole frames
  // only, and a remainder waits for the next call; on the last call it is filled up with silence.
  // With 88200 sample frames in chunks of 1152, the 77th carries 648 and 504 of silence.
  auto SendSound = [&](size_t upTo, bool last) {
    bool sent = true;
    while (sent && soundAt < upTo) {
      size_t n = chunk ? static_cast<size_t>(chunk) : upTo - soundAt;
      if (chunk && soundAt + n > upTo && !last) break;
      // This clears the frame's fields as well as its buffer, so format, rate, layout and count
      // are set again each time round.
      av_frame_unref(pcm);
      pcm->format = AV_SAMPLE_FMT_S16;
      pcm->sample_rate = out.audio->sample_rate;
      av_channel_layout_copy(&pcm->ch_layout, &out.audio->ch_layout);
      pcm->nb_samples = static_cast<int>(n);
      av_frame_get_buffer(pcm, 0);
      // upTo never exceeds total, so soundAt is below total here and the subtraction cannot wrap.
      const size_t have = std::min(n, total - soundAt);
      std::memset(pcm->data[0], 0, n * channels * sizeof(int16_t));
      std::memcpy(pcm->data[0], samples.data() + soundAt * channels, have * channels * sizeof(int16_t));
      pcm->pts = static_cast<int64_t>(soundAt);
      soundAt += n;
      sent = avcodec_send_frame(out.audio, pcm) >= 0 && out.Drain(out.audio, out.audioStream);
    }
    return sent;
  };
  bool ok = true;
  for (int i = 0; i < frames && ok; ++i) {
    paint(picture, i, frames);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before sws_scale overwrites it.
    av_frame_make_writable(yuv);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(picture.pixels.data())};
    const int pitch[1] = {width * 4};
    sws_scale(sws, src, pitch, 0, height, yuv->data, yuv->linesize);
    yuv->pts = i;
    ok = avcodec_send_frame(out.video, yuv) >= 0 && out.Drain(out.video, out.videoStream);
    if (ok && sound) {
      const bool last = i + 1 == frames;
      // Sound follows each picture up to that picture's end, which keeps the two streams close
      // together in the file: at 44100 Hz and 15 frames a second, 2940 sample frames after the
      // first. The last picture takes all that is left.
      ok = SendSound(last ? total : std::min(total, static_cast<size_t>(i + 1) * sound->samplesPerSec / fps), last);
    }
  }
  av_frame_free(&pcm);
  av_frame_free(&yuv);
  sws_freeContext(sws);
  if (!ok) return Fail("encoding failed");
  // A null frame tells the encoder that no more input comes, so that it releases the pictures it
  // held back. This must happen before the trailer is written.
  avcodec_send_frame(out.video, nullptr);
  out.Drain(out.video, out.videoStream);
  if (out.audio) {
    avcodec_send_frame(out.audio, nullptr);
    out.Drain(out.audio, out.audioStream);
  }
  if (av_write_trailer(out.format) < 0) return Fail("cannot finish the file");
  return true;
}

// Fills samples only on success, with the channels interleaved as in the file. The checks run in
// order and stop at the first that fails, so the format is read only from a parsed file.
bool ReadMusic(const char* path, PlatWaveFormat* format, std::vector<int16_t>* samples) {
  qSndWav wav;
  qSndWavInit(&wav, path, 1);
  const bool ok = wav.loaded && qSndWavParse(&wav) && qSndWavFormat(&wav, format) && format->bitsPerSample == 16 &&
                  format->channels >= 1 && format->channels <= 2;
  if (ok) {
    samples->resize(static_cast<size_t>(wav.dataLength) / 2);
    // Builds each sample from two bytes, low byte first, whatever the host's byte order: 0x34 0x12
    // gives 0x1234.
    for (size_t i = 0; i < samples->size(); ++i)
      (*samples)[i] = static_cast<int16_t>(wav.data[2 * i] | wav.data[2 * i + 1] << 8);
  }
  // Runs on failure too; the samples have been copied out by then.
  qSndWavFree(&wav);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "lightning" && argc == 3)
    return Encode(argv[2], AV_CODEC_ID_MPEG4, AV_CODEC_ID_NONE, 268, 58, 15, 15, PaintLightning, nullptr, {}) ? 0 : 1;
  if ((kind != "intro" && kind != "clip") || argc != 4) {
    std::fprintf(stderr,
                 "usage: moviegen intro OUT.avi MUSIC.wav | moviegen clip OUT.mpg MUSIC.wav | "
                 "moviegen lightning OUT.avi\n");
    return 2;
  }
  PlatWaveFormat format{};
  std::vector<int16_t> samples;
  if (!ReadMusic(argv[3], &format, &samples)) {
    std::fprintf(stderr, "moviegen: %s: not a 16-bit PCM WAV file\n", argv[3]);
    return 1;
  }
  if (kind == "intro") {
    const int fps = 15;
    const size_t perSecond = static_cast<size_t>(format.samplesPerSec) * format.channels;
    // Rounds up so that the pictures do not end before the music, with one second as the least:
    // 10.01 seconds make 150.15 frames, hence 151. Both counts include all channels, so the
    // channel count cancels out.
    const int frames = std::max(fps, static_cast<int>((samples.size() * fps + perSecond - 1) / perSecond));
    return Encode(argv[2], AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_S16LE, 640, 480, fps, frames, PaintIntro, &format,
                  samples) ? 0 : 1;
  }
  // Two seconds of the music under the clip.
  samples.resize(std::min(samples.size(), static_cast<size_t>(2 * format.samplesPerSec) * format.channels));
  // 50 frames at 25 a second make the two seconds that the music was cut to.
  return Encode(argv[2], AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2, 320, 240, 25, 50, PaintClip, &format, samples)
             ? 0 : 1;
}
