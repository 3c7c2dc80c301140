// Scripted input for headless runs: when VXA_INPUT_SCRIPT names a file, the
// keys, mouse motion and buttons it lists are handed to the host's event queue
// as if a player had produced them, each at the moment it names, so that tests
// drive the real program the way a player would.
//
// One step a line ('#' starts a comment, outside quotes). WHEN is a presented
// frame, counted from 1, or +MS: that many milliseconds after the first
// presented frame (for input while nothing is presented; handed over by the
// message pump), or @N: the Nth frame presented after the timed step above it
// was handed over (for input that follows a timed step however many frames
// came before it; with none above, counted as a plain frame number):
//   WHEN key NAME          press and release a key (host key name: F10, Return, Left Ctrl, Keypad 4, ...)
//   WHEN press NAME        press a key and hold it
//   WHEN release NAME      release a held key
//   WHEN type TEXT         press and release the keys of the letters, digits, '.', '-' and ' ' of TEXT
//   WHEN move DX DY        relative mouse motion
//   WHEN down BUTTON       BUTTON: left or right
//   WHEN up BUTTON
//   WHEN lose              the display's surfaces are lost (another program took the screen)
//   WHEN minimize          the window goes to the task bar and loses the focus
//   WHEN restore           and comes back
// A line
//   ON "TEXT"
// waits for the program to write a line holding TEXT to its standard output
// or standard error log, after the line that released the previous ON; the
// steps below it (up to the next ON) are counted from that moment: +MS from
// the moment, @N from its frame or from the timed step above it in the
// block; a plain frame number cannot follow an ON. When it comes, standard
// error says so: "input script: FILE:LINE: ON "TEXT" came after frame N"
// (the script's own lines release no ON). An ON that is still
// waiting after VXA_INPUT_SCRIPT_WAIT seconds of wall time (60 unless set)
// ends the program with exit code 3 and a message on standard error naming
// its line and its text, so a run that went astray says what it waited for.
// A line that cannot be read is reported on standard error and skipped.
#pragma once
#include <cstdint>

// Hands over the events of the frame just presented.
void platInputScriptFrame(uint64_t frame);
// Reads what the program logged and hands over the timed events that are due.
void platInputScriptPoll();
