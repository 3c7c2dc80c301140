// The network score list of the HUD: the players sorted by score, two column
// captions and up to eight rows of name and score in each player's colour,
// placed between two configured layouts (the small corner list in flight,
// the large one at the end).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "hud.h"
#include "qNetwork.h"
#include "qReader.h"
#include "qTwoDText.h"
#include "qUtil.h"

namespace {

// Keeps the players' rows and draws them as two captions and eight lines of text. All state sits
// in one ScoreList, which List() makes on first use. Adding, updating or removing a player,
// clearing the list and changing the layout all end in Redraw, which reads the configuration the
// first time, sorts the rows and sets every text again. The queries rely on that: the leader is
// simply the first row. HudScoreListUpdate only passes time on to the texts.
enum : unsigned { TEXT_NAME_CAPTION = 37253, TEXT_SCORE_CAPTION = 37254 };
constexpr int kRows = 8;
constexpr uint32_t kTextColour = 0x0020BF40;

struct Row {
  uint32_t id;
  char name[64];
  uint32_t score;
  uint32_t colour;
};

// x, y, row step, score column, a spare value, font height, font width.
enum { X, Y, STEP, COLUMN, SPARE, HEIGHT, WIDTH, VALUES };

struct ScoreList {
  std::vector<Row> rows;
  CQ2DText captions[2], names[kRows], scores[kRows];
  // start and end are the two configured layouts and now is the one being drawn. The numbers here
  // stand wherever the configuration gives none.
  int start[VALUES] = {0, 0, 0, 20, 50, 8, 6};
  int end[VALUES] = {0, 0, 0, 20, 50, 8, 6};
  int now[VALUES] = {0, 0, 0, 20, 50, 8, 6};
  // The font size last applied. Zero differs from the default sizes, so the first Redraw sets the
  // font.
  int fontHeight = 0, fontWidth = 0;
  int configured = 0;
};
ScoreList* s_list = nullptr;

template <typename F>
void ForEachText(ScoreList& l, F f) {
  for (CQ2DText& t : l.captions) f(t);
  for (int i = 0; i < kRows; ++i) {
    f(l.names[i]);
    f(l.scores[i]);
  }
}

// Two numbers of a configuration item, as ints; the item missing keeps them.
void ReadPair(const qRdrNode* item, int* a, int* b) {
  // Both numbers are read before either is stored, so a pair with one bad value changes nothing.
  float v[2];
  for (int i = 0; i < 2; ++i)
    if (!qRdrValueFloat(qRdrListAt(item, i + 1), &v[i]) || !std::isfinite(v[i])) return;
  *a = static_cast<int>(v[0]);
  *b = static_cast<int>(v[1]);
}

// The "NETPLAY" section: start x y step, end x y step, then the pairs of the
// score column, the spare value, the font height and width.
void ReadConfig(ScoreList& l) {
  // Set before the load, so that a missing file or section is tried once and not at every Redraw.
  l.configured = 1;
  qRdrNode* root = qRdrLoad("hud_v2.qrd");
  const qRdrNode* section = root ? qRdrFind(root, "NETPLAY") : nullptr;
  if (!section) {
    std::fprintf(stderr, "hud: hud_v2.qrd has no NETPLAY section; the score list keeps its first layout\n");
  } else {
    for (int i = 0; i < 3; ++i) {
      float a = 0.0f, b = 0.0f;
      const qRdrNode* first = qRdrListAt(section, 1);
      const qRdrNode* second = qRdrListAt(section, 2);
      // X, Y and STEP are taken one by one, and a bad number loses only itself. This relies on the
      // three being neighbours in the enum.
      if (qRdrValueFloat(qRdrListAt(first, i + 1), &a) && std::isfinite(a)) l.start[X + i] = static_cast<int>(a);
      if (qRdrValueFloat(qRdrListAt(second, i + 1), &b) && std::isfinite(b)) l.end[X + i] = static_cast<int>(b);
    }
    // Items 3 to 6 of the section fill COLUMN, SPARE, HEIGHT and WIDTH in enum order, with the
    // first number for the start layout and the second for the end.
    for (int i = 0; i < 4; ++i) ReadPair(qRdrListAt(section, 3 + i), &l.start[COLUMN + i], &l.end[COLUMN + i]);
  }
  qRdrFree(root);
}

ScoreList& List() {
  if (!s_list) {
    s_list = new ScoreList;
    ForEachText(*s_list, [](CQ2DText& t) { t.SetColors(kTextColour, kTextColour); });
  }
  return *s_list;
}

// Higher scores come first, and equal scores put the higher id first, so tied players do not swap
// places between redraws.
bool Before(const Row& a, const Row& b) { return a.score != b.score ? a.score > b.score : a.id > b.id; }

// The row of the id among the first eight, or null.
Row* ShownRow(uint32_t id) {
  ScoreList& l = List();
  // The result points into the vector. A sort, insert or erase can make it stale, so callers
  // finish with it before Redraw.
  const size_t n = std::min<size_t>(l.rows.size(), kRows);
  for (size_t i = 0; i < n; ++i)
    if (l.rows[i].id == id) return &l.rows[i];
  return nullptr;
}

void Redraw() {
  ScoreList& l = List();
  if (!l.configured) {
    ReadConfig(l);
    std::copy(std::begin(l.start), std::end(l.start), l.now);
  }
  l.captions[0].SetText(qUtlLocMessage(TEXT_NAME_CAPTION));
  l.captions[1].SetText(qUtlLocMessage(TEXT_SCORE_CAPTION));
  std::stable_sort(l.rows.begin(), l.rows.end(), Before);
  const int* v = l.now;
  // Setting the font on all eighteen texts is skipped unless the size has changed.
  if (v[HEIGHT] != l.fontHeight || v[WIDTH] != l.fontWidth) {
    ForEachText(l, [&](CQ2DText& t) { t.SetFont("Arial", v[HEIGHT], 500, v[WIDTH]); });
    l.fontHeight = v[HEIGHT];
    l.fontWidth = v[WIDTH];
  }
  for (int i = 0; i < kRows; ++i) {
    // The captions take the line at Y and the rows start one step below: with Y 100 and STEP 10
    // they run from 110 to 180.
    const int y = v[Y] + (i + 1) * v[STEP];
    l.names[i].SetPosition(v[X], y);
    l.scores[i].SetPosition(v[X] + v[COLUMN], y);
    const bool used = static_cast<size_t>(i) < l.rows.size();
    if (used) {
      const Row& r = l.rows[static_cast<size_t>(i)];
      l.names[i].Printf("%s", r.name);
      l.scores[i].Printf("%d", static_cast<int>(r.score));
      l.names[i].SetColors(r.colour, r.colour);
      l.scores[i].SetColors(r.colour, r.colour);
    }
    l.names[i].SetVisible(used);
    l.scores[i].SetVisible(used);
  }
  l.captions[0].SetPosition(v[X], v[Y]);
  l.captions[1].SetPosition(v[X] + v[COLUMN], v[Y]);
  for (CQ2DText& c : l.captions) c.SetVisible(!l.rows.empty());
}

}  // namespace

void HudScoreListAddPlayer(uint32_t id, const char* name, uint32_t colour) {
  Row r{id, {}, 0, colour};
  // 63 characters and the terminator fill the 64 bytes; a null name becomes an empty one.
  std::snprintf(r.name, sizeof r.name, "%.63s", name ? name : "");
  List().rows.push_back(r);
  Redraw();
}

void HudScoreListUpdatePlayer(uint32_t id, uint32_t score, uint32_t colour) {
  if (Row* r = ShownRow(id)) {
    r->score = score;
    r->colour = colour;
  }
  Redraw();
}

void HudScoreListRemovePlayer(uint32_t id) {
  // Subtracting data() turns the row's pointer into the index that erase needs.
  if (const Row* r = ShownRow(id)) List().rows.erase(List().rows.begin() + (r - List().rows.data()));
  Redraw();
}

int HudScoreListLocalLeads() {
  const ScoreList& l = List();
  return !l.rows.empty() && l.rows.front().id == qNetGetLocalPlayerId() ? 1 : 0;
}

void HudScoreListSetLayout(float t) {
  ScoreList& l = List();
  // Zero gives the start layout and one the end. All seven values are blended and truncated, font
  // size included: 10 to 200 at 0.25 is 57.5, stored as 57. t is not clamped.
  for (int i = 0; i < VALUES; ++i)
    l.now[i] = static_cast<int>(static_cast<float>(l.start[i]) + static_cast<float>(l.end[i] - l.start[i]) * t);
  Redraw();
}

int HudScoreListRowCount() { return static_cast<int>(List().rows.size()); }

uint32_t HudScoreListRowId(int row) {
  const ScoreList& l = List();
  // Zero is returned for a row that is out of range or empty.
  return row >= 0 && row < kRows && static_cast<size_t>(row) < l.rows.size() ? l.rows[static_cast<size_t>(row)].id : 0;
}

int HudScoreListRowShown(int row) {
  ScoreList& l = List();
  return row >= 0 && row < kRows && !l.names[row].IsHidden() ? 1 : 0;
}

int HudScoreListCaptionsShown() { return List().captions[0].IsHidden() ? 0 : 1; }

void HudScoreListGetPlace(int* x, int* y, int* step) {
  const ScoreList& l = List();
  *x = l.now[X];
  *y = l.now[Y];
  *step = l.now[STEP];
}

void HudScoreListClear() {
  List().rows.clear();
  Redraw();
}

void HudScoreListUpdate(float dt) {
  ScoreList& l = List();
  if (l.rows.empty()) return;
  ForEachText(l, [&](CQ2DText& t) { t.Update(dt); });
}
