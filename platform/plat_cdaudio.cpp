// The virtual CD drive: music files decoded with SDL and played as one voice
// of the sound mixer, with the CD volume as that voice's level and balance.
#include "plat_cdaudio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_audio.h"
#include "plat_file.h"
#include "plat_window.h"

// Runs one virtual CD drive from a single static Drive record, which the platCd calls share and
// which platCdOpen must set up first. Opening measures the tracks; playing decodes the current
// track into a sound buffer, the voice, and starts it at the stored time. platCdAudioPoll notices
// when the voice has stopped and either starts the next track or finishes the play. Every end of a
// play goes through EndPlay, which posts the notification. The auxiliary and mixer calls edit one
// shared pair of channel levels, which ApplyVolume passes to the voice.
struct PlatMixer {
  int index;
};

namespace {

// Two digits are all the file name pattern is laid out for.
constexpr int kMaxTracks = 99;
// There is one drive, so each open hands out the same id; an id kept from before a close is
// accepted again after the next open.
constexpr uint16_t kDeviceId = 1;
constexpr uint32_t kMixerCdVolumeId = 1;

// The voice may outlive a play: stop and pause keep it, so playing the same track again needs no
// decoding. voiceTrack is 0 whenever there is no voice.
struct Drive {
  bool open = false;
  PlatSound* sound = nullptr;
  PlatSoundBuffer* voice = nullptr;   // the track being played or paused
  int voiceTrack = 0;
  // Track t is at index t - 1, and the vector's size is the track count. An unreadable track is
  // kept with length 0.
  std::vector<uint32_t> trackMs;      // length of each track
  int track = 1;                      // the current position: track and time in it
  uint32_t ms = 0;
  bool playing = false;
  int to = 0;                         // exclusive end track of the play, 0 the disc's end
  PlatWindow* notify = nullptr;
};

Drive s_drive;
// Kept outside Drive so that the levels survive closing the drive and can be set before anything
// plays.
uint16_t s_left = 0xFFFF, s_right = 0xFFFF;
bool s_auxPresent = true, s_mixerLinePresent = true;

// Track 7 gives music\track07.wav; DecodeTrack passes this through platPathMap before SDL opens
// it.
std::string TrackPath(int track) {
  char name[32];
  std::snprintf(name, sizeof name, "music\\track%02d.wav", track);
  return name;
}

// Decodes a track into 8- or 16-bit PCM of at most two channels.
bool DecodeTrack(int track, PlatWaveFormat* format, std::vector<uint8_t>* samples) {
  std::string path = platPathMap(TrackPath(track).c_str());
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &data, &length)) return false;
  // Unsigned 8-bit sound stays as it is; every other sample format becomes signed 16-bit
  // little-endian.
  SDL_AudioFormat target = spec.format == AUDIO_U8 ? AUDIO_U8 : AUDIO_S16LSB;
  int channels = std::min<int>(spec.channels, 2);
  int rate = std::clamp(spec.freq, static_cast<int>(PLAT_SNDFREQ_MIN), static_cast<int>(PLAT_SNDFREQ_MAX));
  SDL_AudioCVT cvt;
  // A negative result means the conversion is impossible, 0 that the data already fits, and a
  // positive one that SDL_ConvertAudio has to run.
  int build = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, target, static_cast<Uint8>(channels), rate);
  bool ok = build >= 0;
  if (ok && build > 0) {
    // SDL converts in place and the data may grow on the way, so the buffer is len_mult times the
    // input; len_cvt then gives the length of the result.
    std::vector<uint8_t> work(static_cast<size_t>(length) * cvt.len_mult);
    std::memcpy(work.data(), data, length);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    ok = SDL_ConvertAudio(&cvt) == 0;
    if (ok) samples->assign(work.begin(), work.begin() + cvt.len_cvt);
  } else if (ok) {
    samples->assign(data, data + length);
  }
  SDL_FreeWAV(data);
  // Stereo 16-bit sound at 44100 Hz gives a block of 4 bytes and 176400 bytes a second.
  int bits = target == AUDIO_U8 ? 8 : 16;
  *format = PlatWaveFormat{PLAT_WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                           static_cast<uint32_t>(rate * channels * bits / 8),
                           static_cast<uint16_t>(channels * bits / 8), static_cast<uint16_t>(bits)};
  // Less than one whole sample block counts as unreadable, so StartVoice does not create an empty
  // buffer.
  return ok && samples->size() >= format->blockAlign;
}

// Multiplies in 64 bits: at 176400 bytes a second a 32-bit product would overflow after about 24
// seconds of sound. For example, 352800 bytes are 2000 ms.
uint32_t MsOf(const PlatWaveFormat& f, size_t bytes) {
  return static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000 / f.avgBytesPerSec);
}

int LastTrack() { return static_cast<int>(s_drive.trackMs.size()); }

// The CD volume as the voice's level and balance.
void ApplyVolume() {
  // Without a voice the levels simply wait; StartVoice calls this again before it plays.
  if (!s_drive.voice) return;
  // Turns a linear gain into hundredths of a decibel: 0.5 gives about -602. Zero has no logarithm,
  // so it maps straight to the minimum.
  auto db = [](double gain) {
    return gain <= 0.0 ? PLAT_SNDVOLUME_MIN
                       : std::clamp(static_cast<int32_t>(std::lround(2000.0 * std::log10(gain))),
                                    PLAT_SNDVOLUME_MIN, PLAT_SNDVOLUME_MAX);
  };
  double left = s_left / 65535.0, right = s_right / 65535.0;
  int32_t pan = 0;
  // The louder channel sets the volume and the pan carries the ratio. With right at half of left
  // the pan is about -602, towards the left. Equal levels, both zero included, skip the division.
  if (left != right) {
    pan = left == 0.0 ? PLAT_SNDPAN_RIGHT
        : right == 0.0 ? PLAT_SNDPAN_LEFT
                       : std::clamp(static_cast<int32_t>(std::lround(2000.0 * std::log10(right / left))),
                                    PLAT_SNDPAN_LEFT, PLAT_SNDPAN_RIGHT);
  }
  platSoundBufferSetVolume(s_drive.voice, db(std::max(left, right)));
  platSoundBufferSetPan(s_drive.voice, pan);
}

void ReleaseVoice() {
  if (s_drive.voice) platSoundBufferRelease(s_drive.voice);
  s_drive.voice = nullptr;
  s_drive.voiceTrack = 0;
}

// Starts the current track at the current time.
uint32_t StartVoice() {
  // A voice already holding this track is reused. Otherwise the old one goes first, so a failure
  // below leaves no voice and the next start decodes again.
  if (s_drive.voiceTrack != s_drive.track) {
    ReleaseVoice();
    PlatWaveFormat format{};
    std::vector<uint8_t> samples;
    if (!DecodeTrack(s_drive.track, &format, &samples)) return PLAT_CDERR_TRACK_UNREADABLE;
    // Both control flags are requested because ApplyVolume sets volume and pan on this buffer.
    PlatSoundBufferDesc desc{PLAT_SNDBUF_CTRLVOLUME | PLAT_SNDBUF_CTRLPAN, static_cast<uint32_t>(samples.size()),
                             &format};
    if (platSoundCreateBuffer(s_drive.sound, &desc, &s_drive.voice) != PLAT_SND_OK) return PLAT_CDERR_NO_OUTPUT;
    void* part = nullptr;
    uint32_t bytes = 0;
    platSoundBufferLock(s_drive.voice, 0, desc.bytes, &part, &bytes, nullptr, nullptr);
    std::memcpy(part, samples.data(), bytes);
    platSoundBufferUnlock(s_drive.voice, part, bytes, nullptr, 0);
    // Recorded only once the samples are in place, as this number is what allows the voice to be
    // reused.
    s_drive.voiceTrack = s_drive.track;
  }
  PlatWaveFormat f{};
  platSoundBufferGetFormat(s_drive.voice, &f, sizeof f, nullptr);
  // Time becomes whole sample blocks first and bytes second, so the offset cannot fall inside a
  // sample: 1500 ms at 44100 Hz is 66150 blocks, or 264600 bytes at 4 bytes each.
  uint32_t offset = static_cast<uint32_t>(static_cast<uint64_t>(s_drive.ms) * f.samplesPerSec / 1000) * f.blockAlign;
  platSoundBufferSetCurrentPosition(s_drive.voice, offset);
  ApplyVolume();
  platSoundBufferPlay(s_drive.voice, 0);
  return PLAT_CDERR_NONE;
}

// Where the voice is now, in the current track.
void ReadPosition() {
  // When nothing is playing the stored time is the truth and must not be overwritten. Callers that
  // want the live time therefore have to call this before EndPlay clears playing.
  if (!s_drive.voice || s_drive.voiceTrack != s_drive.track || !s_drive.playing) return;
  uint32_t play = 0;
  PlatWaveFormat f{};
  platSoundBufferGetCurrentPosition(s_drive.voice, &play, nullptr);
  platSoundBufferGetFormat(s_drive.voice, &f, sizeof f, nullptr);
  s_drive.ms = MsOf(f, play);
}

// Clearing playing first and notify last means one play posts at most one message; a call while
// idle does nothing.
void EndPlay(uint32_t code) {
  if (!s_drive.playing) return;
  s_drive.playing = false;
  if (s_drive.voice) platSoundBufferStop(s_drive.voice);
  if (s_drive.notify) platMsgPost(s_drive.notify, PLAT_MSG_MCINOTIFY, code, kDeviceId);
  s_drive.notify = nullptr;
}

bool Valid(uint16_t id) { return s_drive.open && id == kDeviceId; }

}  // namespace

uint32_t platCdOpen(uint16_t* deviceId) {
  if (!deviceId) return PLAT_CDERR_INVALID_DEVICE;
  if (s_drive.open) return PLAT_CDERR_ALREADY_OPEN;
  if (!platFileIsDir("music")) return PLAT_CDERR_NO_DRIVE;
  if (platSoundCreate(&s_drive.sound) != PLAT_SND_OK) return PLAT_CDERR_NO_OUTPUT;
  s_drive.open = true;
  s_drive.trackMs.clear();
  // The scan ends at the first missing number: with 01, 02 and 04 present the disc has two tracks.
  // Each file is decoded in full to learn its length.
  for (int t = 1; t <= kMaxTracks && platFileExists(TrackPath(t).c_str()); ++t) {
    PlatWaveFormat f{};
    std::vector<uint8_t> samples;
    s_drive.trackMs.push_back(DecodeTrack(t, &f, &samples) ? MsOf(f, samples.size()) : 0);
  }
  s_drive.track = 1;
  s_drive.ms = 0;
  *deviceId = kDeviceId;
  return PLAT_CDERR_NONE;
}

uint32_t platCdClose(uint16_t deviceId) {
  if (!Valid(deviceId)) return PLAT_CDERR_INVALID_DEVICE;
  // The order matters: EndPlay still needs the voice and the window, the voice is released before
  // the sound object it was created from, and the record is reset last.
  EndPlay(PLAT_MCI_ABORTED);
  ReleaseVoice();
  platSoundRelease(s_drive.sound);
  s_drive = Drive{};
  return PLAT_CDERR_NONE;
}

// An empty music folder is not an error here: the call succeeds and reports 0.
uint32_t platCdMediaPresent(uint16_t deviceId, int* present) {
  if (!Valid(deviceId) || !present) return PLAT_CDERR_INVALID_DEVICE;
  *present = LastTrack() > 0;
  return PLAT_CDERR_NONE;
}

uint32_t platCdTrackCount(uint16_t deviceId, int* tracks) {
  if (!Valid(deviceId) || !tracks) return PLAT_CDERR_INVALID_DEVICE;
  if (LastTrack() == 0) return PLAT_CDERR_NO_DISC;
  *tracks = LastTrack();
  return PLAT_CDERR_NONE;
}

uint32_t platCdLength(uint16_t deviceId, uint32_t* length) {
  if (!Valid(deviceId) || !length) return PLAT_CDERR_INVALID_DEVICE;
  if (LastTrack() == 0) return PLAT_CDERR_NO_DISC;
  uint64_t ms = 0;
  for (uint32_t t : s_drive.trackMs) ms += t;
  // A minute has 4500 frames of 75 a second. 185400 ms make 13905 frames, which split into 3
  // minutes, 5 seconds and 30 frames.
  uint32_t frames = static_cast<uint32_t>(ms * 75 / 1000);
  *length = (frames / 4500) | ((frames / 75 % 60) << 8) | ((frames % 75) << 16);
  return PLAT_CDERR_NONE;
}

uint32_t platCdPosition(uint16_t deviceId, uint32_t* position) {
  if (!Valid(deviceId) || !position) return PLAT_CDERR_INVALID_DEVICE;
  if (LastTrack() == 0) return PLAT_CDERR_NO_DISC;
  // Refreshes the stored time from the voice first. Track 2 at 61000 ms then gives 4575 frames,
  // packed as 0x00010102.
  ReadPosition();
  uint32_t frames = s_drive.ms * 75 / 1000;
  *position = static_cast<uint32_t>(s_drive.track) | ((frames / 4500) << 8) | ((frames / 75 % 60) << 16) |
              ((frames % 75) << 24);
  return PLAT_CDERR_NONE;
}

uint32_t platCdSeek(uint16_t deviceId, int track) {
  if (!Valid(deviceId)) return PLAT_CDERR_INVALID_DEVICE;
  if (LastTrack() == 0) return PLAT_CDERR_NO_DISC;
  if (track < 1 || track > LastTrack()) return PLAT_CDERR_OUT_OF_RANGE;
  // The old track's voice stays allocated; StartVoice replaces it when it sees a different track
  // number.
  EndPlay(PLAT_MCI_SUPERSEDED);
  s_drive.track = track;
  s_drive.ms = 0;
  return PLAT_CDERR_NONE;
}

uint32_t platCdPlay(uint16_t deviceId, int from, int to, PlatWindow* notify) {
  if (!Valid(deviceId)) return PLAT_CDERR_INVALID_DEVICE;
  if (LastTrack() == 0) return PLAT_CDERR_NO_DISC;
  // The end track is exclusive and must lie beyond the start: from 2 to 4 plays tracks 2 and 3,
  // from 3 to 3 is refused. A refusal comes before EndPlay, so a running play carries on.
  if (from < 0 || from > LastTrack() || to < 0 || to > LastTrack() || (to && to <= (from ? from : s_drive.track)))
    return PLAT_CDERR_OUT_OF_RANGE;
  // Saves the live time before the old play is ended, so that a play with from 0 continues where
  // the sound was.
  ReadPosition();
  EndPlay(PLAT_MCI_SUPERSEDED);
  if (from) {
    s_drive.track = from;
    s_drive.ms = 0;
  }
  s_drive.to = to;
  // On failure playing stays false and the new window is not stored, so the error code is the only
  // report of it.
  if (uint32_t r = StartVoice()) return r;
  s_drive.playing = true;
  s_drive.notify = notify;
  return PLAT_CDERR_NONE;
}

// Rewinds to the start of the current track, not to track 1.
uint32_t platCdStop(uint16_t deviceId) {
  if (!Valid(deviceId)) return PLAT_CDERR_INVALID_DEVICE;
  EndPlay(PLAT_MCI_ABORTED);
  s_drive.ms = 0;
  return PLAT_CDERR_NONE;
}

// The time has to be read before EndPlay. The end track is not remembered for later, because the
// next platCdPlay overwrites it.
uint32_t platCdPause(uint16_t deviceId) {
  if (!Valid(deviceId)) return PLAT_CDERR_INVALID_DEVICE;
  ReadPosition();
  EndPlay(PLAT_MCI_ABORTED);
  return PLAT_CDERR_NONE;
}

void platCdErrorText(uint32_t error, char* text, size_t size) {
  if (!text || size == 0) return;
  const char* t = "Unknown CD audio error.";
  switch (error) {
    case PLAT_CDERR_NONE: t = "The command completed."; break;
    case PLAT_CDERR_NO_DRIVE: t = "There is no CD audio drive (no music folder)."; break;
    case PLAT_CDERR_INVALID_DEVICE: t = "The CD audio device is not open."; break;
    case PLAT_CDERR_ALREADY_OPEN: t = "The CD audio device is already open."; break;
    case PLAT_CDERR_NO_DISC: t = "There is no disc in the CD audio drive."; break;
    case PLAT_CDERR_OUT_OF_RANGE: t = "The track is outside the disc."; break;
    case PLAT_CDERR_TRACK_UNREADABLE: t = "The track cannot be read."; break;
    case PLAT_CDERR_NO_OUTPUT: t = "There is no audio output for CD audio."; break;
    default: break;
  }
  std::snprintf(text, size, "%s", t);
}

// A hidden device gives a count of 0, which makes the index checks of the other auxiliary calls
// refuse every index.
int platAuxCount() { return s_auxPresent ? 1 : 0; }

uint32_t platAuxGetCaps(int index, PlatAuxCaps* caps) {
  if (index < 0 || index >= platAuxCount() || !caps) return PLAT_CDERR_INVALID_DEVICE;
  caps->technology = PLAT_AUXCAPS_CDAUDIO;
  caps->support = PLAT_AUXCAPS_VOLUME | PLAT_AUXCAPS_LRVOLUME;
  return PLAT_CDERR_NONE;
}

uint32_t platAuxGetVolume(int index, uint32_t* volume) {
  if (index < 0 || index >= platAuxCount() || !volume) return PLAT_CDERR_INVALID_DEVICE;
  *volume = s_left | (static_cast<uint32_t>(s_right) << 16);
  return PLAT_CDERR_NONE;
}

uint32_t platAuxSetVolume(int index, uint32_t volume) {
  if (index < 0 || index >= platAuxCount()) return PLAT_CDERR_INVALID_DEVICE;
  // These are the levels the mixer's CD line uses too, so a change here shows there; a playing
  // voice follows at once.
  s_left = static_cast<uint16_t>(volume & 0xFFFF);
  s_right = static_cast<uint16_t>(volume >> 16);
  ApplyVolume();
  return PLAT_CDERR_NONE;
}

int platMixerCount() { return 1; }

// The caller owns the returned object until platMixerClose; any index but 0 gives null.
PlatMixer* platMixerOpen(int index) { return index == 0 ? new PlatMixer{index} : nullptr; }

void platMixerClose(PlatMixer* mixer) { delete mixer; }

uint32_t platMixerFindCdVolume(PlatMixer* mixer, uint32_t* controlId) {
  if (!mixer || !controlId) return PLAT_CDERR_INVALID_DEVICE;
  if (!s_mixerLinePresent) return PLAT_CDERR_NO_DRIVE;
  *controlId = kMixerCdVolumeId;
  return PLAT_CDERR_NONE;
}

// One value has to stand for two channels, so it is their average: left 65535 and right 0 read as
// 32767.
uint32_t platMixerGetValue(PlatMixer* mixer, uint32_t controlId, uint32_t* value) {
  if (!mixer || !value || controlId != kMixerCdVolumeId || !s_mixerLinePresent) return PLAT_CDERR_INVALID_DEVICE;
  *value = (static_cast<uint32_t>(s_left) + s_right) / 2;
  return PLAT_CDERR_NONE;
}

uint32_t platMixerSetValue(PlatMixer* mixer, uint32_t controlId, uint32_t value) {
  if (!mixer || controlId != kMixerCdVolumeId || !s_mixerLinePresent) return PLAT_CDERR_INVALID_DEVICE;
  // Values above 65535 are capped instead of wrapping. Both channels become equal, so a balance
  // set through the auxiliary device is lost.
  s_left = s_right = static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF));
  ApplyVolume();
  return PLAT_CDERR_NONE;
}

void platCdAudioPoll() {
  if (!s_drive.open || !s_drive.playing || !s_drive.voice) return;
  uint32_t status = 0;
  // A voice that still plays, or whose status cannot be read, is left for the next poll.
  if (platSoundBufferGetStatus(s_drive.voice, &status) != PLAT_SND_OK || (status & PLAT_SNDSTATUS_PLAYING)) return;
  // With to at 0 the end is one past the last track. For to = 4, track 2 moves on to 3, and after
  // 3 the play ends because 4 < 4 fails.
  int end = s_drive.to ? s_drive.to : LastTrack() + 1;
  if (s_drive.track + 1 < end) {
    // playing and notify stay set from track to track, so a play over several tracks posts its
    // message only at the end.
    ++s_drive.track;
    s_drive.ms = 0;
    if (StartVoice() == PLAT_CDERR_NONE) return;
  }
  s_drive.ms = 0;
  EndPlay(PLAT_MCI_SUCCESSFUL);
}

// Changes only what is offered; the stored levels remain and still apply to the voice.
void platCdSetVolumeDevices(bool auxDevice, bool mixerCdLine) {
  s_auxPresent = auxDevice;
  s_mixerLinePresent = mixerCdLine;
}
