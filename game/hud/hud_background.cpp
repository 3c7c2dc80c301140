// The background graphics drawn under every view: coloured polylines; and the
// icon row of the player's lives.
#include "config.h"
#include <string_view>

#include "hud.h"

// Turns a parsed list into coloured polylines, hands them to the HUD's drawing tree, and shows a
// count as a row of icons. ReadKeys must run before BuildParts, which clips and adds just the
// m_count lines read. The tree and the clip pointers refer to this object's own members, so it
// must stay in place while they are in use.
void CHudBackground::ReadKeys(const qRdrNode* list) {
  m_count = 0;
  const int n = qRdrListLen(list);
  // List positions count from 1. The step is one entry, not a pair, so an unknown key or a missing
  // value cannot put the scan out of step.
  for (int i = 1; i + 1 <= n && m_count < MAX; ++i) {
    const qRdrNode* key = qRdrListAt(list, i);
    if (!key || key->type != QRDR_STRING) continue;
    const qRdrNode* value = qRdrListAt(list, i + 1);
    // BITMAP and LINE entries are known and draw nothing.
    if (std::string_view(key->value.s) != "POLYLINE" || !value || value->type != QRDR_LIST) continue;
    const int items = qRdrListLen(value);
    if (items < 2) continue;
    CQ2DPolyLine& line = m_lines[m_count];
    line = CQ2DPolyLine();
    uint32_t colorref = 0;
    const qRdrNode* colour = qRdrListAt(value, items);
    int rgb[3] = {};
    for (int c = 0; c < 3; ++c)
      if (const qRdrNode* v = qRdrListAt(colour, c + 1)) rgb[c] = v->type == QRDR_INT ? v->value.i : 0;
    // Red goes in the low byte: (255, 128, 0) packs to 0x0080FF.
    colorref = static_cast<uint32_t>(rgb[0] & 255) | static_cast<uint32_t>(rgb[1] & 255) << 8 |
               static_cast<uint32_t>(rgb[2] & 255) << 16;
    line.m_colour = q2DColourPixel(colorref);
    // A polyline holds 21 points; the rest of a longer one is dropped.
    for (int p = 1; p < items && p <= Q2D_PRIM_POINTS; ++p) {
      const qRdrNode* pt = qRdrListAt(value, p);
      const qRdrNode* x = qRdrListAt(pt, 1);
      const qRdrNode* y = qRdrListAt(pt, 2);
      if (!x || !y || x->type != QRDR_INT || y->type != QRDR_INT) continue;
      line.SetPoint(line.m_count, x->value.i, y->value.i);
    }
    ++m_count;
  }
}

void CHudBackground::BuildParts() {
  const int w = CfgGetWindowWidth() > 0 ? CfgGetWindowWidth() : 640;
  const int h = CfgGetWindowHeight() > 0 ? CfgGetWindowHeight() : 480;
  m_clip = RenderRect{0, 0, w - 1, h - 1};
  for (int i = 0; i < m_count; ++i) {
    m_lines[i].m_clipRect = &m_clip;
    m_children.Add(&m_lines[i]);
  }
}

CHudIconRow::CHudIconRow() { m_count.SetFont("verdana", 11, 550); }

void CHudIconRow::SetCount(int count) {
  m_lastCount = count;
  // A count above m_inUse lights the whole row and prints a number: count 5 with 3 in use prints
  // 3.
  if (m_inUse < count) {
    m_count.Printf("%d", count - m_inUse + 1);
    m_count.SetVisible(1);
    for (CQ2DBitmap& icon : m_icons) icon.SetVisible(1);
    return;
  }
  m_count.SetVisible(0);
  for (int i = 0; i < ICONS; ++i) m_icons[i].SetVisible(i < count);
}

void HudSetIconCount(int count) { HudObject().iconRow.SetCount(count); }
