// The program's resource files.
#include "plat_resource.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "plat_file.h"

namespace {
// Serves the text files of the res folder and the numbered strings parsed from one of them. The
// first lookup goes through Strings, which reads and parses the table into a static map. Later
// lookups use that map alone.
const size_t kMaxText = 1u << 20;

std::map<int, std::string>& Strings() {
  static std::map<int, std::string> s_strings;
  static bool s_loaded = false;
  if (!s_loaded) {
    // Set before the read, so a table that fails to load is not tried again and lookups keep
    // giving null.
    s_loaded = true;
    std::string text;
    if (platResourceReadText("strings.txt", &text)) platResourceParseStrings(text, &s_strings);
  }
  return s_strings;
}
}  // namespace

void platResourceParseStrings(const std::string& text, std::map<int, std::string>* strings) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    long id = std::strtol(line.c_str(), &end, 10);
    // "12" alone is skipped, while "12 " stores an empty text. One blank is dropped after the
    // number; a repeated number keeps its last text.
    if (end == line.c_str() || id < 0 || id > 65535 || (*end != ' ' && *end != '\t')) continue;
    (*strings)[static_cast<int>(id)] = std::string(end + 1);
  }
}

std::string platResourcePath(const char* fileName) {
  return platProgramDir() + "res/" + (fileName ? fileName : "");
}

bool platResourceReadText(const char* fileName, std::string* text) {
  std::ifstream in(platResourcePath(fileName), std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (ss.str().size() > kMaxText) return false;
  *text = ss.str();
  return true;
}

const char* platResourceString(int id) {
  auto& strings = Strings();
  auto it = strings.find(id);
  return it == strings.end() ? nullptr : it->second.c_str();
}
