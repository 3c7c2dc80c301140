// The in-flight map's file "m%d.qmap": a version, a map box and coloured
// polylines (little-endian). Plain data, so that the map tool writes the
// files with the same code the game reads them with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum { MAP_FILE_VERSION = 5, MAP_HEADER_SIZE = 32 };

struct MapPoint {
  float x, y, z;
};

struct MapPolylineRecord {
  uint8_t colour[3];            // red, green, blue
  std::vector<MapPoint> points;
  int32_t label = -1;           // a point index, -1 for none
};

struct MapFile {
  int32_t version = MAP_FILE_VERSION;
  int32_t reserved = 0;
  float box[6] = {};            // min x, min y, min z, max x, max y, max z
  std::vector<MapPolylineRecord> lines;
};

// Reads the bytes: 0 for a header cut short or a version other than 5
// (*foundVersion tells which it was, 0 when there is none). The records are
// read up to the first that the bytes left cannot hold whole, so a damaged
// count stops the read there and never asks for more memory than the bytes
// could hold.
int MapFileRead(const uint8_t* data, size_t size, MapFile* out, int32_t* foundVersion);
std::vector<uint8_t> MapFileWrite(const MapFile& map);
