// The line editor: key classes to edit actions, the caret, the doubled '&',
// a full buffer, and texts and sizes set by code.
#include <gtest/gtest.h>

#include <string>

#include "qTwoDControls.h"

namespace {

// Counts the actions the base editor leaves empty.
class RecordingEditor : public CQ2DLineEditor {
 public:
  // The size counts the terminator, so an editor of 4 holds three characters.
  explicit RecordingEditor(int size) : CQ2DLineEditor(size) {}
  void Enter() override { ++enters; }
  void Escape() override { ++escapes; }
  void Full() override { ++fulls; }
  int enters = 0, escapes = 0, fulls = 0;
};

// Feeds the editor directly, without the keyboard queue. The cast keeps a char above 127 from
// arriving as a negative code.
void Type(CQ2DLineEditor& e, const std::string& keys) {
  for (char c : keys) e.HandleChar(static_cast<unsigned char>(c));
}

struct EditCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  const char* start;   // text set first (caret at its end)
  int caret;           // caret placed before typing
  const char* keys;    // characters handed to the editor
  const char* text;    // resulting text
  // Counted in stored characters, not typed ones: "a&b" is three keys but leaves the caret at 4.
  int finalCaret;
};

class EditorActions : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditorActions, CharactersEditTheTextAtTheCaret) {
  const EditCase& c = GetParam();
  // Large enough that no row of the table meets the length limit.
  RecordingEditor e(256);
  e.SetText(c.start);
  // Has to follow SetText, which moves or clamps the caret itself.
  e.SetCursor(c.caret);
  Type(e, c.keys);
  EXPECT_STREQ(e.GetText(), c.text);
  EXPECT_EQ(e.GetCursor(), c.finalCaret);
}

// Left arrow 2, right arrow 6, backspace 8, delete 127, as the input module delivers them.
INSTANTIATE_TEST_SUITE_P(
    Table, EditorActions,
    ::testing::Values(EditCase{"InsertInTheMiddle", "abd", 2, "c", "abcd", 3},
                      EditCase{"BackspaceAtStartDoesNothing", "abc", 0, "\b", "abc", 0},
                      EditCase{"LeftAtStartDoesNothing", "abc", 0, "\x02", "abc", 0},
                      EditCase{"RightAtEndDoesNothing", "abc", 3, "\x06", "abc", 3},
                      EditCase{"DeleteAtEndDoesNothing", "abc", 3, "\x7f", "abc", 3},
                      EditCase{"DeleteTakesTheCharacterAtTheCaret", "abc", 1, "\x7f", "ac", 1},
                      EditCase{"BackspaceTakesTheCharacterBefore", "abc", 2, "\b", "ac", 1},
                      EditCase{"ArrowsMoveThenInsert", "ac", 2, "\x02\x02\x06X", "aXc", 2},
                      EditCase{"AmpersandIsStoredTwice", "", 0, "a&b", "a&&b", 4},
                      EditCase{"SpaceAndFullStopInsert", "", 0, "a. b", "a. b", 4}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(LineEditor, EnterAndEscapeRunTheirActionsAndChangeNothing) {
  RecordingEditor e(16);
  Type(e, "ab\r\x1b");
  EXPECT_STREQ(e.GetText(), "ab");
  EXPECT_EQ(e.enters, 1);
  EXPECT_EQ(e.escapes, 1);
}

TEST(LineEditor, AFullBufferRunsFullAndKeepsItsText) {
  RecordingEditor e(256);
  // 255 characters and the terminator fill the 256 bytes exactly, so Full must not run until one
  // more character is typed.
  Type(e, std::string(255, 'x'));
  EXPECT_EQ(e.Length(), 255);
  EXPECT_EQ(e.fulls, 0);
  Type(e, "y");
  EXPECT_EQ(e.fulls, 1);
  EXPECT_EQ(e.Length(), 255);
  // The length alone would not show a 'y' that had overwritten an earlier character.
  EXPECT_EQ(std::string(e.GetText()).find('y'), std::string::npos);
}

TEST(LineEditor, AnAmpersandWithRoomForOneStoresOneAndRunsFull) {
  RecordingEditor e(4);  // three characters
  // "ab" leaves one free place. The first '&' of the pair takes it and the second finds the buffer
  // full, hence one Full call and a single '&'.
  Type(e, "ab&");
  EXPECT_STREQ(e.GetText(), "ab&");
  EXPECT_EQ(e.fulls, 1);
}

TEST(LineEditor, NoCharacterIsNotInserted) {
  RecordingEditor e(16);
  Type(e, "ab");
  // Passed straight to HandleChar because Type's cast would turn 300 into 44, a comma, and -5 into
  // 251.
  e.HandleChar(0);
  e.HandleChar(300);
  e.HandleChar(-5);
  EXPECT_STREQ(e.GetText(), "ab");
  EXPECT_EQ(e.GetCursor(), 2);
}

TEST(LineEditor, SetTextKeepsWhatFitsAndClampsTheCaret) {
  CQ2DLineEditor e(256);
  std::string longText(300, 'q');
  e.SetText(longText.c_str());
  e.SetCursor(1000);
  EXPECT_EQ(e.Length(), 255);
  EXPECT_EQ(e.GetCursor(), 255);
  e.SetText("abc");
  EXPECT_EQ(e.GetCursor(), 3);
  // A null text counts as an empty one and takes the caret back to 0.
  e.SetText(nullptr);
  EXPECT_STREQ(e.GetText(), "");
  EXPECT_EQ(e.GetCursor(), 0);
}

TEST(LineEditor, ResizeKeepsTheTextThatFitsTheNewSize) {
  CQ2DLineEditor e(256);
  e.SetText("abcdefghijklmnopqrstuvwxyz");
  e.SetCursor(26);
  e.Resize(13);  // twelve characters and the terminator
  EXPECT_STREQ(e.GetText(), "abcdefghijkl");
  EXPECT_EQ(e.GetCursor(), 12);
  // The base editor's Full does nothing, so the extra character is dropped silently.
  Type(e, "z");
  EXPECT_STREQ(e.GetText(), "abcdefghijkl");
  // Growing gives room again but does not bring back the letters cut before: "mn" lands right
  // after the "l".
  e.Resize(20);
  Type(e, "mn");
  EXPECT_STREQ(e.GetText(), "abcdefghijklmn");
}

}  // namespace
