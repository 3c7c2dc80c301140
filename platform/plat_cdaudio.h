// CD audio: a virtual CD drive whose disc is a set of music files in the
// current folder, played through the sound mixer (plat_audio.h), with the
// auxiliary CD volume and the mixer's CD line of the host the game was
// written for.
//
// The drive is the folder "music"; its tracks are "music/track01.wav",
// "music/track02.wav", ... numbered from 01 without gaps (PCM WAV files of any
// rate). No folder: no drive. No track01.wav: no disc. A play that reaches its
// end posts PLAT_MSG_MCINOTIFY (wparam PLAT_MCI_SUCCESSFUL, lparam the device
// id) to the window it names; a play cut short by stop or pause posts
// PLAT_MCI_ABORTED, one replaced by another play PLAT_MCI_SUPERSEDED. The
// notifications are posted from platCdAudioPoll, which the message queue runs
// on the main thread whenever it gathers messages.
//
// Results are 0 or a PLAT_CDERR_* code that platCdErrorText names.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatWindow;

enum : uint32_t {
  PLAT_CDERR_NONE = 0,
  PLAT_CDERR_NO_DRIVE = 0x101,        // no CD drive (no "music" folder)
  PLAT_CDERR_INVALID_DEVICE,          // the id is not an open device
  PLAT_CDERR_ALREADY_OPEN,            // the drive is open already
  PLAT_CDERR_NO_DISC,
  PLAT_CDERR_OUT_OF_RANGE,            // a track outside the disc
  PLAT_CDERR_TRACK_UNREADABLE,        // a track file is not a playable WAV file
  PLAT_CDERR_NO_OUTPUT,               // the host has no audio output
};

// Times: a position is track | minutes << 8 | seconds << 16 | frames << 24,
// a length minutes | seconds << 8 | frames << 16, with 75 frames a second.
uint32_t platCdOpen(uint16_t* deviceId);
uint32_t platCdClose(uint16_t deviceId);
uint32_t platCdMediaPresent(uint16_t deviceId, int* present);
uint32_t platCdTrackCount(uint16_t deviceId, int* tracks);
uint32_t platCdLength(uint16_t deviceId, uint32_t* length);
uint32_t platCdPosition(uint16_t deviceId, uint32_t* position);
// Moves to the start of a track; a play in progress stops (superseded).
uint32_t platCdSeek(uint16_t deviceId, int track);
// Plays from the start of track `from` (0: from the current position) up to
// the start of track `to` (0: to the end of the disc; a `to` past the last
// track is out of range). `notify` (may be null) gets the end notification.
uint32_t platCdPlay(uint16_t deviceId, int from, int to, PlatWindow* notify);
uint32_t platCdStop(uint16_t deviceId);
uint32_t platCdPause(uint16_t deviceId);   // keeps the position for a play with from 0
// A text for a result, always terminated.
void platCdErrorText(uint32_t error, char* text, size_t size);

// Auxiliary audio devices: the CD drive's own volume, 16 bits a channel
// (left in the low word, right in the high word).
enum : uint32_t { PLAT_AUXCAPS_CDAUDIO = 1, PLAT_AUXCAPS_AUXIN = 2 };
enum : uint32_t { PLAT_AUXCAPS_VOLUME = 0x1, PLAT_AUXCAPS_LRVOLUME = 0x2 };
struct PlatAuxCaps {
  uint32_t technology;
  uint32_t support;
};
int platAuxCount();
uint32_t platAuxGetCaps(int index, PlatAuxCaps* caps);
uint32_t platAuxGetVolume(int index, uint32_t* volume);
uint32_t platAuxSetVolume(int index, uint32_t volume);

// The mixer: its CD line has one volume control of one unsigned channel
// (0..65535) acting on both channels of the CD.
struct PlatMixer;
int platMixerCount();
PlatMixer* platMixerOpen(int index);
void platMixerClose(PlatMixer* mixer);
// The id of the volume control of the mixer's compact-disc source line.
uint32_t platMixerFindCdVolume(PlatMixer* mixer, uint32_t* controlId);
uint32_t platMixerGetValue(PlatMixer* mixer, uint32_t controlId, uint32_t* value);
uint32_t platMixerSetValue(PlatMixer* mixer, uint32_t controlId, uint32_t value);

// Delivers what the tracks did since the last call: the next track of a play
// that spans several, and the end notifications. Main thread only.
void platCdAudioPoll();

// Tests: which CD volume devices the host offers (both by default).
void platCdSetVolumeDevices(bool auxDevice, bool mixerCdLine);
