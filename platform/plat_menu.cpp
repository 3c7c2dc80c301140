// Window menus as data, and their overlay drawn over the window's frames.
#include "plat_menu.h"

#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "plat_bitmap.h"
#include "plat_display.h"
#include "plat_file.h"
#include "plat_linescan.h"
#include "plat_msgbox.h"
#include "plat_overlay.h"
#include "plat_resource.h"

namespace {

// A popup keeps id 0 because its statement carries no number, and so does a separator. The lookups
// by id therefore test both flags first; otherwise a search for id 0 would hit them.
struct Item {
  std::string text;
  uint32_t id = 0;
  uint32_t state = 0;     // PLAT_MF_GRAYED / _DISABLED / _CHECKED
  bool popup = false;
  bool separator = false;
  std::vector<Item> children;
};

}  // namespace

struct PlatMenu {
  std::vector<Item> items;
};

namespace {

const int kMaxDepth = 8;
// Counts every accepted statement, END lines included, so a text full of popups reaches it with
// fewer than 2000 items.
const size_t kMaxItems = 2000;
const size_t kMaxText = 255;

// ---------------------------------------------------------------------------
// Parsing.

class Parser {
public:
  explicit Parser(const std::string& text) : m_text(text) {}

  // The caller owns the returned menu. On failure the half-built menu is freed here and null comes
  // back, with *error filled in if given.
  PlatMenu* Run(std::string* error) {
    auto* menu = new PlatMenu;
    std::vector<std::vector<Item>*> stack{&menu->items};
    if (!m_scan.EachStatement(m_text, "menu", error, [&](const std::string& word) {
          return Statement(word, &stack) && ++m_count <= kMaxItems;
        })) {
      delete menu;
      return nullptr;
    }
    // Every line was readable, but an entry above the menu bar's own list means that a popup is
    // still open at the end of the text.
    if (stack.size() != 1) {
      if (error) *error = "menu: a POPUP has no END";
      delete menu;
      return nullptr;
    }
    return menu;
  }

private:
  // The open popups are a stack of item lists, the menu bar at its bottom.
  bool Statement(const std::string& word, std::vector<std::vector<Item>*>* stack) {
    if (word == "POPUP") {
      Item item;
      item.popup = true;
      // The bar's list counts towards the depth, so kMaxDepth of 8 allows seven popups inside one
      // another.
      const bool ok = Quoted(&item.text) && Flags(&item.state) && stack->size() < kMaxDepth;
      if (ok) {
        // Pointers into growing vectors stay good here because only the innermost open list is
        // appended to. A parent list can grow, and move its items, only after END has popped the
        // pointer to its child's list.
        stack->back()->push_back(std::move(item));
        stack->push_back(&stack->back()->back().children);
      }
      return ok;
    }
    if (word == "MENUITEM") {
      Item item;
      // Peek does not pass over blanks by itself, so Skip must come first for the quote to be
      // seen.
      m_scan.Skip();
      bool ok;
      if (m_scan.Peek() == '"') {
        ok = Quoted(&item.text) && Number(&item.id) && Flags(&item.state);
      } else {
        ok = Word() == "SEPARATOR" && AtEnd();
        item.separator = true;
      }
      if (ok) stack->back()->push_back(std::move(item));
      return ok;
    }
    if (word == "END") {
      // END needs an open popup: with only the bar on the stack it is refused, so the bar's list
      // is never popped.
      const bool ok = stack->size() > 1 && AtEnd();
      if (ok) stack->pop_back();
      return ok;
    }
    return false;
  }

  bool AtEnd() { return m_scan.AtEnd(); }
  std::string Word() { return m_scan.Word(); }
  bool Quoted(std::string* out) { return m_scan.Quoted(out, kMaxText); }
  bool Number(uint32_t* out) {
    int v = 0;
    if (!m_scan.Number(0, 65535, &v)) return false;
    *out = static_cast<uint32_t>(v);
    return true;
  }
  // Reads flag words up to the end of the line. A character that cannot start a word yields an
  // empty word, which is refused, so the loop cannot stick on it.
  bool Flags(uint32_t* state) {
    for (;;) {
      if (AtEnd()) return true;
      std::string w = Word();
      if (w == "GRAYED") *state |= PLAT_MF_GRAYED;
      else if (w == "INACTIVE") *state |= PLAT_MF_DISABLED;
      else if (w == "CHECKED") *state |= PLAT_MF_CHECKED;
      else return false;
    }
  }

  // Only a reference, so the text passed to the constructor must outlive the call to Run.
  const std::string& m_text;
  PlatLineScanner m_scan;
  size_t m_count = 0;
};

// ---------------------------------------------------------------------------
// Items.

template <typename F>
void ForEachWithId(std::vector<Item>& items, uint32_t id, F&& f) {
  for (Item& it : items) {
    if (!it.popup && !it.separator && it.id == id) f(it);
    if (it.popup) ForEachWithId(it.children, id, f);
  }
}

Item* Find(std::vector<Item>& items, uint32_t id) {
  for (Item& it : items) {
    if (!it.popup && !it.separator && it.id == id) return &it;
    if (it.popup)
      if (Item* found = Find(it.children, id)) return found;
  }
  return nullptr;
}

bool Delete(std::vector<Item>& items, uint32_t id) {
  for (auto i = items.begin(); i != items.end(); ++i) {
    if (!i->popup && !i->separator && i->id == id) {
      // The erase invalidates the iterator, so the function returns at once, and the callers up
      // the recursion stop on the true result.
      items.erase(i);
      return true;
    }
    if (i->popup && Delete(i->children, id)) return true;
  }
  return false;
}

// Turns a menu text into its visible form and reports the first marked letter in lower case.
// "&File" gives "File" and 'f', "A && B" gives "A & B" with no mnemonic, and a single '&' at the
// very end is kept as it stands.
std::string Shown(const std::string& text, char* mnemonic) {
  std::string out;
  if (mnemonic) *mnemonic = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mnemonic && !*mnemonic)
        *mnemonic = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    out.push_back(text[i]);
  }
  return out;
}

// Grayed and inactive items can still be highlighted; Enabled is what keeps them from being
// carried out.
bool Selectable(const Item& it) { return !it.separator; }
bool Enabled(const Item& it) { return (it.state & (PLAT_MF_GRAYED | PLAT_MF_DISABLED)) == 0; }

// ---------------------------------------------------------------------------
// The overlay.

const int kBarHeight = 20;
const int kItemHeight = 18;
const int kSeparatorHeight = 8;
const uint32_t kFace = PLAT_OVERLAY_FACE, kShadow = PLAT_OVERLAY_SHADOW, kText = PLAT_OVERLAY_TEXT;
const uint32_t kGrey = PLAT_OVERLAY_GREY, kHighlight = PLAT_OVERLAY_HIGHLIGHT;
const uint32_t kHighlightText = PLAT_OVERLAY_HIGHLIGHT_TEXT;

using Box = PlatOverlayBox;

struct Prompt {
  bool active = false;
  std::string text, hint, message;
};

struct Overlay {
  PlatMenu* menu = nullptr;
  bool open = false;
  // -1 means that no cursor state is saved.
  int cursorBefore = -1;  // the cursor is shown while the overlay is open
  std::vector<int> sel;   // bar index, then the highlighted item of each open popup
  // Track a lone tap of Alt: altDown is set while it is held, altOther once another key goes down
  // meanwhile.
  bool altDown = false, altOther = false;
  Prompt prompt;
};

// Entries are reset but not erased, and map nodes do not move, so a reference to one overlay
// survives the adding of another window's.
std::map<PlatWindow*, Overlay> s_overlays;
PlatFileDialogHook s_dialogHook = nullptr;

Overlay* OverlayOf(PlatWindow* w) {
  auto it = s_overlays.find(w);
  return it == s_overlays.end() ? nullptr : &it->second;
}

// The items of the popup at level (1 = dropped from the bar).
std::vector<Item>* ListAt(Overlay& o, size_t level) {
  // Follows the selection from the bar downwards. With sel {2, 1}, level 0 is the bar, level 1 the
  // children of bar item 2, and level 2 the children of item 1 in that popup. The level must not
  // exceed sel.size(); a step that is out of range or not a popup gives null.
  std::vector<Item>* list = &o.menu->items;
  for (size_t i = 0; i < level; ++i) {
    int index = o.sel[i];
    if (index < 0 || index >= static_cast<int>(list->size()) || !(*list)[index].popup) return nullptr;
    list = &(*list)[index].children;
  }
  return list;
}

int FirstSelectable(const std::vector<Item>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (Selectable(list[i])) return static_cast<int>(i);
  return -1;
}

std::vector<Box> BarBoxes(Overlay& o) {
  std::vector<Box> boxes;
  int x = 4;
  for (const Item& it : o.menu->items) {
    // The 16 extra pixels are 8 on each side of the label; DrawMenu starts the text at x + 8 to
    // match.
    int w = platOverlayTextWidth(Shown(it.text, nullptr)) + 16;
    boxes.push_back({x, 0, w, kBarHeight});
    x += w;
  }
  return boxes;
}

// The popup at level and the boxes of its items.
Box PopupBox(Overlay& o, size_t level, std::vector<Box>* items) {
  // The caller must pass a level whose list exists, since the result of ListAt is used unchecked.
  // Drawing and hit testing both take their boxes from here, which keeps the clickable area equal
  // to what is seen.
  std::vector<Item>& list = *ListAt(o, level);
  int x, y;
  if (level == 1) {
    Box bar = BarBoxes(o)[o.sel[0]];
    x = bar.x;
    y = kBarHeight;
  } else {
    std::vector<Box> parentItems;
    Box parent = PopupBox(o, level - 1, &parentItems);
    // A submenu overlaps its parent's right edge by 2 pixels, and starts 2 above the parent item
    // so that its first row, set 2 below its top, lines up with that item.
    x = parent.x + parent.w - 2;
    y = parentItems[o.sel[level - 1]].y - 2;
  }
  int w = 60;
  // The 48 extra pixels leave room for the check mark to the left of the text, which starts 20 in,
  // and for the arrow at the right edge.
  for (const Item& it : list) w = std::max(w, platOverlayTextWidth(Shown(it.text, nullptr)) + 48);
  // Two pixels of border above and two below: item, separator, item gives 2 + 18 + 8 + 18 + 2 =
  // 48.
  int h = 2;
  items->clear();
  for (const Item& it : list) {
    int ih = it.separator ? kSeparatorHeight : kItemHeight;
    items->push_back({x + 2, y + h, w - 4, ih});
    h += ih;
  }
  return {x, y, w, h + 2};
}

void Fill(PlatBitmap* f, const Box& b, uint32_t color) { platOverlayFill(f, b, color); }
void Frame(PlatBitmap* f, const Box& b, uint32_t color) { platOverlayOutline(f, b, color); }

void DrawCheck(PlatBitmap* f, int x, int y, uint32_t color) {
  static const int kPoints[][2] = {{0, 3}, {1, 4}, {2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {0, 4}, {1, 5}, {2, 6},
                                   {3, 5}, {4, 4}, {5, 3}, {6, 2}};
  for (const auto& p : kPoints) Fill(f, {x + p[0], y + p[1], 1, 1}, color);
}

void DrawArrow(PlatBitmap* f, int x, int y, uint32_t color) {
  // Columns of 7, 5, 3 and 1 pixels, each starting one lower, form a triangle pointing right.
  for (int i = 0; i < 4; ++i) Fill(f, {x + i, y + i, 1, 7 - 2 * i}, color);
}

void DrawPopup(Overlay& o, size_t level, PlatBitmap* f) {
  std::vector<Box> boxes;
  Box box = PopupBox(o, level, &boxes);
  Fill(f, box, kFace);
  Frame(f, box, kShadow);
  std::vector<Item>& list = *ListAt(o, level);
  for (size_t i = 0; i < list.size(); ++i) {
    const Item& it = list[i];
    const Box& b = boxes[i];
    if (it.separator) {
      Fill(f, {b.x + 2, b.y + kSeparatorHeight / 2, b.w - 4, 1}, kGrey);
      continue;
    }
    bool hot = o.sel.size() > level && o.sel[level] == static_cast<int>(i);
    if (hot) Fill(f, b, kHighlight);
    // Grey wins over the highlight colour, so a disabled item still looks disabled while the
    // selection is on it.
    uint32_t color = !Enabled(it) ? kGrey : (hot ? kHighlightText : kText);
    if (it.state & PLAT_MF_CHECKED) DrawCheck(f, b.x + 5, b.y + 5, color);
    platOverlayText(f, b.x + 20, b.y + 2, Shown(it.text, nullptr), color);
    if (it.popup) DrawArrow(f, b.x + b.w - 10, b.y + 5, color);
  }
}

void DrawMenu(Overlay& o, PlatBitmap* f) {
  Fill(f, {0, 0, f->width, kBarHeight}, kFace);
  Fill(f, {0, kBarHeight - 1, f->width, 1}, kShadow);
  std::vector<Box> bar = BarBoxes(o);
  for (size_t i = 0; i < bar.size(); ++i) {
    const Item& it = o.menu->items[i];
    bool hot = o.sel[0] == static_cast<int>(i);
    if (hot) Fill(f, bar[i], kHighlight);
    uint32_t color = !Enabled(it) ? kGrey : (hot ? kHighlightText : kText);
    platOverlayText(f, bar[i].x + 8, 3, Shown(it.text, nullptr), color);
  }
  // Each selection entry after the first stands for one dropped popup. They are drawn from the
  // outside in, so a submenu covers its parent where the two overlap.
  for (size_t level = 1; level < o.sel.size(); ++level) DrawPopup(o, level, f);
}

void DrawPrompt(const Prompt& p, PlatBitmap* f) {
  Box box{8, 8, std::max(f->width - 16, 40), 62};
  Fill(f, box, kFace);
  Frame(f, box, kShadow);
  platOverlayText(f, box.x + 8, box.y + 4, "Open: " + p.text + "_", kText);
  platOverlayText(f, box.x + 8, box.y + 22, p.hint, kGrey);
  platOverlayText(f, box.x + 8, box.y + 40, p.message, 0x800000);
}

void Refresh(PlatWindow* w) { platDisplayRefresh(w); }

void ShowCursorWhileOpen(Overlay& o, bool open) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // The state is saved only on the first opening. Moving along the bar calls OpenAt again, which
  // would otherwise store the already enabled cursor as the one to restore.
  if (open && o.cursorBefore < 0) {
    o.cursorBefore = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
  } else if (!open && o.cursorBefore >= 0) {
    SDL_ShowCursor(o.cursorBefore);
    o.cursorBefore = -1;
  }
}

void Close(PlatWindow* w, Overlay& o) {
  o.open = false;
  o.sel.clear();
  ShowCursorWhileOpen(o, false);
  Refresh(w);
}

// Starts the selection afresh at one bar item, whose index must be valid. A popup with something
// selectable gets a second entry and so drops down; a plain or empty bar item leaves one entry and
// no popup is drawn.
void OpenAt(PlatWindow* w, Overlay& o, int barIndex) {
  o.sel = {barIndex};
  const Item& top = o.menu->items[barIndex];
  if (top.popup) {
    int first = FirstSelectable(top.children);
    if (first >= 0) o.sel.push_back(first);
  }
  o.open = true;
  ShowCursorWhileOpen(o, true);
  Refresh(w);
}

void Choose(PlatWindow* w, Overlay& o, const Item& it) {
  // Choosing a disabled item does nothing and leaves the menu open.
  if (!Enabled(it)) return;
  uint32_t id = it.id;
  Close(w, o);
  // The command is queued, not sent, so it is handled after the overlay has closed and the current
  // input message is done.
  platMsgPost(w, PLAT_MSG_COMMAND, id, 0);
}

// Enter on the highlighted item of the deepest level.
void Activate(PlatWindow* w, Overlay& o) {
  std::vector<Item>* list = ListAt(o, o.sel.size() - 1);
  if (!list) return;
  int index = o.sel.back();
  if (index < 0 || index >= static_cast<int>(list->size())) return;
  Item& it = (*list)[index];
  if (it.popup) {
    if (!Enabled(it)) return;
    int first = FirstSelectable(it.children);
    if (first >= 0) o.sel.push_back(first);
    Refresh(w);
  } else if (!it.separator) {
    Choose(w, o, it);
  }
}

void Move(PlatWindow* w, Overlay& o, int step) {
  std::vector<Item>* list = ListAt(o, o.sel.size() - 1);
  if (!list || list->empty()) return;
  int n = static_cast<int>(list->size());
  int i = o.sel.back();
  // Adding n keeps the remainder from going negative: from item 0 of 3, a step of -1 gives (0 - 1
  // + 3) % 3 = 2. Separators are stepped over, and the limit of n tries ends the search in a list
  // of nothing else, back at the start.
  for (int tries = 0; tries < n; ++tries) {
    i = (i + step + n) % n;
    if (Selectable((*list)[i])) break;
  }
  o.sel.back() = i;
  Refresh(w);
}

void MoveBar(PlatWindow* w, Overlay& o, int step) {
  int n = static_cast<int>(o.menu->items.size());
  OpenAt(w, o, (o.sel[0] + step + n) % n);
}

void OnKey(PlatWindow* w, Overlay& o, uint64_t scancode) {
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      // Three or more entries mean that a submenu is open, and only that level is left. With the
      // bar's own popup, or just the bar, the whole menu closes.
      if (o.sel.size() > 2) {
        o.sel.pop_back();
        Refresh(w);
      } else {
        Close(w, o);
      }
      break;
    case SDL_SCANCODE_UP: Move(w, o, -1); break;
    case SDL_SCANCODE_DOWN:
      // With a single entry no popup is down, so Down enters the bar item instead of moving along
      // the bar.
      if (o.sel.size() == 1) Activate(w, o);
      else Move(w, o, 1);
      break;
    case SDL_SCANCODE_LEFT:
      if (o.sel.size() > 2) {
        o.sel.pop_back();
        Refresh(w);
      } else {
        MoveBar(w, o, -1);
      }
      break;
    case SDL_SCANCODE_RIGHT: {
      std::vector<Item>* list = ListAt(o, o.sel.size() - 1);
      int i = o.sel.back();
      // Right enters a submenu only from inside a popup; on the bar itself it goes to the next bar
      // item, even if the current one is a popup.
      bool sub = o.sel.size() > 1 && list && i >= 0 && i < static_cast<int>(list->size()) && (*list)[i].popup;
      if (sub) Activate(w, o);
      else MoveBar(w, o, 1);
      break;
    }
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: Activate(w, o); break;
    default: break;
  }
}

void OnChar(PlatWindow* w, Overlay& o, char c) {
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the deepest open list is searched, so a letter on the bar has no effect while a popup is
  // down. The first item with that mnemonic wins.
  std::vector<Item>* list = ListAt(o, o.sel.size() - 1);
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i) {
    char m = 0;
    Shown((*list)[i].text, &m);
    if (m && m == c && Selectable((*list)[i])) {
      o.sel.back() = static_cast<int>(i);
      if (o.sel.size() == 1) OpenAt(w, o, static_cast<int>(i));
      else Activate(w, o);
      return;
    }
  }
}

// The item under the mouse: level and index, level 0 for the bar; false outside.
bool HitTest(Overlay& o, int x, int y, size_t* level, int* index) {
  // Goes from the deepest popup outwards because that one is drawn on top where they overlap. The
  // count down relies on sel having at least one entry, which holds while the menu is open.
  for (size_t l = o.sel.size() - 1; l >= 1; --l) {
    std::vector<Box> boxes;
    Box box = PopupBox(o, l, &boxes);
    if (box.Contains(x, y)) {
      *level = l;
      *index = -1;
      // An index of -1 remains when the point is on the popup's border: that is still a hit, so a
      // press there does not close the menu as one outside would.
      for (size_t i = 0; i < boxes.size(); ++i)
        if (boxes[i].Contains(x, y)) *index = static_cast<int>(i);
      return true;
    }
  }
  std::vector<Box> bar = BarBoxes(o);
  for (size_t i = 0; i < bar.size(); ++i) {
    if (bar[i].Contains(x, y)) {
      *level = 0;
      *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void OnMouse(PlatWindow* w, Overlay& o, uint32_t type, int x, int y) {
  size_t level = 0;
  int index = -1;
  bool hit = HitTest(o, x, y, &level, &index);
  if (type == PLAT_MSG_BUTTONDOWN && !hit) {
    Close(w, o);
    return;
  }
  if (!hit || index < 0) return;
  if (level == 0) {
    // Movement within the current bar item is ignored, as reopening it would throw away the
    // selection further down.
    if (type == PLAT_MSG_BUTTONDOWN || o.sel[0] != index) OpenAt(w, o, index);
    return;
  }
  std::vector<Item>& list = *ListAt(o, level);
  if (list[index].separator) return;
  // Cuts off the levels below the item under the mouse: with sel {0, 2, 1}, pointing at item 4 of
  // level 1 gives {0, 4} and the submenu disappears. A submenu opens on a press, not on mere
  // pointing.
  o.sel.resize(level + 1);
  o.sel[level] = index;
  if (type == PLAT_MSG_BUTTONDOWN) Activate(w, o);
  else Refresh(w);
}

// The cast to 16 bits keeps the sign, so positions left of or above the window stay negative:
// 0x0010FFFF gives x = -1 and y = 16.
int LowWord(int64_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int HighWord(int64_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

bool IsAlt(uint64_t scancode) { return scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT; }
bool IsKeyDown(uint32_t t) { return t == PLAT_MSG_KEYDOWN || t == PLAT_MSG_SYSKEYDOWN; }
bool IsKeyUp(uint32_t t) { return t == PLAT_MSG_KEYUP || t == PLAT_MSG_SYSKEYUP; }
bool IsInput(uint32_t t) {
  return IsKeyDown(t) || IsKeyUp(t) || t == PLAT_MSG_CHAR || t == PLAT_MSG_MOUSEMOVE || t == PLAT_MSG_BUTTONDOWN ||
         t == PLAT_MSG_BUTTONUP || t == PLAT_MSG_MOUSEWHEEL;
}

// ---------------------------------------------------------------------------
// The open-file prompt.

std::string FilterHint(const char* filter) {
  std::string hint;
  std::string f = filter ? filter : "";
  size_t pos = 0;
  bool description = true;
  while (pos < f.size()) {
    size_t bar = f.find('|', pos);
    if (bar == std::string::npos) bar = f.size();
    if (description && bar > pos) hint += (hint.empty() ? "" : ", ") + f.substr(pos, bar - pos);
    description = !description;
    pos = bar + 1;
  }
  return hint;
}

std::string WithExtension(const std::string& path, const char* defExt) {
  // Only a dot after the last slash or backslash counts as an extension: with "sav",
  // "saves.d/game" becomes "saves.d/game.sav", while "game.old" stays as it is.
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos || !defExt || !*defExt) return path;
  return path + "." + defExt;
}

}  // namespace

PlatMenu* platMenuParse(const std::string& text, std::string* error) { return Parser(text).Run(error); }

PlatMenu* platMenuLoad(const char* name) {
  std::string text;
  std::string file = std::string(name ? name : "") + ".menu";
  if (!platResourceReadText(file.c_str(), &text)) {
    std::fprintf(stderr, "menu %s: resource not found\n", name ? name : "");
    std::fflush(stderr);
    return nullptr;
  }
  std::string error;
  PlatMenu* menu = platMenuParse(text, &error);
  if (!menu) {
    std::fprintf(stderr, "menu %s: %s\n", name, error.c_str());
    std::fflush(stderr);
  }
  return menu;
}

void platMenuDestroy(PlatMenu* menu) {
  if (!menu) return;
  // The overlays hold plain pointers to the menu, so each window showing it is closed and detached
  // before the delete. Several windows may share one menu.
  for (auto& [window, overlay] : s_overlays)
    if (overlay.menu == menu) {
      if (overlay.open) Close(window, overlay);
      overlay = Overlay{};
    }
  delete menu;
}

// Returns the old check flag of the first item with the id, or -1 if there is none; 0 means found
// and unchecked.
int platMenuCheckItem(PlatMenu* menu, uint32_t id, uint32_t check) {
  if (!menu) return -1;
  int old = -1;
  ForEachWithId(menu->items, id, [&](Item& it) {
    if (old < 0) old = static_cast<int>(it.state & PLAT_MF_CHECKED);
    it.state = (it.state & ~PLAT_MF_CHECKED) | (check & PLAT_MF_CHECKED);
  });
  return old;
}

int platMenuEnableItem(PlatMenu* menu, uint32_t id, uint32_t enable) {
  if (!menu) return -1;
  int old = -1;
  ForEachWithId(menu->items, id, [&](Item& it) {
    if (old < 0) old = static_cast<int>(it.state & (PLAT_MF_GRAYED | PLAT_MF_DISABLED));
    // Both flags are replaced together and the check mark is kept: a grayed, checked item given 0
    // ends up just checked, and the old grayed flag is returned.
    it.state = (it.state & ~(PLAT_MF_GRAYED | PLAT_MF_DISABLED)) | (enable & (PLAT_MF_GRAYED | PLAT_MF_DISABLED));
  });
  return old;
}

bool platMenuSetItemText(PlatMenu* menu, uint32_t id, const char* text) {
  if (!menu || !text) return false;
  bool found = false;
  ForEachWithId(menu->items, id, [&](Item& it) {
    // Longer text is cut to the limit here, whereas the parser refuses the line.
    it.text = std::string(text).substr(0, kMaxText);
    found = true;
  });
  return found;
}

bool platMenuDeleteItem(PlatMenu* menu, uint32_t id) { return menu && Delete(menu->items, id); }

int platMenuItemState(const PlatMenu* menu, uint32_t id) {
  if (!menu) return -1;
  // The cast only lets the non-const Find be shared; nothing is changed through it.
  Item* it = Find(const_cast<PlatMenu*>(menu)->items, id);
  return it ? static_cast<int>(it->state) : -1;
}

std::string platMenuItemText(const PlatMenu* menu, uint32_t id) {
  if (!menu) return {};
  Item* it = Find(const_cast<PlatMenu*>(menu)->items, id);
  return it ? it->text : std::string();
}

int platMenuItemCount(const PlatMenu* menu, uint32_t id) {
  if (!menu) return 0;
  int n = 0;
  ForEachWithId(const_cast<PlatMenu*>(menu)->items, id, [&](Item&) { ++n; });
  return n;
}

void platMenuAttach(PlatWindow* window, PlatMenu* menu) {
  if (!window) return;
  Overlay& o = s_overlays[window];
  bool wasOpen = o.open;
  // The window does not take ownership, and null detaches. The new menu is set before closing,
  // because the open selection holds indexes into the old one and must not be used with the new.
  o.menu = menu;
  if (wasOpen) Close(window, o);
}

PlatMenu* platMenuOf(PlatWindow* window) {
  Overlay* o = OverlayOf(window);
  return o ? o->menu : nullptr;
}

bool platMenuIsOpen(PlatWindow* window) {
  Overlay* o = OverlayOf(window);
  return o && o->open;
}

void platMenuOpen(PlatWindow* window) {
  Overlay* o = OverlayOf(window);
  if (!o || !o->menu || o->open || o->menu->items.empty()) return;
  // Sent and not posted, so the program can update checks and grayed items before the menu is
  // first drawn.
  platMsgSend(window, PLAT_MSG_INITMENU, reinterpret_cast<uint64_t>(o->menu), 0);
  o = OverlayOf(window);  // the handler may have changed the menu
  if (o && o->menu && !o->menu->items.empty()) OpenAt(window, *o, 0);
}

void platMenuClose(PlatWindow* window) {
  Overlay* o = OverlayOf(window);
  if (o && o->open) Close(window, *o);
}

// Returns true when the message was used up and the program should not act on it.
bool platMenuHandleMessage(PlatWindow* window, const PlatMsg& msg) {
  Overlay* o = OverlayOf(window);
  if (!o || !o->menu) return false;
  uint32_t t = msg.type;
  if (!o->open) {
    if (IsKeyDown(t) && msg.wparam == SDL_SCANCODE_F10) {
      platMenuOpen(window);
      return true;
    }
    if (IsKeyDown(t)) {
      if (IsAlt(msg.wparam)) {
        o->altDown = true;
        o->altOther = false;
      } else if (o->altDown) {
        // A key pressed while Alt is held makes it a combination such as Alt+F4, so the release of
        // Alt must not open the menu.
        o->altOther = true;
      }
    } else if (IsKeyUp(t) && IsAlt(msg.wparam)) {
      bool alone = o->altDown && !o->altOther;
      o->altDown = false;
      if (alone) {
        platMenuOpen(window);
        return true;
      }
    }
    return false;
  }
  // Everything but input still goes to the program while the menu is open.
  if (!IsInput(t)) return false;
  if (IsKeyDown(t)) {
    if (msg.wparam == SDL_SCANCODE_F10 || IsAlt(msg.wparam)) Close(window, *o);
    else OnKey(window, *o, msg.wparam);
  } else if (t == PLAT_MSG_CHAR) {
    OnChar(window, *o, static_cast<char>(msg.wparam));
  } else if (t == PLAT_MSG_BUTTONDOWN || t == PLAT_MSG_MOUSEMOVE) {
    OnMouse(window, *o, t, LowWord(msg.lparam), HighWord(msg.lparam));
  }
  // All input is held back while the menu is open, including key releases, the wheel and button
  // releases, which have no effect on the menu.
  return true;
}

bool platMenuOverlayShown(PlatWindow* window) {
  const Overlay* o = OverlayOf(window);
  return o && ((o->open && o->menu && !o->sel.empty()) || o->prompt.active);
}

void platMenuDrawOverlay(PlatWindow* window, PlatBitmap* frame) {
  Overlay* o = OverlayOf(window);
  if (!o || !frame || frame->width <= 0 || frame->height <= 0) return;
  if (o->open && o->menu && !o->sel.empty()) DrawMenu(*o, frame);
  if (o->prompt.active) DrawPrompt(o->prompt, frame);
}

void platFileDialogSetHook(PlatFileDialogHook hook) { s_dialogHook = hook; }

// Runs its own message loop and returns only on a choice, Escape or quit. *path is written only
// when a file was chosen, unless a hook is set, which then decides everything.
bool platFileOpenDialog(PlatWindow* window, const char* filter, const char* defExt, std::string* path) {
  if (!path) return false;
  if (s_dialogHook) return s_dialogHook(filter, defExt, path);
  if (!window || !platMessageBoxShown()) return false;
  Prompt& p = s_overlays[window].prompt;
  p = Prompt{true, "", FilterHint(filter), ""};
  Refresh(window);
  SDL_StartTextInput();
  bool chosen = false;
  for (;;) {
    PlatMsg m{};
    if (!platMsgPeek(&m, true)) {
      platMsgWaitInput(20);
      continue;
    }
    if (m.type == PLAT_MSG_QUIT) {
      // The quit message has been taken off the queue here, so it is posted again for the caller's
      // own loop to end on.
      platMsgPostQuit(static_cast<int>(m.wparam));
      break;
    }
    // Other messages are dispatched as usual so that the program keeps running; this window's
    // input stays here and reaches neither the program nor its menu.
    if (m.window != window || !IsInput(m.type)) {
      platMsgDispatch(m);
      continue;
    }
    Prompt& q = s_overlays[window].prompt;
    // Control characters are left out because Backspace, Escape and Return are handled as key
    // presses below.
    if (m.type == PLAT_MSG_CHAR && m.wparam >= 32 && q.text.size() < 259) {
      q.text.push_back(static_cast<char>(m.wparam));
    } else if (IsKeyDown(m.type) && m.wparam == SDL_SCANCODE_BACKSPACE && !q.text.empty()) {
      q.text.pop_back();
    } else if (IsKeyDown(m.type) && m.wparam == SDL_SCANCODE_ESCAPE) {
      break;
    } else if (IsKeyDown(m.type) && (m.wparam == SDL_SCANCODE_RETURN || m.wparam == SDL_SCANCODE_KP_ENTER)) {
      std::string name = WithExtension(q.text, defExt);
      if (!name.empty() && platFileExists(name.c_str()) && !platFileIsDir(name.c_str())) {
        *path = name;
        chosen = true;
        break;
      }
      // The prompt stays open with the typed text intact, so the name can be corrected.
      q.message = "File not found: " + name;
    } else {
      // Input that changes nothing skips the redraw below.
      continue;
    }
    Refresh(window);
  }
  s_overlays[window].prompt = Prompt{};
  Refresh(window);
  return chosen;
}
