// The shell's services in their table, through which the mission reaches the
// application.
#include "Vexlan2App.h"
#include "shell_services.h"

namespace {
int ArchiveFiles() { return g_archiveFiles; }
// Passing the text as an argument to a fixed "%s" prints percent signs in it as they are.
void Print(const char* text) { ShellPrintf("%s", text); }
CQInterp& Interp() { return GameInterp(); }
void ShowLoadingScreen(const char* text) { Vexlan2App::Get().m_core.ShowLoadingScreen(text); }
void PauseFlightSounds() { Vexlan2App::Get().m_core.PauseSounds(); }
void FreePausedSounds() { Vexlan2App::Get().m_core.FreePausedSounds(); }
}  // namespace

// The table holds plain function pointers, and the wrappers fetch the application through Get()
// only when called, so registering does not itself touch the application object.
void ShellRegisterServices() {
  ShellTable table{};
  table.archiveFiles = ArchiveFiles;
  table.print = Print;
  table.interp = Interp;
  table.showLoadingScreen = ShowLoadingScreen;
  table.pauseFlightSounds = PauseFlightSounds;
  table.freePausedSounds = FreePausedSounds;
  ShellRegister(table);
}
