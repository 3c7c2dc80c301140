// The 2-D interface toolkit: retained-mode elements drawn into the current
// render target, kept in intrusive lists and updated once per frame.
#pragma once

#include <cstdint>

#include "qImage.h"
#include "qRender.h"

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
  // Leaves the elements untouched: the list owns none of them.
  virtual ~CQ2DElementList() = default;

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
// The global effects overlay.

// The buffer the global effects overlay draws its screen effects into: the
// pixels of the locked render or back buffer, their size and pitch in bytes.
struct Q2DOverlayBuffer {
  void* pixels;
  int width;
  int height;
  int pitch;
};

// Called whenever the render or back buffer is locked or flipped.
void q2DOverlaySetBuffer(void* pixels, int width, int height, int pitch);
const Q2DOverlayBuffer& q2DOverlayBuffer();
// Updates and draws the elements of the global effects overlay into its
// buffer with the frame time in seconds; the camera renders ignore the result.
int q2DOverlayUpdate(float frameTime);
// The overlay's screen tint: a packed screen colour and its strength.
void q2DOverlayTint(uint32_t colour, double strength);
// The next of the overlay's rectangle slots; the slot's flags.
int q2DOverlayAddRect(int x, int y, int zero, int size, int secondSize, float third, float fourth);
