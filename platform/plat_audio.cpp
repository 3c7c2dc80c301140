// Software mixer on SDL audio: every playing secondary buffer of every device
// is resampled, scaled and summed into the one host output.
#include "plat_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Keeps the devices and their buffers in one process-wide list, and lets SDL's audio thread pull
// finished blocks from it through a callback. The first device created opens the host output and
// releasing the last one closes it; in between, buffers are created, filled through lock and
// unlock, and played. Each block walks that list, sums the playing voices into a stereo float
// buffer and converts the sum to the output format. The functions share their state under one
// mutex, and helpers whose names end in Locked expect the caller to hold it.
struct PlatSoundBuffer {
  PlatSound* device = nullptr;
  bool primary = false;
  uint32_t flags = 0;
  PlatWaveFormat format{};
  // Shared with every duplicate, so the sample memory goes when the last buffer using it is
  // deleted.
  std::shared_ptr<std::vector<uint8_t>> samples;
  // Whole frames in samples. It stays 0 for a primary buffer, which has no samples.
  uint32_t frames = 0;
  bool playing = false;
  bool looping = false;
  // The high 32 bits are the frame index and the low 32 bits the fraction towards the next frame:
  // frame 2 and a half is 0x2_80000000.
  uint64_t cursor = 0;        // position in frames, 32.32 fixed point
  // Volume and pan are in hundredths of a decibel, and 0 leaves the samples unchanged.
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;     // 0: the format's rate
};

// Owns its buffers: releasing the device deletes those still in the list. The primary buffer is in
// that list too, and the extra pointer is cleared when it is deleted.
struct PlatSound {
  int level = 0;
  PlatWindow* window = nullptr;
  PlatSoundBuffer* primary = nullptr;
  std::vector<PlatSoundBuffer*> buffers;
};

namespace {

// The rate fields follow from the others: 2 channels of 2 bytes make a 4-byte frame, and 44100 of
// them make 176400 bytes per second.
constexpr PlatWaveFormat kDefaultOutput{PLAT_WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16};

// Guards every device, buffer and the output format; the host's audio thread
// takes it for each block it mixes. The host device is closed only with the
// lock released, because closing waits for that thread.
std::mutex s_mutex;
std::vector<PlatSound*> s_devices;
// 0 means no open output; SDL does not give that id to an opened device.
SDL_AudioDeviceID s_output = 0;
PlatWaveFormat s_format = kDefaultOutput;
// Kept apart from the SDL pause state so that an output reopened for a new format stays paused
// while a hold is in force.
bool s_held = false;
// Scratch sum for one block, kept between blocks so its memory is reused.
std::vector<float> s_mix;

// A program that ends without releasing its sound device would leave the
// host's audio thread mixing from the statics above while they are destroyed:
// this one is destroyed first and stops that thread.
struct OutputStopper {
  ~OutputStopper() {
    SDL_AudioDeviceID closing = 0;
    {
      std::lock_guard<std::mutex> lock(s_mutex);
      closing = s_output;
      s_output = 0;
    }
    if (closing) SDL_CloseAudioDevice(closing);
  }
} s_outputStopper;

// The mixer steps through samples by blockAlign and the callback divides by it, so it must agree
// with the channels and bits: 16-bit stereo needs 2 * 16 / 8 = 4. avgBytesPerSec is not checked.
bool ValidPcm(const PlatWaveFormat& f) {
  return f.formatTag == PLAT_WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= PLAT_SNDFREQ_MIN &&
         f.samplesPerSec <= PLAT_SNDFREQ_MAX && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

// Linear gain of an attenuation in hundredths of a decibel.
float Gain(int32_t hundredthsDb) {
  // The lowest setting is true silence; the formula alone would still leave a tiny gain of
  // 0.00001.
  if (hundredthsDb <= PLAT_SNDVOLUME_MIN) return 0.0f;
  // 2000 hundredths are 20 dB, a factor of ten in amplitude: -2000 gives 0.1, and 0 gives 1.
  return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

// Scales a sample to -1 up to just under 1. An 8-bit sample is unsigned around 128, so 128 gives 0
// and 0 gives -1. A 16-bit sample is put together from its low byte first, whatever the host's
// byte order, so bytes 00 80 give -32768 and thus -1.
float ReadSample(const uint8_t* frame, int bits, int channel) {
  if (bits == 8) return (static_cast<float>(frame[channel]) - 128.0f) / 128.0f;
  const uint8_t* p = frame + channel * 2;
  return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
}

// Leaves the cursor alone, so a stopped buffer that is played again goes on from where it was.
void StopLocked(PlatSoundBuffer* b) {
  b->playing = false;
  b->looping = false;
}

// Adds `frames` output frames of one voice into the stereo sum and moves its
// play cursor on.
void MixVoice(PlatSoundBuffer* b, float* sum, int frames) {
  // Without a frame there is nothing to read, and the modulo by end further down would divide by
  // zero.
  if (b->frames == 0) {
    StopLocked(b);
    return;
  }
  const uint8_t* data = b->samples->data();
  const int bits = b->format.bitsPerSample;
  const int align = b->format.blockAlign;
  const bool stereo = b->format.channels == 2;
  const float gain = Gain(b->volume);
  // Pan only weakens the opposite side. A pan of 2000 scales the left by Gain(-2000) = 0.1 and
  // leaves the right at the volume's gain.
  const float left = gain * (b->pan > 0 ? Gain(-b->pan) : 1.0f);
  const float right = gain * (b->pan < 0 ? Gain(b->pan) : 1.0f);
  const uint32_t rate = b->frequency ? b->frequency : b->format.samplesPerSec;
  // Source frames per output frame in 32.32 fixed point. A 22050 Hz buffer on a 44100 Hz output
  // advances by 0x80000000, half a frame, so each source frame spans two output frames.
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / s_format.samplesPerSec;
  const uint64_t end = static_cast<uint64_t>(b->frames) << 32;
  for (int i = 0; i < frames; ++i) {
    uint32_t index = static_cast<uint32_t>(b->cursor >> 32);
    // The last frame blends into the first when looping, which keeps the seam smooth. Otherwise it
    // blends with itself, so nothing past the end is read.
    uint32_t next = index + 1 < b->frames ? index + 1 : (b->looping ? 0 : index);
    float t = static_cast<float>(b->cursor & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    const uint8_t* f0 = data + static_cast<size_t>(index) * align;
    const uint8_t* f1 = data + static_cast<size_t>(next) * align;
    float l0 = ReadSample(f0, bits, 0), l1 = ReadSample(f1, bits, 0);
    // A mono voice feeds the same sample to both sides; pan still applies afterwards.
    float r0 = stereo ? ReadSample(f0, bits, 1) : l0, r1 = stereo ? ReadSample(f1, bits, 1) : l1;
    sum[2 * i] += (l0 + (l1 - l0) * t) * left;
    sum[2 * i + 1] += (r0 + (r1 - r0) * t) * right;
    b->cursor += step;
    // A one-shot voice stops here and rewinds, so the next play starts at the beginning. The rest
    // of its block keeps what the other voices add.
    if (b->cursor >= end) {
      if (!b->looping) {
        StopLocked(b);
        b->cursor = 0;
        return;
      }
      // The remainder keeps the overshoot, so the loop holds its pitch. It also covers a step
      // longer than the whole buffer, where one subtraction would not be enough.
      b->cursor %= end;
    }
  }
}

// Mixes `frames` frames in the output format into `out`.
void MixLocked(uint8_t* out, int frames) {
  // The sum has two floats per frame even for a mono output, because MixVoice writes left and
  // right in every case.
  s_mix.assign(static_cast<size_t>(frames) * 2, 0.0f);
  for (PlatSound* d : s_devices)
    for (PlatSoundBuffer* b : d->buffers)
      if (b->playing && !b->primary) MixVoice(b, s_mix.data(), frames);
  for (int i = 0; i < frames; ++i) {
    // Several loud voices can add up past full scale. Clamping clips them, where the integer
    // conversion below would wrap round into noise.
    float l = std::clamp(s_mix[2 * i], -1.0f, 1.0f);
    float r = std::clamp(s_mix[2 * i + 1], -1.0f, 1.0f);
    float v[2] = {l, r};
    int channels = s_format.channels;
    // Mono output is the average of both sides, so it stays within -1 to 1.
    if (channels == 1) v[0] = (l + r) * 0.5f;
    for (int c = 0; c < channels; ++c) {
      if (s_format.bitsPerSample == 8) {
        *out++ = static_cast<uint8_t>(128 + std::lrint(v[c] * 127.0f));
      } else {
        // Scaling by 32767 keeps both ends in range: 1 gives 32767 and -1 gives -32767. The bytes
        // are then written low first, matching AUDIO_S16LSB.
        int16_t s = static_cast<int16_t>(std::lrint(v[c] * 32767.0f));
        *out++ = static_cast<uint8_t>(s & 0xFF);
        *out++ = static_cast<uint8_t>((s >> 8) & 0xFF);
      }
    }
  }
}

// Runs on SDL's audio thread. Bytes left after the last whole frame are set to zero, so no part of
// the stream is left unwritten.
void SDLCALL OutputCallback(void*, Uint8* stream, int len) {
  std::lock_guard<std::mutex> lock(s_mutex);
  int frames = len / s_format.blockAlign;
  MixLocked(stream, frames);
  std::memset(stream + frames * s_format.blockAlign, 0, static_cast<size_t>(len - frames * s_format.blockAlign));
}

// Opens the host output in the current format, paused; 0 when the host has
// none. The caller starts it with the lock released (StartOutput).
SDL_AudioDeviceID OpenOutputLocked() {
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(s_format.samplesPerSec);
  want.format = s_format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(s_format.channels);
  // Keeps the block length near 23 ms at the common rates: 1024 frames at 44100 Hz or 512 at 22050
  // Hz.
  want.samples = s_format.samplesPerSec > 22050 ? 1024 : 512;
  want.callback = OutputCallback;
  // The final 0 allows no changes to the wanted format. SDL converts if the hardware differs, so
  // the callback can rely on s_format.
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    std::fprintf(stderr, "sound: no audio output (%s)\n", SDL_GetError());
    std::fflush(stderr);
    return 0;
  }
  return id;
}

// Un-pausing takes the host's device lock, under which the audio thread takes
// ours for each block: it is done without ours held, so the two locks are
// always taken in the same order.
void StartOutput() {
  SDL_AudioDeviceID output = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // While held, output stays 0 and the device remains paused until platSoundHoldOutput(false)
    // starts it.
    if (!s_held) output = s_output;
  }
  if (output) SDL_PauseAudioDevice(output, 0);
}

bool StartHostLocked() {
  // Has to be set before SDL is initialised; it keeps SDL from installing its own SIGINT and
  // SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sound: no audio driver (%s)\n", SDL_GetError());
    std::fflush(stderr);
    return false;
  }
  // A format chosen during an earlier run of devices is not carried over to a new first device.
  s_format = kDefaultOutput;
  s_output = OpenOutputLocked();
  if (s_output == 0) {
    // Balances the SDL_InitSubSystem above, since SDL counts those calls.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

PlatSoundBuffer* NewBufferLocked(PlatSound* device) {
  auto* b = new PlatSoundBuffer;
  b->device = device;
  device->buffers.push_back(b);
  return b;
}

// Takes the buffer out of the device's list before freeing it, so the next mix cannot reach it.
// Clearing the primary pointer lets a later request create a new one.
void DeleteBufferLocked(PlatSoundBuffer* b) {
  auto& list = b->device->buffers;
  list.erase(std::remove(list.begin(), list.end(), b), list.end());
  if (b->device->primary == b) b->device->primary = nullptr;
  delete b;
}

// A control of 0 asks only that the buffer is a secondary one; otherwise its creation flags must
// include that control.
int32_t CheckSecondary(PlatSoundBuffer* b, uint32_t control) {
  if (!b) return PLAT_SNDERR_INVALIDPARAM;
  if (b->primary || (control && !(b->flags & control))) return PLAT_SNDERR_CONTROLUNAVAIL;
  return PLAT_SND_OK;
}

// Volume, pan and frequency are controls a secondary buffer has only when it
// was created with them. A missing control is reported before a bad value; the
// mixer reads them under the lock, so they are written and read under it too.
template <typename T>
int32_t SetControl(PlatSoundBuffer* b, uint32_t control, T PlatSoundBuffer::*field, T value, bool valid) {
  if (int32_t r = CheckSecondary(b, control)) return r;
  if (!valid) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  b->*field = value;
  return PLAT_SND_OK;
}

// The reader is passed in so that a getter can return a derived value, as the frequency getter
// does for 0.
template <typename T, typename Read>
int32_t GetControl(PlatSoundBuffer* b, uint32_t control, T* out, Read read) {
  if (int32_t r = CheckSecondary(b, control)) return r;
  if (!out) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  *out = read(*b);
  return PLAT_SND_OK;
}

}  // namespace

int32_t platSoundCreate(PlatSound** out) {
  if (!out) return PLAT_SNDERR_INVALIDPARAM;
  *out = nullptr;
  bool started = false;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Only the first device opens the host output. If that fails, no device is created and *out
    // stays null.
    if (s_devices.empty()) {
      if (!StartHostLocked()) return PLAT_SNDERR_NODRIVER;
      started = true;
    }
    auto* d = new PlatSound;
    s_devices.push_back(d);
    *out = d;
  }
  if (started) StartOutput();
  return PLAT_SND_OK;
}

void platSoundRelease(PlatSound* device) {
  SDL_AudioDeviceID closing = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // The pointer is looked up before it is used, so null or a device not in the list is ignored.
    auto it = std::find(s_devices.begin(), s_devices.end(), device);
    if (it == s_devices.end()) return;
    while (!device->buffers.empty()) DeleteBufferLocked(device->buffers.back());
    s_devices.erase(it);
    delete device;
    if (s_devices.empty()) {
      closing = s_output;
      s_output = 0;
    }
  }
  // Closing waits for the audio thread, which may itself be waiting for s_mutex, so it must come
  // after the block above has released it.
  if (closing) {
    SDL_CloseAudioDevice(closing);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

// The level decides whether platSoundBufferSetFormat may change the output; the window is only
// stored.
int32_t platSoundSetCooperativeLevel(PlatSound* device, PlatWindow* window, int level) {
  if (!device || level < PLAT_SNDCOOP_NORMAL || level > PLAT_SNDCOOP_EXCLUSIVE) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  device->level = level;
  device->window = window;
  return PLAT_SND_OK;
}

int32_t platSoundGetCaps(PlatSound* device, PlatSoundCaps* caps) {
  if (!device || !caps || caps->size != sizeof(PlatSoundCaps)) return PLAT_SNDERR_INVALIDPARAM;
  std::memset(caps, 0, sizeof *caps);
  // The memset has just cleared the size the caller filled in, so it is written back.
  caps->size = sizeof(PlatSoundCaps);
  caps->flags = PLAT_SNDCAPS_PRIMARYMONO | PLAT_SNDCAPS_PRIMARYSTEREO | PLAT_SNDCAPS_PRIMARY8BIT |
                PLAT_SNDCAPS_PRIMARY16BIT | PLAT_SNDCAPS_CONTINUOUSRATE | PLAT_SNDCAPS_EMULDRIVER |
                PLAT_SNDCAPS_SECONDARYMONO | PLAT_SNDCAPS_SECONDARYSTEREO | PLAT_SNDCAPS_SECONDARY8BIT |
                PLAT_SNDCAPS_SECONDARY16BIT;
  caps->minSecondarySampleRate = PLAT_SNDFREQ_MIN;
  caps->maxSecondarySampleRate = PLAT_SNDFREQ_MAX;
  caps->primaryBuffers = 1;
  return PLAT_SND_OK;
}

int32_t platSoundCreateBuffer(PlatSound* device, const PlatSoundBufferDesc* desc, PlatSoundBuffer** out) {
  if (!device || !desc || !out) return PLAT_SNDERR_INVALIDPARAM;
  *out = nullptr;
  std::lock_guard<std::mutex> lock(s_mutex);
  if (desc->flags & PLAT_SNDBUF_PRIMARYBUFFER) {
    if (desc->bytes != 0 || desc->format) return PLAT_SNDERR_INVALIDPARAM;
    // A device has at most one primary buffer. A repeated request returns the same object with the
    // new flags.
    if (!device->primary) {
      device->primary = NewBufferLocked(device);
      device->primary->primary = true;
    }
    device->primary->flags = desc->flags;
    *out = device->primary;
    return PLAT_SND_OK;
  }
  if (!desc->format || !ValidPcm(*desc->format)) return PLAT_SNDERR_BADFORMAT;
  if (desc->bytes < desc->format->blockAlign) return PLAT_SNDERR_INVALIDPARAM;
  PlatSoundBuffer* b = NewBufferLocked(device);
  b->flags = desc->flags;
  b->format = *desc->format;
  // New samples are silence, which is 128 for unsigned 8-bit and 0 for signed 16-bit.
  b->samples = std::make_shared<std::vector<uint8_t>>(desc->bytes, b->format.bitsPerSample == 8 ? 128 : 0);
  // A partial frame at the end is not counted: 10 bytes of 4-byte frames make 2 frames.
  b->frames = desc->bytes / b->format.blockAlign;
  *out = b;
  return PLAT_SND_OK;
}

int32_t platSoundDuplicateBuffer(PlatSound* device, PlatSoundBuffer* original, PlatSoundBuffer** out) {
  if (!device || !original || !out) return PLAT_SNDERR_INVALIDPARAM;
  *out = nullptr;
  if (original->primary) return PLAT_SNDERR_INVALIDCALL;
  std::lock_guard<std::mutex> lock(s_mutex);
  PlatSoundBuffer* b = NewBufferLocked(device);
  b->flags = original->flags;
  b->format = original->format;
  // Copies the pointer, not the samples, so data written through either buffer is heard in both.
  // The cursor and playing state are not copied: the duplicate starts stopped at frame 0.
  b->samples = original->samples;
  b->frames = original->frames;
  b->volume = original->volume;
  b->pan = original->pan;
  b->frequency = original->frequency;
  *out = b;
  return PLAT_SND_OK;
}

void platSoundBufferRelease(PlatSoundBuffer* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lock(s_mutex);
  DeleteBufferLocked(buffer);
}

int32_t platSoundBufferGetFormat(PlatSoundBuffer* buffer, PlatWaveFormat* format, uint32_t size,
                                 uint32_t* written) {
  if (!buffer) return PLAT_SNDERR_INVALIDPARAM;
  // Written before the format is looked at, so a caller can pass a null format to learn the size
  // first.
  if (written) *written = sizeof(PlatWaveFormat);
  if (!format) return written ? PLAT_SND_OK : PLAT_SNDERR_INVALIDPARAM;
  if (size < sizeof(PlatWaveFormat)) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  *format = buffer->primary ? s_format : buffer->format;
  return PLAT_SND_OK;
}

int32_t platSoundBufferSetFormat(PlatSoundBuffer* buffer, const PlatWaveFormat* format) {
  if (!buffer || !format) return PLAT_SNDERR_INVALIDPARAM;
  if (!buffer->primary) return PLAT_SNDERR_INVALIDCALL;
  if (!ValidPcm(*format)) return PLAT_SNDERR_BADFORMAT;
  SDL_AudioDeviceID closing = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (buffer->device->level < PLAT_SNDCOOP_PRIORITY) return PLAT_SNDERR_PRIOLEVELNEEDED;
    // An unchanged format returns early and avoids the gap in the sound that closing and reopening
    // would cause.
    if (std::memcmp(format, &s_format, sizeof s_format) == 0) return PLAT_SND_OK;
    closing = s_output;
    s_output = 0;
  }
  // The output is closed between two locked sections, because the close waits for an audio thread
  // that may need the lock. With s_output already 0, nobody else uses the closing id.
  if (closing) SDL_CloseAudioDevice(closing);
  int32_t result = PLAT_SND_OK;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    PlatWaveFormat previous = s_format;
    s_format = *format;
    s_output = OpenOutputLocked();
    if (s_output == 0) {
      // If the host refuses the new format, the previous one is reopened, and the caller gets
      // BADFORMAT.
      s_format = previous;
      s_output = OpenOutputLocked();
      result = PLAT_SNDERR_BADFORMAT;
    }
  }
  StartOutput();
  return result;
}

int32_t platSoundBufferPlay(PlatSoundBuffer* buffer, uint32_t flags) {
  if (!buffer) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The primary buffer has no samples of its own; playing it succeeds and changes nothing.
  if (buffer->primary) return PLAT_SND_OK;
  buffer->playing = true;
  // The cursor is not touched, so playing a buffer that is already playing only updates its loop
  // flag.
  buffer->looping = (flags & PLAT_SNDPLAY_LOOPING) != 0;
  return PLAT_SND_OK;
}

int32_t platSoundBufferStop(PlatSoundBuffer* buffer) {
  if (!buffer) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  StopLocked(buffer);
  return PLAT_SND_OK;
}

int32_t platSoundBufferGetStatus(PlatSoundBuffer* buffer, uint32_t* status) {
  if (!buffer || !status) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  *status = (buffer->primary || buffer->playing) ? uint32_t{PLAT_SNDSTATUS_PLAYING} : 0u;
  if (buffer->playing && buffer->looping) *status |= PLAT_SNDSTATUS_LOOPING;
  return PLAT_SND_OK;
}

// Samples live in ordinary memory and are not lost, so there is nothing to restore beyond the null
// check.
int32_t platSoundBufferRestore(PlatSoundBuffer* buffer) {
  return buffer ? PLAT_SND_OK : PLAT_SNDERR_INVALIDPARAM;
}

int32_t platSoundBufferSetVolume(PlatSoundBuffer* buffer, int32_t volume) {
  return SetControl(buffer, PLAT_SNDBUF_CTRLVOLUME, &PlatSoundBuffer::volume, volume,
                    volume >= PLAT_SNDVOLUME_MIN && volume <= PLAT_SNDVOLUME_MAX);
}

int32_t platSoundBufferGetVolume(PlatSoundBuffer* buffer, int32_t* volume) {
  return GetControl(buffer, PLAT_SNDBUF_CTRLVOLUME, volume, [](const PlatSoundBuffer& b) { return b.volume; });
}

int32_t platSoundBufferSetPan(PlatSoundBuffer* buffer, int32_t pan) {
  return SetControl(buffer, PLAT_SNDBUF_CTRLPAN, &PlatSoundBuffer::pan, pan,
                    pan >= PLAT_SNDPAN_LEFT && pan <= PLAT_SNDPAN_RIGHT);
}

int32_t platSoundBufferGetPan(PlatSoundBuffer* buffer, int32_t* pan) {
  return GetControl(buffer, PLAT_SNDBUF_CTRLPAN, pan, [](const PlatSoundBuffer& b) { return b.pan; });
}

int32_t platSoundBufferSetFrequency(PlatSoundBuffer* buffer, uint32_t frequency) {
  return SetControl(buffer, PLAT_SNDBUF_CTRLFREQUENCY, &PlatSoundBuffer::frequency, frequency,
                    frequency == PLAT_SNDFREQ_ORIGINAL ||
                        (frequency >= PLAT_SNDFREQ_MIN && frequency <= PLAT_SNDFREQ_MAX));
}

// 0 stands for the format's own rate, which is what the buffer plays at.
int32_t platSoundBufferGetFrequency(PlatSoundBuffer* buffer, uint32_t* frequency) {
  return GetControl(buffer, PLAT_SNDBUF_CTRLFREQUENCY, frequency,
                    [](const PlatSoundBuffer& b) { return b.frequency ? b.frequency : b.format.samplesPerSec; });
}

int32_t platSoundBufferSetCurrentPosition(PlatSoundBuffer* buffer, uint32_t bytes) {
  if (int32_t r = CheckSecondary(buffer, 0)) return r;
  std::lock_guard<std::mutex> lock(s_mutex);
  if (bytes >= buffer->samples->size()) return PLAT_SNDERR_INVALIDPARAM;
  // The byte offset is rounded down to a whole frame and the fraction cleared: byte 10 with 4-byte
  // frames becomes frame 2.
  buffer->cursor = static_cast<uint64_t>(bytes / buffer->format.blockAlign) << 32;
  return PLAT_SND_OK;
}

int32_t platSoundBufferGetCurrentPosition(PlatSoundBuffer* buffer, uint32_t* play, uint32_t* write) {
  if (int32_t r = CheckSecondary(buffer, 0)) return r;
  std::lock_guard<std::mutex> lock(s_mutex);
  // The fraction is dropped, so frame 2 and a half with 4-byte frames reports byte 8. Play and
  // write positions are the same value, and either pointer may be null.
  uint32_t at = static_cast<uint32_t>(buffer->cursor >> 32) * buffer->format.blockAlign;
  if (play) *play = at;
  if (write) *write = at;
  return PLAT_SND_OK;
}

int32_t platSoundBufferLock(PlatSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1,
                            uint32_t* bytes1, void** part2, uint32_t* bytes2) {
  // A primary buffer is reported here as an invalid call, since no control flag is involved.
  if (int32_t r = CheckSecondary(buffer, 0)) return r == PLAT_SNDERR_CONTROLUNAVAIL ? PLAT_SNDERR_INVALIDCALL : r;
  if (!part1 || !bytes1) return PLAT_SNDERR_INVALIDPARAM;
  std::lock_guard<std::mutex> lock(s_mutex);
  const uint32_t size = static_cast<uint32_t>(buffer->samples->size());
  if (bytes == 0 || offset >= size || bytes > size) return PLAT_SNDERR_INVALIDPARAM;
  // In a 100-byte buffer, offset 80 with 40 bytes gives 20 bytes from offset 80 as part one and 20
  // bytes from the start as part two.
  uint32_t first = std::min(bytes, size - offset);
  // A region that wraps is refused when the caller takes no second part, so it is never shortened
  // silently.
  if (first < bytes && (!part2 || !bytes2)) return PLAT_SNDERR_INVALIDPARAM;
  *part1 = buffer->samples->data() + offset;
  *bytes1 = first;
  if (part2) *part2 = first < bytes ? buffer->samples->data() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return PLAT_SND_OK;
}

// The parts point straight into the samples, so there is nothing to copy back; this only checks
// that they lie within the buffer.
int32_t platSoundBufferUnlock(PlatSoundBuffer* buffer, void* part1, uint32_t bytes1, void* part2,
                              uint32_t bytes2) {
  if (int32_t r = CheckSecondary(buffer, 0)) return r == PLAT_SNDERR_CONTROLUNAVAIL ? PLAT_SNDERR_INVALIDCALL : r;
  std::lock_guard<std::mutex> lock(s_mutex);
  const uint8_t* begin = buffer->samples->data();
  const uint8_t* end = begin + buffer->samples->size();
  auto inside = [&](void* p, uint32_t n) {
    auto* q = static_cast<const uint8_t*>(p);
    // The pointer is checked against both ends before the subtraction, so end - q cannot be
    // negative when it is cast to an unsigned size.
    return n == 0 || (q >= begin && q <= end && n <= static_cast<size_t>(end - q));
  };
  if (!part1 || !inside(part1, bytes1) || (part2 && !inside(part2, bytes2))) return PLAT_SNDERR_INVALIDPARAM;
  return PLAT_SND_OK;
}

void platSoundHoldOutput(bool hold) {
  SDL_AudioDeviceID output = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Stored even when no output is open, so StartOutput honours it for one opened later.
    s_held = hold;
    output = s_output;
  }
  // Pausing waits for a block in progress, which needs the lock.
  if (output) SDL_PauseAudioDevice(output, hold ? 1 : 0);
}

// The caller's memory must hold frames * blockAlign bytes; 441 frames in the default format need
// 1764. The voices' cursors move on just as they do for a host block, so successive calls return
// successive sound.
int platSoundMixOutput(void* out, int frames) {
  if (!out || frames <= 0) return 0;
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_devices.empty()) return 0;
  MixLocked(static_cast<uint8_t*>(out), frames);
  return frames * s_format.blockAlign;
}

// A null format just asks whether a device exists.
bool platSoundOutputFormat(PlatWaveFormat* format) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_devices.empty()) return false;
  if (format) *format = s_format;
  return true;
}
