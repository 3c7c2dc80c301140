// Reading the HUD's layout lists and the common shape of its instruments.
#include <cstdio>
#include <cstring>

#include "config.h"
#include "hud.h"

const qRdrNode* HudCfgList(const qRdrNode* list, const char* key) {
  const qRdrNode* v = list ? qRdrFind(list, key) : nullptr;
  return v && v->type == QRDR_LIST ? v : nullptr;
}

static int NumberOf(const qRdrNode* n, float* out) {
  if (!n) return 0;
  if (n->type == QRDR_INT) *out = static_cast<float>(n->value.i);
  else if (n->type == QRDR_FLOAT) *out = n->value.f;
  else return 0;
  return 1;
}

int HudCfgFloats(const qRdrNode* list, const char* key, float* out, int n) {
  const qRdrNode* v = list ? qRdrFind(list, key) : nullptr;
  if (!v) return 0;
  if (v->type != QRDR_LIST) return NumberOf(v, out);
  int read = 0;
  for (int i = 1; i <= qRdrListLen(v) && read < n; ++i)
    if (NumberOf(qRdrListAt(v, i), &out[read])) ++read;
    else break;
  return read;
}

int HudCfgInts(const qRdrNode* list, const char* key, int* out, int n) {
  float values[32];
  const int read = HudCfgFloats(list, key, values, n < 32 ? n : 32);
  for (int i = 0; i < read; ++i) out[i] = static_cast<int>(values[i]);
  return read;
}

int HudCfgColour(const qRdrNode* list, const char* key, uint32_t* colorref) {
  int rgb[3];
  if (HudCfgInts(list, key, rgb, 3) != 3) return 0;
  *colorref = q2DColourRef(rgb[0], rgb[1], rgb[2]);
  return 1;
}

int HudCfgFont(const qRdrNode* list, const char* key, HudFont* font) {
  const qRdrNode* v = HudCfgList(list, key);
  const qRdrNode* face = qRdrListAt(v, 1);
  if (!face || face->type != QRDR_STRING) return 0;
  // Faces longer than the field are cut.
  std::snprintf(font->face, sizeof font->face, "%s", face->value.s);
  float f;
  if (NumberOf(qRdrListAt(v, 2), &f)) font->height = static_cast<int>(f);
  if (NumberOf(qRdrListAt(v, 3), &f)) font->weight = static_cast<int>(f);
  if (NumberOf(qRdrListAt(v, 4), &f)) font->extra = static_cast<int>(f);
  return 1;
}

void HudApplyFont(CQ2DText* text, const HudFont& font) {
  text->SetFont(font.face, font.height, font.weight, 0, 0, PLAT_ANSI_CHARSET, PLAT_PITCH_VARIABLE);
}

CHudElement::CHudElement() { m_children.SetActive(1); }

CHudElement::~CHudElement() { m_children.RemoveAll(); }

const qRdrNode* HudCfgModeList(const qRdrNode* list) {
  const int mode = CfgGetVMode();
  const char* sub = mode == 6 ? "MR" : mode == 7 ? "HR" : nullptr;
  return sub && list ? HudCfgList(list, sub) : nullptr;
}

void CHudElement::ReadConfig(const qRdrNode* list) {
  if (!list) return;
  ReadKeys(list);
  // A subsection of the mode overrides the keys it holds, and may itself hold one.
  if (const qRdrNode* over = HudCfgModeList(list)) ReadConfig(over);
}

void CHudElement::Build() {
  if (m_built) return;
  BuildParts();
  m_built = 1;
}

void CHudElement::Teardown() {
  TeardownParts();
  m_children.RemoveAll();
  m_built = 0;
  // The next build starts from a shown instrument, as a new one does.
  SetVisible(1);
}

int CHudElement::Update(float dt) {
  if (!m_built || IsHidden()) return 0;
  Tick(dt);
  m_children.Update(dt);
  return 0;
}
