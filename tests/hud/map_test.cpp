// The in-flight map: its file read within its bounds, the whole-map scales,
// the campaign's zoom point, the world-to-screen mapping and the arrow; and
// the maps the build draws from the island's ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "hud_map.h"
#include "hud_mapfile.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "target_fixture.h"

namespace {

// Reads one of the run folder's built maps whole. A file that does not open gives an empty vector
// and no error, so it comes to light only when the caller checks what MapFileRead or ReadBytes
// returns.
std::vector<uint8_t> BuiltMap(int m) {
  std::ifstream in(std::string(DRAXIL_RUN_DIR) + "/maps/m" + std::to_string(m) + ".qmap", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives two outlines of different length, the full square with four points and a copy without its
// last corner. A reader that takes the wrong record size therefore loses its place at the second
// one. The square runs towards negative z, which is north.
MapFile Square(float side) {
  MapFile m;
  MapPolylineRecord line{{1, 2, 3}, {{0, 0, 0}, {side, 0, 0}, {side, 0, -side}, {0, 0, -side}}, 2};
  m.lines = {line, line};
  m.lines[1].points.pop_back();
  return m;
}

TEST(MapFile, WhatIsWrittenReadsBackRecordForRecord) {
  const MapFile m = Square(100.0f);
  const std::vector<uint8_t> bytes = MapFileWrite(m);
  // The header takes 32 bytes. Each record has 11 bytes before its points and 12 bytes per point,
  // so the sum is 32 + 59 + 47 = 138.
  EXPECT_EQ(bytes.size(), 32u + (11 + 48) + (11 + 36));
  MapFile back;
  int32_t version = 0;
  ASSERT_EQ(MapFileRead(bytes.data(), bytes.size(), &back, &version), 1);
  EXPECT_EQ(version, 5);
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0].points.size(), 4u);
  EXPECT_EQ(back.lines[1].points.size(), 3u);
  EXPECT_EQ(back.lines[0].label, 2);
  EXPECT_EQ(back.lines[0].colour[2], 3);
  EXPECT_FLOAT_EQ(back.lines[0].points[2].z, -100.0f);
}

// Damage inside a record still counts as a successful read that keeps the records before it, while
// a bad version or a short header fails and yields no lines.
TEST(MapFile, DamagedFilesStopAtTheLastWholeRecord) {
  const std::vector<uint8_t> good = MapFileWrite(Square(100.0f));
  // The second record starts at byte 91. Its point count follows the three colour bytes, in bytes
  // 94 to 97 with the lowest byte first.
  const size_t second = 32 + 11 + 48;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int ok;
    size_t lines;
  };
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  std::vector<uint8_t> huge = good;
  // The bytes FF FF FF 7F make 2147483647, the largest signed count. Multiplying it by 12 bytes a
  // point overflows 32 bits, so the bounds check has to hold for such a count too.
  huge[second + 3] = huge[second + 4] = huge[second + 5] = 0xFF, huge[second + 6] = 0x7F;
  std::vector<uint8_t> negative = good;
  // Four FF bytes make the count -1, which must not pass as a small or a huge unsigned number.
  std::memset(&negative[second + 3], 0xFF, 4);
  std::vector<uint8_t> v4 = good;
  // The version is the first field of the header, so changing its low byte turns the written 5
  // into 4 and leaves the rest intact.
  v4[0] = 4;
  const Case cases[] = {
      {"the last record cut short", cut, 1, 1},
      {"a point count beyond the bytes left", huge, 1, 1},
      {"a negative point count", negative, 1, 1},
      {"version 4", v4, 0, 0},
      {"a header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 31), 0, 0},
  };
  for (const Case& c : cases) {
    MapFile m;
    int32_t version = 0;
    EXPECT_EQ(MapFileRead(c.bytes.data(), c.bytes.size(), &m, &version), c.ok) << c.what;
    EXPECT_EQ(m.lines.size(), c.lines) << c.what;
  }
}

TEST(MapDisplay, AVersion4FileLeavesTheMapUnloaded) {
  std::vector<uint8_t> bytes = MapFileWrite(Square(100.0f));
  bytes[0] = 4;
  CMapDisplay map;
  EXPECT_EQ(map.ReadBytes(bytes.data(), bytes.size()), 0);
  EXPECT_FALSE(map.IsLoaded());
  EXPECT_TRUE(map.File().lines.empty());
  // With a proper rectangle set, the absent map is the only thing left that can keep ShowWhole
  // from starting a zoom.
  map.SetRect(0, 0, 200, 150);
  map.ShowWhole();
  EXPECT_FALSE(map.InTransition()) << "nothing to zoom to without a map";
}

TEST(MapDisplay, TheWholeMapFitsTheSmallerSideOverOneSecond) {
  MapFile m;
  // Box entries 0 and 3 are the x limits, 2 and 5 the z limits, so this map is 1000 wide and 500
  // deep.
  m.box[0] = 0.0f, m.box[3] = 1000.0f, m.box[2] = -500.0f, m.box[5] = 0.0f;
  const std::vector<uint8_t> bytes = MapFileWrite(m);
  CMapDisplay map;
  ASSERT_EQ(map.ReadBytes(bytes.data(), bytes.size()), 1);
  map.SetRect(0, 0, 200, 150);
  map.ShowWhole();
  EXPECT_TRUE(map.InTransition());
  // The scale grows evenly from zero, so half a second gives half of the final 150 / 1000 = 0.15.
  map.Step(0.5f);
  EXPECT_FLOAT_EQ(map.ScaleX(), 0.075f);
  // This step passes the end at 1.1 seconds in all, and the scale must stop at its goal. Both axes
  // use the rectangle's smaller side, 150, each over its own extent, so x and z end at different
  // scales.
  map.Step(0.6f);
  EXPECT_FALSE(map.InTransition());
  EXPECT_FLOAT_EQ(map.ScaleX(), 150.0f / 1000.0f);
  EXPECT_FLOAT_EQ(map.ScaleZ(), 150.0f / 500.0f);
  // North is up: the box's middle at the rectangle's centre, its north edge above.
  map.SetCentre(500.0f, -250.0f);
  int x, y;
  map.ToScreen(500.0f, -250.0f, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 75);
  // The north-east corner lies 500 east and 250 north of the centre: 100 + 500 * 0.15 = 175 and 75
  // - 250 * 0.3 = 0.
  map.ToScreen(1000.0f, -500.0f, &x, &y);
  EXPECT_EQ(x, 175);
  EXPECT_EQ(y, 0);
}

TEST(MapDisplay, TheMapBoxGrowsToHoldEveryOutline) {
  // Square leaves the box alone, so the limits checked below can only come from the outlines'
  // points.
  const std::vector<uint8_t> bytes = MapFileWrite(Square(300.0f));
  CMapDisplay map;
  ASSERT_EQ(map.ReadBytes(bytes.data(), bytes.size()), 1);
  EXPECT_FLOAT_EQ(map.File().box[3], 300.0f);
  EXPECT_FLOAT_EQ(map.File().box[2], -300.0f);
}

TEST(MapDisplay, CampaignTwoZoomsOnItsPointWithin2400Units) {
  struct Case {
    int campaign;
    float distance;
    float zoom;
  };
  const Case cases[] = {{2, 2399.0f, 4.0f}, {2, 2401.0f, 1.0f}, {1, 100.0f, 1.0f}};
  for (const Case& c : cases) {
    CMapDisplay map;
    // The campaign's point is at x 2885, z 7070. The offset goes along x alone, which makes it the
    // horizontal distance, one unit to either side of the 2400 limit.
    const qVec3 at{2885.0f + c.distance, 500.0f, 7070.0f};
    map.UpdateZoom(c.campaign, at);
    EXPECT_FLOAT_EQ(map.Zoom(), c.zoom) << c.campaign << " at " << c.distance;
  }
  // The test runs on the first refresh, then on every 22nd.
  CMapDisplay map;
  EXPECT_EQ(map.UpdateZoom(2, {2885.0f, 0.0f, 7070.0f}), 1);
  // The loop counts the refreshes that skip the test. The 22nd call returns 1 and ends the loop
  // uncounted, which leaves 21. The origin is about 7636 units from the point, so that call also
  // drops the zoom back to 1.
  int refreshes = 0;
  while (map.UpdateZoom(2, {0.0f, 0.0f, 0.0f}) == 0) ++refreshes;
  EXPECT_EQ(refreshes, 21);
  EXPECT_FLOAT_EQ(map.Zoom(), 1.0f);
}

TEST(MapDisplay, TheArrowPointsAlongTheHeading) {
  // Three corners as x, y pairs. The second pair is the tip, 8 pixels from the centre, so pointing
  // up it lies at y 50 - 8 = 42.
  int v[6];
  // Heading -pi/2 (HudHeadingOfMatrix of a jet facing north) leaves the arrow
  // as drawn: its tip up.
  CMapDisplay::ArrowVertices(50, 50, -1.57079633f, v);
  EXPECT_EQ(v[2], 50);
  EXPECT_EQ(v[3], 42);
  // A quarter turn further: the tip to one side.
  CMapDisplay::ArrowVertices(50, 50, 0.0f, v);
  EXPECT_EQ(std::abs(v[2] - 50), 8);
  EXPECT_EQ(v[3], 50);
}

TEST(MapDisplay, ObjectivesShowWhileAwakeAndWaypointsAlways) {
  CObjective awake, done, unseen;
  // The objectives differ in one condition each: awake meets them all, done has a view but is
  // completed, and unseen never gets a view.
  awake.hasView = done.hasView = 1;
  done.state = OBJ_DONE;
  struct Case {
    int type, selected;
    CObjective* objective;
    bool shown;
    int shape, size, green, blue;
  };
  // Selection changes the shape but not the size or colour: a waypoint goes from 4 to 1, a landing
  // zone from 3 to 5. The zeros in the hidden rows are not compared.
  const Case cases[] = {
      {OBJE_PRIMARY, 1, &awake, true, 0, 2, 0, 0},      {OBJE_SECONDARY, 0, &awake, true, 2, 2, 255, 0},
      {OBJE_PRIMARY, 0, &done, false, 0, 0, 0, 0},      {OBJE_PRIMARY, 0, &unseen, false, 0, 0, 0, 0},
      {OBJE_WAYPOINT, 0, nullptr, true, 4, 1, 0, 255},  {OBJE_WAYPOINT, 1, nullptr, true, 1, 1, 0, 255},
      {OBJE_LANDING, 0, nullptr, true, 3, 3, 0, 255},   {OBJE_LANDING, 1, nullptr, true, 5, 3, 0, 255},
  };
  for (const Case& c : cases) {
    CObjectiveEntry e;
    e.type = c.type;
    e.selected = c.selected;
    e.objective = c.objective;
    MapSymbol s{};
    ASSERT_EQ(MapSymbolFor(e, &s), c.shown) << c.type << " " << c.selected;
    if (!c.shown) continue;
    EXPECT_EQ(s.shape, c.shape);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.green, c.green);
    EXPECT_EQ(s.blue, c.blue);
  }
}

// The build's maps outline the island: one coast within the world's area.
TEST(MapDisplay, TheBuiltMapsOutlineTheIsland) {
  for (int m = 0; m <= 3; ++m) {
    const std::vector<uint8_t> bytes = BuiltMap(m);
    MapFile file;
    int32_t version = 0;
    ASSERT_EQ(MapFileRead(bytes.data(), bytes.size(), &file, &version), 1) << m;
    ASSERT_FALSE(file.lines.empty()) << m;
    for (const MapPolylineRecord& line : file.lines) {
      EXPECT_GE(line.points.size(), 4u);
      for (const MapPoint& p : line.points) {
        // The limits are strict, so a coast that touches the edge of the 4000 by 4000 area fails
        // as well.
        EXPECT_GT(p.x, 0.0f);
        EXPECT_LT(p.x, 4000.0f);
        EXPECT_LT(p.z, 0.0f);
        EXPECT_GT(p.z, -4000.0f);
      }
    }
  }
}

// Drawn whole, the island's coast shows in the map colour, inside the clip
// rectangle 2 pixels within the map's.
TEST(MapDisplay, TheCoastIsDrawnInsideTheClipRectangle) {
  r2d::Target target;
  target.Open(200, 160);
  const std::vector<uint8_t> bytes = BuiltMap(1);
  CMapDisplay map;
  ASSERT_EQ(map.ReadBytes(bytes.data(), bytes.size()), 1);
  map.SetRect(10, 10, 190, 150);
  map.ShowWhole();
  map.DrawOutlines(1.0f);
  // The colour goes through the display's own packing, so the comparison holds for whichever
  // 16-bit layout is in use.
  const uint16_t coast = static_cast<uint16_t>(qVidPackRGB(14, 196, 8));
  int drawn = 0, outside = 0;
  for (int y = 0; y < target.height; ++y)
    for (int x = 0; x < target.width; ++x) {
      if (target.At(x, y) == 0) continue;
      EXPECT_EQ(target.At(x, y), coast);
      ++drawn;
      // The map's rectangle runs from 10 to 190 and 10 to 150, so the clip edges are 12, 188, 12
      // and 148. Pixels on those edges still count as inside.
      outside += x < 12 || x > 188 || y < 12 || y > 148;
    }
  // Without a minimum, a map that draws nothing would pass the check for pixels outside.
  EXPECT_GT(drawn, 200) << "the coast is not drawn";
  EXPECT_EQ(outside, 0);
}

}  // namespace
