// The combat instruments of a HUD view: the target boxes, the radar, and the
// multi-function display with its stores, damage, objective and map pages.
// Part of hud.h, which includes it after the instrument shape and the marker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "veh_target.h"

// The cached picture of that name for the piece, or null. A missing picture
// is named once in the error log; the piece then leaves it out.
ImageRecord* HudLoadPicture(const char* name, const char* piece);
// The bitmap shows the named picture at (x, y) and owns its cache reference
// (given up by ReleaseImage at the piece's teardown); the picture, or null.
ImageRecord* HudShowPicture(CQ2DBitmap* b, const char* name, const char* piece, int x, int y);
// A picture name of the key (its first string), copied; false when missing.
bool HudCfgName(const qRdrNode* list, const char* key, char* out, int size);
// Reports once that a piece cannot be drawn and why.
void HudReportBadPiece(const char* piece, const char* why);

// The picture drawn at (x, y) with its top-left corner, cut to the clip
// rectangle (inclusive) and to width x height of the picture; hidden when
// nothing is left.
void HudPlaceClipped(CQ2DBitmap* b, RenderRect* source, int x, int y, int width, int height, const RenderRect& clip);

// The screen point of a world point through the main camera, and the side
// of the view it lies beyond: 0 inside, 1 left, 2 right, 4 above, 8 below.
int HudProjectEdge(const qVec3& world, int* x, int* y);

// ---------------------------------------------------------------------------
// Target boxes.

enum { HUD_TARGET_BOXES = 60 };

struct HudTargetBox {
  CQ2DBitmap box;
  CQ2DBlinkBitmap lock;
  CQ2DBitmap frame, bar;
  RenderRect boxSource{}, lockSource{}, frameSource{}, barSource{};
  CQ2DText desc;
  CQ2DText team;   // network games: the participant's team over the box
  int x = 0, y = 0, edge = 0;
  CTargetRef target;
  void HideAll();
};

// In a network game the boxes name the participant flying the aircraft and
// the team; the network game hands this lookup in (null outside one).
using HudParticipantNames = bool (*)(const CVehicle* v, std::string* name, std::string* team);
void HudTargetsSetParticipantNames(HudParticipantNames lookup);

class CHudTargets : public CHudElement {
 public:
  enum { ARROW_LEFT, ARROW_RIGHT, ARROW_UP, ARROW_DOWN };
  void Add(const CTargetRef& t);
  // The world position of the locked target's box, or null without one.
  const qVec3* Select(const CTargetRef* t);
  void SetColourSet(int set);
  // The image the edge code places: the box inside, an arrow at an edge.
  static int EdgeCode(int x, int y, int projected, const RenderRect& clip);

  HudTargetBox m_boxes[HUD_TARGET_BOXES];
  int m_count = 0;
  const void* m_lockedId = nullptr;
  HudTargetBox* m_lockBox = nullptr;
  CQ2DBlinkBitmap* m_lockSymbol = nullptr;
  int m_draw = 1;
  CQ2DFlashText m_shoot;
  ImageRecord* m_threat[2][5] = {};
  ImageRecord* m_current[5] = {};
  ImageRecord* m_friend = nullptr;
  ImageRecord* m_frameImage = nullptr;
  ImageRecord* m_bars[3] = {};
  ImageRecord* m_lockOn = nullptr;
  ImageRecord* m_lockArrows[4] = {};
  char m_names[20][32] = {};
  int m_thresholds[2] = {60, 30};
  HudFont m_descFont, m_shootFont;
  uint32_t m_shootColour = 0x0008C40E, m_textColour = 0x0008C40E;
  int m_shootPos[2] = {320, 300};
  RenderRect m_clip{0, 0, 639, 479};
  float m_flashRate = 0.5f;
  // The selected target of this frame, for the padlock drawing.
  CTargetRef m_selected;
  int m_selectedX = 0, m_selectedY = 0, m_selectedEdge = -1;
  HudTargetBox m_selectedBox;
  int m_valid = 0;

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;

 private:
  void FillInside(HudTargetBox& b, const CTargetRef& t, int x, int y);
  void PlaceArrow(CQ2DBitmap* b, RenderRect* src, ImageRecord* image, int edge, int x, int y);
  void DrawPadlock(float dt);
  ImageRecord* BoxImage(const CTargetRef& t) const;
};

// The blink of the lock symbol, which the radar's locked contact follows,
// and the vehicle last locked.
struct HudLockState {
  float timer = 1.0f;
  int phase = 1;
  CVehicle* vehicle = nullptr;
};
HudLockState& HudLock();
// The number of boxes the last frame drew.
int HudTargetsCount();
void HudTargetsAdd(const CTargetRef& t);
const qVec3* HudTargetsSelect(const CTargetRef* t);
void HudTargetsUpdateSelected();
// The current view's target lock is dropped (an emptied or changed station).
void HudTargetsClearLock();

// ---------------------------------------------------------------------------
// Radar.

enum { HUD_RADAR_CONTACTS = 100 };

struct HudRadarContact {
  float x, y, z, heading;
  int cls, side;
  uint8_t locked;
};

struct HudRadarState {
  CVehicle* owner = nullptr;
  float ranges[3] = {185.2f * 10, 185.2f * 5, 185.2f * 2};
  int index = 0, minimum = 0, count = 0;
  HudRadarContact contacts[HUD_RADAR_CONTACTS] = {};
  float jamming = 0.0f;
};
HudRadarState& HudRadar();

class CHudRadar : public CHudElement {
 public:
  void ApplyRange();
  // The range text of a range in world units: whole miles from 3 nm up.
  static void RangeText(float range, char out[16]);
  // The altitude figure of a height difference in world units.
  static int AltitudeFigure(float dy);
  int Valid() const { return m_valid; }

  int m_pos[2] = {}, m_pixelRadius = 40;
  char m_backName[32] = "", m_hiliteName[32] = "";
  CQ2DBitmap m_back, m_hilite, m_surfaceBitmap;
  HudSurface m_surface;
  CQ2DSurfaceList m_symbols;
  CHudMarker m_contacts[HUD_RADAR_CONTACTS];
  CHudMarker m_missiles[HUD_RADAR_CONTACTS];
  CQ2DText m_alt[HUD_RADAR_CONTACTS];
  CQ2DCircle m_rings[3], m_weaponCircle;
  CQ2DText m_rangeText;
  CQ2DFlashText m_jamText;
  int m_rangeOffset[2] = {};
  uint32_t m_colours[12] = {};
  uint32_t m_altColour = 0x0008C40E, m_rangeColour = 0x0008C40E, m_jamColour = 0x000000FF;
  HudFont m_altFont, m_rangeFont, m_jamFont;
  int m_jamTextId = 0;
  float m_jamFlash = 0.5f;
  int m_valid = 0;
  RenderRect m_surfaceRect{};

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;

 private:
  void Collect();
  void CollectMissiles();
  void Jam(float level);
  void Place(float x, float z, int* sx, int* sy) const;
  void DrawWeaponCircle();
};

void HudRadarRangeUp();
void HudRadarRangeDown();
void HudRadarSetRange(int minimum);
void HudRadarSetOwner(CVehicle* v);

// ---------------------------------------------------------------------------
// Objective markers: the objective list's entries labelled where they lie in
// the view, boxed with their health when their target is in sight.

enum { HUD_OBJECTIVE_MARKERS = 64 };

struct HudObjectiveMarker {
  CQ2DBitmap box, frame, bar;
  RenderRect boxSource{}, frameSource{}, barSource{};
  CQ2DText label;
  int styled = 0;
  void HideAll();
};

class CHudObjectiveMarkers : public CHudElement {
 public:
  // Moves the label up off every earlier shown label it overlaps, until none moves.
  static void Unstack(RenderRect* labels, const bool* shown, int i, int lineHeight);
  int Update(float dt) override;

  RenderRect m_clip{0, 0, 639, 479};
  HudFont m_font;
  uint32_t m_colour = 0x000000FF;
  int m_enabled = 0;
  HudObjectiveMarker m_markers[HUD_OBJECTIVE_MARKERS];

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// 1 shows, 0 hides the current view's markers; other values do nothing.
void HudObjectiveMarkersShow(int show);

// ---------------------------------------------------------------------------
// MFD pages.

// A page draws itself into the MFD picture while it is the current page.
class CHudMfdPage : public CHudElement {};

class CHudStoresPage : public CHudMfdPage {
 public:
  enum { STATIONS = 9, LINES = 7, LINE_POINTS = 6 };
  // Shows the stored counts, names and selections again.
  void Refresh();
  void ShowCount(int station, int count);
  void Select(int station);
  void ShowStation(int station);

  int m_pos[2] = {};
  char m_backName[32] = "";
  CQ2DBitmap m_back;
  int m_lineCount = 0, m_linePoints[LINES] = {};
  int m_lines[LINES][LINE_POINTS][2] = {};
  CQ2DPolyLine m_planform[LINES];
  int m_missilePos[5][2] = {}, m_stationPos[STATIONS][2] = {}, m_gunPos[2] = {}, m_chaffPos[2] = {}, m_flarePos[2] = {};
  int m_armPos[2] = {}, m_curGunPos[2] = {}, m_curMisPos[2] = {};
  uint32_t m_lineColour = 0x0008C40E, m_selColour = 0x0040FF40, m_armColour = 0x0008C40E;
  HudFont m_armFont;
  CQ2DText m_names[STATIONS], m_countA[5], m_countB[5], m_gunAmmo[2], m_chaff, m_flare, m_arm, m_curGun, m_curMis;
  CQ2DPolygon m_marks[5];
  float m_timed = 0.0f;
  int m_timedOn = 0;

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// The stations of the player's aircraft, kept for every view's page.
struct HudStation {
  char fullName[29] = "", shortName[8] = "", typeName[12] = "";
  uint8_t kind = 0;
  int count = 0;
};
struct HudStores {
  HudStation stations[CHudStoresPage::STATIONS];
  int selectedGun = 0, selectedMissile = -1;
};
HudStores& HudStoreTable();
void HudStoresSetStation(int station, const char* fullName, const char* shortName, const char* typeName, int kind);
void HudStoresSetCount(int station, float count);
void HudStoresSelect(int station);
void HudStoresShowFor(float seconds);

class CHudDamagePage : public CHudMfdPage {
 public:
  enum { ZONES = 10, LABELS = 8 };
  void SetHealth(float health);
  void Invalidate() override { SetHealth(m_health); }

  int m_returnPage = 0, m_drawn = 0, m_timerOn = 0;
  int m_pos[2] = {}, m_idiotLevel = 0;
  char m_backName[32] = "", m_zoneNames[ZONES][2][32] = {};
  CQ2DBitmap m_back, m_zones[ZONES];
  ImageRecord* m_zoneImages[ZONES][2] = {};
  int m_zonePos[ZONES][2] = {};
  CQ2DText m_labels[LABELS];
  int m_labelPos[LABELS][2] = {};
  uint32_t m_colours[3] = {0x0008C40E, 0x0000FFFF, 0x000000FF};
  CQ2DText m_overall;
  int m_overallPos[2] = {};
  HudFont m_font;
  float m_health = 1.0f, m_timer = 0.0f;

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// The damage page's zone order: each zone twice, shuffled once per build.
const int* HudDamageZoneOrder();
void HudShuffleDamageZones();

class CHudObjectiveListPage : public CHudMfdPage {
 public:
  enum { VISIBLE = 7, ROWS = 30 };
  // The first of the seven rows shown for a row count and the selected row.
  static int FirstVisible(int rows, int selected);
  void ForceRefresh() { m_timer = m_rate + 1.0f; }

  int m_pos[2] = {};
  char m_backName[32] = "";
  CQ2DBitmap m_back;
  HudFont m_font;
  float m_rate = 0.0f, m_timer = 1000.0f;
  CQ2DText m_label[VISIBLE], m_detail[VISIBLE];
  CQ2DPolyLine m_highlight;

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// The in-flight map on the MFD: the outlines every frame, the zoom on the
// campaign's point tested at the page's refresh rate.
class CHudMapPage : public CHudMfdPage {
 public:
  int m_size[2] = {};
  float m_refreshRate = 0.25f;
  float m_sinceRefresh = 1000.0f;   // the first update refreshes

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

class CHudMfd : public CHudElement {
 public:
  enum { PAGES = 4 };
  CHudMfdPage* Page(int i);
  void MarkCurrent();
  int Valid() const { return m_valid; }

  int m_pos[2] = {}, m_dims[2] = {};
  char m_hiliteName[32] = "", m_imageName[32] = "";
  CQ2DBitmap m_hilite, m_bitmap;
  HudSurface m_image;
  ImageRecord* m_blank = nullptr;
  CHudStoresPage m_stores;
  CHudDamagePage m_damage;
  CHudObjectiveListPage m_objectives;
  CHudMapPage m_map;
  CQ2DSurfaceList m_lists[PAGES];
  int m_valid = 0;

  int Update(float dt) override;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// The page shown by every view's MFD, and the one before it.
struct HudMfdPages {
  int current = 3, previous = 0;
};
HudMfdPages& HudMfdState();
void HudMfdSetPage(int page);
int HudMfdGetPage();
void HudMfdNextPage();
void HudMfdPreviousPage();
// The objective list's selection changed: its page shows it at its next update.
void HudMfdObjectivesChanged();

// The game commands of the radar and the MFD.
void CmdRadarRange(int command);
void CmdMfdNextPage(int command);
void CmdMfdFirstPage(int command);
