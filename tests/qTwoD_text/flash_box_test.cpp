// Flashing texts, text boxes and the message ticker.
#include "text_fixture.h"

namespace {

using texttest::BackInk;
using texttest::GdiCalls;
using texttest::TextTest;

using FlashTest = TextTest;
using TextBoxTest = TextTest;
using TickerTest = TextTest;

const uint32_t kRed = q2DRGB(255, 0, 0), kBlue = q2DRGB(0, 0, 255), kGreen = q2DRGB(0, 255, 0);

// The flash swaps the text's own colours for the flash colour and back, one swap each half period,
// so the 0.7 s period becomes a timer of 0.35 s.
TEST_F(FlashTest, ColourFlashSwapsEveryHalfPeriodAndStopRestores) {
  CQ2DFlashText t("flash", 10, 10);
  t.SetColors(kRed, kBlue);
  t.StartColourFlash(kGreen, 0.7f);
  EXPECT_FLOAT_EQ(t.m_halfPeriod, 0.35f);
  // Updates of 0.1 s: the timer passes zero on the 4th, 8th and 12th update.
  std::vector<int> swaps;
  uint32_t top = t.m_topColour;
  for (int i = 1; i <= 12; ++i) {
    t.Update(0.1f);
    if (t.m_topColour != top) swaps.push_back(i);
    top = t.m_topColour;
  }
  // Each swap restarts the timer at the full 0.35 s. Carrying over the 0.05 s by which it passed
  // zero would bring the third swap on update 11, not 12.
  EXPECT_EQ(swaps, (std::vector<int>{4, 8, 12}));
  EXPECT_EQ(t.m_topColour, kGreen);
  EXPECT_EQ(t.m_bottomColour, kGreen);
  // Three swaps, an odd number, end on the flash colour with the phase at -1.
  EXPECT_EQ(t.m_phase, -1);
  t.StopFlash();
  EXPECT_EQ(t.m_topColour, kRed);
  EXPECT_EQ(t.m_bottomColour, kBlue);
  EXPECT_EQ(t.m_flashActive, 0);
  EXPECT_EQ(t.m_flashMode, Q2D_FLASH_NONE);
  // A second stop must leave the restored colours alone.
  t.StopFlash();
  EXPECT_EQ(t.m_topColour, kRed);
}

TEST_F(FlashTest, StartingTheSameFlashAgainChangesNothing) {
  CQ2DFlashText t("flash", 10, 10);
  t.SetColors(kRed, kRed);
  t.StartColourFlash(kGreen, 0.7f);
  for (int i = 0; i < 4; ++i) t.Update(0.1f);
  ASSERT_EQ(t.m_topColour, kGreen);
  // This start comes while green is showing. If it were accepted, the colours saved for StopFlash
  // would be taken from the green text and the red would be lost, so m_topColour2 must still hold
  // red.
  t.StartColourFlash(kBlue, 2.0f);
  EXPECT_FLOAT_EQ(t.m_halfPeriod, 0.35f);
  EXPECT_EQ(t.m_topColour2, kRed);

  CQ2DFlashText b("blink", 0, 0);
  // A period of zero falls back to a half period of 0.35 s.
  b.StartBlink(0.0f);
  EXPECT_FLOAT_EQ(b.m_halfPeriod, 0.35f);
  b.Update(0.2f);
  b.StartBlink(10.0f);
  EXPECT_FLOAT_EQ(b.m_halfPeriod, 0.35f);
  // The running timer is kept too: 0.35 less the 0.2 s update leaves 0.15, where a restart would
  // have set it anew.
  EXPECT_FLOAT_EQ(b.m_flashTimer, 0.15f);
}

TEST_F(FlashTest, BlinkDrawsOnlyInTheFirstPhase) {
  CQ2DFlashText t("blink", 40, 40);
  t.SetFont("Arial", 12, 400);
  t.StartBlink(0.5f);  // half period 0.25 s
  std::vector<bool> drawn;
  for (int i = 0; i < 6; ++i) {
    // The buffer is wiped before each update, so ink found afterwards comes from that update
    // alone; BackInk gives a left of -1 when there is none.
    ClearBack();
    // Steps of 0.125 s are exact in binary, so the timer lands on exactly 0. Zero does not flip
    // the phase yet; only a value below it does.
    t.Update(0.125f);
    drawn.push_back(BackInk().left >= 0);
  }
  // Timer 0.25 -> 0.125, 0 (on), -0.125 flips off (0.125), 0, -0.125 flips on (0.125), 0.
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, false, false, true, true}));
}

TEST_F(FlashTest, AFlashTextDrawsEveryUpdateAndATimedOneHidesItself) {
  CQ2DFlashText t("timed", 40, 40);
  t.SetFont("Arial", 12, 400);
  t.m_flags = Q2D_REDRAW_DIRTY;  // dirty bits do not matter to a flash text
  t.Update(0.1f);
  EXPECT_GE(BackInk().left, 0);
  // The first 0.25 s leaves 0.25 on the lifetime; the second brings it to 0, which hides the text
  // before that update would draw it.
  t.SetLifetime(0.5f);
  t.Update(0.25f);
  EXPECT_FALSE(t.IsHidden());
  ClearBack();
  t.Update(0.25f);
  EXPECT_TRUE(t.IsHidden());
  EXPECT_LT(BackInk().left, 0) << "an expired text is not drawn";
  t.Update(1.0f);
  EXPECT_FLOAT_EQ(t.m_lifetime, 0.0f) << "hidden: no countdown";
}

// A print fills the current line and moves on to the next, and a move past the last line scrolls
// the box instead. The last line is therefore left empty: after the fourth print the box holds 2,
// 3, 4 and an empty line, after the fifth 3, 4, 5 and an empty line.
TEST_F(TextBoxTest, FivePrintsIntoFourLinesScrollTheOldestOut) {
  CQ2DTextBox box(4);
  box.SetFont("Arial", 12, 400);
  box.SetPosition(20, 100);
  for (int i = 1; i <= 5; ++i) box.Printf("%d", i);
  const char* expected[] = {"3", "4", "5", ""};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(box.GetLine(i)->m_text, expected[i]) << i;
  EXPECT_EQ(box.m_currentLine, 3);
  EXPECT_EQ(box.GetCurrentLine(), box.GetLine(3));
  EXPECT_STREQ(box.GetCurrentText(), "");
}

TEST_F(TextBoxTest, LinesStackOneLineHeightApart) {
  CQ2DTextBox box(3);
  box.SetFont("Arial", 14, 400);
  box.SetPosition(20, 100);
  const int lh = box.GetLineHeight();
  ASSERT_GT(lh, 10);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box.GetLine(i)->GetX(), 20);
    EXPECT_EQ(box.GetLine(i)->GetY(), 100 + i * lh);
  }
  EXPECT_EQ(box.GetTotalHeight(), 3 * lh);
  // The box hands its font down to its lines; a size of 14 arrives there as a height of -14.
  PlatFontDesc d{};
  ASSERT_TRUE(platFontDescribe(box.GetLine(2)->GetFont(), &d));
  EXPECT_EQ(d.height, -14);
}

TEST_F(TextBoxTest, OnlyTheLinesDrawAndAHiddenBoxDrawsNothing) {
  CQ2DTextBox box(2);
  box.SetFont("Arial", 12, 400);
  box.SetPosition(30, 60);
  box.Update(0.1f);
  EXPECT_LT(BackInk().left, 0) << "empty hidden lines; the box's own W is never drawn";
  // Setting the current text also shows that line, which had been hidden while empty.
  box.SetCurrentText("typed");
  box.Update(0.1f);
  const RenderRect ink = BackInk();
  EXPECT_GE(ink.left, 30);
  EXPECT_GE(ink.top, 60);
  EXPECT_LT(ink.bottom, 60 + box.GetLineHeight() + 1);
  ClearBack();
  box.SetVisible(0);
  box.Update(0.1f);
  EXPECT_LT(BackInk().left, 0);
  box.SetVisible(1);
  // The lifetime is shorter than the next step, so the box expires within one update and its lines
  // must not be drawn in that same update.
  box.SetLifetime(0.05f);
  box.Update(0.1f);
  EXPECT_TRUE(box.IsHidden());
  EXPECT_LT(BackInk().left, 0);
}

TEST_F(TextBoxTest, ClearLinesEmptiesAndHidesEveryLine) {
  CQ2DTextBox box(3);
  box.Printf("a");
  box.Printf("b");
  box.ClearLines();
  // Printing starts again at the top line after a clear.
  EXPECT_EQ(box.m_currentLine, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(box.GetLine(i)->m_text, "");
    EXPECT_TRUE(box.GetLine(i)->IsHidden());
  }
}

TEST_F(TickerTest, NewMessagesTakeLineZeroAndPushOlderOnesDown) {
  CQ2DMessageLines ticker;
  // The lines are centred on column 320, the middle of the 640-pixel display.
  EXPECT_EQ(ticker.m_lines[0].GetX(), 320);
  EXPECT_EQ(ticker.m_lines[3].GetY(), 84);
  EXPECT_EQ(ticker.m_lines[0].m_align, Q2D_ALIGN_CENTRE);
  EXPECT_EQ(ticker.m_lines[0].m_topColour, q2DRGB(0, 106, 153));
  for (const CQ2DText& line : ticker.m_lines) EXPECT_TRUE(line.IsHidden());

  EXPECT_EQ(ticker.Push("first", 3.0f), &ticker.m_lines[0]);
  EXPECT_EQ(ticker.m_active, 1);
  ticker.Push("second", 4.0f);
  EXPECT_STREQ(ticker.m_lines[0].m_text, "second");
  EXPECT_STREQ(ticker.m_lines[1].m_text, "first");
  EXPECT_FALSE(ticker.m_lines[1].IsHidden());
  EXPECT_FLOAT_EQ(ticker.m_lines[1].m_lifetime, 3.0f);
  EXPECT_TRUE(ticker.m_lines[2].IsHidden());

  ticker.Update(1.0f);
  ticker.Push("second", 5.0f);
  EXPECT_STREQ(ticker.m_lines[1].m_text, "first") << "a repeat does not scroll";
  EXPECT_FLOAT_EQ(ticker.m_lines[0].m_lifetime, 5.0f);
  EXPECT_TRUE(ticker.m_lines[2].IsHidden());

  ticker.Push("third", 1.0f);
  ticker.Push("fourth", 1.0f);
  // Five different messages have now been pushed into four lines, so "first" has dropped off the
  // end.
  ticker.Push("fifth", 1.0f);
  const char* expected[] = {"fifth", "fourth", "third", "second"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(ticker.m_lines[i].m_text, expected[i]) << i;

  ticker.Update(1.5f);
  EXPECT_TRUE(ticker.m_lines[0].IsHidden()) << "a message lives its seconds";
  ticker.Clear();
  for (const CQ2DText& line : ticker.m_lines) {
    EXPECT_TRUE(line.IsHidden());
    EXPECT_STREQ(line.m_text, "");
  }
}

TEST_F(TickerTest, ShowMessageUsesTheGlobalTicker) {
  CQ2DText* line = q2DShowMessage("Mission accomplished", 3.0f);
  EXPECT_EQ(line, &q2DMessageTicker().m_lines[0]);
  EXPECT_STREQ(line->m_text, "Mission accomplished");
  EXPECT_FALSE(line->IsHidden());
  q2DMessageTicker().Update(0.016f);
  const RenderRect ink = BackInk();
  EXPECT_GE(ink.left, 0);
  // Ink on both sides of column 320 shows that the line is centred there.
  EXPECT_LT(ink.left, 320);
  EXPECT_GT(ink.right, 320);
  EXPECT_GE(ink.top, 29);
  EXPECT_GT(GdiCalls(), 0);
  // The ticker is global, so the message is cleared to keep it out of later tests.
  q2DMessageTicker().Clear();
}

}  // namespace
