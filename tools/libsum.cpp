// Writes the checksum file beside a shared library, which the program checks
// before it lets the loader map the library.
//   libsum <library>
#include <cstdio>
#include <string>

#include "plat_dynlib.h"
#include "tool_util.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: libsum <library>\n");
    return 2;
  }
  uint32_t sum = 0;
  if (!platLibFileChecksum(argv[1], &sum)) {
    std::fprintf(stderr, "libsum: cannot read %s\n", argv[1]);
    return 1;
  }
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%08x\n", static_cast<unsigned>(sum));
  std::string error;
  if (!toolWriteFile(platLibChecksumPath(argv[1]), text, static_cast<size_t>(n), &error)) {
    std::fprintf(stderr, "libsum: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
