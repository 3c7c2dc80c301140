// The shell as the flight reaches it: the mission asks the application for
// its switches, its text box, its interpreter, its loading screen and its
// paused voices through this table, which the shell fills when the program
// starts, so that nothing in the flight calls up into the shell's own code.
#pragma once

class CQInterp;

struct ShellTable {
  // Whether the missions' scripts come from the reader archive.
  int (*archiveFiles)();
  // A line in the text box over the flight.
  void (*print)(const char* text);
  // The game's interpreter, which builds the mission's world from its script.
  CQInterp& (*interp)();
  // The title picture under the text while a mission loads (an open video only).
  void (*showLoadingScreen)(const char* text);
  // The flight's voices stopped as it ends, then forgotten (a running
  // application only).
  void (*pauseFlightSounds)();
  void (*freePausedSounds)();
};

// Called once by the shell as the program starts.
void ShellRegister(const ShellTable& table);
const ShellTable& Shell();
