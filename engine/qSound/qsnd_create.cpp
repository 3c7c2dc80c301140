// WAV files and sound buffers: the RIFF reader (bounded by the file's own
// length, whatever its sizes claim), the buffer maker with the controls each
// entry asks for, cue times, the stream buffers of movie audio, and the names
// of device results.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plat_file.h"
#include "qArchive.h"
#include "qBytes.h"
#include "qError.h"
#include "qsnd_local.h"

namespace {

// One format per detail level, from the richest down; qSndEntryDefaults copies them into each new
// entry.
const qSndFormat kDetailDefaults[Q_SND_LODS] = {{44100, 16, 2}, {22050, 16, 1}, {11025, 8, 1}};

// Writes the low byte first whatever the byte order of the machine, as RIFF requires: 16 becomes
// 10 00 00 00 in hex.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// Reads exactly four characters, so a shorter id needs its padding, as in "fmt " with the trailing
// space.
void PutId(std::vector<uint8_t>* out, const char* id) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(id[i]));
}

// The chunk pointers point into wav->file and own nothing, so they are only reset here, and must
// be whenever that memory goes.
void ClearChunks(qSndWav* wav) {
  wav->formatChunk = nullptr;
  wav->formatLength = 0;
  wav->data = nullptr;
  wav->dataLength = 0;
  wav->cueCount = 0;
  wav->cues = nullptr;
}

// Volume control is always requested, the other controls only when the entry's flags ask for them.
// An entry marked both purgeable and hardware gets the software placement.
uint32_t BufferFlags(uint32_t entryFlags) {
  uint32_t f = PLAT_SNDBUF_CTRLVOLUME;
  if (entryFlags & Q_SND_3D) f |= PLAT_SNDBUF_CTRLPAN;
  if (entryFlags & Q_SND_FREQUENCY) f |= PLAT_SNDBUF_CTRLFREQUENCY;
  if (entryFlags & Q_SND_PURGEABLE) f |= PLAT_SNDBUF_LOCSOFTWARE;
  else if (entryFlags & Q_SND_HARDWARE) f |= PLAT_SNDBUF_STATIC;
  if (entryFlags & Q_SND_POSITION) f |= PLAT_SNDBUF_GETCURRENTPOSITION2;
  return f;
}

// Makes the entry's own buffer from PCM samples; 0 after a reported failure.
int MakeBuffer(qSndEntry* e, const PlatWaveFormat* format, const void* data, uint32_t length) {
  if (!g_qSnd.device) return 0;
  PlatSoundBufferDesc desc{BufferFlags(e->flags), length, format};
  PlatSoundBuffer* b = nullptr;
  int32_t r = platSoundCreateBuffer(g_qSnd.device, &desc, &b);
  if (r != PLAT_SND_OK) {
    Q_TRACE("qSndCreateBuffer: %s", e->fileName ? e->fileName : "(stream)");
    return Q_SND_DSERR(r);
  }
  uint32_t status = 0;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A lost buffer has to be restored before it can be locked. From here r carries the first
  // failure down the chain, and each later step runs only while it is still PLAT_SND_OK.
  if ((r = platSoundBufferGetStatus(b, &status)) == PLAT_SND_OK && (status & PLAT_SNDSTATUS_BUFFERLOST))
    r = platSoundBufferRestore(b);
  if (r == PLAT_SND_OK) r = platSoundBufferLock(b, 0, length, &p1, &n1, &p2, &n2);
  if (r == PLAT_SND_OK) {
    std::memcpy(p1, data, n1);
    // The lock may hand the range back in two parts, and the second continues where the first
    // stopped: with 1000 bytes and n1 at 600, it receives bytes 600 to 999.
    if (p2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
    r = platSoundBufferUnlock(b, p1, n1, p2, n2);
  }
  if (r == PLAT_SND_OK) r = platSoundBufferSetCurrentPosition(b, 0);
  if (r != PLAT_SND_OK) {
    // The entry does not know this buffer yet, so it must be released here or it would leak.
    platSoundBufferRelease(b);
    return Q_SND_DSERR(r);
  }
  e->voice.buffer = b;
  e->voice.kind = Q_SND_SOUND;
  e->voice.entry = e;
  return 1;
}

// Builds one more cue than the file has: the extra last one marks the end of the sound. A file
// without cues gets no arrays at all.
void MakeCues(qSndEntry* e, const qSndWav* wav, const PlatWaveFormat& f) {
  int n = wav->cueCount;
  if (n <= 0) return;
  e->cueTimes = static_cast<float*>(std::calloc(n + 1, sizeof(float)));
  e->cueAbsTimes = static_cast<float*>(std::calloc(n + 1, sizeof(float)));
  e->cueOffsets = static_cast<uint32_t*>(std::calloc(n + 1, sizeof(uint32_t)));
  for (int i = 0; i < n; ++i) {
    uint32_t position = qSndWavCuePosition(wav, i);
    // Cue positions count sample frames. Position 22050 at 22050 Hz is 1.0 second, and in 16-bit
    // mono its byte offset is 2 * 22050 * 1 = 44100.
    e->cueTimes[i] = static_cast<float>(position) / static_cast<float>(f.samplesPerSec);
    e->cueOffsets[i] = f.bitsPerSample / 8u * position * f.channels;
  }
  // Falls back to rate times block size when the header gives no byte rate. At 44100 bytes per
  // second, 88200 bytes of data put the end cue at 2.0 seconds.
  uint32_t perSecond = f.avgBytesPerSec ? f.avgBytesPerSec : f.samplesPerSec * f.blockAlign;
  e->cueTimes[n] = static_cast<float>(wav->dataLength) / static_cast<float>(perSecond);
  e->cueCount = n + 1;
}

// Clearing the pointers and the count lets this run repeatedly, as it does when an entry is loaded
// again or released twice.
void FreeCues(qSndEntry* e) {
  std::free(e->cueTimes);
  std::free(e->cueAbsTimes);
  std::free(e->cueOffsets);
  e->cueTimes = e->cueAbsTimes = nullptr;
  e->cueOffsets = nullptr;
  e->cueCount = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// WAV files.

void qSndWavInit(qSndWav* wav, const char* fileName, int readNow) {
  // Overwrites the whole record without freeing anything, so it must not be used on one that still
  // owns a file or a name.
  std::memset(wav, 0, sizeof *wav);
  wav->fileName = qSndDup(fileName);
  if (readNow) qSndWavReadFile(wav);
}

// Success means that the bytes were read, not that they are a WAV file: the result of the parse is
// not passed on, and qSndWavFormat fails later if no format chunk was found.
int qSndWavReadFile(qSndWav* wav) {
  if (wav->loaded) return 1;
  if (!wav->fileName) return 0;
  FILE* f = platFileOpen(wav->fileName, "rb");
  if (!f) return 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  // fileLength is an int, so a larger file is refused here.
  if (size < 0 || size > INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    Q_TRACE("%s: cannot read the sound file", wav->fileName);
    return 0;
  }
  // An empty file still asks for one byte, because malloc(0) may return null.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  size_t got = std::fread(bytes, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  if (got != static_cast<size_t>(size)) {
    std::free(bytes);
    Q_TRACE("%s: short read of the sound file", wav->fileName);
    return 0;
  }
  wav->file = bytes;
  wav->fileLength = static_cast<int>(size);
  wav->loaded = 1;
  qSndWavParse(wav);
  return 1;
}

int qSndWavReadArchive(qSndWav* wav, CQarArchive* archive) {
  if (wav->loaded) return 1;
  if (!archive || !wav->fileName) return 0;
  int index = archive->FindEntry(wav->fileName);
  uint32_t size = 0;
  // The call with a null buffer only learns the size, so of its results just the index error
  // counts as failure.
  if (index < 0 || archive->ReadEntry(index, nullptr, &size) == QAR_ERR_INDEX || size == 0 || size > INT_MAX)
    return 0;
  auto* bytes = static_cast<uint8_t*>(std::malloc(size));
  if (archive->ReadEntry(index, bytes, &size) != QAR_OK) {
    std::free(bytes);
    Q_TRACE("%s: the sound bank entry cannot be read", wav->fileName);
    return 0;
  }
  wav->file = bytes;
  wav->fileLength = static_cast<int>(size);
  wav->loaded = 1;
  qSndWavParse(wav);
  return 1;
}

// Walks the chunks and records where the format, data and cues lie inside wav->file, without
// copying. The first chunk of each kind wins. Bytes that are not RIFF/WAVE also return 1, but with
// no chunks set.
int qSndWavParse(qSndWav* wav) {
  ClearChunks(wav);
  if (!wav->file) return 0;
  const uint8_t* p = wav->file;
  const uint64_t length = static_cast<uint64_t>(wav->fileLength);
  if (length < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return 1;
  // Chunks are read inside the RIFF size and inside the file, whichever ends first.
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(qbytes::GetU32(p + 4)) + 8, length);
  uint64_t at = 12;
  while (at + 8 <= limit) {
    const uint8_t* id = p + at;
    uint64_t start = at + 8;
    // A size that claims too much is cut to what remains: 5000 claimed with 300 bytes left gives
    // 300. The 64-bit sums cannot wrap on 32-bit sizes.
    uint64_t size = std::min<uint64_t>(qbytes::GetU32(p + at + 4), limit - start);
    const uint8_t* body = p + start;
    if (!std::memcmp(id, "cue ", 4)) {
      if (!wav->cues && size >= 4) {
        // The stored count is limited to the whole records that fit after the four-byte count
        // field, so qSndWavCuePosition stays inside the chunk.
        uint64_t count = std::min<uint64_t>(qbytes::GetU32(body), (size - 4) / Q_SND_CUE_RECORD);
        wav->cueCount = static_cast<int>(count);
        wav->cues = body + 4;
      }
    } else if (!std::memcmp(id, "fmt ", 4)) {
      if (!wav->formatChunk) {
        // qSndWavFormat reads at least 14 bytes. A shorter format chunk ends the walk, leaving the
        // file without a format.
        if (size < 14) break;
        wav->formatChunk = body;
        wav->formatLength = static_cast<int>(size);
      }
    } else if (!std::memcmp(id, "data", 4)) {
      if (!wav->data) {
        wav->data = body;
        wav->dataLength = static_cast<int>(size);
      }
    }
    // Chunks start on even offsets: a body of 5 bytes at 20 is followed by a pad byte, and the
    // next chunk starts at 26.
    at = start + size + (size & 1);
  }
  return 1;
}

// Keeps the file name, so the same record can be read again; qSndWavFree drops the name too.
void qSndWavUnload(qSndWav* wav) {
  std::free(wav->file);
  wav->file = nullptr;
  wav->fileLength = 0;
  wav->loaded = 0;
  ClearChunks(wav);
}

void qSndWavFree(qSndWav* wav) {
  qSndWavUnload(wav);
  std::free(wav->fileName);
  wav->fileName = nullptr;
}

int qSndWavFormat(const qSndWav* wav, PlatWaveFormat* format) {
  if (!wav->formatChunk || wav->formatLength < 14) return 0;
  const uint8_t* c = wav->formatChunk;
  format->formatTag = qbytes::GetU16(c);
  format->channels = qbytes::GetU16(c + 2);
  format->samplesPerSec = qbytes::GetU32(c + 4);
  format->avgBytesPerSec = qbytes::GetU32(c + 8);
  format->blockAlign = qbytes::GetU16(c + 12);
  // The sample size lies in bytes 14 and 15, so a chunk shorter than 16 bytes reports 0.
  format->bitsPerSample = wav->formatLength >= 16 ? qbytes::GetU16(c + 14) : 0;
  return 1;
}

uint32_t qSndWavCuePosition(const qSndWav* wav, int i) {
  if (i < 0 || i >= wav->cueCount) return 0;
  // Skips the four-byte cue id at the start of the record to reach the position, matching the
  // order in which qSndWavEncode writes them.
  return qbytes::GetU32(wav->cues + static_cast<size_t>(i) * Q_SND_CUE_RECORD + 4);
}

void qSndWavEncode(const PlatWaveFormat& f, const void* samples, uint32_t bytes, const uint32_t* cuePositions,
                   int cueCount, std::vector<uint8_t>* out) {
  if (cueCount < 0 || !cuePositions) cueCount = 0;
  uint32_t cueChunk = cueCount ? 12 + 24u * static_cast<uint32_t>(cueCount) : 0;
  // The RIFF size leaves out its own 8-byte header but counts the pad byte. Two cues and 101 data
  // bytes give a cue chunk of 60 and a size of 4 + 24 + 60 + 8 + 101 + 1 = 198, in a file of 206
  // bytes.
  uint32_t riff = 4 + (8 + 16) + cueChunk + 8 + bytes + (bytes & 1);
  out->clear();
  out->reserve(12 + 24 + cueChunk + 8 + bytes + 1);
  PutId(out, "RIFF");
  PutU32(out, riff);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, f.formatTag);
  PutU16(out, f.channels);
  PutU32(out, f.samplesPerSec);
  PutU32(out, f.avgBytesPerSec);
  PutU16(out, f.blockAlign);
  PutU16(out, f.bitsPerSample);
  if (cueCount) {
    PutId(out, "cue ");
    // cueChunk includes the chunk's id and size fields, which the stored size must not count.
    PutU32(out, cueChunk - 8);
    PutU32(out, static_cast<uint32_t>(cueCount));
    for (int i = 0; i < cueCount; ++i) {
      PutU32(out, static_cast<uint32_t>(i + 1));
      PutU32(out, cuePositions[i]);
      PutId(out, "data");
      PutU32(out, 0);
      PutU32(out, 0);
      PutU32(out, cuePositions[i]);
    }
  }
  PutId(out, "data");
  PutU32(out, bytes);
  const auto* s = static_cast<const uint8_t*>(samples);
  out->insert(out->end(), s, s + bytes);
  // The pad byte keeps the length even and is not part of the data size written above.
  if (bytes & 1) out->push_back(0);
}

// ---------------------------------------------------------------------------
// Entries and buffers.

void qSndEntryDefaults(qSndEntry* e) {
  // Drops any pointers the entry held without freeing them, so this is for new or already freed
  // entries.
  std::memset(e, 0, sizeof *e);
  e->kind = Q_SND_SOUND;
  e->queueDelay = 5.0f;
  e->volume = 1.0f;
  e->minRange = 50.0f;
  e->maxRange = 400.0f;
  e->highFrequency = 90000.0f;
  e->lowFrequency = 20000.0f;
  e->a3dDistance = 1.0f;
  for (int l = 0; l < Q_SND_LODS; ++l) e->detail[l].format = kDetailDefaults[l];
  // The voice points back at the entry that contains it, so an entry must stay at its address; a
  // byte copy would still refer to the old one.
  e->voice.entry = e;
}

int qSndCreateBuffer(qSndEntry* entry, qSndWav* wav) {
  Q_SND_LOCK();
  if (!entry || entry->kind != Q_SND_SOUND || !wav) return 0;
  PlatWaveFormat f{};
  if (!qSndWavFormat(wav, &f) || !wav->data || wav->dataLength <= 0) {
    Q_TRACE("qSndCreateBuffer: %s has no sound format or no samples", entry->fileName ? entry->fileName : "?");
    return Q_SND_DSERR(PLAT_SNDERR_INVALIDPARAM);
  }
  if (!MakeBuffer(entry, &f, wav->data, static_cast<uint32_t>(wav->dataLength))) return 0;
  // The old cues go only after the new buffer exists, so a failed call leaves them in place.
  FreeCues(entry);
  MakeCues(entry, wav, f);
  entry->cueCallback = nullptr;
  return 1;
}

int qSndReleaseBuffers(qSndEntry* entry) {
  Q_SND_LOCK();
  if (!entry || entry->kind != Q_SND_SOUND) return 0;
  FreeCues(entry);
  for (qSndDetail& d : entry->detail) {
    std::free(d.fileName);
    d.fileName = nullptr;
  }
  // Duplicate records stay allocated (without buffers) until the entry is
  // freed, so a voice handle that a caller still holds never dangles.
  for (int i = 0; i < entry->duplicateCount; ++i) {
    qSndVoice* v = entry->duplicates[i];
    if (v->buffer) platSoundBufferRelease(v->buffer);
    v->buffer = nullptr;
  }
  // The record pointers stay in the array although the count is now 0, which is why qSndFreeEntry
  // walks the whole array.
  entry->duplicateCount = 0;
  if (entry->voice.buffer) platSoundBufferRelease(entry->voice.buffer);
  entry->voice.buffer = nullptr;
  entry->flags &= ~Q_SND_LOADED;
  return 1;
}

// Buffers are released before the duplicate records are freed, because the release reads those
// records. The entry's own memory is left to the caller, as qSndFreeStreamBuffer shows.
void qSndFreeEntry(qSndEntry* e) {
  qSndForgetEntry(e);
  qSndReleaseBuffers(e);
  for (qSndVoice*& v : e->duplicates) {
    std::free(v);
    v = nullptr;
  }
  std::free(e->name);
  std::free(e->fileName);
  e->name = e->fileName = nullptr;
}

// The caller owns the returned entry and gives it back through qSndFreeStreamBuffer. A missing
// argument, a length of 0 or a device failure gives null.
qSndEntry* qSndNewStreamBuffer(const PlatWaveFormat* format, const void* data, uint32_t length) {
  Q_SND_LOCK();
  if (!qSndReady() || !format || !data || length == 0) return nullptr;
  auto* e = static_cast<qSndEntry*>(std::calloc(1, sizeof(qSndEntry)));
  qSndEntryDefaults(e);
  // Loaded as well, so that the ordinary play calls accept it.
  e->flags = Q_SND_LOOPED | Q_SND_POSITION | Q_SND_LOADED;
  if (!MakeBuffer(e, format, data, length)) {
    std::free(e);
    return nullptr;
  }
  return e;
}

// A range that runs past the end of the buffer wraps to its start: 400 bytes from offset 800 of a
// 1000-byte buffer come back as 200 at the end and 200 at the beginning.
int qSndLockBuffer(qSndEntry* entry, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                   uint32_t* bytes2) {
  Q_SND_LOCK();
  if (!entry || !entry->voice.buffer) return 0;
  int32_t r = platSoundBufferLock(entry->voice.buffer, offset, bytes, part1, bytes1, part2, bytes2);
  return r == PLAT_SND_OK ? 1 : Q_SND_DSERR(r);
}

// Takes the pointers that qSndLockBuffer returned, with the byte counts written to each part.
int qSndUnlockBuffer(qSndEntry* entry, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  Q_SND_LOCK();
  if (!entry || !entry->voice.buffer) return 0;
  int32_t r = platSoundBufferUnlock(entry->voice.buffer, part1, bytes1, part2, bytes2);
  return r == PLAT_SND_OK ? 1 : Q_SND_DSERR(r);
}

// A result of 0 can mean the start of the buffer or a failure; the caller cannot tell them apart.
uint32_t qSndBufferPosition(qSndEntry* entry) {
  Q_SND_LOCK();
  uint32_t play = 0;
  if (!entry || !entry->voice.buffer ||
      platSoundBufferGetCurrentPosition(entry->voice.buffer, &play, nullptr) != PLAT_SND_OK)
    return 0;
  return play;
}

void qSndFreeStreamBuffer(qSndEntry* entry) {
  Q_SND_LOCK();
  if (!entry) return;
  qSndFreeEntry(entry);
  std::free(entry);
}

// ---------------------------------------------------------------------------
// Device results.

const char* qSndDSErrorName(int32_t r) {
  struct Name {
    int32_t code;
    const char* name;
  };
  static const Name kNames[] = {
      {PLAT_SNDERR_UNSUPPORTED, "DSERR_UNSUPPORTED"},
      {PLAT_SNDERR_GENERIC, "DSERR_GENERIC"},
      {PLAT_SNDERR_NOAGGREGATION, "DSERR_NOAGGREGATION"},
      {PLAT_SNDERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
      {PLAT_SNDERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
      {PLAT_SNDERR_ALLOCATED, "DSERR_ALLOCATED"},
      {PLAT_SNDERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL"},
      {PLAT_SNDERR_INVALIDCALL, "DSERR_INVALIDCALL"},
      {PLAT_SNDERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
      {PLAT_SNDERR_BADFORMAT, "DSERR_BADFORMAT"},
      {PLAT_SNDERR_NODRIVER, "DSERR_NODRIVER"},
      {PLAT_SNDERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED"},
      {PLAT_SNDERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO"},
      {PLAT_SNDERR_BUFFERLOST, "DSERR_BUFFERLOST"},
  };
  for (const Name& n : kNames)
    if (n.code == r) return n.name;
  // An unlisted code still gets a printable name, so qSndDSError can pass the result straight to
  // its format string.
  return "UNKNOWN";
}

// Returns 0, the failure value of the callers above, so that they can report and return in one
// statement.
int qSndDSError(int32_t result, const char* file, int line) {
  qTraceSink(0, file, line, "DirectSound Error [%s]", qSndDSErrorName(result));
  return 0;
}
