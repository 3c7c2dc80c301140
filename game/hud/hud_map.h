// The in-flight map: the campaign's terrain outlines from its map file, and
// the tracked aircraft as a grey arrow. The MFD's map page draws it into its
// image with MapDraw and MapRefresh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "hud.h"
#include "hud_mapfile.h"
#include "qMath.h"
#include "qTwoD.h"

struct dwNode;
class CVehicle;
struct CObjectiveEntry;

// How an objective-list entry shows on the map: a marker's shape and size in
// its colour; false when it does not show (an objective that is not awake,
// is done or has no view target).
struct MapSymbol {
  int shape, size;
  uint8_t red, green, blue;
};
bool MapSymbolFor(const CObjectiveEntry& entry, MapSymbol* out);

class CMapDisplay : public CQ2DElement {
 public:
  // The campaign's file: "maps\m%d.qmap", else "..\data\common\maps\m%d.qmap";
  // 1 when one was read. The whole-map flag is cleared.
  int Load(int campaign);
  // A map file's bytes; 0 for a wrong version or a header cut short, which
  // leaves the map unloaded.
  int ReadBytes(const uint8_t* data, size_t size);
  // Where the map is drawn; the clip rectangle lies 2 pixels inside.
  void SetRect(int left, int top, int right, int bottom);
  // The animated zoom out to the whole map over one second.
  void ShowWhole();
  // One frame of the transition.
  void Step(float dt);
  // The campaign's zoom point: in campaign 2 within 2,400 units of it the
  // map zooms on it fourfold (tested every 21st refresh), elsewhere never.
  // 1 when the zoom changed.
  int UpdateZoom(int campaign, const qVec3& tracked);
  // World x, z to the screen: north (world -z) up.
  void ToScreen(float x, float z, int* sx, int* sy) const;
  // The arrow's three vertices at (x, y) for the heading (radians, as
  // HudHeadingOfMatrix gives it).
  static void ArrowVertices(int x, int y, float heading, int out[6]);
  // The outlines, or "Map Not Loaded", while whole or zooming.
  void DrawOutlines(float dt);
  // The tracked aircraft's arrow, clamped to the world and the rectangle.
  void DrawArrow();
  // The objective list's entries as symbols, clamped likewise.
  void DrawSymbols();

  bool IsLoaded() const { return m_loaded; }
  const MapFile& File() const { return m_file; }
  float ScaleX() const { return m_scaleX; }
  float ScaleZ() const { return m_scaleZ; }
  float Zoom() const { return m_zoom; }
  bool InTransition() const { return m_transition; }
  void SetCentre(float x, float z) { m_centreX = x, m_centreZ = z; }

  int m_missionCampaign = 0;   // the loaded mission's campaign: the centre and the zoom follow it
  CVehicle* m_tracked = nullptr;
  dwNode* m_world = nullptr;

 private:
  void FitBox();
  // A world point clamped to the world's area, on the screen within the rectangle.
  void Place(qVec3 p, int* x, int* y) const;
  CHudMarker m_marker;
  MapFile m_file;
  std::string m_fileName;
  bool m_loaded = false, m_whole = false;
  RenderRect m_rect{0, 0, 0, 0}, m_clip{0, 0, 0, 0};
  int m_midX = 0, m_midY = 0;
  float m_scaleX = 0.0f, m_scaleZ = 0.0f;
  bool m_transition = false;
  float m_t = 0.0f, m_fromX = 0.0f, m_fromZ = 0.0f, m_toX = 0.0f, m_toZ = 0.0f;
  float m_zoom = 1.0f;
  bool m_zoomed = false;
  qVec3 m_zoomPoint{0.0f, 0.0f, 0.0f};
  float m_centreX = 0.0f, m_centreZ = 0.0f;
  int m_zoomCounter = 21;
};

CMapDisplay& HudMap();
void MapSetWorldNode(dwNode* world);
void HudMapFollowVehicle(CVehicle* vehicle);
// The mission's map: its world, its campaign's file, the player followed and
// the whole map shown (mission load and restart).
void MapStartMission(dwNode* world, int missionNumber, CVehicle* player);
// For the map page, on the current render target: the outlines with the
// frame time; the zoom on the campaign's point at each refresh; the
// objectives' symbols and the aircraft's arrow.
void MapDraw(float dt);
void MapUpdateZoom();
void MapDrawMarks();
