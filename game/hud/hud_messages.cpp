// The HUD's two message lines and its text slots.
#include <cstdio>
#include <cstring>

#include "hud.h"
#include "qUtil.h"

int HudBreakMessage(const char* text, int width, char first[64], char second[64]) {
  const int n = static_cast<int>(std::strlen(text));
  second[0] = 0;
  if (n <= width) {
    std::snprintf(first, 64, "%s", text);
    return 1;
  }
  int cut = -1;
  for (int i = width < n ? width : n - 1; i >= 1; --i)
    if (text[i] == ' ') {
      cut = i;
      break;
    }
  // With no blank to break at, the text stays one line (as long as a line holds).
  if (cut < 0) {
    std::snprintf(first, 64, "%.63s", text);
    return 1;
  }
  std::snprintf(first, 64, "%.*s", cut, text);
  std::snprintf(second, 64, "%.*s", width, text + cut + 1);
  return 2;
}

void CHudMessageArea::Push(const char* text, float seconds, uint32_t colorref) {
  // The same text as the newest line only lives on.
  if (!m_lines[0].IsHidden() && std::strcmp(m_lines[0].GetString(), text) == 0) {
    m_lines[0].SetLifetime(seconds);
    return;
  }
  m_lines[1].Printf("%s", m_lines[0].GetString());
  m_lines[1].m_topColour = m_lines[0].m_topColour;
  m_lines[1].m_bottomColour = m_lines[0].m_bottomColour;
  m_lines[1].m_reRender = 1;
  m_lines[1].m_flags = (m_lines[1].m_flags & ~Q2D_HIDDEN) | (m_lines[0].m_flags & Q2D_HIDDEN) | Q2D_TIMED;
  m_lines[1].m_lifetime = m_lines[0].m_lifetime;
  m_lines[0].Printf("%s", text);
  m_lines[0].SetColors(colorref, colorref);
  m_lines[0].m_flags |= Q2D_TIMED;
  m_lines[0].SetVisible(1);
  m_lines[0].SetLifetime(seconds);
}

void CHudMessageArea::Reset() {
  for (CQ2DText& l : m_lines) {
    l.Printf("%s", "");
    l.SetVisible(0);
  }
}

static void PushBroken(const char* text, float seconds, uint32_t colorref, int width) {
  char first[64], second[64];
  if (HudBreakMessage(text ? text : "", width, first, second) == 2)
    HudObject().messages.Push(second, seconds, colorref);
  HudObject().messages.Push(first, seconds, colorref);
}

void HudMessage(const char* text, float seconds) { PushBroken(text, seconds, HudObject().norm, 24); }

void HudMessage(int text, float seconds) { HudMessage(qUtlLocMessage(static_cast<unsigned>(text)), seconds); }

void HudMessageColored(const char* text, float seconds, uint32_t colorref) { PushBroken(text, seconds, colorref, 30); }

void HudSetTextSlot(int action, int slot, const char* text) {
  if (slot < 0 || slot >= 25) return;
  CQ2DText& s = HudObject().slots[slot];
  // Text and visibility are separate: setting a text does not show the slot.
  if (action == 0) s.SetVisible(0);
  else if (action == 1) s.SetVisible(1);
  else if (action == 2) s.Printf("%s", text ? text : "");
}

void HudClearTextSlots() {
  for (CQ2DText& s : HudObject().slots) s.Printf("%s", "");
}

void HudDebugText(const char*) {}
