// qmapgen: the in-flight map of a world, drawn from the ground tiles of its
// world script into a map file (version 5).
//
//   qmapgen <world.dw> <water texture> <out.qmap>
//
// Every "source %TILE%" line places one 250-unit cell at the X and Z set
// before it, with the TEXTURE set before it (the cell runs towards +x and
// -z). Cells of the water texture are sea; the outlines are the coasts
// between land and sea (or the world's edge), closed polylines with the
// land on their left. The map box is the area of all cells.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hud_mapfile.h"

namespace {

constexpr float kCell = 250.0f;
using Corner = std::pair<int, int>;   // cell-grid corner: x / 250, -z / 250

struct World {
  std::set<Corner> land;   // by the cell's north-west corner
  int minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool any = false;
};

bool ReadWorld(const char* path, const std::string& water, World* world, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::string("cannot open ") + path;
    return false;
  }
  std::string line, texture;
  float x = 0.0f, z = 0.0f;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string command, name, value;
    words >> command;
    if (command == "set" && (words >> name >> value)) {
      char* end = nullptr;
      if (name == "TEXTURE") texture = value;
      else if (name == "X" || name == "Z") {
        const float v = std::strtof(value.c_str(), &end);
        if (!end || *end) {
          *error = std::string(path) + ":" + std::to_string(number) + ": " + name + " is not a number";
          return false;
        }
        (name == "X" ? x : z) = v;
      }
    } else if (command == "source" && (words >> value) && value == "%TILE%") {
      const int cx = static_cast<int>(x / kCell), cz = static_cast<int>(-z / kCell);
      if (!world->any) world->minX = world->maxX = cx, world->minZ = world->maxZ = cz;
      world->any = true;
      world->minX = std::min(world->minX, cx), world->maxX = std::max(world->maxX, cx);
      world->minZ = std::min(world->minZ, cz), world->maxZ = std::max(world->maxZ, cz);
      if (texture != water) world->land.insert({cx, cz});
    }
  }
  if (!world->any) *error = std::string(path) + " places no ground tile";
  return world->any;
}

// The coast edges, each from one grid corner to the next with the land on
// the left (x east, row south), chained into closed loops.
std::vector<std::vector<Corner>> Coasts(const World& w) {
  std::multimap<Corner, Corner> edges;
  auto land = [&](int x, int z) { return w.land.count({x, z}) != 0; };
  for (const Corner& c : w.land) {
    const int x = c.first, z = c.second;
    if (!land(x, z - 1)) edges.insert({{x + 1, z}, {x, z}});          // north side, westwards
    if (!land(x - 1, z)) edges.insert({{x, z}, {x, z + 1}});          // west side, southwards
    if (!land(x, z + 1)) edges.insert({{x, z + 1}, {x + 1, z + 1}});  // south side, eastwards
    if (!land(x + 1, z)) edges.insert({{x + 1, z + 1}, {x + 1, z}});  // east side, northwards
  }
  std::vector<std::vector<Corner>> loops;
  while (!edges.empty()) {
    std::vector<Corner> loop;
    auto e = edges.begin();
    const Corner start = e->first;
    Corner at = start;
    while (e != edges.end()) {
      loop.push_back(at);
      at = e->second;
      edges.erase(e);
      if (at == start) break;
      e = edges.find(at);
    }
    loops.push_back(loop);
  }
  return loops;
}

// Corners in the middle of a straight run add nothing to an outline.
std::vector<Corner> Simplify(const std::vector<Corner>& loop) {
  std::vector<Corner> out;
  const size_t n = loop.size();
  for (size_t i = 0; i < n; ++i) {
    const Corner& a = loop[(i + n - 1) % n];
    const Corner& b = loop[i];
    const Corner& c = loop[(i + 1) % n];
    const bool straight = (b.first - a.first) * (c.second - b.second) == (b.second - a.second) * (c.first - b.first);
    if (!straight) out.push_back(b);
  }
  return out.empty() ? loop : out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qmapgen <world.dw> <water texture> <out.qmap>\n");
    return 2;
  }
  World world;
  std::string error;
  if (!ReadWorld(argv[1], argv[2], &world, &error)) {
    std::fprintf(stderr, "qmapgen: %s\n", error.c_str());
    return 1;
  }
  MapFile map;
  map.box[0] = static_cast<float>(world.minX) * kCell;
  map.box[2] = -static_cast<float>(world.maxZ + 1) * kCell;
  map.box[3] = static_cast<float>(world.maxX + 1) * kCell;
  map.box[5] = -static_cast<float>(world.minZ) * kCell;
  for (const std::vector<Corner>& loop : Coasts(world)) {
    MapPolylineRecord line{{200, 190, 120}, {}, -1};
    for (const Corner& c : Simplify(loop))
      line.points.push_back({static_cast<float>(c.first) * kCell, 0.0f, -static_cast<float>(c.second) * kCell});
    map.lines.push_back(std::move(line));
  }
  const std::vector<uint8_t> bytes = MapFileWrite(map);
  FILE* out = std::fopen(argv[3], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "qmapgen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
