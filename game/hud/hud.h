// The head-up display and the game camera: the one HUD object with its views
// and instruments, the free functions the game calls (Hud*), and the camera
// controller (Cam*).
#pragma once
#include <cstdint>
#include <vector>

#include "qMath.h"
#include "qReader.h"
#include "qTwoD.h"
#include "qTwoDPrim.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"

struct CVehicle;
struct dwNode;

// ---------------------------------------------------------------------------
// Configuration reading (hud_v2.qrd lists).

// A font of the file: face, height, weight and a fourth value.
struct HudFont {
  char face[32] = "Arial";
  int height = 10, weight = 500, extra = 0;
};

// Reads up to n numbers of a key's value (a list, or a single number) into
// out, floats truncated; the count read (0 when the key is missing).
int HudCfgInts(const qRdrNode* list, const char* key, int* out, int n);
int HudCfgFloats(const qRdrNode* list, const char* key, float* out, int n);
// (r g b) as 0x00BBGGRR; 0 when missing.
int HudCfgColour(const qRdrNode* list, const char* key, uint32_t* colorref);
int HudCfgFont(const qRdrNode* list, const char* key, HudFont* font);
// The key's value as a list node, or null.
const qRdrNode* HudCfgList(const qRdrNode* list, const char* key);
// The video mode's override subsection of a list ("MR" at 800x600, "HR" at
// 1024x768, each of which may hold another), or null in the other modes.
const qRdrNode* HudCfgModeList(const qRdrNode* list);
void HudApplyFont(CQ2DText* text, const HudFont& font);

// A 16-bit picture the HUD draws into, with its own pixels.
struct HudSurface {
  std::vector<uint16_t> pixels;
  ImageRecord image{};
  void Create(int width, int height);
  void Clear();
  void Free();
  bool Empty() const { return pixels.empty(); }
};

// An instrument: a 2-D element with the child list of its parts.
class CHudElement : public CQ2DElement {
 public:
  CHudElement();
  ~CHudElement() override;
  // Reads the list's keys, then the "MR" (800x600) or "HR" (1024x768)
  // subsection of the current video mode the same way, nested ones included.
  void ReadConfig(const qRdrNode* list);
  void Build();
  void Teardown();
  void Show() { m_children.SetActive(1); }
  void Hide() { m_children.SetActive(0); }
  int Update(float dt) override;
  int IsBuilt() const { return m_built; }

  CQ2DElementList m_children;
  int32_t m_built = 0;
  // Set by reading a list: a piece the view's layout does not mention is left out quietly.
  int32_t m_read = 0;

 protected:
  virtual void ReadKeys(const qRdrNode*) {}
  virtual void BuildParts() {}
  virtual void TeardownParts() {}
  virtual void Tick(float) {}
};

// ---------------------------------------------------------------------------
// Instruments.

class CHudAlert : public CHudElement {
 public:
  void Print(const char* text, float seconds);
  CQ2DFlashText m_text;
  int m_pos[2] = {320, 200};
  uint32_t m_colour = 0x0008C40E;
  HudFont m_font;
  char m_sound[32] = "";

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

class CHudAltitude : public CHudElement {
 public:
  // Feet: barometric and radar altitude; the texts follow.
  void SetAltitudes(float baroFeet, float radarFeet);
  void SetColour(uint32_t pixel, uint32_t colorref);
  CQ2DText m_large, m_small, m_radar;
  CQ2DPolyLine m_border;
  int m_alt1[2] = {}, m_alt2[2] = {}, m_rpos[2] = {}, m_box[4] = {};
  HudFont m_fontL, m_fontS;
  float m_lastBaro = 0.0f, m_descentTimer = 0.0f;
  int m_warning = 0, m_evaluated = 0;
  // The low-altitude warning's check of the radar altitude, once a second.
  void CheckDescent(float radarFeet, bool landed, float dt);

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void Tick(float dt) override;
};

class CHudArmorFuel : public CHudElement {
 public:
  void SetFuel(float ratio);
  void SetWarnings(int low, int bingo);
  void SetColour(uint32_t colorref);
  CQ2DText m_label, m_value;
  int m_pos[2] = {}, m_labelOff[2] = {}, m_valueOff[2] = {};
  HudFont m_font;
  int m_low = 0, m_bingo = 0;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

class CHudTimer : public CHudElement {
 public:
  // Seconds left of the mission clock, negative for none.
  void SetRemaining(float seconds);
  CQ2DFlashText m_text;
  int m_pos[2] = {};
  uint32_t m_colour = 0x0008C40E;
  HudFont m_font;
  int m_lastMessageSecond = -1;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

class CHudSpeed : public CHudElement {
 public:
  void SetSpeedThrottle(int kmh, int throttlePercent);
  void SetGForce(float g);
  void SetColour(uint32_t pixel, uint32_t colorref, uint32_t warning);
  CQ2DText m_speed, m_g;
  CQ2DFlashText m_throttle;
  CQ2DPolyLine m_box;
  int m_pos[2] = {}, m_speedOff[2] = {}, m_thrPos[2] = {}, m_gPos[2] = {};
  HudFont m_font;
  uint32_t m_colorref = 0x0008C40E, m_warning = 0x000000FF, m_pixel = 0;
  int m_throttleAB = 0;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

// The tape of headings along the top of the view.
class CHudHeadingTape : public CHudElement {
 public:
  enum { TICKS = 40 };
  // Degrees, 0 north, 90 east.
  void SetHeading(float degrees);
  void SetColour(uint32_t pixel, uint32_t colorref);
  // The label of a major tick value (0..359): N, NE, ... or three digits.
  static void TickLabel(int value, char out[8]);
  // Where the current objective lies: the marker at its bearing (or at an
  // end of the tape), its range above and its name below.
  void PlaceWaypoint();
  CQ2DLine m_ticks[TICKS];
  CQ2DText m_labels[TICKS];
  CQ2DPolyLine m_caret;
  CQ2DPolygon m_marker;
  CQ2DText m_wayTop, m_wayBottom;
  int m_caretPts[3][2] = {{-4, -12}, {0, -4}, {4, -12}}, m_markerSize[2] = {4, 6};
  int m_topLoc[2] = {0, -30}, m_bottomLoc[2] = {0, 18};
  HudFont m_topFont, m_bottomFont;
  int m_tickCount = 0, m_labelCount = 0;
  int m_pos[2] = {320, 40}, m_width = 60, m_majorTick = 0, m_minorTick = 5;
  int m_majorHeight = 8, m_minorHeight = 4, m_textYOff = 4;
  float m_pixPerDeg = 4.0f, m_heading = -1000.0f;
  HudFont m_font;
  uint32_t m_pixel = 0, m_colorref = 0x0008C40E;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void Tick(float dt) override;
  void Layout();
};

// The pitch ladder, the aim point with its fixed lines, and the flight-path marker.
class CHudPitchLadder : public CHudElement {
 public:
  enum { HALF_LINES = 20, FIXED_LINES = 8 };
  ~CHudPitchLadder() override { TeardownParts(); }
  // Mode 2's feed: the aircraft matrix, the far aim point and the near origin.
  void Feed(int hit, const qMtx3x4* matrix, const qVec3* aimPoint, const qVec3* origin);
  // The flight-path direction (world velocity).
  void SetVelocity(const qVec3& velocity) { m_velocity = velocity; }
  void SetScheme(int dark) { m_dark = dark ? 1 : 0; }
  // The number a ladder line at that many degrees above the horizon shows.
  static int LadderLabel(int degrees);
  static int LineCount(int configured);
  CQ2DLine m_lines[HALF_LINES];
  CQ2DLine m_ticks[HALF_LINES];
  CQ2DText m_labels[HALF_LINES];
  CQ2DCircle m_circle;
  CQ2DLine m_circleLines[3];
  int m_pitchLine[4] = {40, 0, 160, 0}, m_lineCount = 20, m_circleRadius = 5;
  float m_horizonWidth = 1.0f, m_tickLength = 0.2f, m_labelOffset = 0.0f;
  HudFont m_labelFont;
  int m_clip[4] = {0, 0, 639, 479};
  RenderRect m_clipRect{0, 0, 639, 479};
  qVec3 m_velocity{0, 0, 0};
  qMtx3x4 m_matrix{};
  int m_fed = 0, m_dark = 0;
  uint32_t m_normal = 0, m_bright = 0;
  int m_labelValues[HALF_LINES / 2] = {};  // per rung
  int m_fpm[2] = {-1, -1};
  // The aim point: where the selected weapon's rounds go, as the aim ray saw
  // it; images [dark][hit] named by BITMAP and BITMAP2.
  CQ2DBitmap m_aim{1};
  char m_aimNames[2][2][32] = {};
  ImageRecord* m_aimImages[2][2] = {};
  int m_hit = 0, m_aimFed = 0;
  qVec3 m_aimPoint{0, 0, 0};
  int m_cursor[2] = {-1, -1};   // the aim cursor's screen point, -1 while off the view
  // Lines in the aircraft's frame around the aim point: x1, y1, x2, y2.
  int m_fixedCount = 0;
  float m_fixed[FIXED_LINES][4] = {};
  CQ2DLine m_fixedLines[FIXED_LINES];

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
  void Tick(float dt) override;

 private:
  // A world point through the placed camera in HUD pixels; false behind it.
  bool Project(const qVec3& world, float* x, float* y) const;
  void PlaceAimPoint();
  void PlaceFlightPathMarker(const qVec3& fwd);
};

// The selected gun and missile: names in the first column, counts in the
// second, filled by the stores page.
class CHudCurrentWeapons : public CHudElement {
 public:
  // A count below 0 shows none.
  void SetGun(const char* name, int count);
  void SetMissile(const char* name, int count);
  void SetColour(uint32_t colorref);
  CQ2DText m_gun[2], m_missile[2];
  int m_pos[2] = {}, m_columns[2] = {}, m_gunY = 0, m_misY = 0;
  HudFont m_font;

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

// A small vector symbol: one of twelve shapes at a pixel size, filled or
// as an outline, shapes 6 and up turned by an angle.
class CHudMarker : public CQ2DPolygon {
 public:
  CHudMarker() { Rebuild(); }
  void SetShape(int shape);
  void SetSize(int s);
  void SetPosition(int x, int y) override;
  void SetAngle(float angle);
  void StartBlink(float time, int phase);
  void StopBlink();
  void Draw() override;
  int Update(float dt) override;
  int IsFilled() const;
  // Point i of the table at the marker's place, turned for shapes 6 and up.
  void Point(int i, int* x, int* y) const;

  int m_shape = 6, m_px = 0, m_py = 0, m_placed = 0, m_size = 3;
  CQ2DPolyLine m_outline;
  int m_table[13][2] = {};
  int m_tableCount = 0;
  float m_angle = 0.0f;
  int m_blink = 0, m_blinkMode = 0, m_phase = 1;
  float m_period = 0.0f, m_timer = 0.0f;
  const RenderRect* m_clip = nullptr;

 private:
  void Rebuild();
};

// The guided bomb's impact point: a cross and a line from the flight-path marker.
class CHudBombMarker : public CHudElement {
 public:
  void SetColour(uint32_t pixel);
  CHudMarker m_cross;
  CQ2DLine m_line;
  qVec3 m_point{0, 0, 0};
  int m_crossSize = 4, m_clip[4] = {0, 0, 639, 479};
  RenderRect m_clipRect{0, 0, 639, 479};

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void Tick(float dt) override;
};

// One warning light: two images and a state 0 off, 1 flashing, 2 steady on.
class CHudWarningLight : public CQ2DBlinkBitmap {
 public:
  void SetState(int state);
  ImageRecord* m_off = nullptr;
  ImageRecord* m_on = nullptr;
  float m_flashRate = 1.0f;
  int m_state = 0;
};

enum HudLight {
  HUD_LIGHT_WEPS_MODE, HUD_LIGHT_ILS, HUD_LIGHT_STALL, HUD_LIGHT_SYSDMG, HUD_LIGHT_GEAR,
  HUD_LIGHT_FLAPS, HUD_LIGHT_BRAKE, HUD_LIGHT_FUEL, HUD_LIGHT_TIME, HUD_LIGHT_ALTITUDE, HUD_LIGHTS
};

class CHudWarningLights : public CHudElement {
 public:
  void SetLight(int light, int state);
  // Puts every light in the stored state.
  void Restore(const int* states);
  CHudWarningLight m_lights[HUD_LIGHTS];
  int m_pos[HUD_LIGHTS][2] = {};
  char m_offName[HUD_LIGHTS][32] = {}, m_onName[HUD_LIGHTS][32] = {};
  float m_rate[HUD_LIGHTS] = {};
  int m_present[HUD_LIGHTS] = {};

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
};

// The picture-in-picture window.
class CHudInset : public CHudElement {
 public:
  // A built inset that is never torn down still frees its picture.
  ~CHudInset() override { TeardownParts(); }
  void Open(int mode);
  void Close();
  void Reopen() {
    Open(s_mode);
    Layout(m_sizeIndex);
  }
  // Lays the window out at a size: 0 small, 1 medium, 2 large, above 2 the
  // size after the current one. Views 1 and 2 measure x from the window's
  // right edge; the cockpit's is absolute.
  void Layout(int size);
  // Width and height of a size.
  const int* SizeDims(int size) const;
  // The picture's screen rectangle at the current size.
  RenderRect SizedRect() const;
  // The main window's clear polygon over the picture's rectangle.
  void ClearMainWindowUnderPicture() const;
  // The open picture's rectangle on the screen; 0 while closed.
  int GetPictureRect(RenderRect* out) const;
  // Whether the inset camera renders this frame: with pixel doubling outside
  // the cockpit only once per refresh interval, the cached picture shown between.
  int IsReady() const;
  // The title of a mode: none for 0, the target's for 4, the objective's for 7; others keep it.
  void SetTitle(int mode);
  void ShowText(const char* text, float seconds);
  // The cockpit's inset: the inset camera's picture, just rendered into the
  // frame, copied into the picture the cockpit display shows.
  void Capture();
  CQ2DText m_title, m_text;
  CQ2DPolyLine m_border;
  CQ2DBitmap m_frameView;
  ImageRecord* m_frameImage = nullptr;
  // Outside the cockpit with pixel doubling: the picture kept between refreshes.
  HudSurface m_cache;
  CQ2DBitmap m_cacheView;
  float m_refreshTimer = 1000.0f, m_refreshInterval = 1.0f;
  // Covers the inset's place in the dashboard view while the inset is off.
  CQ2DPolygon m_blank;
  int m_dim[2] = {160, 120}, m_pos[2] = {8, 8}, m_borderOn = 0;
  int m_textPos[2] = {-1, -1}, m_titlePos[2] = {-1, -1};
  uint32_t m_borderColour = 0x0008C40E, m_textColour = 0x0008C40E, m_titleColour = 0x0008C40E;
  HudFont m_textFont, m_titleFont;
  int m_inCockpit = 0, m_open = 0, m_closedOnce = 0;
  int m_sizeIndex = 1;
  char m_storedText[256] = {};
  // The mode the inset was last opened with, one for all views.
  static inline int s_mode = 7;
  RenderRect m_picture{};

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
  void TeardownParts() override;
  void Tick(float dt) override;

 private:
  void CacheFromBackBuffer();
};

// Polylines drawn behind every view.
class CHudBackground : public CHudElement {
 public:
  enum { MAX = 16 };
  CQ2DPolyLine m_lines[MAX];
  int m_count = 0;
  RenderRect m_clip{0, 0, 640, 480};

 protected:
  void ReadKeys(const qRdrNode* list) override;
  void BuildParts() override;
};

// The player's lives as icons, or as a count beside them when there are more
// lives than icons. The row is kept up to date but hangs in no drawn list.
class CHudIconRow {
 public:
  enum { ICONS = 4 };
  CHudIconRow();
  void SetCount(int count);
  CQ2DBitmap m_icons[ICONS];
  CQ2DText m_count;
  int m_inUse = 0;       // icons with a picture
  int m_lastCount = 0;
};

// The two message lines, newest on top.
class CHudMessageArea {
 public:
  void Push(const char* text, float seconds, uint32_t colorref);
  void Reset();
  CQ2DText m_lines[2];
  CQ2DElementList m_list;
};

#include "hud_combat.h"

// ---------------------------------------------------------------------------
// Views.

class CHudView : public CQ2DElementList {
 public:
  explicit CHudView(int id);
  ~CHudView() override = default;
  int Update(float dt) override;
  int SetActive(int on) override { return CQ2DElementList::SetActive(on); }
  virtual void Activate(int on);
  virtual void Show();
  virtual void Hide();
  virtual void ReadConfig(const qRdrNode* root);
  virtual void Teardown();
  virtual void Build();
  // Instruments a later stage adds return nothing until then.
  virtual CHudRadar* Radar() { return m_radar.Valid() ? &m_radar : nullptr; }
  virtual CHudAltitude* Altitude() { return &m_altitude; }
  virtual CHudInset* Inset() { return &m_inset; }
  virtual CHudPitchLadder* PitchLadder() { return &m_ladder; }
  virtual CHudSpeed* Speed() { return &m_speed; }
  virtual CHudObjectiveMarkers* ObjectiveMarkers() { return m_markers.IsBuilt() ? &m_markers : nullptr; }
  virtual CHudTargets* Targets() { return m_targets.IsBuilt() && m_targets.m_valid ? &m_targets : nullptr; }
  virtual CHudStoresPage* StoresPage() { return Mfd() ? &m_mfd.m_stores : nullptr; }
  virtual CHudMfd* Mfd() { return m_mfd.Valid() ? &m_mfd : nullptr; }
  virtual CHudCurrentWeapons* CurrentWeapons() { return &m_currentWeapons; }
  virtual CHudTimer* Timer() { return &m_timer; }
  virtual CHudArmorFuel* ArmorFuel() { return &m_armorFuel; }
  virtual CHudWarningLights* WarningLights() { return &m_lights; }
  virtual CHudBombMarker* BombMarker() { return &m_bomb; }
  virtual CHudHeadingTape* HeadingTape() { return &m_tape; }

  int m_id;
  int m_built = 0;
  CHudTimer m_timer;
  CHudArmorFuel m_armorFuel;
  CHudAltitude m_altitude;
  CHudInset m_inset;
  CHudPitchLadder m_ladder;
  CHudSpeed m_speed;
  CHudHeadingTape m_tape;
  CHudWarningLights m_lights;
  CHudBombMarker m_bomb;
  CHudTargets m_targets;
  CHudObjectiveMarkers m_markers;
  CHudRadar m_radar;
  CHudMfd m_mfd;
  CHudCurrentWeapons m_currentWeapons;
  int m_msgLoc[2] = {320, 30};
  HudFont m_msgFont;
  uint32_t m_msgColour = 0x0008C40E;
  int m_msgWrap = 0;
  RenderRect m_msgRect{};

 protected:
  void ReadSection(const qRdrNode* section);
  void ReadMessages(const qRdrNode* section, const char* rectKey, const RenderRect* defaultRect);
  void ShowInstruments(int on);
};

class CHudThirdPersonView : public CHudView {
 public:
  CHudThirdPersonView() : CHudView(1) {}
  void ReadConfig(const qRdrNode* root) override;
  void Activate(int on) override;
};

// The dashboard view of the 320x240 mode: bitmaps below a reduced 3-D view.
class CHudFirstPersonView : public CHudView {
 public:
  enum { DASHBOARD = 10 };
  CHudFirstPersonView() : CHudView(2) {}
  void ReadConfig(const qRdrNode* root) override;
  void Activate(int on) override;
  void Teardown() override;
  CQ2DBitmap m_dashboard[DASHBOARD];
  int m_dashCount = 0;
  int m_hasViewRect = 0, m_viewRect[4] = {};
  // The main window's first clear polygon while the view is current, and the one it replaced.
  int m_hasClearPoly = 0;
  qVec3 m_clearPoly[4] = {}, m_savedPoly[4] = {};
};

// Applies a rectangle as the 3-D view: the display part in screen pixels, the
// render part halved with Replicate; the main camera's vertical field of
// view follows its shape.
void HudApplyViewRect(int left, int top, int right, int bottom);

class CHudVirtualCockpitView : public CHudView {
 public:
  CHudVirtualCockpitView() : CHudView(3) {}
  void ReadConfig(const qRdrNode* root) override;
  void Build() override;
  void Activate(int on) override;
  void Show() override;
  void Hide() override;
  int Update(float dt) override;
  void Teardown() override;
  enum { LEFT, MIDDLE, RIGHT, DISPLAYS };
  // Draws the displays' instruments into the cockpit textures.
  void UpdateDisplays(float dt);
  // Puts a display's own picture back into its texture; false without one.
  bool RestoreBlank(int display);
  int m_headUpLayers = 1;
  int m_rightChanged = 0;
  CQ2DSurfaceList m_displays[DISPLAYS];
  Q2DLayer m_layers[DISPLAYS] = {};
  // Each texture's own picture, put back under the instruments before they draw.
  std::vector<uint16_t> m_blank[DISPLAYS];
  CQ2DElementList m_headUp;
  CQ2DPolygon m_blackout;
  int m_bar[4] = {};
};

// ---------------------------------------------------------------------------
// The HUD object.

struct CHud {
  int built = 0;
  CHudView* current = nullptr;
  CHudThirdPersonView view1;
  CHudFirstPersonView view2;
  CHudVirtualCockpitView view3;
  CQ2DElementList list;
  CQ2DElementList slotList;
  CQ2DText slots[25];
  CQ2DText fpsLine;
  int fpsFlags = 0;
  int screen[4] = {0, 0, 640, 480};
  int viewWidth = 640, viewHeight = 480, viewCentre = 320;
  dwNode* node = nullptr;
  int lights[HUD_LIGHTS] = {};
  CHudBackground background;
  CHudIconRow iconRow;
  CHudAlert alert, weaponChoice;
  CHudMessageArea messages;
  uint32_t lightNorm = 0x0008C40E, lightBright = 0x0040FF40, darkNorm = 0x00046204, darkBright = 0x0008C40E;
  uint32_t colourRed = 0x001414FF, colourBlue = 0x00FF0000;
  uint32_t norm = 0x0008C40E, bright = 0x0040FF40;
  int dark = 0;
  int readResult = 0;
  int bombShown = 0, bombLink = 0;
};
CHud& HudObject();

// Service entry points.
int HudInit(const int screen[4], const int view[4], dwNode* node);
void HudShutdown();
int HudIsBuilt();
void HudShow();
void HudHide();
void HudUseLightColors();
void HudUseDarkColors();
void HudTick();
int HudSelectView(int v);
int HudGetViewId();
void HudFlushLayers();
void HudSetHeadUpLayers(int on);
void HudVcMarkRightDisplayChanged();
float HudHeadingOfMatrix(const qMtx3x4* m);
void HudPitchLadderControl(int mode, int hit, const qMtx3x4* matrix, const qVec3* aimPoint, const qVec3* origin);
void HudShowPitchLadder(int show);
void HudSetFlightPath(const qVec3* velocity);
void HudSetFuel(float ratio, int low, int bingo);
void HudLowFuelWarning(int on);
void HudBingoFuelWarning(int on);
void HudTimerControl(int action, float seconds);
void HudSetAltitude(float baroFeet, float radarFeet);
// The radar altitude the altitude readout measured last, in feet.
float HudGetRadarAltitude();
// The aim cursor: the screen point of the aim point the ladder drew last;
// 0 while it is off the view or no ladder drew it.
int HudGetAimCursor(int* x, int* y);
void HudSetHeading(float degrees);
void HudSetSpeedThrottle(int kmh, int throttlePercent, float mach);
void HudSetGForce(float load);
void HudSetLight(int light, int state);
void HudSetWeaponModeLight(int state);
void HudSetIlsLight(int state);
void HudSetStallLight(int state);
void HudSetSysDmgLight(int state);
void HudSetGearLight(int state);
void HudSetFlapsLight(int state);
void HudSetBrakeLight(int state);
void HudSetFuelLight(int state);
void HudSetTimeLight(int state);
void HudSetAltitudeLight(int state);
void HudShowAlert(const char* text, const char* sound1, const char* sound2, float seconds);
int HudInsetOpen(int mode);
int HudInsetReopen();
int HudInsetClose();
void HudInsetHide();
int HudInsetIsReady();
int HudInsetGetRect(RenderRect* out);
void HudInsetSetTitle(int mode);
void HudInsetShowText(const char* text, float seconds);
void HudMessage(const char* text, float seconds);
void HudMessageColored(const char* text, float seconds, uint32_t colorref);
// Breaks a message: the lines (one or two) and their count.
int HudBreakMessage(const char* text, int width, char first[64], char second[64]);
void HudSetTextSlot(int action, int slot, const char* text);
void HudClearTextSlots();
// The icon row's count: the player's lives.
void HudSetIconCount(int count);
void HudShowStats(int mode);
// The engine statistics in text slots 0 to 3: 0 off (the slots emptied), 1 on,
// 2 the per-frame fill while on.
void HudShowDebugStats(int mode);
// The statistics overlay's share of the HUD tick.
void HudStatsTick(float dt);
void HudDebugText(const char* text);
void HudShowBombMarker();
void HudHideBombMarker();
void HudSetBombMarkerPos(float x, float y, float z);
void HudSetHealth(float ratio);
// The localised text of that number as a message.
void HudMessage(int text, float seconds);
void HudRadarSetJamming(float factor);
// The locked vehicle the target boxes publish as the designated object, or none.
CVehicle* HudDesignatedObject();
// ---------------------------------------------------------------------------
// Landing guidance: the landing sites of the mission's launch entries.

enum { ILS_MAX_SITES = 10, ILS_NAME_LEN = 256 };

// The limits of ILS.qrd, in world units and radians; ranges in squared nautical miles.
struct IlsLimits {
  float maxRangeSq = 0.0018659414f, minRangeSq = 7.288834e-6f;
  float flightThres = 15.0f, positionThres = 15.0f;   // degrees
  float maxPitch = 0.2617994f, maxRoll = 0.2617994f;
  float maxSpeed = 18.004f;
};

struct IlsSite {
  dwNode* node = nullptr;
  char name[ILS_NAME_LEN] = {};   // empty: the table ends here
  qVec3 centre{}, start1{}, end1{}, start2{}, end2{};
  dwNode* end1Node = nullptr;
  dwNode* end2Node = nullptr;
};

// Resets the limits and the recorded site, then reads ILS.qrd over the limits.
void IlsReadConfig();
const IlsLimits& IlsGetLimits();
// Rebuilds the site table from the launch list (after every HUD build).
void IlsLoadSites();
const IlsSite* IlsSiteAt(int index);
// Whether a flight along `flight` at `point` follows the approach start -> end.
int IlsApproachMatches(const qVec3& start, const qVec3& end, const qVec3& point, const qVec3& flight,
                       const IlsLimits& limits);
// Attitude, gear, flaps, speed and height allow an approach at all.
int IlsFlightAllowsApproach(const CVehicle& player, float radarFeet);
// 1 and the approach recorded when the player follows one of the site's approaches.
int IlsTestSite(int index);
// The per-frame test behind the ILS light.
void IlsUpdate();
int IlsHasApproach();
// The ILS command: the recorded approach goes to its approach animation.
void IlsStartApproach();
const IlsSite* IlsFindSite(const char* name);
// The site whose centre lies nearest the point, strictly within the squared limit.
const IlsSite* IlsNearestSite(const qVec3& point, float limitSq);
// Makes the site current: its name and its launch entry's launch node.
void IlsSetSite(const IlsSite* site);
const char* IlsCurrentSiteName();
dwNode* IlsCurrentLaunchNode();

// ---------------------------------------------------------------------------
// The game camera.

enum CamViewType {
  CAM_OUTSIDE = 0, CAM_OVERHEAD, CAM_FRONT, CAM_SIDE, CAM_OPPOSITE, CAM_CRASH,
  CAM_COCKPIT, CAM_DEATH, CAM_HEADUP, CAM_TURNTABLE, CAM_FLYBY, CAM_TYPES
};

struct CameraParams {
  float dist = 3.0f, dist_factor = 0.01f, dist_vary = 0.1f, dist_catch_up = 1.0f, dist_min = 1.7f,
        dist_max = 5.0f, back_dist_min = 2.5f, back_dist_max = 5.0f, pos_catch_up = 2.0f,
        height_factor = 0.1f, look_catch_up = 3.0f, death_interval = 5.0f, death_z = 0.0f,
        death_x = 50.0f, death_alt = 20.0f, death_min_alt = 30.0f, crash_horiz = 30.0f, crash_y = 35.0f,
        crash_chord_y = 100.0f, crash_min_elev = 30.0f, flyby_watch_time = 6.0f, flyby_switch_dist = 150.0f;
};

struct CameraState {
  int viewType = CAM_COCKPIT, lastFlightView = CAM_COCKPIT;
  bool reinit = false;
  float smoothedSpeed = 0.0f;
  qQuat posQ{1, 0, 0, 0}, lookQ{1, 0, 0, 0}, placedQ{1, 0, 0, 0};
  qVec3 position{0, 0, 0}, fixedPoint{0, 0, 0};
  float targetPitch = 0, targetYaw = 0, targetRoll = 0, pitch = 0, yaw = 0, roll = 0;
  bool freeLook = true, padlock = false;
  float zoomInput = 0.0f, zoom = 0.0f;
  bool side = false;
  float sideYaw = 0.0f;
  float lift = 0.0f;
  bool liftStarted = false;
  float turntable = 0.0f, turntableTarget = 0.0f;
  float flybyDeadline = 0.0f;
  // Inset and frame render.
  int insetMode = 0, defaultInsetMode = 7, rememberedInsetMode = 7, cloudState = 0;
  int reviewIndex = -1;   // the mission target the inset's review shows, -1 none
};
extern CameraParams g_camParams;
extern CameraState g_cam;
// The one keep-state table: 1 when [current][new] continues the camera state.
extern const int8_t kCamKeepState[CAM_TYPES][CAM_TYPES];

// What the camera reads of the scene: the main camera, the world, the
// cockpit eye offset, a hat value source and the run-time random draw.
void CamBindScene(dwNode* camera, dwNode* world, const qVec3* cockpitOffset);
// The bound main camera, else the settings' camera node.
dwNode* CamMainCamera();
// The screen point of a world point through the main camera as last placed;
// 0 when it lies behind the camera or off the view.
int CamProjectPoint(const qVec3* world, int* x, int* y);
// The same point in pixels right of and above the view's centre, unrounded;
// false when it lies behind the camera.
bool CamViewOffset(const qVec3* world, float* right, float* up);
void CamSetCockpitOffset(float x, float y, float z);
qVec3* CamCockpitOffset();
int CamReadParams();
int CamInit();
int CamRelease();
int CamResetState();
void CamSetViewType(int type);
int CamGetViewType();
// The head look's yaw and pitch (radians), as the vehicle's cockpit parts follow it.
void CamGetHeadLook(float* yaw, float* pitch);
void CamSnapToVehicle(CVehicle* v);
// The camera follows the player's aircraft again / follows no vehicle, so a
// scripted sequence may place it.
void CamFollowPlayer();
void CamClearFollowed();
void CamUpdate(CVehicle* v);
void CamPlace(CVehicle* v);
// value = target + e^(-rate dt) (value - target), dt the frame's step.
void CamApproach(float* value, float target, float rate);
void CamSlerpToward(qQuat* q, const qQuat* target, float rate);
// The trailing distance for a speed, a speed change not caught up and the
// view's sign, clamped to the limits.
float CamChaseDistance(float speed, float dv, float f, float minimum, float maximum);
// The head look with that lowest pitch, from a hat value (0xFFFF centred)
// and a look direction from the look commands (x, y; 0, 0 for none).
void CamUpdateHeadLook(float lowestPitch);
void CamHeadLookInput(int hat, float dx, float dy, int centre, int bothShifts, int shiftRate);
float CamFreeHeight(const qVec3* point, float h);
float CamClearUp(const qVec3* point, float a, float b);
float CamTerrainLift(const qVec3* point);
void CamSetFreeLook(int on);
void CamSetPadlock(int on);
// Test seam: the hat value read when the joystick setting is off (0xFFFF).
void CamSetHatOverride(int hat);
void CamSetRandom(int (*draw)());
// Inset camera and the frame render.
int CamGetInsetMode();
void CamSetInsetMode(int mode);
int CamGetDefaultInsetMode();
void CamToggleInset();
// Command 43: the inset turns between the selected target and the current objective.
void CamToggleInsetTargetView();
// The inset's review of the mission targets (mode 5) on, from the target it
// last showed, or off; with no open target the inset goes off.
void CamToggleInsetMissionTargets();
// The review moves on to the next mission target.
void CamReviewNextTarget();
// The zoom that frames a target of that size seen from the eye (the
// distance by a coarse square root).
float CamZoomForTarget(const qVec3* eye, const qVec3* centre, float size, int sizeMode, float bias, float baseFov);
// Places the camera two sizes from the target towards the eye, looking at it.
void CamAimAtObject(dwNode* eye, dwNode* target, dwNode* camera, int sizeMode, float bias);
// The framing of CamAimAtObject without moving a camera: the eye point, its
// angles towards the target and the target's half size.
void CamFramePoint(dwNode* eye, dwNode* target, qVec3* point, qEuler* angles, float* halfSize);
// Aims the inset at the current objective entry.
void CamInsetShowObjective();
void CamStartKillCam(CVehicle* v, int show);
void CamEndKillCam(CVehicle* v);
// The vehicle the kill camera watches, or null while it watches none.
CVehicle* CamKillCamVehicle();
struct CTargetRef;
void CamSetInsetTarget(const CTargetRef* target, int show);
void CamInsetTick();
void CamRenderScene(int mainView);
// The whitening of the view inside the cloud layer (0 outside it); switches
// the fog and zones when the camera crosses the cloud core's lower limit.
float CamCloudFade();
void CamSetCloudRandom(int (*draw)());
void CamSunGlare(float* glare);
void CamSetSun(dwNode* sun);

// The network score list: its layout (0 off screen .. 1 in place), its
// update, and whether the local player leads it.
void HudScoreListSetLayout(float layout);
void HudScoreListUpdate(float dt);
int HudScoreListLocalLeads();
// Rows of the players (colours 0x00BBGGRR): added with score 0; updated and
// removed only while among the first eight by score.
void HudScoreListAddPlayer(uint32_t id, const char* name, uint32_t colour);
void HudScoreListUpdatePlayer(uint32_t id, uint32_t score, uint32_t colour);
void HudScoreListRemovePlayer(uint32_t id);
void HudScoreListClear();
// What the list shows: its rows in order (the id of one of the first
// eight, 0 past them), whether a row's texts and the captions are shown,
// and where the list stands.
int HudScoreListRowCount();
uint32_t HudScoreListRowId(int row);
int HudScoreListRowShown(int row);
int HudScoreListCaptionsShown();
void HudScoreListGetPlace(int* x, int* y, int* step);
