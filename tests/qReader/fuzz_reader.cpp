// libFuzzer target: the reader-tree loader on arbitrary bytes. A tree that loads
// must survive every search and getter, encode, and load again from its encoding.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qRdrNode* root = qRdrParse(data, size, "fuzz input");
  if (!root) return 0;
  int i3[3];
  int i;
  float f;
  for (const char* key : {"", "a", "DEFAULT", "SYNTAX"}) {
    qRdrGetString(root, key);
    qRdrGetInt(root, key, &i);
    qRdrGetFloat(root, key, &f);
    qRdrGetInt3(root, key, i3);
  }
  std::vector<uint8_t> bytes;
  if (!qRdrEncode(root, &bytes)) std::abort();
  qRdrNode* again = qRdrParse(bytes.data(), bytes.size(), "re-encoded input");
  if (!again) std::abort();
  qRdrFree(again);
  qRdrFree(root);
  return 0;
}
