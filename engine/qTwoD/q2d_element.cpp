// 2-D elements and element lists: position, flag word, lifetime and the
// saved background an element erases itself from.
#include "qTwoD.h"

// The dirty bits that Invalidate sets, one for each page that has to be redrawn. With page
// flipping a change must be drawn twice, once into each page.
int q2DDirtyMask = Q2D_DIRTY_PAGE1 | Q2D_DIRTY_PAGE2;

void q2DSetPageFlipping(int flag) {
  q2DDirtyMask = flag ? (Q2D_DIRTY_PAGE1 | Q2D_DIRTY_PAGE2) : Q2D_DIRTY_PAGE1;
}

// ---------------------------------------------------------------------------
// CQ2DElement

CQ2DElement::CQ2DElement(int x, int y) : m_x(x), m_y(y) {
  // Only the base Invalidate runs here; the flags are cleared right after,
  // so a new element is visible, drawn on every update and not dirty.
  CQ2DElement::Invalidate();
  m_flags = 0;
  m_mouseState = 0;
  CQ2DElement::SetBackground(nullptr, nullptr);
}

// The list links are not copied: the copy belongs to no list until it is added to one.
CQ2DElement::CQ2DElement(const CQ2DElement& other)
    : m_flags(other.m_flags),
      m_lifetime(other.m_lifetime),
      m_x(other.m_x),
      m_y(other.m_y),
      m_background(other.m_background),
      m_restore(other.m_restore),
      m_mouseState(other.m_mouseState) {}

CQ2DElement& CQ2DElement::operator=(const CQ2DElement& other) {
  if (this == &other) return *this;
  // The target must be in no list. Its links are cleared without the list being told, which would
  // cut the chain behind it.
  m_next = nullptr;
  m_list = nullptr;
  m_flags = other.m_flags;
  m_mouseState = other.m_mouseState;
  m_lifetime = other.m_lifetime;
  m_x = other.m_x;
  m_y = other.m_y;
  m_background = other.m_background;
  m_restore = other.m_restore;
  return *this;
}

// An element may die before the list it is in (a part of the object that owns
// the list, destroyed before that object's base): it leaves the list first.
CQ2DElement::~CQ2DElement() {
  if (m_list) m_list->Remove(this);
}

void CQ2DElement::Draw() { Erase(); }

void CQ2DElement::Erase() {
  if (!m_background) return;
  // m_restore is the source area in the background, while the target is the current position. A
  // subclass that moves has to keep the two in step.
  qRndrBlit(m_background, m_x, m_y, 0, &m_restore);
}

void CQ2DElement::SetPosition(int x, int y) {
  m_x = x;
  m_y = y;
  Invalidate();
}

void CQ2DElement::SetX(int x) {
  m_x = x;
  Invalidate();
}

void CQ2DElement::SetY(int y) {
  m_y = y;
  Invalidate();
}

void CQ2DElement::SetBackground(ImageRecord* surface, const RenderRect* rect) {
  m_background = surface;
  SetBackgroundRect(rect);
}

void CQ2DElement::SetBackgroundRect(const RenderRect* rect) {
  // A null rectangle keeps the previous one, so SetBackground can change the surface alone.
  if (rect) m_restore = *rect;
}

void CQ2DElement::Invalidate() { m_flags |= static_cast<uint32_t>(q2DDirtyMask); }

int CQ2DElement::Update(float dt) {
  if (m_flags & Q2D_HIDDEN) {
    // A hidden element erases itself once per dirty page, and only when it
    // is drawn on demand; its lifetime stands still.
    if (!(m_flags & Q2D_REDRAW_DIRTY)) return 0;
    // At most one page is cleaned per update, so with two dirty pages the erase is repeated on the
    // next update for the other one.
    if (m_flags & Q2D_DIRTY_PAGE1) {
      Erase();
      m_flags &= ~Q2D_DIRTY_PAGE1;
    } else if (m_flags & Q2D_DIRTY_PAGE2) {
      Erase();
      m_flags &= ~Q2D_DIRTY_PAGE2;
    }
    return 0;
  }
  // Without Q2D_REDRAW_DIRTY the element is drawn on each update, and its dirty bits are left
  // alone.
  if (!(m_flags & Q2D_REDRAW_DIRTY)) {
    Draw();
  } else if (m_flags & Q2D_DIRTY_PAGE1) {
    Draw();
    m_flags &= ~Q2D_DIRTY_PAGE1;
  } else if (m_flags & Q2D_DIRTY_PAGE2) {
    Draw();
    m_flags &= ~Q2D_DIRTY_PAGE2;
  }
  // Counted down after drawing, so an element with 0.05 seconds left is still drawn in an update
  // of 0.1 and hidden after it.
  if (m_flags & Q2D_TIMED) {
    m_lifetime -= dt;
    if (m_lifetime <= 0.0f) SetVisible(0);
  }
  return 0;
}

void CQ2DElement::Reserved(int) {}

// With no rectangle HitTest reports a miss, so an element takes the mouse only if its class
// overrides this.
const RenderRect* CQ2DElement::GetHitRect() { return nullptr; }

void CQ2DElement::OnClick() {}
void CQ2DElement::OnRightClick() {}
void CQ2DElement::OnMouseOver() {}
void CQ2DElement::OnMouseEnter() {}
void CQ2DElement::OnMouseLeave() {}
void CQ2DElement::OnMouseDown() {}
void CQ2DElement::OnPressCancel() {}
void CQ2DElement::OnMouseDrag(int, int) {}
void CQ2DElement::OnMouseUp() {}

bool CQ2DElement::AcceptsMouse(CQ2DElementList*, bool) { return true; }

void CQ2DElement::AfterMouse(CQ2DElementList*, bool) {}

int CQ2DElement::HitTest(int x, int y) {
  if (m_flags & Q2D_HIDDEN) return 0;
  const RenderRect* r = GetHitRect();
  if (!r) return 0;
  // Both edges count as inside: a rectangle from 10 to 20 is hit at 20 but not at 21.
  return (x >= r->left && x <= r->right && y >= r->top && y <= r->bottom) ? 1 : 0;
}

// Showing marks the element dirty only if it was hidden. Hiding sets no dirty bit, so a caller
// that wants an on-demand element erased also calls Invalidate, as the edit box does with its
// label.
void CQ2DElement::SetVisible(int show) {
  if (show) {
    if (m_flags & Q2D_HIDDEN) Invalidate();
    m_flags &= ~Q2D_HIDDEN;
  } else {
    m_flags |= Q2D_HIDDEN;
  }
}

int CQ2DElement::GetX() { return m_x; }
int CQ2DElement::GetY() { return m_y; }

void CQ2DElement::SetWrapRect(const RenderRect*) {}

void CQ2DElement::GetRect(RenderRect* out) {
  const int x = GetX();
  const int y = GetY();
  *out = RenderRect{x, y, x, y};
}

// Zero or more starts the countdown but does not show a hidden element; a negative value stops the
// countdown and hides it at once.
void CQ2DElement::SetLifetime(float seconds) {
  m_lifetime = seconds;
  if (seconds >= 0.0f) {
    m_flags |= Q2D_TIMED;
  } else {
    m_flags &= ~Q2D_TIMED;
    m_flags |= Q2D_HIDDEN;
  }
}

// ---------------------------------------------------------------------------
// CQ2DElementList

int CQ2DElementList::Update(float dt) {
  if (!m_active) return 0;
  // The link is read after the element's Update returns, so an Update must not delete or unlink
  // its own element.
  for (CQ2DElement* e = m_head; e; e = e->m_next) e->Update(dt);
  return 0;
}

int CQ2DElementList::SetActive(int active) {
  m_active = active;
  return 0;
}

// Appends at the tail, so elements are updated, and drawn, in the order they were added. The
// element must not be in a list already, since its link is overwritten here.
int CQ2DElementList::Add(CQ2DElement* element) {
  element->m_next = nullptr;
  element->m_list = this;
  if (m_tail)
    m_tail->m_next = element;
  else
    m_head = element;
  m_tail = element;
  return 1;
}

// Singly linked, so the predecessor is found by walking from the head. An element that is not in
// this list is left untouched and 0 is returned.
int CQ2DElementList::Remove(CQ2DElement* element) {
  if (!m_head || !element) return 0;
  CQ2DElement* prev = nullptr;
  CQ2DElement* e = m_head;
  while (e && e != element) {
    prev = e;
    e = e->m_next;
  }
  if (!e) return 0;
  if (prev)
    prev->m_next = e->m_next;
  else
    m_head = e->m_next;
  if (m_tail == e) m_tail = prev;
  e->m_next = nullptr;
  e->m_list = nullptr;
  return 1;
}

CQ2DElementList::~CQ2DElementList() { RemoveAll(); }

// Unlinks without deleting: the list does not own its elements. Clearing m_list keeps an element
// that outlives the list from calling into it in its destructor.
int CQ2DElementList::RemoveAll() {
  CQ2DElement* e = m_head;
  while (e) {
    CQ2DElement* next = e->m_next;
    e->m_next = nullptr;
    e->m_list = nullptr;
    e = next;
  }
  m_head = m_tail = nullptr;
  return 1;
}

// Replaces the flags of each element except the hidden bit, which stays its own. Passing 0
// therefore also drops dirty bits and running lifetimes.
void CQ2DElementList::SetAllFlags(uint32_t flags) {
  for (CQ2DElement* e = m_head; e; e = e->m_next)
    e->m_flags = (flags & ~Q2D_HIDDEN) | (e->m_flags & Q2D_HIDDEN);
}
