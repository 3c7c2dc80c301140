// Scripted input for headless runs: when VXA_INPUT_SCRIPT names a file, the
// keys, mouse motion and buttons it lists are handed to the host's event queue
// as if a player had produced them, each at the presented frame it names, so
// that tests drive the real program the way a player would.
//
// One event a line ('#' starts a comment); FRAME counts presented frames from 1:
//   FRAME key NAME          press and release a key (host key name: F10, Return, A, ...)
//   FRAME type TEXT         press and release the keys of the letters, digits, '.', '-' and ' ' of TEXT
//   FRAME move DX DY        relative mouse motion
//   FRAME down BUTTON       BUTTON: left or right
//   FRAME up BUTTON
// A line that cannot be read is reported on standard error and skipped.
#pragma once
#include <cstdint>

// Hands over the events of the frame just presented.
void platInputScriptFrame(uint64_t frame);
