// qrdc: compiles the text form of a reader tree into a .qrd file, and prints a
// .qrd file back in that text form.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qReader.h"
#include "qrdtext.h"
#include "tool_util.h"

namespace {

// Exit status 2 sets a wrong command line apart from status 1, which Compile and Dump return when
// the work itself fails.
int Usage() {
  std::fprintf(stderr,
               "usage: qrdc compile IN.txt OUT.qrd   compile a text tree\n"
               "       qrdc dump IN.qrd              print a tree as text\n");
  return 2;
}

// OUT is written only once the whole text has been parsed and encoded, so a syntax error leaves an
// existing output file as it was.
int Compile(const char* in, const char* out) {
  std::string text, error;
  if (!toolReadFile(in, &text, &error)) {
    std::fprintf(stderr, "qrdc: %s\n", error.c_str());
    return 1;
  }
  qRdrNode* root = qrdtParse(text, in, &error);
  if (!root) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  int encoded = qRdrEncode(root, &bytes);
  // The encoded bytes stand on their own, so the tree is released before the result is checked and
  // both outcomes free it.
  qRdrFree(root);
  if (!encoded) {
    std::fprintf(stderr, "qrdc: %s: the tree is too large for a .qrd file\n", in);
    return 1;
  }
  if (!toolWriteFile(out, bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "qrdc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int Dump(const char* in) {
  std::string bytes, error;
  if (!toolReadFile(in, &bytes, &error)) {
    std::fprintf(stderr, "qrdc: %s\n", error.c_str());
    return 1;
  }
  qRdrNode* root = qRdrParse(bytes.data(), bytes.size(), in);
  if (!root) return 1;
  std::string text = qrdtPrint(root);
  qRdrFree(root);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The text may still sit in the stdio buffer; flushing here lets a failed write show in the exit
  // status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  toolReportTraces("qrdc");
  if (argc == 4 && std::strcmp(argv[1], "compile") == 0) return Compile(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  return Usage();
}
