// Little-endian field codecs and bounded readers for every record stored in a
// file or sent over the wire: every field is written and read byte by byte,
// never by copying a struct, and no count read from outside is trusted before
// it is checked against the bytes that are left. The network service and the
// engine's formats share them, so they live at the bottom layer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace qbytes {

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF32(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(p, v);
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline float GetF32(const uint8_t* p) {
  uint32_t v = GetU32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Fields read in order from a byte range that belongs to the caller. Once a
// field does not fit, ok turns false and stays false: every later field reads
// as zero and Take gives null, so a record is checked once, after its fields.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  bool ok = true;
  Reader(const void* bytes, size_t count) : data(static_cast<const uint8_t*>(bytes)), size(count) {}
  size_t Left() const { return size - pos; }
  // Room for count items of each bytes (each > 0) in what is left; ok stays.
  bool Room(size_t count, size_t each) const { return count <= Left() / each; }
  bool Need(size_t n) {
    if (ok && Left() >= n) return true;
    ok = false;
    return false;
  }
  const uint8_t* Take(size_t n) {
    if (!Need(n)) return nullptr;
    const uint8_t* at = data + pos;
    pos += n;
    return at;
  }
  uint8_t U8() { const uint8_t* p = Take(1); return p ? p[0] : 0; }
  uint16_t U16() { const uint8_t* p = Take(2); return p ? GetU16(p) : 0; }
  uint32_t U32() { const uint8_t* p = Take(4); return p ? GetU32(p) : 0; }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() { const uint8_t* p = Take(4); return p ? GetF32(p) : 0.0f; }
  bool Done() const { return ok && pos == size; }
};

// The bytes from the file's position to its end, or -1 when the file cannot
// seek; the position is kept.
inline long FileBytesLeft(FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// Blocks read in order from an open file. Room bounds a count read from the
// file by what the rest of the file could hold, before anything is allocated
// for it; a short read turns ok false and it stays false.
struct FileReader {
  FILE* file;
  long end;  // -1 when the file cannot seek
  bool ok = true;
  explicit FileReader(FILE* f) : file(f) {
    const long left = FileBytesLeft(f);
    end = left < 0 ? -1 : std::ftell(f) + left;
  }
  bool Room(long count, long each) const {
    const long here = std::ftell(file);
    return count >= 0 && end >= 0 && here >= 0 && here <= end && count <= (end - here) / each;
  }
  bool Read(void* out, size_t n) {
    if (ok && n > 0 && std::fread(out, 1, n, file) != n) ok = false;
    return ok;
  }
};

}  // namespace qbytes
