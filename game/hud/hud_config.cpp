// Reading the HUD's layout lists and the common shape of its instruments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "config.h"
#include "hud.h"

// Typed lookups pull numbers, colours, fonts and names from a parsed list; their return value
// tells whether the key supplied anything, so defaults set beforehand survive a missing key. A
// CHudElement takes its keys through ReadConfig, makes its parts in Build, and ignores Update
// until built; Teardown returns it to the unbuilt state. The remaining helpers keep a pixel buffer
// paired with its image record, and attach pictures to bitmaps and clip them.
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

// A lone number counts as one value. A list is read from index 1 and stops at the first entry that
// is not a number: 10, 20, "x", 30 gives 2, and the later elements of out stay untouched.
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

// Fractions are cut toward zero, and at most 32 values are read whatever n asks for.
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

// The face is required, but each number after it is optional on its own: a missing or non-numeric
// entry leaves that field as it was.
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

CHudElement::~CHudElement() = default;

const qRdrNode* HudCfgModeList(const qRdrNode* list) {
  const int mode = CfgGetVMode();
  const char* sub = mode == 6 ? "MR" : mode == 7 ? "HR" : nullptr;
  return sub && list ? HudCfgList(list, sub) : nullptr;
}

void CHudElement::ReadConfig(const qRdrNode* list) {
  if (!list) return;
  m_read = 1;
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
  m_read = 0;
  // The next build starts from a shown instrument, as a new one does.
  SetVisible(1);
}

// A hidden instrument skips Tick too, so whatever Tick advances stands still until it is shown.
int CHudElement::Update(float dt) {
  if (!m_built || IsHidden()) return 0;
  Tick(dt);
  m_children.Update(dt);
  return 0;
}

void HudSurface::Create(int width, int height) {
  pixels.assign(static_cast<size_t>(width) * height, 0);
  image = ImageRecord{};
  qImgSetSize(&image, width, height);
  image.flags = Q_IMG_16BIT;
  // The record borrows the vector's storage, so resizing pixels elsewhere would leave this pointer
  // dangling.
  image.pixels = pixels.data();
  image.rowStride = width;
}

void HudSurface::Clear() { std::fill(pixels.begin(), pixels.end(), uint16_t{0}); }

void HudSurface::Free() {
  pixels.clear();
  pixels.shrink_to_fit();
  image = ImageRecord{};
}

// Each fault is named once a run: the flight goes on without the piece.
static bool FirstReport(const std::string& what) {
  static std::set<std::string> s_reported;
  return s_reported.insert(what).second;
}

void HudReportBadPiece(const char* piece, const char* why) {
  if (FirstReport(std::string(piece) + "|" + why))
    std::fprintf(stderr, "HUD: %s of hud_v2.qrd is not drawn: %s\n", piece, why);
}

ImageRecord* HudLoadPicture(const char* name, const char* piece) {
  if (!name || !*name) return nullptr;
  ImageRecord* image = q2DLoadImage(name, 0);
  // Keyed by picture name alone, so a second piece lacking the same picture adds no message.
  if (!image && FirstReport(std::string("picture|") + name))
    std::fprintf(stderr, "HUD: %s: picture \"%s\" is missing or damaged; it is not drawn\n", piece, name);
  return image;
}

// The position is set even when loading fails; only a loaded picture marks the bitmap as owner.
ImageRecord* HudShowPicture(CQ2DBitmap* b, const char* name, const char* piece, int x, int y) {
  ImageRecord* image = HudLoadPicture(name, piece);
  if (image) {
    b->SetImageSurface(image);
    b->m_ownedImage = image;
    b->m_owned = 1;
  }
  b->SetPosition(x, y);
  return image;
}

// Accepts a bare string or a list whose first value is one; out is untouched on failure.
bool HudCfgName(const qRdrNode* list, const char* key, char* out, int size) {
  const qRdrNode* v = list ? qRdrFind(list, key) : nullptr;
  if (v && v->type == QRDR_LIST) v = qRdrListAt(v, 1);
  if (!v || v->type != QRDR_STRING) return false;
  std::snprintf(out, static_cast<size_t>(size), "%s", v->value.s);
  return true;
}

void HudPlaceClipped(CQ2DBitmap* b, RenderRect* source, int x, int y, int width, int height, const RenderRect& clip) {
  const int l = x > clip.left ? x : clip.left, t = y > clip.top ? y : clip.top;
  const int r = x + width - 1 < clip.right ? x + width - 1 : clip.right;
  const int bottom = y + height - 1 < clip.bottom ? y + height - 1 : clip.bottom;
  if (!b->GetImage() || width <= 0 || height <= 0 || r < l || bottom < t) {
    b->SetVisible(0);
    return;
  }
  *source = RenderRect{l - x, t - y, r - x + 1, bottom - y + 1};
  // The bitmap keeps this pointer, so the caller's rectangle must live as long as the bitmap uses
  // it.
  b->m_source = source;
  b->SetPosition(l, t);
  b->SetVisible(1);
}
