// The event handlers of the sequence interpreter.
#pragma once
#include <cstdint>

#include "qEffAnim.h"

enum qEffEventResult : int {
  Q_EVENT_INVALID = -1,
  Q_EVENT_RUNNING = 1,
  Q_EVENT_DONE = 2,     // the sequence goes on after the event
  Q_EVENT_JUMPED = 3,   // done, and the handler moved the current event itself
  Q_EVENT_REWOUND = 4,  // a loop rewound the sequence
};

int qeffAnimRunEvent(qEffAnim* anim, qEffSequence* sequence, uint8_t* event, uint32_t size, bool starting);
