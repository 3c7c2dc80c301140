// The in-flight map's file format.
#include "hud_mapfile.h"

#include <cstring>

namespace {

// Converts between the map file's bytes and a MapFile. MapFileRead checks the 32-byte header, then
// walks the records; MapFileWrite puts out the same fields in the same order, so a change to one
// must be made in the other. A record is 3 colour bytes, a 4-byte point count, 12 bytes per point
// and a 4-byte label, so two points take 11 + 24 = 35 bytes.
enum { RECORD_FIXED = 3 + 4 + 4, POINT_SIZE = 12 };

int32_t ReadInt(const uint8_t* p) {
  // Building the value from unsigned bytes works for unaligned data and for a machine whose byte
  // order differs from the file's.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

float ReadFloat(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(ReadInt(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void PutInt(std::vector<uint8_t>* out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>* out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutInt(out, static_cast<int32_t>(bits));
}

}  // namespace

int MapFileRead(const uint8_t* data, size_t size, MapFile* out, int32_t* foundVersion) {
  *out = MapFile{};
  if (foundVersion) *foundVersion = 0;
  if (!data || size < MAP_HEADER_SIZE) return 0;
  const int32_t version = ReadInt(data);
  if (foundVersion) *foundVersion = version;
  if (version != MAP_FILE_VERSION) return 0;
  out->version = version;
  out->reserved = ReadInt(data + 4);
  for (int i = 0; i < 6; ++i) out->box[i] = ReadFloat(data + 8 + 4 * i);
  size_t at = MAP_HEADER_SIZE;
  // The offset never passes size, so the unsigned subtraction cannot wrap.
  while (size - at >= RECORD_FIXED) {
    const int32_t n = ReadInt(data + at + 3);
    // With 50 bytes left there is room for (50 - 11) / 12 = 3 points, so a count of 4 ends the
    // read and the earlier records stay.
    const size_t room = (size - at - RECORD_FIXED) / POINT_SIZE;
    if (n < 0 || static_cast<size_t>(n) > room) break;
    MapPolylineRecord line;
    std::memcpy(line.colour, data + at, 3);
    const uint8_t* p = data + at + 7;
    line.points.resize(static_cast<size_t>(n));
    for (MapPoint& point : line.points) {
      point = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)};
      p += POINT_SIZE;
    }
    line.label = ReadInt(p);
    out->lines.push_back(std::move(line));
    at += RECORD_FIXED + static_cast<size_t>(n) * POINT_SIZE;
  }
  return 1;
}

std::vector<uint8_t> MapFileWrite(const MapFile& map) {
  std::vector<uint8_t> out;
  PutInt(&out, map.version);
  PutInt(&out, map.reserved);
  for (float f : map.box) PutFloat(&out, f);
  for (const MapPolylineRecord& line : map.lines) {
    out.insert(out.end(), line.colour, line.colour + 3);
    PutInt(&out, static_cast<int32_t>(line.points.size()));
    for (const MapPoint& p : line.points) {
      PutFloat(&out, p.x);
      PutFloat(&out, p.y);
      PutFloat(&out, p.z);
    }
    PutInt(&out, line.label);
  }
  return out;
}
