// The credits: rows of localised texts scrolling up through a rectangle at
// the rate the definition gives; the screen pops itself once the last row
// has left.
#include <algorithm>

#include "config.h"
#include "frontend.h"
#include "qInput.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoDText.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {
// Lays the credits out once and then moves them by a single position that runs from 0 to 1. The
// panel's Load creates the texts, adds them to the screen and stores the scroll rate in its owner,
// so the dialog sets m_owner before binding the panel. On each update the dialog has Place turn
// the position into pixels, then advances it and asks for the pop when it reaches 1.
CQCreditsSubState s_credits;
}

CCreditsPanel::~CCreditsPanel() {
  for (auto& row : m_rows)
    for (Entry& e : row) {
      // The text leaves the list it is linked into before it is freed, or that list would keep a
      // dangling pointer.
      if (e.text->m_list) e.text->m_list->Remove(e.text);
      delete e.text;
    }
}

void CCreditsPanel::Load(const qRdrNode* block, CQ2DScreen* screen) {
  CQ2DButton::Load(block, screen);
  // RECT ((x1 y1) (x2 y2)), relative to the panel.
  const qRdrNode* rect = block ? qRdrFind(block, "RECT") : nullptr;
  int v[4];
  // The rectangle is replaced only when all four numbers can be read; otherwise the old one stays.
  if (q2DItemInt(q2DItem(rect, 0), 0, &v[0]) && q2DItemInt(q2DItem(rect, 0), 1, &v[1]) &&
      q2DItemInt(q2DItem(rect, 1), 0, &v[2]) && q2DItemInt(q2DItem(rect, 1), 1, &v[3]))
    m_visible = RenderRect{m_baseX + v[0], m_baseY + v[1], m_baseX + v[2], m_baseY + v[3]};
  // Clicks count over the whole scrolling area, and OnClick starts the credits again from the
  // bottom.
  m_hit = m_visible;
  float rate;
  if (m_owner && q2DGetFloat(block, "SCROLL_RATE", &rate)) m_owner->m_rate = rate;
  const qRdrNode* rows = q2DFindBlock(block, "SCROLLING_TEXT");
  int top = 0;
  for (int r = 0; r < q2DItemCount(rows); ++r) {
    const qRdrNode* row = q2DItem(rows, r);
    std::vector<Entry> entries;
    int height = 0;
    for (int i = 0; i < q2DItemCount(row); ++i) {
      const qRdrNode* item = q2DItem(row, i);
      const char* name = q2DItemString(item, 0);
      int x = 0, y = 0, font = -1;
      q2DItemInt(item, 1, &x);
      q2DItemInt(item, 2, &y);
      auto* text = new CQ2DText(qUtlLocText(name ? name : ""), 0, 0);
      if (q2DItemInt(item, 3, &font) && screen) screen->ApplyFont(text, font);
      // A row is as high as the lowest bottom edge among its texts.
      height = std::max(height, text->GetLineHeight() + y);
      entries.push_back({text, x, y});
      if (screen) screen->Add(text);
    }
    // From here y counts from the top of the first row: after two rows of 20 pixels, a text at 3
    // in its row lies at 43.
    for (Entry& e : entries) e.y += top;
    top += height;
    m_rows.push_back(std::move(entries));
  }
  m_totalHeight = top;
}

void CCreditsPanel::OnClick() {
  if (m_owner) m_owner->m_position = 0.0f;
  CQ2DButton::OnClick();
}

void CCreditsPanel::Place(float p) {
  // Position 0 puts the first row's top at the lower edge, position 1 the last row's end at the
  // upper edge. With edges 100 and 400 and 900 pixels of rows, base goes from 400 through -200 at
  // one half to -800.
  const float base = static_cast<float>(m_visible.top - m_totalHeight) * p + static_cast<float>(m_visible.bottom) * (1.0f - p);
  for (auto& row : m_rows)
    for (Entry& e : row) {
      const int x = m_visible.left + e.x;
      const int y = static_cast<int>(base) + e.y;
      const int bottom = y + e.text->GetLineHeight();
      e.text->SetPosition(x, y);
      // Texts are not clipped: one that touches or crosses an edge is hidden whole. SetVisible is
      // called only when that state changes.
      const bool inside = y > m_visible.top && bottom < m_visible.bottom;
      if (inside != !e.text->IsHidden()) e.text->SetVisible(inside ? 1 : 0);
      if (inside) e.text->Invalidate();
    }
}

CCreditsDialog::CCreditsDialog() {
  m_panel.m_owner = this;
  qRdrNode* tree = LoadDefinition(kDialogFile, "CREDITSPANEL", 0);
  if (!tree) return;
  BindControl(tree, &m_back, "BACK");
  BindControl(tree, &m_panel, "CREDITS_SCREEN");
  EndDefinition(tree);
}

int CCreditsDialog::Update(float dt) {
  // Remembered so that the pop is requested only in the update that crosses 1, though the position
  // may go on growing; Place gets it capped at 1.
  const bool wasDone = m_position >= 1.0f;
  // The texts move every frame: the whole rectangle is restored from the
  // page before they are drawn at their new places.
  const RenderRect& well = m_panel.m_visible;
  if (ImageRecord* page = BackgroundCapture(); page && m_active) qRndrBlit(page, well.left, well.top, 0, &well);
  m_panel.Place(std::min(m_position, 1.0f));
  m_position += m_rate * dt;
  const int r = CFullScreenDialog::Update(dt);
  if (m_position >= 1.0f && !wasDone) qGameApp()->RequestPop(0);
  return r;
}

// ---------------------------------------------------------------------------

CQCreditsSubState::~CQCreditsSubState() { delete m_dialog; }

int CQCreditsSubState::Enter() {
  delete m_dialog;
  m_dialog = new CCreditsDialog;
  qVidLockBack();
  m_dialog->SetActive(1);
  qVidUnlockBack();
  return 1;
}

// The common frame, presenting the Window rectangle only.
int CQCreditsSubState::Update() {
  qInPoll(0);
  if (m_dialog) {
    qVidLockBack();
    m_dialog->Update(qUtlGameDelta());
    qVidUnlockBack();
  }
  if (const CfgViewRect* w = CfgGetWindow()) {
    const QVidRect r{w->x, w->y, w->right, w->bottom};
    qVidPresent(&r, &r);
  } else {
    qVidPresent();
  }
  return 0;
}

void CQCreditsSubState::Exit() {
  if (!m_dialog) return;
  qVidLockBack();
  m_dialog->SetActive(0);
  // The page is drawn again while the dialog still exists, before it is freed below.
  m_dialog->DrawBackground();
  qVidUnlockBack();
  delete m_dialog;
  m_dialog = nullptr;
}

void CQCreditsSubState::OnAppActivate(int active) {
  if (!active || !m_dialog) return;
  qVidLockBack();
  // On return to the program both the page and the controls are drawn anew.
  m_dialog->DrawBackground();
  m_dialog->InvalidateAll();
  qVidUnlockBack();
}

CQCreditsSubState& CreditsSubState() { return s_credits; }

void PushCreditsScreen() { qGameApp()->RequestPush(&s_credits, 0); }
