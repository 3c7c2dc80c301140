// Sound output: a software mixer on the host's audio output, shaped like the
// sound device the engine was written against. A device hands out a primary
// buffer (the output format) and secondary buffers of PCM samples; each
// playing secondary buffer is a voice with its own volume, pan, frequency and
// loop flag, and duplicates share their original's samples. Every device of
// the process mixes into the one host output.
//
// Results are 0 on success or one of the PLAT_SNDERR_* codes, which keep the
// numeric values of that sound API so the engine can name them.
#pragma once
#include <cstdint>

struct PlatWindow;
struct PlatSound;
struct PlatSoundBuffer;

constexpr int32_t PLAT_SND_OK = 0;
constexpr int32_t PLAT_SNDERR_ALLOCATED = static_cast<int32_t>(0x8878000Au);
constexpr int32_t PLAT_SNDERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t PLAT_SNDERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t PLAT_SNDERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t PLAT_SNDERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t PLAT_SNDERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t PLAT_SNDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t PLAT_SNDERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t PLAT_SNDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t PLAT_SNDERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t PLAT_SNDERR_ALREADYINITIALIZED = static_cast<int32_t>(0x88780082u);
constexpr int32_t PLAT_SNDERR_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr int32_t PLAT_SNDERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
constexpr int32_t PLAT_SNDERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x887800A0u);

// Buffer description flags.
enum : uint32_t {
  PLAT_SNDBUF_PRIMARYBUFFER = 0x1,
  PLAT_SNDBUF_STATIC = 0x2,
  PLAT_SNDBUF_LOCSOFTWARE = 0x8,
  PLAT_SNDBUF_CTRLFREQUENCY = 0x20,
  PLAT_SNDBUF_CTRLPAN = 0x40,
  PLAT_SNDBUF_CTRLVOLUME = 0x80,
  PLAT_SNDBUF_GETCURRENTPOSITION2 = 0x10000,
};
enum : uint32_t { PLAT_SNDSTATUS_PLAYING = 0x1, PLAT_SNDSTATUS_BUFFERLOST = 0x2, PLAT_SNDSTATUS_LOOPING = 0x4 };
enum : uint32_t { PLAT_SNDPLAY_LOOPING = 0x1 };
enum { PLAT_SNDCOOP_NORMAL = 1, PLAT_SNDCOOP_PRIORITY = 2, PLAT_SNDCOOP_EXCLUSIVE = 3 };
constexpr int32_t PLAT_SNDVOLUME_MIN = -10000, PLAT_SNDVOLUME_MAX = 0;   // hundredths of a decibel
constexpr int32_t PLAT_SNDPAN_LEFT = -10000, PLAT_SNDPAN_RIGHT = 10000;  // attenuation of the other side
constexpr uint32_t PLAT_SNDFREQ_MIN = 100, PLAT_SNDFREQ_MAX = 100000, PLAT_SNDFREQ_ORIGINAL = 0;
enum : uint16_t { PLAT_WAVE_FORMAT_PCM = 1 };

// PCM format: 8-bit unsigned or 16-bit signed samples, one or two channels.
struct PlatWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

struct PlatSoundBufferDesc {
  uint32_t flags;
  uint32_t bytes;                 // 0 for the primary buffer
  const PlatWaveFormat* format;   // null for the primary buffer
};

// Capabilities, 96 bytes: everything is mixed in software, so the hardware
// counts and memories are 0.
struct PlatSoundCaps {
  uint32_t size;                  // set to 96 by the caller
  uint32_t flags;
  uint32_t minSecondarySampleRate, maxSecondarySampleRate;
  uint32_t primaryBuffers;
  uint32_t maxHwMixingAllBuffers, maxHwMixingStaticBuffers, maxHwMixingStreamingBuffers;
  uint32_t freeHwMixingAllBuffers, freeHwMixingStaticBuffers, freeHwMixingStreamingBuffers;
  uint32_t maxHw3DAllBuffers, maxHw3DStaticBuffers, maxHw3DStreamingBuffers;
  uint32_t freeHw3DAllBuffers, freeHw3DStaticBuffers, freeHw3DStreamingBuffers;
  uint32_t totalHwMemBytes, freeHwMemBytes, maxContigFreeHwMemBytes;
  uint32_t unlockTransferRateHwBuffers, playCpuOverheadSwBuffers;
  uint32_t reserved1, reserved2;
};
static_assert(sizeof(PlatSoundCaps) == 96, "the capabilities record is 96 bytes");
enum : uint32_t {
  PLAT_SNDCAPS_PRIMARYMONO = 0x1, PLAT_SNDCAPS_PRIMARYSTEREO = 0x2,
  PLAT_SNDCAPS_PRIMARY8BIT = 0x4, PLAT_SNDCAPS_PRIMARY16BIT = 0x8,
  PLAT_SNDCAPS_CONTINUOUSRATE = 0x10, PLAT_SNDCAPS_EMULDRIVER = 0x20,
  PLAT_SNDCAPS_SECONDARYMONO = 0x100, PLAT_SNDCAPS_SECONDARYSTEREO = 0x200,
  PLAT_SNDCAPS_SECONDARY8BIT = 0x400, PLAT_SNDCAPS_SECONDARY16BIT = 0x800,
};

// Device. Creating the first device opens the host output (SDL audio; the
// dummy driver in headless runs, the disk driver to record what is heard);
// NODRIVER when the host has no audio output. Releasing a device releases
// the buffers it still owns.
int32_t platSoundCreate(PlatSound** out);
void platSoundRelease(PlatSound* device);
int32_t platSoundSetCooperativeLevel(PlatSound* device, PlatWindow* window, int level);
int32_t platSoundGetCaps(PlatSound* device, PlatSoundCaps* caps);
int32_t platSoundCreateBuffer(PlatSound* device, const PlatSoundBufferDesc* desc, PlatSoundBuffer** out);
// A new buffer on the same samples, with the original's format, flags,
// volume, pan and frequency; it plays independently.
int32_t platSoundDuplicateBuffer(PlatSound* device, PlatSoundBuffer* original, PlatSoundBuffer** out);

// Buffers. Volume, pan and frequency need the matching CTRL flag
// (CONTROLUNAVAIL otherwise); the primary buffer only has a format.
void platSoundBufferRelease(PlatSoundBuffer* buffer);
// With a null format only *written gets the size the format needs.
int32_t platSoundBufferGetFormat(PlatSoundBuffer* buffer, PlatWaveFormat* format, uint32_t size,
                                 uint32_t* written);
// Primary buffer only, at the priority level or above: the host output
// changes to this format.
int32_t platSoundBufferSetFormat(PlatSoundBuffer* buffer, const PlatWaveFormat* format);
int32_t platSoundBufferPlay(PlatSoundBuffer* buffer, uint32_t flags);
int32_t platSoundBufferStop(PlatSoundBuffer* buffer);
int32_t platSoundBufferGetStatus(PlatSoundBuffer* buffer, uint32_t* status);
int32_t platSoundBufferRestore(PlatSoundBuffer* buffer);
int32_t platSoundBufferSetVolume(PlatSoundBuffer* buffer, int32_t volume);
int32_t platSoundBufferGetVolume(PlatSoundBuffer* buffer, int32_t* volume);
int32_t platSoundBufferSetPan(PlatSoundBuffer* buffer, int32_t pan);
int32_t platSoundBufferGetPan(PlatSoundBuffer* buffer, int32_t* pan);
// Samples per second at which the buffer plays (resampled to the output);
// PLAT_SNDFREQ_ORIGINAL restores the format's rate.
int32_t platSoundBufferSetFrequency(PlatSoundBuffer* buffer, uint32_t frequency);
int32_t platSoundBufferGetFrequency(PlatSoundBuffer* buffer, uint32_t* frequency);
int32_t platSoundBufferSetCurrentPosition(PlatSoundBuffer* buffer, uint32_t bytes);
int32_t platSoundBufferGetCurrentPosition(PlatSoundBuffer* buffer, uint32_t* play, uint32_t* write);
// A region of the samples as one or two parts (the second when it wraps past
// the end); bytes 0, or a region past the end, is refused. Unlock gives the
// parts back. Duplicates share these samples.
int32_t platSoundBufferLock(PlatSoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1,
                            uint32_t* bytes1, void** part2, uint32_t* bytes2);
int32_t platSoundBufferUnlock(PlatSoundBuffer* buffer, void* part1, uint32_t bytes1, void* part2,
                              uint32_t bytes2);

// The host output. While held, the host no longer pulls samples and the
// voices stand still; platSoundMixOutput then mixes by hand, in the output
// format, what the host would have played next (tests read it back).
void platSoundHoldOutput(bool hold);
int platSoundMixOutput(void* out, int frames);   // bytes written; 0 without an output
bool platSoundOutputFormat(PlatWaveFormat* format);
