// List boxes: rows added hidden and shown through a window the owner sets,
// scrolling, selection and hover colours, row clicks, a list cleared from its
// own row's click, and a scroll bar attached to a list as the lobby's sessions.
#include "controls_fixture.h"

namespace controlstest {
namespace {

constexpr uint32_t kNormal = q2DRGB(40, 40, 40);
constexpr uint32_t kHighlight = q2DRGB(240, 0, 0);

// A list whose row clicks select the row, as the game's lists do.
class SelectingList : public CQ2DListBox {
 public:
  void OnSelect(int index) override {
    selected.push_back(index);
    Select(index);
  }
  std::vector<int> selected;
};

// A list whose row click refills the list itself (the clicked row goes).
class RefillingList : public CQ2DListBox {
 public:
  void OnSelect(int index) override {
    ++refills;
    Clear();
    for (int i = 0; i < 3; ++i) AddItem(index ? "refilled" : "again");
    m_itemCount = m_visibleRows = 3;
    ScrollTo(0);
  }
  int refills = 0;
};

// A scroll bar that scrolls its list to its value, as the game's bars do.
class ListScroller : public CQ2DScrollBar {
 public:
  void OnScroll() override {
    if (m_listBox) m_listBox->ScrollTo(GetValue());
  }
};

std::vector<int> Shown(const CQ2DListBox* list) {
  std::vector<int> shown;
  for (size_t i = 0; i < list->m_rows.size(); ++i)
    if (!list->m_rows[i]->IsHidden()) shown.push_back(static_cast<int>(i));
  return shown;
}

void Fill(CQ2DListBox* list, int rows, int visible) {
  for (int i = 0; i < rows; ++i) list->AddItem(("session " + std::to_string(i)).c_str());
  list->m_itemCount = rows;
  list->m_visibleRows = visible;
}

using ListBox = ControlsTest;

TEST_F(ListBox, NewRowsAreHiddenInTheirPlacesUntilTheOwnerShowsAWindow) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  EXPECT_EQ(list->m_x, 302);  // BITMAP ("list" -4 -2)
  for (int i = 0; i < 6; ++i) EXPECT_EQ(list->AddItem(("session " + std::to_string(i)).c_str()), i);
  CQ2DListBoxItem* first = list->m_rows[0];
  int step = first->GetLineHeight() + 5;  // SPACING is read without effect
  for (int i = 0; i < 6; ++i) {
    CQ2DListBoxItem* row = list->m_rows[i];
    EXPECT_TRUE(row->IsHidden());
    EXPECT_TRUE(InList(*screen_, row));
    EXPECT_EQ(row->GetX(), 306);
    EXPECT_EQ(row->GetY(), 100 + i * step);
    EXPECT_EQ(row->m_index, i);
    EXPECT_EQ(row->m_topColour, kNormal);
    EXPECT_EQ(row->m_topColour2, kHighlight);
    EXPECT_EQ(row->m_flashMode, Q2D_FLASH_COLOUR);
    EXPECT_EQ(row->m_flashActive, 0);
  }
  EXPECT_STREQ(list->ItemText(5), "session 5");
  EXPECT_EQ(list->ItemText(6), nullptr);

  list->m_itemCount = 6;
  list->m_visibleRows = 5;
  list->ScrollTo(0);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ListBox, TheTextIsShownAsItStands) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  list->AddItem("100% %s %n");
  EXPECT_STREQ(list->m_rows[0]->GetText(), "100% %s %n");
  EXPECT_EQ(list->SetItem("second", 5), 2);  // past the end: appended
  EXPECT_EQ(list->SetItem("first", 0), 2);
  EXPECT_STREQ(list->ItemText(0), "first");
  EXPECT_STREQ(list->ItemText(1), "second");
}

struct ScrollCase {
  int row;
  bool accepted;
};

class ListScroll : public ListBox, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ListScroll, ScrollToMovesTheWindowOnlyWithinTheItems) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  Fill(list, 10, 4);
  list->ScrollTo(0);
  int step = list->m_rows[0]->GetLineHeight() + 5;
  const ScrollCase& c = GetParam();
  list->ScrollTo(c.row);
  int first = c.accepted ? c.row : 0;
  EXPECT_EQ(list->m_firstVisible, first);
  std::vector<int> expected;
  for (int i = first; i < first + 4; ++i) expected.push_back(i);
  EXPECT_EQ(Shown(list), expected);
  EXPECT_EQ(list->m_rows[first]->GetY(), 100);  // the first visible row stands at the top
  EXPECT_EQ(list->m_rows[9]->GetY(), 100 + (9 - first) * step);
}

INSTANTIATE_TEST_SUITE_P(Table, ListScroll,
                         ::testing::Values(ScrollCase{6, true}, ScrollCase{3, true}, ScrollCase{7, false},
                                           ScrollCase{-1, false}));

TEST_F(ListBox, SelectionAndHoverColours) {
  auto* list = Bind<SelectingList>("SESSIONS");
  Fill(list, 4, 4);
  list->ScrollTo(0);
  screen_->SetActive(1);
  Frame(600, 470);
  list->Select(1);
  EXPECT_EQ(list->m_rows[1]->m_topColour, kHighlight);

  // Entering another row highlights it until the pointer leaves.
  CQ2DListBoxItem* row = list->m_rows[2];
  int x = row->GetX() + 2, y = row->GetY() + 2;
  Frame(x, y);
  EXPECT_EQ(row->m_topColour, kHighlight);
  Frame(600, 470);
  EXPECT_EQ(row->m_topColour, kNormal);

  // The selected row keeps its colour when the pointer passes over it.
  CQ2DListBoxItem* selected = list->m_rows[1];
  Frame(selected->GetX() + 2, selected->GetY() + 2);
  Frame(600, 470);
  EXPECT_EQ(selected->m_topColour, kHighlight);

  // A click on a row reports it; selecting it moves the highlight.
  Click(x, y);
  EXPECT_EQ(list->selected, std::vector<int>{2});
  EXPECT_EQ(list->GetSelected(), 2);
  EXPECT_EQ(selected->m_topColour, kNormal);
  EXPECT_EQ(row->m_topColour, kHighlight);

  list->Select(-1);
  EXPECT_EQ(row->m_topColour, kNormal);
  list->Select(99);  // no such row: nothing is coloured
  EXPECT_EQ(list->GetSelected(), 99);
}

TEST_F(ListBox, HiddenRowsTakeNoClicks) {
  auto* list = Bind<SelectingList>("SESSIONS");
  Fill(list, 6, 2);
  list->ScrollTo(0);
  screen_->SetActive(1);
  CQ2DListBoxItem* hidden = list->m_rows[4];
  Click(hidden->GetX() + 2, hidden->GetY() + 2);
  EXPECT_TRUE(list->selected.empty());
}

TEST_F(ListBox, ARowsClickMayRefillItsOwnList) {
  auto* list = Bind<RefillingList>("SESSIONS");
  Fill(list, 4, 4);
  list->ScrollTo(0);
  screen_->SetActive(1);
  std::vector<CQ2DElement*> old(list->m_rows.begin(), list->m_rows.end());
  CQ2DListBoxItem* row = list->m_rows[1];
  Click(row->GetX() + 2, row->GetY() + 2);
  EXPECT_EQ(list->refills, 1);
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_STREQ(list->ItemText(0), "refilled");
  EXPECT_EQ(list->GetSelected(), -1);
  EXPECT_EQ(list->m_retired.size(), 0u);  // freed by the list's update
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2}));
  for (CQ2DListBoxItem* r : list->m_rows) EXPECT_TRUE(InList(*screen_, r));
  Frame(600, 470);
}

TEST_F(ListBox, ClearEmptiesTheListAndTheScreenOfItsRows) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  Fill(list, 8, 4);
  list->ScrollTo(3);
  list->Select(4);
  list->Clear();
  EXPECT_EQ(list->RowCount(), 0);
  EXPECT_EQ(list->GetSelected(), -1);
  EXPECT_EQ(list->m_firstVisible, 0);
  int inScreen = 0;
  for (CQ2DElement* e = screen_->m_head; e; e = e->m_next)
    if (dynamic_cast<CQ2DListBoxItem*>(e)) ++inScreen;
  EXPECT_EQ(inScreen, 0);
  // Rows added after a clear start at the top again.
  list->AddItem("new");
  EXPECT_EQ(list->m_rows[0]->GetY(), 100);
}

TEST_F(ListBox, ASessionListWithSixSessionsShowsFiveAndItsBarScrollsIt) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  auto* bar = Bind<ListScroller>("SLIDER");
  Fill(list, 6, 5);
  list->ScrollTo(0);
  bar->AttachListBox(list);
  EXPECT_EQ(bar->m_minimum, 0);
  EXPECT_EQ(bar->m_maximum, 1);
  EXPECT_FLOAT_EQ(bar->m_step, 1.0f);  // the maximum is below the visible rows
  EXPECT_EQ(bar->m_thumb.m_y, 194);    // attaching puts the thumb at the end
  bar->SetValue(0);
  EXPECT_EQ(bar->m_thumb.m_y, 114);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2, 3, 4}));

  screen_->SetActive(1);
  Click(520, 220);  // the increment part
  EXPECT_EQ(bar->GetValue(), 1);
  EXPECT_EQ(list->m_firstVisible, 1);
  EXPECT_EQ(Shown(list), (std::vector<int>{1, 2, 3, 4, 5}));
  Click(520, 100);  // the decrement part
  EXPECT_EQ(bar->GetValue(), 0);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2, 3, 4}));

  // A refill with fewer sessions than rows leaves nothing to scroll.
  list->Clear();
  Fill(list, 3, 3);
  bar->AttachListBox();
  EXPECT_FLOAT_EQ(bar->m_step, 0.0f);
  Click(520, 220);
  EXPECT_EQ(list->m_firstVisible, 0);
  EXPECT_EQ(Shown(list), (std::vector<int>{0, 1, 2}));
}

TEST_F(ListBox, AttachingCountsTheStepFromTheItemsAndTheWindow) {
  auto* list = Bind<CQ2DListBox>("SESSIONS");
  auto* bar = Bind<CQ2DScrollBar>("SLIDER");
  list->m_itemCount = 30;
  list->m_visibleRows = 12;
  bar->AttachListBox(list);
  EXPECT_EQ(bar->m_maximum, 18);
  EXPECT_FLOAT_EQ(bar->m_step, 1.0f / 3.0f);  // 1 / (30 / 12 + 1)
  list->m_visibleRows = 0;  // nothing visible: nothing to step through
  bar->AttachListBox();
  EXPECT_FLOAT_EQ(bar->m_step, 0.0f);
  list->m_itemCount = 0;
  bar->AttachListBox();
  EXPECT_EQ(bar->m_maximum, 0);
  bar->SetValue(0);
  EXPECT_EQ(bar->GetValue(), 0);
}

}  // namespace
}  // namespace controlstest
