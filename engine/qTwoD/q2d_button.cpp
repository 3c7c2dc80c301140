// Buttons, the base of every control: a bitmap with four looks (normal,
// rollover, activated, disabled), each with its image, sound and labels, read
// from the control's block of a dialog definition.
#include <algorithm>

#include "qImage.h"
#include "qInput.h"
#include "qReader.h"
#include "qSound.h"
#include "qTwoDScreen.h"
#include "qTwoDText.h"
#include "qUtil.h"

namespace {

// A label with no list is deleted directly. Clearing the set at the end leaves no pointer to a
// deleted label behind, so a second call on the same set does nothing.
void DeleteLabels(std::vector<CQ2DFlashText*>* set) {
  for (CQ2DFlashText* label : *set) {
    if (label->m_list) label->m_list->Remove(label);
    delete label;
  }
  set->clear();
}

// The horizontal edges of a label by its alignment.
void LabelEdges(CQ2DFlashText* label, int* left, int* right) {
  // The width comes from the label's current rectangle, while the anchor is m_x. With x = 100 and
  // a width of 31, centred text spans 85 to 115, because 31 / 2 rounds down to 15 on both sides.
  RenderRect r;
  label->GetRect(&r);
  int width = r.right - r.left;
  int x = label->m_x;
  switch (label->m_align) {
    case Q2D_ALIGN_CENTRE:
      *left = x - width / 2;
      *right = x + width / 2;
      break;
    case Q2D_ALIGN_RIGHT:
      *left = x - width;
      *right = x;
      break;
    default:
      *left = x;
      *right = x + width;
      break;
  }
}

}  // namespace

CQ2DButton::CQ2DButton() : CQ2DBitmap(0) { m_flags |= Q2D_REDRAW_DIRTY; }

CQ2DButton::~CQ2DButton() {
  // The labels sit in the screen's list; each leaves it before it is deleted.
  DeleteLabels(&m_normalLabels);
  DeleteLabels(&m_rolloverLabels);
  DeleteLabels(&m_activatedLabels);
  DeleteLabels(&m_disabledLabels);
  if (m_list) m_list->Remove(this);
  ReleaseImages();
}

void CQ2DButton::ReleaseImages() {
  // The normal image is the bitmap's own reference (or one the button does
  // not hold); the other looks are references of the button.
  for (ImageRecord** image : {&m_disabledImage, &m_rolloverImage, &m_activateImage}) {
    if (*image) {
      // If the look being released is the one on show, m_image is cleared first, so nothing later
      // uses the pointer after its reference is gone.
      if (m_image == *image) m_image = nullptr;
      qImgRelease(*image);
    }
    *image = nullptr;
  }
}

void CQ2DButton::ShowLabels(const std::vector<CQ2DFlashText*>& set, int show) {
  for (CQ2DFlashText* label : set) label->SetVisible(show);
}

// Passes the redraw request on to the normal labels; the labels of the other three looks get none
// from here.
void CQ2DButton::Invalidate() {
  CQ2DElement::Invalidate();
  for (CQ2DFlashText* label : m_normalLabels) label->Invalidate();
}

// Puts the button in the resting look that m_enabled calls for, so m_enabled has to be set before
// the call. Rollover and activated labels are hidden in both cases, so a change made while the
// mouse is over the button leaves none of their text behind.
void CQ2DButton::UpdateState() {
  ShowLabels(m_rolloverLabels, 0);
  ShowLabels(m_activatedLabels, 0);
  if (m_enabled) {
    ShowLabels(m_normalLabels, 1);
    ShowLabels(m_disabledLabels, 0);
    SetImageSurface(m_normalImage);
  } else {
    ShowLabels(m_normalLabels, 0);
    ShowLabels(m_disabledLabels, 1);
    SetImageSurface(m_disabledImage);
  }
  Invalidate();
}

// A negative time shows the button and leaves any lifetime already set as it is; Load passes -1.
// From 0 upwards, the button and its normal labels get the same lifetime, so that they run out
// together.
void CQ2DButton::ShowFor(float seconds) {
  SetVisible(1);
  ShowLabels(m_normalLabels, 1);
  if (seconds < 0.0f) return;
  SetLifetime(seconds);
  for (CQ2DFlashText* label : m_normalLabels) label->SetLifetime(seconds);
}

void CQ2DButton::HideAll() {
  SetVisible(0);
  ShowLabels(m_normalLabels, 0);
  ShowLabels(m_rolloverLabels, 0);
  ShowLabels(m_activatedLabels, 0);
  ShowLabels(m_disabledLabels, 0);
}

void CQ2DButton::OnMouseEnter() {
  if (!m_enabled) return;
  if (m_rolloverImage) {
    // Remembers the image shown before the first rollover, so that OnMouseLeave has one to return
    // to when Load recorded none.
    if (!m_normalImage) m_normalImage = m_image;
    SetImageSurface(m_rolloverImage);
  }
  // The voice is kept so that a click can cut the rollover sound short.
  if (m_rolloverSound) m_rolloverVoice = qSndPlay(m_rolloverSound, m_rolloverVolume);
  // A button without rollover labels keeps its normal ones, so its text does not vanish under the
  // mouse.
  if (!m_rolloverLabels.empty()) {
    ShowLabels(m_normalLabels, 0);
    ShowLabels(m_activatedLabels, 0);
    ShowLabels(m_rolloverLabels, 1);
  } else {
    ShowLabels(m_normalLabels, 1);
    ShowLabels(m_activatedLabels, 0);
  }
}

void CQ2DButton::OnMouseLeave() {
  if (m_normalImage) SetImageSurface(m_normalImage);
  // The voice is forgotten, not stopped: a click after this point can no longer cut it off.
  m_rolloverVoice = nullptr;
  ShowLabels(m_rolloverLabels, 0);
  ShowLabels(m_activatedLabels, 0);
  ShowLabels(m_normalLabels, 1);
}

void CQ2DButton::OnClick() {
  qInFlush();
  if (m_activateImage) SetImageSurface(m_activateImage);
  // Stopped before the activate sound starts, so that the two do not overlap.
  if (m_rolloverVoice) qSndStop(m_rolloverVoice);
  m_rolloverVoice = nullptr;
  if (m_activateSound) m_activateVoice = qSndPlay(m_activateSound, m_activateVolume);
  ShowLabels(m_rolloverLabels, 0);
  // Without activated labels the normal set has to be shown again, since the rollover set hidden
  // just above may have taken its place.
  if (!m_activatedLabels.empty()) {
    ShowLabels(m_activatedLabels, 1);
    ShowLabels(m_normalLabels, 0);
  } else {
    ShowLabels(m_normalLabels, 1);
  }
}

// Returns null when the button is disabled or has neither image nor normal labels. The result
// points at m_hit, which the next call overwrites, so a caller that needs it longer has to copy
// it.
const RenderRect* CQ2DButton::GetHitRect() {
  if (!m_enabled) return nullptr;
  // Recomputed from scratch on every call, so the labels extend it only once.
  m_hit = m_image ? RenderRect{m_x, m_y, m_x + m_image->width, m_y + m_image->height} : RenderRect{0, 0, 0, 0};
  if (m_normalLabels.empty()) return m_image ? &m_hit : nullptr;
  CQ2DFlashText* first = m_normalLabels.front();
  int firstHeight = first->GetLineHeight();
  // Without an image the edges are still zero here, and the first label supplies them.
  if (m_hit.top == 0) m_hit.top = first->m_y;
  if (m_hit.bottom == 0) m_hit.bottom = m_hit.top + firstHeight;
  if (!m_image) LabelEdges(first, &m_hit.left, &m_hit.right);
  // Each label adds its line height to the bottom, and the first one's height comes off again
  // after the loop because it is already covered. Without an image, three labels of height 12
  // starting at y = 50 take the bottom from 62 to 98 and back to 86, which is 50 + 3 * 12.
  for (CQ2DFlashText* label : m_normalLabels) {
    m_hit.bottom += label->GetLineHeight();
    int left, right;
    LabelEdges(label, &left, &right);
    m_hit.left = std::min(m_hit.left, left);
    m_hit.right = std::max(m_hit.right, right);
  }
  m_hit.bottom -= firstHeight;
  return &m_hit;
}

void CQ2DButton::AfterLoad() {}

// ---------------------------------------------------------------------------
// Reading the definition.

CQ2DFlashText* CQ2DButton::MakeLabel(const qRdrNode* label, int shown) {
  // The screen supplies the font and the list the label joins, so without one no label is made,
  // and the callers must accept null.
  if (!m_screen || !label) return nullptr;
  auto* text = new CQ2DFlashText();
  text->m_flags |= Q2D_REDRAW_DIRTY;
  // The text is passed as an argument and not as the format, so a percent sign in it is printed as
  // it stands.
  text->Printf("%s", q2DLocalText(q2DItemString(label, 0)));
  int dx = 0, dy = 0, font = -1;
  q2DItemInt(label, 1, &dx);
  q2DItemInt(label, 2, &dy);
  // The base position must be set before any label is made. With a screen offset of 10, a POSITION
  // of 40 and dx = 5, the label lands at x = 55.
  text->SetPosition(m_baseX + dx, m_baseY + dy);
  if (q2DItemInt(label, 3, &font)) m_screen->ApplyFont(text, font);
  text->SetVisible(shown);
  m_screen->Add(text);
  return text;
}

// A LABEL value is either one label, (text dx dy font), or a list of such labels. The first item
// tells them apart: it is a list only in the second form.
void CQ2DButton::MakeLabels(const qRdrNode* value, std::vector<CQ2DFlashText*>* set, int shown) {
  if (!value || value->type != QRDR_LIST) return;
  const qRdrNode* first = q2DItem(value, 0);
  if (first && first->type == QRDR_LIST) {
    for (int i = 0; i < q2DItemCount(value); ++i)
      if (CQ2DFlashText* label = MakeLabel(q2DItem(value, i), shown)) set->push_back(label);
  } else if (CQ2DFlashText* label = MakeLabel(value, shown)) {
    set->push_back(label);
  }
}

// Reaches just the labels already in the set, so it has to run after MakeLabels. A missing block,
// a missing RATE or a rate of 0 starts no flash.
void CQ2DButton::StartFlash(const qRdrNode* block, const std::vector<CQ2DFlashText*>& set) {
  const qRdrNode* flash = q2DFindBlock(block, "FLASH");
  float rate = 0.0f;
  if (!flash || !q2DGetFloat(flash, "RATE", &rate) || rate == 0.0f) return;
  uint32_t colour = 0;
  q2DColour(qRdrFind(flash, "COLOR"), &colour);
  for (CQ2DFlashText* label : set) label->StartColourFlash(colour, rate);
}

// Without a sound name both outputs keep their values. With one, the volume is 1 unless the second
// item gives another.
void CQ2DButton::ReadSound(const qRdrNode* block, qSndEntry** sound, float* volume) {
  const qRdrNode* value = block ? qRdrFind(block, "SOUND") : nullptr;
  const char* name = q2DItemString(value, 0);
  if (!name) return;
  *sound = qSndFind(name);
  *volume = 1.0f;
  q2DItemFloat(value, 1, volume);
}

void CQ2DButton::Load(const qRdrNode* block, CQ2DScreen* screen) {
  m_screen = screen;
  ShowFor(-1.0f);
  // A button that is already in a list is not added a second time.
  if (screen && !m_list) screen->Add(this);
  q2DScreenOffset offset = screen ? screen->Offset() : q2DScreenOffset{0, 0};
  m_baseX = offset.x;
  m_baseY = offset.y;
  int x, y;
  if (q2DGetPair(block, "POSITION", &x, &y)) {
    m_baseX += x;
    m_baseY += y;
  }

  const qRdrNode* bitmap = block ? qRdrFind(block, "BITMAP") : nullptr;
  if (const char* name = q2DItemString(bitmap, 0)) m_normalImage = SetImage(name);
  int dx = 0, dy = 0;
  // The offset counts only when both numbers are present; a single one is dropped and the bitmap
  // sits at the base position.
  if (!q2DItemInt(bitmap, 1, &dx) || !q2DItemInt(bitmap, 2, &dy)) dx = dy = 0;
  SetPosition(m_baseX + dx, m_baseY + dy);

  // Done before the normal labels are made, so on a first load the captured area is that of the
  // image alone.
  if (screen && screen->BackgroundCapture())
    if (const RenderRect* hit = GetHitRect()) SetBackground(screen->BackgroundCapture(), hit);

  if (const qRdrNode* rollover = q2DFindBlock(block, "ROLLOVER")) {
    if (const char* name = qRdrGetString(rollover, "BITMAP")) m_rolloverImage = qImgGet(name);
    ReadSound(rollover, &m_rolloverSound, &m_rolloverVolume);
    MakeLabels(qRdrFind(rollover, "LABEL"), &m_rolloverLabels, 0);
    StartFlash(rollover, m_rolloverLabels);
  }
  if (const qRdrNode* disable = q2DFindBlock(block, "DISABLE")) {
    if (const char* name = qRdrGetString(disable, "BITMAP")) m_disabledImage = qImgGet(name);
    ReadSound(disable, &m_disableSound, &m_disableVolume);
    MakeLabels(qRdrFind(disable, "LABEL"), &m_disabledLabels, 0);
    StartFlash(disable, m_disabledLabels);
  }
  if (const qRdrNode* activate = q2DFindBlock(block, "ACTIVATE")) {
    if (const char* name = qRdrGetString(activate, "BITMAP")) m_activateImage = qImgGet(name);
    ReadSound(activate, &m_activateSound, &m_activateVolume);
    MakeLabels(qRdrFind(activate, "LABEL"), &m_activatedLabels, 0);
    StartFlash(activate, m_activatedLabels);
  }
  // The normal labels start visible and the other sets hidden, which matches a button the mouse
  // has not touched yet.
  MakeLabels(block ? qRdrFind(block, "LABEL") : nullptr, &m_normalLabels, 1);
  StartFlash(block, m_normalLabels);
}
