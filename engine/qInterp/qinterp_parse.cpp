// Script interpreter: lines, tokens, directives, macros, nested scripts and
// the tokenised cache.
#include "qInterp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "plat_file.h"
#include "qBytes.h"
#include "qUtil.h"

namespace {

// A comma separates tokens but is not blank, so commas can make empty tokens: "a,,b" gives three
// tokens with the middle one empty, while "a  b" gives two.
bool IsDelimiter(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Carriage returns count as white space, so scripts saved with CRLF ends read alike.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line without its line end, for messages.
std::string Chomp(const char* line) {
  std::string s(line ? line : "");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// Cuts the line in place: delimiters become terminators and the tokens point into the caller's
// buffer, which must outlive them. The result counts every token found, even those past max that
// were not stored, so the caller must clamp it before using it as an index limit.
int qInterpSplit(char* line, char** tokens, int max) {
  // A comment starts at '#' wherever it stands, even inside a token.
  if (char* hash = std::strchr(line, '#')) *hash = '\0';
  char* p = line;
  while (IsBlank(*p)) ++p;
  int count = 0;
  auto store = [&](char* token) {
    if (count < max) tokens[count] = token;
    ++count;
  };
  while (*p) {
    char* d = p;
    while (*d && !IsDelimiter(*d)) ++d;
    if (!*d) break;
    const char delimiter = *d;
    *d = '\0';
    store(p);
    p = d + 1;
    if (delimiter == '\n') return count;
    while (IsBlank(*p)) ++p;
  }
  // The last token has no delimiter after it when the text ends without a line end.
  if (*p) store(p);
  return count;
}

// 0 stands for no usable time; the cache checks then skip their comparison.
uint32_t qInterpScriptTime(const char* path) {
  const int64_t t = platFileModTime(path);
  return t < 0 ? 0u : static_cast<uint32_t>(t);
}

CQInterp::CQInterp(const char* cacheName, const char* searchPath)
    : m_searchText(searchPath ? searchPath : ""), m_cacheName(cacheName ? cacheName : "") {}

CQInterp::~CQInterp() {
  Reset();
  CloseCache();
}

// Leaves the script cache open; the destructor closes it separately. OpenCache builds the search
// path again from m_searchText when it needs one.
void CQInterp::Reset() {
  m_macros.clear();
  m_fileStack.clear();
  // The scene and the model tables are emptied with the engine: no pointer into them is kept.
  m_currentNode = nullptr;
  m_build = ModelBuild{};
  if (m_searchPath) m_searchPath = qUtlPathFree(m_searchPath);
  m_textScripts = 0;
}

// An override that handles a command returns 0, which keeps Dispatch and OnCommand2 from seeing
// it. The default counts a miss; ExecuteTokens prints BadCommand once a line has three.
int CQInterp::OnCommand(const char*) {
  ++m_unrecognised;
  return 1;
}

int CQInterp::OnCommand2(const char*) {
  ++m_unrecognised;
  return 1;
}

// Called after a line that left m_errorFlag set; the result is not used.
int CQInterp::OnError(const char*) { return 0; }

// ---------------------------------------------------------------------------
// Output.

void CQInterp::VPrint(const char* format, va_list args) {
  if (m_output) m_output(format, args);
}

void CQInterp::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(format, args);
  va_end(args);
}

void CQInterp::ReportError(const char* format, ...) {
  m_errorFlag = 1;
  va_list args;
  va_start(args, format);
  char text[512];
  va_list copy;
  // Formatting uses up an argument list, so the fault text is made from a copy and the output
  // function gets the untouched original.
  va_copy(copy, args);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  NoteFault(text);
  VPrint(format, args);
  va_end(args);
}

void CQInterp::NoteFault(const char* text) {
  // Keeps the first fault only, and only while a script runs, in the form "name(12): text". Later
  // errors are often results of the first.
  if (m_fault.empty() && !m_script.empty()) m_fault = m_script + "(" + std::to_string(m_scriptLine) + "): " + Chomp(text);
}

// A script or a typed line names its files relative to the program's folder;
// one that climbs out of it or names another root could reach any file.
bool CQInterp::MayUsePath(const char* path) {
  const std::string p = path ? path : "";
  // Rooted means a leading slash of either kind, or a colon in second place as in "C:data".
  const bool rooted = !p.empty() && (p[0] == '/' || p[0] == '\\' || (p.size() > 1 && p[1] == ':'));
  bool climbs = false;
  // Compares whole path parts with "..", so "a/../b" is refused although it ends up inside, while
  // "a..b" passes. For "a/.." the parts are "a" at 0 and ".." at 2; the last part ends at the
  // string's end, which then stops the loop.
  for (size_t start = 0; start <= p.size() && !climbs;) {
    size_t end = p.find_first_of("/\\", start);
    if (end == std::string::npos) end = p.size();
    climbs = p.compare(start, end - start, "..") == 0;
    start = end + 1;
  }
  if (!rooted && !climbs) return true;
  ReportError("%s refused: %s is outside the program's folder\n", m_lineText.c_str(), p.c_str());
  return false;
}

// ---------------------------------------------------------------------------
// Macros and arguments.

int CQInterp::SetMacro(const char* name, const char* value) {
  // The set directive relies on this 0 to report a missing name or value.
  if (!name || !value) return 0;
  for (auto& m : m_macros) {
    if (m.first == name) {
      m.second = value;
      return 1;
    }
  }
  m_macros.emplace_back(name, value);
  return 1;
}

int CQInterp::DefineTrue(const char* name) { return SetMacro(name, "TRUE"); }

const char* CQInterp::Macro(const char* name) const {
  if (!name) return nullptr;
  for (const auto& m : m_macros)
    if (m.first == name) return m.second.c_str();
  return nullptr;
}

// Only the exact text "TRUE" counts; a macro set to "true" or "1" is false here, unlike in
// NextArgBool.
bool CQInterp::MacroTrue(const char* name) const {
  const char* v = Macro(name);
  return v && std::strcmp(v, "TRUE") == 0;
}

// Every argument handed out is a string of its own, so a command that takes
// two substituted arguments sees both.
const char* CQInterp::Substitute(const char* token) {
  // With no pair of percent signs the token itself is returned, pointing into the line or record
  // buffer. Otherwise the result lives in m_args, which the next line clears, so a command must
  // copy what it keeps.
  const char* first = std::strchr(token, '%');
  if (!first || !std::strchr(first + 1, '%')) return token;
  std::string out;
  const char* p = token;
  for (;;) {
    const char* open = std::strchr(p, '%');
    const char* close = open ? std::strchr(open + 1, '%') : nullptr;
    if (!close) break;
    out.append(p, open);
    // An undefined macro leaves nothing behind. With DIR set to "data", "%DIR%/a" becomes
    // "data/a"; percent signs inside a value are not expanded again.
    if (const char* value = Macro(std::string(open + 1, close).c_str())) out += value;
    p = close + 1;
  }
  out += p;
  if (out.size() > QINTERP_MAX_ARG) {
    ReportError("Interp: argument longer than %d characters after substitution: %.40s...\n", QINTERP_MAX_ARG,
                out.c_str());
    // The shortened argument is still handed out; the error flag tells that it was cut.
    out.resize(QINTERP_MAX_ARG);
  }
  m_args.push_back(std::move(out));
  return m_args.back().c_str();
}

const char* CQInterp::NextArg() {
  if (m_nextArg >= m_tokenCount) return nullptr;
  return Substitute(m_tokens[m_nextArg++]);
}

// The default applies only when the argument is absent; other words, "1" and "yes" included, give
// 0.
int CQInterp::NextArgBool(int def) {
  const char* a = NextArg();
  if (!a) return def;
  return strcasecmp(a, "on") == 0 || strcasecmp(a, "true") == 0;
}

float CQInterp::NextArgFloat(float def) {
  const char* a = NextArg();
  return a ? static_cast<float>(std::atof(a)) : def;
}

// Text that is no number gives 0, not the default.
int CQInterp::NextArgInt(int def) {
  const char* a = NextArg();
  return a ? std::atoi(a) : def;
}

// ---------------------------------------------------------------------------
// Lines.

int CQInterp::Execute(const char* line) {
  m_errorFlag = m_unrecognised = m_stop = 0;
  m_args.clear();
  m_lineText = Chomp(line);
  if (m_lineText.size() >= QINTERP_LINE_SIZE) {
    ReportError("Interp: line longer than %d characters skipped: %.40s...\n", QINTERP_LINE_SIZE - 1,
                m_lineText.c_str());
    // Returns 1 so that a script goes on with its next line.
    return 1;
  }
  // The split writes into its input, so it works on a copy, and the tokens stay valid only until
  // m_line changes.
  m_line = line ? line : "";
  m_nextArg = 1;
  const int n = qInterpSplit(m_line.data(), m_tokens, QINTERP_MAX_TOKENS);
  m_tokenCount = n < QINTERP_MAX_TOKENS ? n : QINTERP_MAX_TOKENS;
  if (n > QINTERP_MAX_TOKENS)
    ReportError("Interp: line holds %d tokens, only %d are read: %s\n", n, QINTERP_MAX_TOKENS, m_lineText.c_str());
  return ExecuteTokens();
}

// Text lines and cached records meet here with the token table filled and the flags cleared. A
// directive is tried first, then OnCommand, Dispatch and OnCommand2. Returns 0 only when the line
// asked to stop.
int CQInterp::ExecuteTokens() {
  ++m_linesRun;
  if (m_tokenCount > 0) {
    // A copy, because a source directive runs other lines that overwrite the token buffers before
    // the name is used again below.
    const std::string command = m_tokens[0];
    if (!Directive(command.c_str())) {
      // Directive may have read arguments; each handler starts again at the first one after the
      // command.
      m_nextArg = 1;
      if (OnCommand(command.c_str()) != 0) {
        m_nextArg = 1;
        Dispatch(command.c_str());
        m_nextArg = 1;
        OnCommand2(command.c_str());
      }
      if (m_unrecognised >= 3) {
        Print("BadCommand (%s): %s\n", command.c_str(), m_lineText.c_str());
        NoteFault(("BadCommand (" + command + "): " + m_lineText).c_str());
      }
    }
    if (m_errorFlag) OnError(command.c_str());
  }
  m_line.clear();
  m_args.clear();
  m_tokenCount = 0;
  return m_stop ? 0 : 1;
}

// Operators apply strictly left to right, with no precedence: with only A TRUE, "A || B && C" is
// (A || B) && C, which is false. A missing name or operand counts as false, and an unknown
// operator ends the reading.
bool CQInterp::Condition() {
  const char* name = NextArg();
  if (!name) return false;
  bool result = MacroTrue(name);
  while (const char* op = NextArg()) {
    const char* next = NextArg();
    const bool value = next && MacroTrue(next);
    if (std::strncmp(op, "||", 2) == 0) {
      result = result || value;
    } else if (std::strncmp(op, "&&", 2) == 0) {
      result = result && value;
    } else {
      break;
    }
  }
  return result;
}

// 1 when the command was a directive or the line lies in a skipped region.
int CQInterp::Directive(const char* c) {
  // Tested before the skip check, since this is what ends a skipped region. Except for Quit,
  // directives match by prefix: a command beginning with "set" or "who" is taken here and never
  // reaches the handlers.
  if (std::strncmp(c, "endif", 5) == 0) {
    if (m_skipDepth > 0) --m_skipDepth;
    return 1;
  }
  if (m_skipDepth > 0) return 1;
  if (std::strncmp(c, "ifdef", 5) == 0) {
    if (!Condition()) ++m_skipDepth;
  } else if (std::strncmp(c, "ifndef", 6) == 0) {
    if (Condition()) ++m_skipDepth;
  } else if (std::strncmp(c, "mkdir", 5) == 0) {
    const char* path = NextArg();
    // A missing path goes through to MakeDir, which reports it; MayUsePath reports its own
    // refusals.
    if (!path || MayUsePath(path)) MakeDir(path);
  } else if (std::strcmp(c, "Quit") == 0) {
    m_stop = 1;
  } else if (std::strncmp(c, "set", 3) == 0) {
    const char* name = NextArg();
    const char* value = NextArg();
    if (!SetMacro(name, value)) ReportError("Interp: %s needs a name and a value\n", m_lineText.c_str());
  } else if (std::strncmp(c, "source", 6) == 0) {
    const char* path = NextArg();
    if (path) {
      // The path may point into the line buffer or m_args, which the sourced script's lines
      // overwrite, so it is copied first.
      if (MayUsePath(path)) RunSource(std::string(path).c_str());
    } else {
      ReportError("Interp: %s needs a script name\n", m_lineText.c_str());
    }
  } else if (std::strncmp(c, "who", 3) == 0) {
    Who();
  } else if (std::strncmp(c, "var", 3) == 0) {
    const char* name = NextArg();
    Print("Can't find variable ( %s )\n", name ? name : "");
  } else {
    return 0;
  }
  return 1;
}

void CQInterp::MakeDir(const char* path) {
  if (!path) {
    ReportError("Interp: %s needs a folder name\n", m_lineText.c_str());
    return;
  }
  const int error = platDirMake(path);
  // A folder that already exists counts as success.
  if (error != 0 && error != EEXIST) ReportError("%s %s FAILED (errno == %d)\n", m_lineText.c_str(), path, error);
}

void CQInterp::RunSource(const char* path) {
  // The sourced script reuses the line state; keep what this line still needs.
  const std::string line = m_lineText;
  // RunFile has the same limit but only returns 0, which would be reported below as a script that
  // cannot be opened.
  if (static_cast<int>(m_fileStack.size()) >= QINTERP_MAX_DEPTH) {
    ReportError("Interp: source %s: scripts nested deeper than %d, not run\n", path, QINTERP_MAX_DEPTH);
    return;
  }
  if (!RunFile(path)) ReportError("Interp: source %s: the script cannot be opened\n", path);
  m_lineText = line;
  // Quit in a sourced script ends that script only; the one that sourced it goes on.
  m_stop = 0;
}

void CQInterp::Who() {
  Print("%d Macros\n", static_cast<int>(m_macros.size()));
  for (const auto& m : m_macros) Print("%12s: %s\n", m.first.c_str(), m.second.c_str());
  Print("%d Variables\n", 0);
}

// ---------------------------------------------------------------------------
// Scripts.

int CQInterp::RunFile(const char* path) {
  if (!path) return 0;
  if (static_cast<int>(m_fileStack.size()) >= QINTERP_MAX_DEPTH) return 0;
  const bool nested = m_file != nullptr;
  // The position is saved because nested cached scripts share one file handle, and finding the
  // inner script moves it.
  if (nested) m_fileStack.push_back(Saved{m_file, std::ftell(m_file), m_cached, m_script, m_scriptLine});
  FILE* file = nullptr;
  int cached = 0;
  // Without a usable cache, or when the script is not in it, the text file is read instead.
  if (OpenCache()) {
    file = FindInCache(path);
    cached = file != nullptr;
  }
  if (!file) {
    file = platFileOpen(path, "r");
    if (file) ++m_textScripts;
  }
  int ran = 0;
  if (file) {
    m_script = path;
    m_scriptLine = 0;
    RunStream(file, cached);
    // A cached script's handle is m_cache, which must stay open for the scripts that follow.
    if (!cached) std::fclose(file);
    ran = 1;
  }
  if (nested) {
    const Saved s = m_fileStack.back();
    m_fileStack.pop_back();
    m_file = s.file;
    m_cached = s.cached;
    m_script = s.script;
    m_scriptLine = s.line;
    // Puts the outer script back at its next line or record.
    std::fseek(m_file, s.position, SEEK_SET);
  } else {
    m_file = nullptr;
    m_cached = 0;
    // With no script name, errors from typed lines are not noted as script faults.
    m_script.clear();
  }
  return ran;
}

// A line longer than the buffer is reported and skipped whole, never split
// into two commands. 1 when a line was read; ended is set at end of file.
int CQInterp::ReadTextLine(FILE* file, bool* ended) {
  if (!std::fgets(m_text, sizeof m_text, file)) {
    *ended = true;
    return 0;
  }
  const size_t n = std::strlen(m_text);
  if (n > 0 && m_text[n - 1] == '\n') return 1;
  // A short read without a line end is the file's last line; it still runs before RunStream stops.
  if (n < QINTERP_LINE_SIZE) {
    *ended = true;
    return 1;
  }
  int c;
  // Reads off the rest of the long line, so that its tail is not taken for a command.
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
  if (c == EOF) *ended = true;
  ReportError("Interp: line longer than %d characters skipped: %.40s...\n", QINTERP_LINE_SIZE - 1, m_text);
  m_text[0] = '\0';
  return 1;
}

// A token record of the cache: 1 when one was read into the token table, 0
// at the script's end or on a damaged record (reported).
int CQInterp::ReadRecord(FILE* file, bool* ended) {
  *ended = true;
  uint8_t word[4];
  if (std::fread(word, 1, 4, file) != 4) {
    ReportError("Interp: the script cache %s ends inside a script\n", m_cacheName.c_str());
    return 0;
  }
  // A record is a byte length, a token count, then the tokens, each ended by a zero byte. Length 0
  // marks the script's end.
  const uint32_t length = qbytes::GetU32(word);
  if (length == 0) return 0;
  uint8_t countWord[4];
  // The length is checked before the read, since it bounds what goes into m_record.
  if (length > QINTERP_CACHE_MAX_RECORD || std::fread(countWord, 1, 4, file) != 4 ||
      std::fread(m_record, 1, length, file) != length) {
    ReportError("Interp: damaged token record in the script cache %s\n", m_cacheName.c_str());
    return 0;
  }
  const uint32_t count = qbytes::GetU32(countWord);
  m_record[length] = '\0';
  uint32_t found = 0;
  // For "set", "A", "TRUE" the length is 11 and the tokens start at 0, 4 and 6; the extra
  // terminator set above stops strlen at the record's end. Tokens past the table are still
  // counted, so the check below rejects the record.
  for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(std::strlen(m_record + at)) + 1) {
    if (found < QINTERP_MAX_TOKENS) m_tokens[found] = m_record + at;
    ++found;
  }
  if (count != found || count == 0 || count > QINTERP_MAX_TOKENS || m_record[length - 1] != '\0') {
    ReportError("Interp: damaged token record in the script cache %s\n", m_cacheName.c_str());
    return 0;
  }
  m_tokenCount = static_cast<int>(count);
  // Messages show the tokens joined by single spaces, as the cache holds no source line.
  m_lineText.clear();
  for (uint32_t i = 0; i < count; ++i) {
    if (i) m_lineText += ' ';
    m_lineText += m_tokens[i];
  }
  *ended = false;
  return 1;
}

int CQInterp::RunStream(FILE* file, int cached) {
  m_file = file;
  m_cached = cached;
  for (;;) {
    bool ended = false;
    int go = 1;
    // Counts lines in a text script but records in a cached one, so fault numbers can differ
    // between the two.
    ++m_scriptLine;
    if (cached) {
      if (!ReadRecord(file, &ended)) break;
      // Execute does this setup for text lines; cached records bypass it.
      m_errorFlag = m_unrecognised = m_stop = 0;
      m_args.clear();
      m_nextArg = 1;
      go = ExecuteTokens();
    } else {
      if (!ReadTextLine(file, &ended)) break;
      if (m_text[0]) go = Execute(m_text);
    }
    if (!go || ended) break;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The cache.

void CQInterp::CloseCache() {
  if (m_cache) std::fclose(m_cache);
  m_cache = nullptr;
  m_entries.clear();
}

int CQInterp::OpenCache() {
  // Once open, the cache is not validated as a whole again; FindInCache still checks the one
  // script it is asked for.
  if (m_cache) return 1;
  if (m_cacheName.empty()) return 0;
  if (!m_searchPath && !m_searchText.empty()) m_searchPath = qUtlPathNew(m_searchText.c_str());
  const char* resolved = m_searchPath ? qUtlPathResolve(m_searchPath, m_cacheName.c_str()) : nullptr;
  FILE* f = platFileOpen(resolved ? resolved : m_cacheName.c_str(), "rb");
  if (!f) return 0;
  uint8_t header[QINTERP_CACHE_HEADER];
  bool ok = std::fread(header, 1, sizeof header, f) == sizeof header && qbytes::GetU32(header) == QINTERP_CACHE_MAGIC &&
            qbytes::GetU32(header + 4) == QINTERP_CACHE_VERSION;
  const uint32_t count = ok ? qbytes::GetU32(header + 8) : 0;
  const int64_t size = qUtlFileSize(f);
  // Computed in 64 bits so a huge count cannot wrap around and pass; the table must fit in the
  // file before entries are read.
  ok = ok && static_cast<uint64_t>(count) * QINTERP_CACHE_ENTRY + QINTERP_CACHE_HEADER <= static_cast<uint64_t>(size);
  std::vector<CacheEntry> entries;
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint8_t raw[QINTERP_CACHE_ENTRY];
    ok = std::fread(raw, 1, sizeof raw, f) == sizeof raw;
    CacheEntry e{};
    std::memcpy(e.path, raw, QINTERP_CACHE_PATH);
    e.time = qbytes::GetU32(raw + QINTERP_CACHE_PATH);
    e.offset = qbytes::GetU32(raw + QINTERP_CACHE_PATH + 4);
    ok = ok && e.offset < size;
    // A script changed since it was tokenised makes the whole cache stale.
    const uint32_t now = qInterpScriptTime(e.path);
    // Any difference in time counts here, older or newer. A time of 0 is let through, so cached
    // scripts can run without their text files.
    if (ok && now != 0 && now != e.time) ok = false;
    entries.push_back(e);
  }
  if (!ok) {
    std::fclose(f);
    return 0;
  }
  // The members are set only after every entry passed, so a rejected cache leaves none behind.
  m_cache = f;
  m_entries = std::move(entries);
  return 1;
}

FILE* CQInterp::FindInCache(const char* path) {
  if (!m_cache || !path) return nullptr;
  for (const CacheEntry& e : m_entries) {
    if (strcasecmp(e.path, path) != 0) continue;
    const uint32_t now = qInterpScriptTime(path);
    // A script edited since the cache was opened is refused here, and RunFile reads its text.
    if (now != 0 && now > e.time) return nullptr;
    // The shared handle is returned placed at the script's first record; the caller must not close
    // it.
    return std::fseek(m_cache, static_cast<long>(e.offset), SEEK_SET) == 0 ? m_cache : nullptr;
  }
  return nullptr;
}
