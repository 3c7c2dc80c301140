// The AVI stream: a movie's pictures decoded into the screen format, its sound
// track played through the sound module, the picture following the sound.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "plat_movie.h"
#include "qError.h"
#include "qFMV.h"
#include "qImage.h"
#include "qSound.h"
#include "qVideo.h"

namespace {

// Decoding is guarded per process: the 2-D pages and a script may share the
// decoder libraries' scaler state.
std::mutex s_decodeLock;

// The copy includes the terminator and belongs to the caller; it comes from malloc, so the
// destructor releases m_file with std::free.
char* Dup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

// A green mask of 0x3E0 covers bits 5 to 9, five bits, so the screen is 555; any other mask is
// taken as 565.
PlatMoviePixels ScreenPixels() {
  uint32_t red = 0, green = 0, blue = 0;
  qVidScreenMasks(&red, &green, &blue);
  return green == 0x3E0 ? PLAT_MOVIE_RGB555 : PLAT_MOVIE_RGB565;
}

}  // namespace

CQAviStream::CQAviStream(const char* file, int streaming) : m_streaming(streaming) {
  m_file = Dup(file ? file : "");
  std::string error;
  m_movie = platMovieOpen(m_file, &error);
  // OpenSound and OpenPictures both read m_movie, so a movie that did not open must not reach
  // them.
  if (!m_movie) {
    Q_DATA_FAULT("movie %s", error.c_str());
    return;
  }
  OpenSound();
  OpenPictures();
}

CQAviStream::~CQAviStream() {
  // The voice plays out of m_sound, so it has to stop before that buffer is freed.
  if (m_voice) qSndStop(m_voice);
  qSndFreeStreamBuffer(m_sound);
  qImgFree(m_image);
  platMovieClose(m_movie);
  std::free(m_file);
}

int CQAviStream::Width() const { return m_image ? m_image->width : 0; }
int CQAviStream::Height() const { return m_image ? m_image->height : 0; }

void CQAviStream::SetKeyed(int keyed) {
  if (!m_image) return;
  // Only the transparency bit changes; the 16-bit and pixel ownership bits set by OpenPictures
  // must survive.
  m_image->flags = static_cast<uint8_t>(keyed ? (m_image->flags | Q_IMG_TRANSPARENT) : (m_image->flags & ~Q_IMG_TRANSPARENT));
}

void CQAviStream::OpenSound() {
  const PlatMovieInfo& info = platMovieInfo(m_movie);
  if (info.sampleRate <= 0) return;
  PlatWaveFormat format{};
  format.formatTag = PLAT_WAVE_FORMAT_PCM;
  format.channels = static_cast<uint16_t>(info.channels);
  format.samplesPerSec = static_cast<uint32_t>(info.sampleRate);
  format.bitsPerSample = 16;
  format.blockAlign = static_cast<uint16_t>(2 * info.channels);
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  m_blockAlign = format.blockAlign;
  m_sampleRate = info.sampleRate;
  std::vector<int16_t> samples;
  if (m_streaming) {
    // A ring of two halves of half a second each.
    const int half = std::max(1, info.sampleRate / 2);
    // The ring starts as silence, so a track shorter than the ring is padded. At 22050 Hz stereo a
    // half is 11025 frames and the ring is 88200 bytes.
    samples.assign(static_cast<size_t>(half) * 2 * info.channels, 0);
    platMovieReadAudio(m_movie, samples.data(), half * 2);
    // Both halves are filled, the second one last. FrameFromSound therefore leaves the ring alone
    // until play enters half 1.
    m_filledHalf = 1;
  } else {
    std::vector<int16_t> block(static_cast<size_t>(info.sampleRate) * info.channels);
    int n;
    // Reads up to a second at a time and keeps only the frames delivered, until the reader has no
    // more.
    while ((n = platMovieReadAudio(m_movie, block.data(), info.sampleRate)) > 0)
      samples.insert(samples.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(n) * info.channels);
  }
  if (samples.empty()) return;
  m_bufferBytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  m_sound = qSndNewStreamBuffer(&format, samples.data(), m_bufferBytes);
  if (!m_sound) return;  // no sound device: the picture keeps its own time
  // A whole track must stop at its end, because PlayedSamples takes the stop to mean that
  // everything was played.
  if (!m_streaming) m_sound->flags &= ~Q_SND_LOOPED;
  m_firstPlay = 1;
}

void CQAviStream::OpenPictures() {
  const PlatMovieInfo& info = platMovieInfo(m_movie);
  if (info.width <= 0 || info.frameCount <= 0) {
    Q_DATA_FAULT("movie %s has no pictures", m_file);
    return;
  }
  m_frameCount = info.frameCount;
  m_fps = static_cast<double>(info.rateNum) / info.rateDen;
  m_msPerFrame = static_cast<int>(std::lround(1000.0 / m_fps));
  m_image = qImgNew();
  qImgSetSize(m_image, info.width, info.height);
  qImgSetPixels(m_image, std::calloc(static_cast<size_t>(info.width) * info.height, 2), nullptr);
  m_image->flags = Q_IMG_16BIT | Q_IMG_OWNS_PIXELS;
}

void CQAviStream::RefillHalf(int half) {
  const uint32_t halfBytes = m_bufferBytes / 2;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t b1 = 0, b2 = 0;
  // If the lock fails m_filledHalf stays as it was, so the next FrameFromSound in the same half
  // tries again.
  if (qSndLockBuffer(m_sound, half * halfBytes, halfBytes, &p1, &b1, &p2, &b2) != 1) return;
  const int frames = static_cast<int>(b1 / m_blockAlign);
  const int got = platMovieReadAudio(m_movie, static_cast<int16_t*>(p1), frames);
  // Frames the track could not supply become silence; otherwise the ring would repeat old sound
  // after the end.
  std::memset(static_cast<uint8_t*>(p1) + static_cast<size_t>(got) * m_blockAlign, 0,
              static_cast<size_t>(frames - got) * m_blockAlign);
  qSndUnlockBuffer(m_sound, p1, b1, p2, b2);
  m_filledHalf = half;
}

int64_t CQAviStream::PlayedSamples() {
  if (!m_sound || !m_voice) return 0;
  const uint32_t position = qSndBufferPosition(m_sound);
  if (m_streaming) {
    // The ring wraps: with 88200 bytes, going from 80000 to 5000 adds 8200 + 5000 = 13200. A full
    // turn between two calls cannot be seen, so calls must come more often than the ring lasts.
    m_playedBytes += position >= m_lastPosition ? position - m_lastPosition : m_bufferBytes - m_lastPosition + position;
  } else if (position > m_lastPosition || qSndIsPlaying(m_voice)) {
    m_playedBytes += position >= m_lastPosition ? position - m_lastPosition : 0;
  } else {
    m_playedBytes = m_bufferBytes;  // a whole track that stopped has played to its end
  }
  m_lastPosition = position;
  return m_playedBytes / m_blockAlign;
}

int CQAviStream::FrameFromSound() {
  // This must come first, as it updates m_lastPosition, from which the playing half is worked out
  // below.
  const int64_t samples = PlayedSamples();
  if (m_streaming) {
    // The half the play position has left is written with what follows.
    const int playingHalf = m_lastPosition >= m_bufferBytes / 2 ? 1 : 0;
    if (playingHalf == m_filledHalf) RefillHalf(1 - playingHalf);
  }
  // Sound time becomes a picture number: 44100 samples at 22050 Hz and 15 pictures a second give
  // picture 30.
  return static_cast<int>(static_cast<double>(samples) * m_fps / m_sampleRate);
}

// With sound the index is ignored and the play position picks the picture; without it, -1
// continues at m_current. The result is the next picture's index, and 0 also stands for failure or
// the end.
int CQAviStream::DecodeFrame(int index) {
  if (!IsOpen()) return 0;
  if (m_sound) {
    if (m_firstPlay) {
      m_firstPlay = 0;
      m_voice = qSndPlay(m_sound, 1.0f);
      if (!m_voice) {
        // A sound that cannot play cannot lead the picture: it keeps its own time.
        qSndFreeStreamBuffer(m_sound);
        m_sound = nullptr;
        // m_sound is null now, so this second call takes the silent path and cannot recurse again.
        return DecodeFrame(index);
      }
      m_lastPosition = 0;
      m_playedBytes = 0;
      m_current = 0;
    } else {
      m_current = FrameFromSound();
    }
  } else if (index != -1) {
    m_current = index;
  }
  if (m_current >= m_frameCount) return 0;
  if (m_current < 0) m_current = 0;
  std::string error;
  bool ok;
  {
    std::lock_guard<std::mutex> hold(s_decodeLock);
    ok = platMovieReadFrame(m_movie, m_current, ScreenPixels(), m_image->pixels, m_image->width * 2, &error);
  }
  if (!ok) {
    Q_DATA_FAULT("movie %s", error.c_str());
    return 0;
  }
  // Wraps after the last picture: with 100 pictures, decoding 99 returns 0.
  m_current = m_current + 1 >= m_frameCount ? 0 : m_current + 1;
  return m_current;
}
