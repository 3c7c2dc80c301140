// Exports of the localisation library: a text's number by its name, and the
// raw message-table text of a number.
#include <cstring>
#include "messages.h"

extern "C" __attribute__((visibility("default"))) unsigned QLocGetID(const char* name) {
  if (!name) return 0;
  for (size_t i = 0; i < g_messageCount; ++i)
    if (g_messageTable[i].name[0] && std::strcmp(g_messageTable[i].name, name) == 0)
      return g_messageTable[i].number;
  return 0;
}

extern "C" __attribute__((visibility("default"))) const char* QLocMessageText(unsigned number) {
  size_t lo = 0, hi = g_messageCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (g_messageTable[mid].number < number) lo = mid + 1;
    else hi = mid;
  }
  if (lo < g_messageCount && g_messageTable[lo].number == number) return g_messageTable[lo].text;
  return nullptr;
}
