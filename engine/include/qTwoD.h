// The 2-D interface toolkit: retained-mode elements drawn into the current
// render target, kept in intrusive lists and updated once per frame.
#pragma once

#include <cstdint>

#include "qImage.h"
#include "qMath.h"
#include "qRender.h"

struct dwNode;
struct HwTexture;

class CQ2DElementList;

// Bits of an element's flag word.
enum : uint32_t {
  Q2D_TIMED = 0x1,        // the lifetime counts down while visible; zero hides the element
  Q2D_REDRAW_DIRTY = 0x2, // draw only when a dirty bit is set (clear: draw on every update)
  Q2D_DIRTY_PAGE1 = 0x4,
  Q2D_DIRTY_PAGE2 = 0x8,
  Q2D_HIDDEN = 0x10,
};

// Bits of an element's mouse-state word.
enum : uint16_t {
  Q2D_MOUSE_INSIDE = 0x1,
  Q2D_MOUSE_PRESSED = 0x2,
};

// The dirty bits Invalidate sets: both display pages while the display swaps
// two buffers, one page when it draws into one buffer only.
extern int q2DDirtyMask;
void q2DSetPageFlipping(int flag);

class CQ2DElement {
 public:
  CQ2DElement(int x = 0, int y = 0);
  CQ2DElement(const CQ2DElement& other);
  CQ2DElement& operator=(const CQ2DElement& other);
  // The owner removes the element from its list before destroying it.
  virtual ~CQ2DElement();

  virtual void Draw();
  virtual void Erase();
  virtual void SetPosition(int x, int y);
  virtual void SetX(int x);
  virtual void SetY(int y);
  virtual void SetBackground(ImageRecord* surface, const RenderRect* rect);
  virtual void SetBackgroundRect(const RenderRect* rect);
  virtual void Invalidate();
  virtual int Update(float dt);
  virtual void Reserved(int value);
  // The rectangle in which the pointer counts as inside, or null.
  virtual const RenderRect* GetHitRect();
  virtual void OnClick();
  virtual void OnRightClick();
  virtual void OnMouseOver();
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown();
  virtual void OnPressCancel();
  virtual void OnMouseDrag(int x, int y);
  virtual void OnMouseUp();
  virtual bool AcceptsMouse(CQ2DElementList* list, bool inside);
  virtual void AfterMouse(CQ2DElementList* list, bool inside);
  virtual int HitTest(int x, int y);
  virtual void SetVisible(int show);
  virtual int GetX();
  virtual int GetY();
  virtual void SetWrapRect(const RenderRect* rect);
  virtual void GetRect(RenderRect* out);

  void SetLifetime(float seconds);

  bool IsHidden() const { return (m_flags & Q2D_HIDDEN) != 0; }

  CQ2DElement* m_next = nullptr;
  CQ2DElementList* m_list = nullptr;
  uint32_t m_flags = 0;
  float m_lifetime = 0.0f;
  int32_t m_x = 0, m_y = 0;
  ImageRecord* m_background = nullptr;  // not owned
  RenderRect m_restore{};               // source rectangle within the background
  uint16_t m_mouseState = 0;
};

// An intrusive, non-owning list of elements.
class CQ2DElementList {
 public:
  CQ2DElementList() = default;
  CQ2DElementList(const CQ2DElementList&) = delete;
  CQ2DElementList& operator=(const CQ2DElementList&) = delete;
  // Owns none of its elements: it only unlinks them, so that none is left
  // pointing at a dead list.
  virtual ~CQ2DElementList();

  virtual int Update(float dt);
  virtual int SetActive(int active);

  int Add(CQ2DElement* element);
  int Remove(CQ2DElement* element);
  int RemoveAll();
  void SetAllFlags(uint32_t flags);

  int32_t m_active = 0;
  CQ2DElement* m_head = nullptr;
  CQ2DElement* m_tail = nullptr;
};

// ---------------------------------------------------------------------------
// Overlays: lists whose parts draw one-frame screen effects onto one or two
// target rectangles of a render buffer.

class CQ2DOverlay;

// The base of everything an overlay draws. Inside an overlay, Draw makes the
// overlay's buffer the effect target and runs DrawTarget once per set target
// with that target current; outside one it runs DrawTarget once.
class CQ2DOverlayPart : public CQ2DElement {
 public:
  void Draw() override;
  virtual void DrawTarget();

  RenderRect* m_current = nullptr;  // the target being drawn, or none
};

class CQ2DOverlayTintPart : public CQ2DOverlayPart {
 public:
  void DrawTarget() override;
  uint16_t m_colour = 0;
  double m_amount = 0.0;
};

class CQ2DOverlayRectPart : public CQ2DOverlayPart {
 public:
  void DrawTarget() override;
  int32_t m_values[3] = {};
  float m_scales[2] = {};
};

class CQ2DOverlayDarkenPart : public CQ2DOverlayPart {
 public:
  void DrawTarget() override;
};

// The buffer an overlay's effects work on: pixels, size and pitch in bytes.
struct Q2DOverlayBuffer {
  void* pixels;
  int width;
  int height;
  int pitch;
};

enum { Q2D_OVERLAY_RECTS = 5 };

class CQ2DOverlay : public CQ2DElementList {
 public:
  CQ2DOverlay();
  ~CQ2DOverlay() override;

  // Draws on the next update only.
  void StartTint(uint32_t colour, double amount);
  // Requests beyond the fifth in one frame reuse the fifth part.
  void AddRect(int x, int y, int32_t a, int32_t b, int32_t c, float d, float e);
  void SetTarget(int index, RenderRect* rect);
  void SetBuffer(void* pixels, int width, int height, int pitch);
  int Update(float dt) override;

  RenderRect* m_targets[2] = {nullptr, nullptr};
  Q2DOverlayBuffer m_buffer{};
  CQ2DOverlayTintPart m_tint;
  CQ2DOverlayRectPart m_rects[Q2D_OVERLAY_RECTS];
  int32_t m_rectCount = 0;
};

// The effects overlay the render passes drive (built at program start).
CQ2DOverlay* q2DEffectsOverlay();
void q2DOverlayTint(uint32_t colour, double amount);
void q2DOverlayAddRect(int x, int y, int32_t a, int32_t b, int32_t c, float d, float e);
void q2DOverlaySetTarget(int index, RenderRect* rect);
// Called whenever the render or back buffer is locked or flipped.
void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch);
const Q2DOverlayBuffer& q2DOverlayBuffer();
// Updates and draws the parts of the effects overlay with the frame time in
// seconds; the camera renders ignore the result.
int q2DOverlayUpdate(float frameTime);

// ---------------------------------------------------------------------------
// The surface layer: elements drawn into an off-screen image (software) or a
// driver texture (Direct3D) instead of the current page.

struct Q2DLayer {
  ImageRecord* image;   // 16-bit, the layer's pixels in software
  HwTexture* texture;   // Direct3D mode, or none
};

class CQ2DSurfaceList : public CQ2DElementList {
 public:
  // Redraw mode 0 redraws on every update, otherwise only when dirty.
  int Update(float dt) override;
  void Flush();

  ImageRecord* m_softwareImage = nullptr;
  Q2DLayer* m_layer = nullptr;  // not owned
  ImageRecord* m_uploadBuffer = nullptr;
  int32_t m_upload = 0;
  int32_t m_redrawMode = 0;
  int32_t m_dirty = 0;
};

// ---------------------------------------------------------------------------
// Precipitation: N particles in normalised camera space (x and y within
// +-z, 0.5 <= z <= 1) drawn as short streaks in front of the camera.

class CQ2DParticles : public CQ2DOverlayPart {
 public:
  explicit CQ2DParticles(int count);
  ~CQ2DParticles() override;
  CQ2DParticles(const CQ2DParticles&) = delete;
  CQ2DParticles& operator=(const CQ2DParticles&) = delete;

  void Respawn(int i);
  void DrawTarget() override;

  RenderLineRecord* m_records = nullptr;
  int32_t m_capacity = 0, m_count = 0;
  uint16_t m_colour = 0x7FFF;
  float m_headScale = 1.0f, m_tailScale = 0.05f;
  dwNode* m_camera = nullptr;
  int32_t m_thicknessStep = 0;
  qVec3* m_positions[2] = {nullptr, nullptr};
  int32_t m_read = 0, m_write = 1;
  float m_windAngle = 0.0f, m_windSpeed = 1.0f, m_fallScale = 1.0f;
  qVec3 m_fallDirection{0.0f, 1.0f, 0.0f};
  const char* m_textureName = "SnowFX";
  ImageRecord* m_textureImage = nullptr;
  HwTexture* m_texture = nullptr;

 protected:
  // The move and project step; respawnAll makes every particle new (rain).
  void Step(qVec3* previousCamera, bool respawnAll, bool thick);
  void Swap();
};

// Snow drifts: a particle lives until it leaves the view volume.
class CQ2DSnow : public CQ2DParticles {
 public:
  explicit CQ2DSnow(int count) : CQ2DParticles(count) {}
  int Update(float dt) override;
};

// Rain is a fresh field of streaks every frame.
class CQ2DRain : public CQ2DParticles {
 public:
  explicit CQ2DRain(int count) : CQ2DParticles(count) {}
  int Update(float dt) override;
};
