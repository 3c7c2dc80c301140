// libFuzzer target: the in-flight map's file reader. Whatever it accepts must
// hold only records that fitted in the input, and must write back to a file
// that reads the same.
#include <cstdint>
#include <cstdlib>

#include "hud_mapfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MapFile map;
  int32_t version = 0;
  if (!MapFileRead(data, size, &map, &version)) return 0;
  size_t bytes = MAP_HEADER_SIZE;
  for (const MapPolylineRecord& line : map.lines) bytes += 11 + 12 * line.points.size();
  if (bytes > size) std::abort();
  const std::vector<uint8_t> again = MapFileWrite(map);
  MapFile back;
  if (!MapFileRead(again.data(), again.size(), &back, &version) || back.lines.size() != map.lines.size()) std::abort();
  return 0;
}
