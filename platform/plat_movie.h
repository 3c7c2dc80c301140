// Movie files: the AVI stream service (video frames decoded into the screen's
// pixel format, the sound track as 16-bit PCM read in order) and the MCI-style
// player that shows an MPEG file in the window until its end or its break key.
// Decoding is FFmpeg's (libavformat, libavcodec, libswscale, libswresample).
//
// A movie's headers are checked against the file before anything is decoded:
// a picture size out of range, a frame count or a sound length that the file
// cannot hold, or a stream that cannot be decoded refuses the file with a
// reason naming it.
#pragma once
#include <cstdint>
#include <string>

struct PlatWindow;
struct PlatRect;
struct PlatMovie;

enum PlatMoviePixels : int {
  PLAT_MOVIE_RGB555 = 0,   // 16-bit, 0RRRRRGG GGGBBBBB
  PLAT_MOVIE_RGB565 = 1,   // 16-bit, RRRRRGGG GGGBBBBB
  PLAT_MOVIE_XRGB32 = 2,   // 32-bit, 0x00RRGGBB
};
enum : int { PLAT_MOVIE_MAX_SIDE = 4096 };

struct PlatMovieInfo {
  int width = 0, height = 0;   // 0 without a video stream
  int frameCount = 0;
  int rateNum = 0, rateDen = 1; // frames per second as a fraction
  int sampleRate = 0;           // 0 without a sound track
  int channels = 0;             // 1 or 2 after conversion
  int64_t audioFrames = 0;      // samples per channel the headers announce
  int64_t fileBytes = 0;
};

// Opens a movie. Null and a reason when the file is missing, damaged or
// announces more than it holds.
PlatMovie* platMovieOpen(const char* path, std::string* error);
void platMovieClose(PlatMovie* movie);
const PlatMovieInfo& platMovieInfo(const PlatMovie* movie);

// Decodes frame `index` (0-based) into `out` (rows of `pitch` bytes, top row
// first). Reading the frames in order decodes each once; a jump back or far
// ahead seeks to the key frame before it. False with a reason past the end or
// on a damaged frame.
bool platMovieReadFrame(PlatMovie* movie, int index, PlatMoviePixels format, void* out, int pitch,
                        std::string* error);

// Reads the next `frames` sample frames of the sound track, in order, as
// interleaved 16-bit PCM of info.channels channels; returns how many were
// read (fewer at the end, 0 after it or without a sound track).
int platMovieReadAudio(PlatMovie* movie, int16_t* out, int frames);

// ---------------------------------------------------------------------------
// The MCI-style movie device. Error codes keep the MCI numbering; 0 is success.

enum : uint32_t {
  PLAT_MCIERR_INVALID_DEVICE_ID = 257,
  PLAT_MCIERR_HARDWARE = 262,
  PLAT_MCIERR_INVALID_DEVICE_NAME = 263,
  PLAT_MCIERR_FILE_NOT_FOUND = 275,
  PLAT_MCIERR_OUTOFRANGE = 282,
  PLAT_MCIERR_INVALID_FILE = 304,
};

// Opens `file` on the device type (only "MPEGVideo" exists); *device gets its id.
uint32_t platMciOpen(const char* deviceType, const char* file, uint32_t* device);
uint32_t platMciWindow(uint32_t device, PlatWindow* window);
// Destination and source rectangles (null: the whole window, the whole picture).
uint32_t platMciPut(uint32_t device, const PlatRect* destination, const PlatRect* source);
// The key (a virtual-key code: 27 is Escape) that ends a play in that window.
uint32_t platMciBreak(uint32_t device, int virtualKey, PlatWindow* window);
// Plays frames [from, to] (to -1: to the end), blocking, each frame shown in
// the window at the movie's rate (with its sound track when it plays from the
// first frame); repeat starts again at `from` until the break key.
uint32_t platMciPlay(uint32_t device, int from, int to, bool repeat);
uint32_t platMciStop(uint32_t device);
uint32_t platMciClose(uint32_t device);
// The error's text; false (and "") for a code that has none.
bool platMciErrorString(uint32_t error, char* text, int size);
