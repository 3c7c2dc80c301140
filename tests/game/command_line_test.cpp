// The command line: only the exact "/q" switches the archives off.
#include <gtest/gtest.h>

#include "Vexlan2App.h"
#include "qImage.h"
#include "qSound.h"

// Puts all three archive settings back to 1 before each line, so the "/q" case, which runs first,
// cannot upset a later one. The whole line must match: a trailing space or a second "/q" changes
// nothing.
TEST(CommandLine, OnlyExactSwitchTurnsArchivesOff) {
  struct Case {
    const char* line;
    bool off;
  } cases[] = {{"/q", true}, {"/q ", false}, {"/Q", false}, {"", false}, {"-q", false}, {"/q /q", false}};
  for (const Case& c : cases) {
    g_archiveFiles = 1;
    qSndSetBanksEnabled(1);
    qImgSetTextureArchives(1);
    Vexlan2App::ApplyCommandLine(c.line);
    EXPECT_EQ(g_archiveFiles, c.off ? 0 : 1) << '"' << c.line << '"';
    EXPECT_EQ(qSndBanksEnabled(), c.off ? 0 : 1) << '"' << c.line << '"';
    EXPECT_EQ(qImgTextureArchives(), c.off ? 0 : 1) << '"' << c.line << '"';
  }
}
