// The interpreter's lines: tokens, comments, conditionals, macros, the
// directives, nested scripts and the limits of a line.
#include <cstring>

#include "interp_fixture.h"

using interptest::InterpTest;
using interptest::Output;

namespace {

// The size of tokens doubles as the expected return value of qInterpSplit.
struct SplitCase {
  const char* line;
  std::vector<std::string> tokens;
};

TEST(InterpSplit, DelimitersBlanksCommentsAndLineEnds) {
  // A comma swallows the blanks after it but not those before it. In "a, b" it ends the first
  // token, giving two. In "a ,b" the blank has already ended "a", so the comma ends an empty token
  // and there are three.
  const SplitCase cases[] = {
      {"a b", {"a", "b"}},
      {"a,b", {"a", "b"}},
      {"a, b", {"a", "b"}},
      {"a ,b", {"a", "", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"  \ta\t b  ", {"a", "b"}},
      {"a # b c", {"a"}},
      {"a#b", {"a"}},
      {"", {}},
      {"   # only a comment", {}},
      {"a b\n", {"a", "b"}},
      {"a b\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb", {"a"}},
      {"WorldExtents 4000, -4000", {"WorldExtents", "4000", "-4000"}},
  };
  for (const SplitCase& c : cases) {
    // The splitter takes a writable buffer, so each case gets its own copy, which stays alive
    // while the tokens are compared.
    std::string line = c.line;
    char* tokens[QINTERP_MAX_TOKENS];
    const int n = qInterpSplit(line.data(), tokens, QINTERP_MAX_TOKENS);
    // Has to stop the test on a mismatch, since the loop below indexes c.tokens up to n.
    ASSERT_EQ(n, static_cast<int>(c.tokens.size())) << "[" << c.line << "]";
    for (int i = 0; i < n; ++i) EXPECT_EQ(tokens[i], c.tokens[static_cast<size_t>(i)]) << "[" << c.line << "]";
  }
}

TEST(InterpSplit, AtMostSixteenTokensAreStoredOfMore) {
  std::string line = "c 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17";
  // One slot more than the limit, all null, so that a store past the limit would show in
  // tokens[16]. The line holds "c" and 17 numbers: 18 tokens are counted, and the last one stored
  // is "15".
  char* tokens[QINTERP_MAX_TOKENS + 1] = {};
  EXPECT_EQ(qInterpSplit(line.data(), tokens, QINTERP_MAX_TOKENS), 18);
  EXPECT_STREQ(tokens[15], "15");
  EXPECT_EQ(tokens[16], nullptr);
}

struct ConditionCase {
  const char* condition;
  bool taken;
};

// Each operator applies to the result so far: "D || A && NONE" is (true or true) and false, so
// false, where C precedence would give true. ifndef negates the finished result: "NONE || FOG" is
// false, so its region runs.
TEST_F(InterpTest, ConditionsReadLeftToRightWithoutPrecedence) {
  const ConditionCase cases[] = {
      {"ifdef", false},
      {"ifdef A", true},
      {"ifdef FOG", false},   // defined, but not as TRUE
      {"ifdef NONE", false},
      {"ifdef NONE || A", true},
      {"ifdef A && NONE", false},
      {"ifdef A && NONE || D", true},   // (A and NONE) or D
      {"ifdef D || A && NONE", false},  // (D or A) and NONE
      {"ifdef A ?? NONE", true},        // another operator ends the evaluation
      {"ifdef NONE ?? A", false},
      {"ifndef A", false},
      {"ifndef NONE || FOG", true},
  };
  for (const ConditionCase& c : cases) {
    // Drops RAN from the case before; otherwise one taken case would make the later ones look
    // taken. A, D and FOG therefore have to be defined again.
    interp_.Reset();
    interp_.DefineTrue("A");
    interp_.DefineTrue("D");
    interp_.Execute("set FOG 1 # a trailing comment");
    interp_.Execute(c.condition);
    interp_.Execute("set RAN yes");
    interp_.Execute("endif");
    EXPECT_EQ(interp_.Macro("RAN") != nullptr, c.taken) << c.condition;
    EXPECT_STREQ(interp_.Macro("FOG"), "1");
    EXPECT_EQ(interp_.SkipDepth(), 0);
  }
}

// The first ifdef starts the skipping, and the second is skipped like any other line without
// adding a level. The first endif thus ends the skipping, AFTER_FIRST is set, and the second endif
// has nothing left to close.
TEST_F(InterpTest, ASkippedRegionCountsNoInnerConditional) {
  Write("skip.dw",
        "ifdef NONE\n"
        "ifdef ALSO_NONE\n"
        "set INNER 1\n"
        "endif\n"
        "set AFTER_FIRST 1\n"
        "endif\n"
        "set AFTER_SECOND 1\n"
        "endif\n");
  ASSERT_EQ(interp_.RunFile("skip.dw"), 1);
  EXPECT_EQ(interp_.Macro("INNER"), nullptr);
  EXPECT_STREQ(interp_.Macro("AFTER_FIRST"), "1");
  EXPECT_STREQ(interp_.Macro("AFTER_SECOND"), "1");
  EXPECT_EQ(interp_.SkipDepth(), 0) << "a surplus endif is ignored";
}

TEST_F(InterpTest, DirectivesArePrefixesButQuitIsExact) {
  // "setting" begins with "set" and so runs as that directive, whereas "QuitNow" is an unknown
  // command. Execute returns 0 for Quit and 1 for the bad command.
  interp_.Execute("setting NAME value");
  EXPECT_STREQ(interp_.Macro("NAME"), "value");
  EXPECT_EQ(interp_.Execute("QuitNow"), 1);
  EXPECT_TRUE(Has("BadCommand (QuitNow): QuitNow")) << Output();
  EXPECT_EQ(interp_.Execute("Quit"), 0);
  interp_.Execute("who");
  EXPECT_TRUE(Has("1 Macros\n")) << Output();
  EXPECT_TRUE(Has("        NAME: value\n")) << Output();
  EXPECT_TRUE(Has("0 Variables\n"));
  interp_.Execute("var speed");
  EXPECT_TRUE(Has("Can't find variable ( speed )"));
}

TEST_F(InterpTest, MacrosAreSubstitutedInArgumentsOnly) {
  interp_.Execute("set ROOT ..\\data");
  interp_.Execute("set TEX %ROOT%\\tex");
  EXPECT_STREQ(interp_.Macro("TEX"), "..\\data\\tex");
  interp_.Execute("set TEX2 %UNDEFINED%\\tex");
  EXPECT_STREQ(interp_.Macro("TEX2"), "\\tex");
  // The two middle percent signs touch: the second closes the first name and the third opens the
  // next.
  interp_.Execute("set ONE %ROOT%%ROOT%");
  EXPECT_STREQ(interp_.Macro("ONE"), "..\\data..\\data");
  interp_.Execute("set PCT 50%");
  EXPECT_STREQ(interp_.Macro("PCT"), "50%") << "a single % is text";
  interp_.Execute("%ROOT% x");
  EXPECT_TRUE(Has("BadCommand (%ROOT%): %ROOT% x")) << "the command token is not substituted";
}

TEST_F(InterpTest, EachArgumentHandedOutIsItsOwnString) {
  interp_.Execute("set N name");
  interp_.Execute("set V value");
  // Both arguments come from macros in a single command. If they shared one buffer, the second
  // expansion would overwrite the name before it was used.
  interp_.Execute("set %N% %V%");
  EXPECT_STREQ(interp_.Macro("name"), "value");
  interp_.Execute("set ab x");
  // With ab set to "x", the arguments become "x1" and "x2".
  interp_.Execute("set %ab%1 %ab%2");
  EXPECT_STREQ(interp_.Macro("x1"), "x2") << "arguments are taken left to right";
}

TEST_F(InterpTest, ScriptsRunEveryLineAndQuitEndsOnlyTheirOwn) {
  Write("inner.dw", "set INNER_A 1\r\nQuit\r\nset INNER_B 1\r\n");
  // Mixes line ends on purpose: inner.dw uses CR LF, this one LF, and its last line has none.
  Write("outer.dw", "set OUTER_A 1\nsource inner.dw\nset OUTER_B 1\nset LAST 1");
  ASSERT_EQ(interp_.RunFile("outer.dw"), 1);
  EXPECT_STREQ(interp_.Macro("INNER_A"), "1");
  EXPECT_EQ(interp_.Macro("INNER_B"), nullptr);
  EXPECT_STREQ(interp_.Macro("OUTER_B"), "1");
  EXPECT_STREQ(interp_.Macro("LAST"), "1") << "a last line without a newline runs";
  EXPECT_EQ(interp_.TextScriptCount(), 2);
  EXPECT_EQ(interp_.Depth(), 0);
  EXPECT_EQ(interp_.RunFile("missing.dw"), 0);
  EXPECT_EQ(Output(), "") << "a missing script is not reported";
}

TEST_F(InterpTest, AScriptThatSourcesItselfStopsAtTheDepthLimit) {
  // Each level adds an x to N before sourcing itself: the first defines "nx", the second "nxx",
  // and level k defines n followed by k x's. The macro names therefore record how deep the run
  // got, and BACK is reached only after the nested source returns.
  Write("loop.dw", "set %N%x 1\nset N %N%x\nsource loop.dw\nset BACK 1\n");
  interp_.SetMacro("N", "n");
  ASSERT_EQ(interp_.RunFile("loop.dw"), 1);
  EXPECT_TRUE(Has("nested deeper than 32")) << Output();
  EXPECT_EQ(interp_.Depth(), 0);
  EXPECT_STREQ(interp_.Macro("BACK"), "1") << "every level finishes its own lines";
  EXPECT_NE(interp_.Macro(("n" + std::string(QINTERP_MAX_DEPTH, 'x')).c_str()), nullptr);
  EXPECT_EQ(interp_.Macro(("n" + std::string(QINTERP_MAX_DEPTH + 2, 'x')).c_str()), nullptr);
}

TEST_F(InterpTest, ALineOverTheLimitIsReportedAndSkippedWhole) {
  const std::string longValue(1500, 'v');
  // SPLIT lies beyond the limit, in the part that would be left over if only the start of the line
  // were dropped.
  Write("long.dw", "set BEFORE 1\nset LONG " + longValue + " set SPLIT 1\nset AFTER 1\n");
  ASSERT_EQ(interp_.RunFile("long.dw"), 1);
  EXPECT_STREQ(interp_.Macro("BEFORE"), "1");
  EXPECT_EQ(interp_.Macro("LONG"), nullptr);
  EXPECT_EQ(interp_.Macro("SPLIT"), nullptr);
  EXPECT_EQ(interp_.Macro("v"), nullptr) << "no piece of the line ran as a command";
  EXPECT_STREQ(interp_.Macro("AFTER"), "1");
  EXPECT_TRUE(Has("line longer than 1023 characters skipped")) << Output();
  // "set EXACT " is 10 characters long, so 1013 more make exactly 1023, the longest line accepted.
  const std::string exact = "set EXACT " + std::string(1023 - 10, 'e');
  ASSERT_EQ(exact.size(), 1023u);
  Write("exact.dw", exact);
  interp_.RunFile("exact.dw");
  EXPECT_NE(interp_.Macro("EXACT"), nullptr) << "1023 characters without a newline are a line";
}

// The first error of a script run is kept with the script and line it came
// from, the innermost sourced one; a missing sourced script is an error too.
TEST_F(InterpTest, TheFirstErrorOfAScriptNamesItsFileAndLine) {
  Write("inner.dw", "# the folder\n\nmkdir\nmkdir\nnonsense 1\n");
  Write("main.dw", "set A 1\nsource inner.dw\nsource missing.dw\n");
  interp_.Execute("mkdir");
  EXPECT_EQ(interp_.Fault(), "") << "a typed line is no script";
  ASSERT_EQ(interp_.RunFile("main.dw"), 1);
  EXPECT_EQ(interp_.Fault(), "inner.dw(3): Interp: mkdir needs a folder name");
  // The first error is kept until cleared, so without this the next run would still show the old
  // one.
  interp_.ClearFault();
  Write("inner.dw", "set B 2\nnonsense 1\n");
  interp_.RunFile("main.dw");
  EXPECT_EQ(interp_.Fault(), "inner.dw(2): BadCommand (nonsense): nonsense 1") << "a line no command takes";
  interp_.ClearFault();
  Write("inner.dw", "set B 2\n");
  interp_.RunFile("main.dw");
  EXPECT_EQ(interp_.Fault(), "main.dw(3): Interp: source missing.dw: the script cannot be opened");
}

TEST_F(InterpTest, MkdirMakesAFolderAndReportsARealFailure) {
  interp_.Execute("mkdir made");
  EXPECT_TRUE(std::filesystem::is_directory("made"));
  interp_.Execute("mkdir made");
  EXPECT_EQ(Output(), "") << "an existing folder is not a failure";
  // Parent folders are not created, so this fails with errno 2, no such file or directory.
  interp_.Execute("mkdir no\\such\\parent");
  EXPECT_TRUE(Has("mkdir no\\such\\parent no\\such\\parent FAILED (errno == 2)")) << Output();
  Output().clear();
  // Directives lacking their arguments: mkdir reports it, and set with a name but no value defines
  // nothing.
  interp_.Execute("mkdir");
  interp_.Execute("source");
  interp_.Execute("set ONLYNAME");
  EXPECT_EQ(interp_.Macro("ONLYNAME"), nullptr);
  EXPECT_TRUE(Has("needs a folder name")) << Output();
}

}  // namespace
