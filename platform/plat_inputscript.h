// Scripted input for headless runs: when VXA_INPUT_SCRIPT names a file, the
// keys, mouse motion and buttons it lists are handed to the host's event queue
// as if a player had produced them, each at the presented frame it names, so
// that tests drive the real program the way a player would.
//
// One event a line ('#' starts a comment). WHEN is a presented frame, counted
// from 1, or +MS: that many milliseconds after the first presented frame (for
// input while nothing is presented; handed over by the message pump), or @N:
// the Nth frame presented after the last timed event was handed over (for
// input that follows a timed step however many frames came before it):
//   WHEN key NAME          press and release a key (host key name: F10, Return, A, ...)
//   WHEN press NAME        press a key and hold it
//   WHEN release NAME      release a held key
//   WHEN type TEXT         press and release the keys of the letters, digits, '.', '-' and ' ' of TEXT
//   WHEN move DX DY        relative mouse motion
//   WHEN down BUTTON       BUTTON: left or right
//   WHEN up BUTTON
//   WHEN lose              the display's surfaces are lost (another program took the screen)
//   WHEN minimize          the window goes to the task bar and loses the focus
//   WHEN restore           and comes back
// A line that cannot be read is reported on standard error and skipped.
#pragma once
#include <cstdint>

// Hands over the events of the frame just presented.
void platInputScriptFrame(uint64_t frame);
// Hands over the timed events that are due.
void platInputScriptPoll();
