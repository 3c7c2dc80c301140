// The message table compiled from texts/*.txt.
#pragma once
#include <cstddef>

struct MessageEntry {
  unsigned number;
  const char* name;   // may be empty
  const char* text;   // with the trailing CR LF of a message-table entry
};
extern const MessageEntry g_messageTable[];
extern const size_t g_messageCount;   // sorted by number
