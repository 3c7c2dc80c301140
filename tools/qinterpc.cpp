// qinterpc: tokenises command scripts into the interpreter's script cache
// ("interp.qbd") with the interpreter's own tokeniser, so that a cached
// script runs exactly as its text would.
//   qinterpc OUT.qbd SCRIPT...
// Run it from the program's folder and name each script as the scripts name
// it ("support\init_dr.dw"): that name and the file's modification time are
// what the interpreter checks before it trusts the cache.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_file.h"
#include "qBytes.h"
#include "qInterp.h"
#include "tool_util.h"

namespace {

bool Refuse(const std::string& message) {
  std::fprintf(stderr, "qinterpc: %s\n", message.c_str());
  return false;
}

// Script names use backslashes and any letter case, as the interpreter opens them.
bool ReadScript(const std::string& name, std::string* text) {
  FILE* f = platFileOpen(name.c_str(), "rb");
  if (!f) return Refuse(name + ": cannot be read");
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  std::fclose(f);
  return true;
}

void Put32(std::string* out, uint32_t v) {
  uint8_t b[4];
  qbytes::PutU32(b, v);
  out->append(reinterpret_cast<const char*>(b), 4);
}

// The token records of one script, ended by an empty record. Lines without
// tokens are left out: an empty record would end the script.
bool Tokenise(const std::string& name, const std::string& text, std::string* records) {
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() >= QINTERP_LINE_SIZE)
      return Refuse(name + ":" + std::to_string(number) + ": line longer than 1023 characters");
    char* tokens[QINTERP_MAX_TOKENS];
    const int n = qInterpSplit(line.data(), tokens, QINTERP_MAX_TOKENS);
    if (n > QINTERP_MAX_TOKENS)
      return Refuse(name + ":" + std::to_string(number) + ": more than 16 tokens on a line");
    if (n == 0) continue;
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes.append(tokens[i], std::strlen(tokens[i]) + 1);
    Put32(records, static_cast<uint32_t>(bytes.size()));
    Put32(records, static_cast<uint32_t>(n));
    *records += bytes;
  }
  Put32(records, 0);
  return true;
}

bool Build(const std::string& out, const std::vector<std::string>& scripts) {
  std::string header, body;
  Put32(&header, QINTERP_CACHE_MAGIC);
  Put32(&header, QINTERP_CACHE_VERSION);
  Put32(&header, static_cast<uint32_t>(scripts.size()));
  const size_t bodyStart = QINTERP_CACHE_HEADER + scripts.size() * QINTERP_CACHE_ENTRY;
  for (const std::string& name : scripts) {
    if (name.size() >= QINTERP_CACHE_PATH) return Refuse(name + ": the name is longer than 119 characters");
    std::string text;
    if (!ReadScript(name, &text)) return false;
    const uint32_t time = qInterpScriptTime(name.c_str());
    if (time == 0) return Refuse(name + ": no modification time");
    char path[QINTERP_CACHE_PATH] = {};
    std::memcpy(path, name.data(), name.size());
    header.append(path, sizeof path);
    Put32(&header, time);
    Put32(&header, static_cast<uint32_t>(bodyStart + body.size()));
    if (!Tokenise(name, text, &body)) return false;
  }
  const std::string file = header + body;
  std::string error;
  if (!toolWriteFile(out, file.data(), file.size(), &error)) return Refuse(error);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qinterpc OUT.qbd SCRIPT...   (run from the program's folder)\n");
    return 2;
  }
  toolReportTraces("qinterpc");
  return Build(argv[1], std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
