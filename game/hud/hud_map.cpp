// The in-flight map.
#include "hud_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "hud.h"
#include "hud_objlist.h"
#include "objectives.h"
#include "plat_file.h"
#include "qClass.h"
#include "qError.h"
#include "qRender.h"
#include "qVideo.h"
#include "vehicle.h"

namespace {

// Draws the campaign's map, with objective symbols and the followed aircraft's arrow, through the
// one CMapDisplay that HudMap returns. MapStartMission loads the file, and ShowWhole takes the
// target scales from its box and the rectangle, so SetRect must come first. DrawOutlines advances
// the scale animation and sets the centre, and ToScreen turns world x and z into pixels with them.
// Symbols and arrow use the same mapping through Place, so they line up once DrawOutlines has run
// for the frame.
constexpr float kZoomX = 2885.0f, kZoomZ = 7070.0f, kZoomRangeSq = 5.76e6f, kZoomFactor = 4.0f;
constexpr int kZoomTestEvery = 21;

// Clears the buffer once the file is open, so a second try does not append to the first file's
// bytes. An empty file still counts as read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = platFileOpen(path, "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }

}  // namespace

CMapDisplay& HudMap() {
  static CMapDisplay s_map;
  return s_map;
}

int CMapDisplay::ReadBytes(const uint8_t* data, size_t size) {
  int32_t found = 0;
  m_loaded = MapFileRead(data, size, &m_file, &found) != 0;
  if (!m_loaded) {
    if (size >= 4) Q_TRACE("Incorrect Map File Version (found %d, wanted %d)\n", found, MAP_FILE_VERSION);
    m_file = MapFile{};
    return 0;
  }
  FitBox();
  return 1;
}

// The map box grows to hold every polyline (x and z).
void CMapDisplay::FitBox() {
  // Entries 0 and 2 are the x and z minima, 3 and 5 the maxima. The box from the file is only
  // widened, and y is left as read.
  float* b = m_file.box;
  for (const MapPolylineRecord& line : m_file.lines)
    for (const MapPoint& p : line.points) {
      b[0] = std::min(b[0], p.x), b[3] = std::max(b[3], p.x);
      b[2] = std::min(b[2], p.z), b[5] = std::max(b[5], p.z);
    }
}

int CMapDisplay::Load(int campaign) {
  // ShowWhole returns at once while this flag is set, so a new map must clear it to be fitted.
  m_whole = false;
  char first[64], second[64];
  std::snprintf(first, sizeof first, "maps\\m%d.qmap", campaign);
  std::snprintf(second, sizeof second, "..\\data\\common\\maps\\m%d.qmap", campaign);
  std::vector<uint8_t> bytes;
  for (const char* path : {first, second}) {
    if (!ReadWholeFile(path, &bytes)) continue;
    m_fileName = path;
    if (ReadBytes(bytes.data(), bytes.size())) return 1;
  }
  m_loaded = false;
  std::printf("map: no map for campaign %d (%s)\n", campaign, first);
  std::fflush(stdout);
  return 0;
}

void CMapDisplay::SetRect(int left, int top, int right, int bottom) {
  m_rect = {left, top, right, bottom};
  m_clip = {left + 2, top + 2, right - 2, bottom - 2};
  m_midX = left + (right - left) / 2;
  m_midY = top + (bottom - top) / 2;
}

void CMapDisplay::ShowWhole() {
  if (m_whole) return;
  // Both axes are fitted to the shorter side: 240 pixels over 48000 units of x gives a scale of
  // 0.005. A box without extent gives 0 instead of a division by zero.
  const float m = static_cast<float>(std::min(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top));
  const float dx = m_file.box[3] - m_file.box[0], dz = m_file.box[5] - m_file.box[2];
  m_toX = dx > 0.0f ? m / dx : 0.0f;
  m_toZ = dz > 0.0f ? m / dz : 0.0f;
  m_fromX = m_scaleX, m_fromZ = m_scaleZ;
  m_t = 0.0f;
  m_whole = true;
  m_transition = m_loaded;
}

void CMapDisplay::Step(float dt) {
  if (!m_transition) return;
  m_t += dt;
  if (m_t >= 1.0f) m_t = 1.0f, m_transition = false;
  m_scaleX = m_fromX + (m_toX - m_fromX) * m_t;
  m_scaleZ = m_fromZ + (m_toZ - m_fromZ) * m_t;
}

int CMapDisplay::UpdateZoom(int campaign, const qVec3& tracked) {
  bool zoom = false;
  if (campaign == 2) {
    // After a test, 21 calls only count and the next one tests. The counter starts at 21, so the
    // first call tests at once.
    if (m_zoomCounter < kZoomTestEvery) {
      ++m_zoomCounter;
      return 0;
    }
    m_zoomCounter = 0;
    const float dx = tracked.x - kZoomX, dz = tracked.z - kZoomZ;
    // Squared distances spare the root; 5.76e6 is 2400 squared. Offsets of 1800 and 1600 give
    // 5.8e6 and do not zoom.
    zoom = dx * dx + dz * dz < kZoomRangeSq;
  }
  if (zoom == m_zoomed) return 0;
  m_zoomed = zoom;
  m_zoom = zoom ? kZoomFactor : 1.0f;
  m_zoomPoint = {kZoomX, 0.0f, kZoomZ};
  return 1;
}

void CMapDisplay::ToScreen(float x, float z, int* sx, int* sy) const {
  // With centre 0, scale 0.005, zoom 1 and middle 128, a coordinate of 10000 lands at 50 + 128 =
  // 178. While zoomed, the zoom point replaces the map centre.
  const float cx = m_zoomed ? m_zoomPoint.x : m_centreX, cz = m_zoomed ? m_zoomPoint.z : m_centreZ;
  *sx = static_cast<int>((x - cx) * m_scaleX * m_zoom + static_cast<float>(m_midX));
  *sy = static_cast<int>(m_zoom * ((z - cz) * m_scaleZ) + static_cast<float>(m_midY));
}

void CMapDisplay::ArrowVertices(int x, int y, float heading, int out[6]) {
  static const int kShape[3][2] = {{-4, 4}, {0, -8}, {4, 4}};
  // The shape's tip is (0, -8), up the screen. A heading of 0 turns it to (x + 8, y), and a
  // heading of minus a quarter turn leaves it pointing up.
  const float a = -heading - 1.57079633f, c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 3; ++i) {
    const float vx = static_cast<float>(kShape[i][0]), vy = static_cast<float>(kShape[i][1]);
    out[2 * i] = x + static_cast<int>(vx * c + vy * s);
    out[2 * i + 1] = y + static_cast<int>(vy * c - vx * s);
  }
}

void CMapDisplay::DrawOutlines(float dt) {
  if (!m_whole && !m_transition) return;
  Step(dt);
  if (m_missionCampaign > 2) SetCentre(0.0f, 0.0f);
  else SetCentre((m_file.box[0] + m_file.box[3]) * 0.5f, (m_file.box[2] + m_file.box[5]) * 0.5f);
  if (!m_loaded) {
    qRndrDrawText("Map Not Loaded", 50, 10, 0);
    return;
  }
  const uint32_t colour = qVidPackRGB(14, 196, 8);
  std::vector<int32_t> points;
  for (const MapPolylineRecord& line : m_file.lines) {
    // The wrap below takes i modulo the point count, which would divide by zero here.
    if (line.points.empty()) continue;
    points.clear();
    for (size_t i = 0; i <= line.points.size(); ++i) {
      // One step past the end wraps to the first point and closes the outline: a triangle gives
      // points 0, 1, 2, 0.
      const MapPoint& p = line.points[i % line.points.size()];
      int sx, sy;
      ToScreen(p.x, p.z, &sx, &sy);
      points.push_back(sx);
      points.push_back(sy);
    }
    qRndrDrawPolyline(points.data(), static_cast<int>(line.points.size()), &m_clip, colour);
  }
}

void CMapDisplay::Place(qVec3 p, int* x, int* y) const {
  if (m_world) {
    const auto* w = static_cast<const dwWorld*>(m_world->classData);
    p.x = Clamp(p.x, w->originX, w->originX + w->extentX);
    // The z area runs from originZ by a negative extentZ, so the sum is the lower bound: origin 0
    // and extent -1000 allow -1000 to 0.
    p.z = Clamp(p.z, w->originZ + w->extentZ, w->originZ);
  }
  ToScreen(p.x, p.z, x, y);
  *x = std::max(m_rect.left, std::min(m_rect.right, *x));
  *y = std::max(m_rect.top, std::min(m_rect.bottom, *y));
}

void CMapDisplay::DrawArrow() {
  if (!m_tracked) return;
  int x, y;
  Place(m_tracked->position, &x, &y);
  int v[6];
  ArrowVertices(x, y, HudHeadingOfMatrix(&m_tracked->matrix), v);
  const float points[9] = {static_cast<float>(v[0]), static_cast<float>(v[1]), 0.0f,
                           static_cast<float>(v[2]), static_cast<float>(v[3]), 0.0f,
                           static_cast<float>(v[4]), static_cast<float>(v[5]), 0.0f};
  qRndrFillPolygon2D(points, 3, qVidPackRGB(200, 200, 200));
}

bool MapSymbolFor(const CObjectiveEntry& e, MapSymbol* out) {
  const bool selected = e.selected != 0;
  switch (e.type) {
    case OBJE_WAYPOINT: *out = {selected ? 1 : 4, 1, 0, 0, 255}; return true;
    case OBJE_LANDING: *out = {selected ? 5 : 3, 3, 0, 0, 255}; return true;
    case OBJE_PRIMARY:
    case OBJE_SECONDARY: {
      const CObjective* o = e.objective;
      if (!o || o->state != OBJ_AWAKE || !o->hasView) return false;
      const bool primary = e.type == OBJE_PRIMARY;
      *out = {selected ? 0 : 2, 2, 255, static_cast<uint8_t>(primary ? 0 : 255), 0};
      return true;
    }
    default: return false;
  }
}

void CMapDisplay::DrawSymbols() {
  for (int i = 0; i < HudObjListCount(); ++i) {
    const CObjectiveEntry* e = HudObjListGet(i);
    MapSymbol symbol;
    if (!e || !MapSymbolFor(*e, &symbol)) continue;
    int x, y;
    Place(e->target, &x, &y);
    // One marker serves every entry, so shape, size, colour and position are all set again before
    // each draw.
    m_marker.SetShape(symbol.shape);
    m_marker.SetSize(symbol.size);
    m_marker.m_colour = qVidPackRGB(symbol.red, symbol.green, symbol.blue);
    m_marker.m_clip = &m_clip;
    m_marker.SetPosition(x, y);
    m_marker.Draw();
  }
}

void MapSetWorldNode(dwNode* world) { HudMap().m_world = world; }
// The pointer is kept and read at each draw, so it must be replaced before the vehicle goes. Null
// shows no arrow and stops the zoom tests.
void HudMapFollowVehicle(CVehicle* vehicle) { HudMap().m_tracked = vehicle; }

void MapStartMission(dwNode* world, int missionNumber, CVehicle* player) {
  CMapDisplay& map = HudMap();
  MapSetWorldNode(world);
  // The hundreds of the mission number are the campaign: 207 gives 2.
  map.m_missionCampaign = missionNumber / 100;
  map.Load(map.m_missionCampaign);
  HudMapFollowVehicle(player);
  map.ShowWhole();
}

void MapDraw(float dt) { HudMap().DrawOutlines(dt); }

void MapUpdateZoom() {
  CMapDisplay& map = HudMap();
  if (map.m_tracked) map.UpdateZoom(map.m_missionCampaign, map.m_tracked->position);
}

void MapDrawMarks() {
  CMapDisplay& map = HudMap();
  map.DrawSymbols();
  map.DrawArrow();
}
