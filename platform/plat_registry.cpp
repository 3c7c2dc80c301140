// The registry stand-in: two roots of keys and typed values, each kept in a
// text file that is replaced atomically on every change.
//
// File format, one item per line:
//   ; comment
//   [SOFTWARE\Maker\Product\1.0]       a key; the values below belong to it
//   "Name"="text"                      a string with its terminating NUL
//   "Name"=dword:0000002a              a four-byte DWORD
//   "Name"=hex:01,02,ff                binary bytes
//   "Name"=hex(7):41,00,00             any other type or size, as bytes
// Quoted names and texts escape \" \\ and any other byte as \xHH.
#include "plat_registry.h"

#include "plat_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Keeps two sets of keys and typed values in memory as a cache of two text files, and gives
// callers handles that name a key by its path. Reads go through LoadRoot, which parses a file
// again when its identity on disk has changed. Changes go through ModifyRoot, which takes a lock
// file, edits a copy of the current contents, replaces the file and then updates the cache.
// s_mutex guards the cache between threads and must be held around both functions. A handle holds
// no pointer into the cache, so a reload does not invalidate it.
struct PlatRegKey {
  PlatRegRoot root;
  std::string folded;   // normalised path in lower case: the key's identity
  std::string path;     // the spelling it was opened with
  int access;
};

namespace {

// Store files larger than this are read only up to here; the rest counts as damage.
constexpr size_t kMaxStoreFile = 64u << 20;

struct Value {
  std::string name;
  uint32_t type = PLAT_REG_NONE;
  std::vector<uint8_t> data;
};

// The values stay in the order they were added or read. PutValue keeps their names unique
// regardless of letter case, so lookups can stop at the first match.
struct Key {
  std::string path;
  std::vector<Value> values;
};

using Root = std::map<std::string, Key>;  // by folded path

// A snapshot of stat results. The mode is kept for ReadOnly and left out of SameFile, because a
// permission change does not alter the contents.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  mode_t mode = 0;
};

// The file name is part of the cache state because the store folder is worked out from the
// environment on each call and may change while the program runs.
struct Cache {
  std::string file;
  FileId id;
  bool loaded = false;
  Root root;
};

std::mutex s_mutex;
// Indexed by PlatRegRoot, so a root must pass ValidRoot before it gets here.
Cache s_cache[2];

const char* RootName(PlatRegRoot root) { return root == PLAT_REG_USER ? "user" : "machine"; }

// Folds ASCII letters only, independent of the locale. Bytes of multi-byte characters pass through
// unchanged, so accented letters still differ by case.
std::string Fold(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ValidRoot(int root) { return root == PLAT_REG_USER || root == PLAT_REG_MACHINE; }

// Joins the non-empty components of a backslash path; false for a component
// that the file format cannot hold (control characters, brackets).
bool NormalisePath(const char* path, std::string* out) {
  out->clear();
  // A null path gives the empty path, which stands for the root itself. Surplus backslashes vanish
  // too: "\SOFTWARE\\Maker\" becomes "SOFTWARE\Maker".
  if (!path) return true;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) {
        if (!out->empty()) *out += '\\';
        *out += part;
        part.clear();
      }
      if (*p == '\0') return true;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f || c == '[' || c == ']') return false;
    part += *p;
  }
}

// ---- text form ----

constexpr char kHex[] = "0123456789abcdef";

// Escaping control bytes also keeps a line break inside a name or text from ending the line, which
// the line-based parser relies on.
void AppendQuoted(std::string* out, const uint8_t* bytes, size_t n) {
  *out += '"';
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      *out += static_cast<char>(c);
    } else {
      *out += "\\x";
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    }
  }
  *out += '"';
}

void AppendHexList(std::string* out, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) *out += ',';
    *out += kHex[data[i] >> 4];
    *out += kHex[data[i] & 15];
  }
}

// The quoted form drops the final NUL and the parser adds one back, so it suits only data with
// exactly one NUL, at the end. A string with no terminator or with an inner NUL is written as
// hex(1) and keeps its exact bytes.
bool IsPlainString(const Value& v) {
  if (v.type != PLAT_REG_SZ || v.data.empty() || v.data.back() != 0) return false;
  return std::memchr(v.data.data(), 0, v.data.size() - 1) == nullptr;
}

void AppendValue(std::string* out, const Value& v) {
  AppendQuoted(out, reinterpret_cast<const uint8_t*>(v.name.data()), v.name.size());
  *out += '=';
  char buf[32];
  if (v.type == PLAT_REG_DWORD && v.data.size() == 4) {
    // The first byte is the lowest: 2a 00 00 00 prints as 0000002a. The cast on the top byte
    // avoids shifting into the sign bit of an int.
    uint32_t d = v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    *out += buf;
  } else if (IsPlainString(v)) {
    AppendQuoted(out, v.data.data(), v.data.size() - 1);
  } else {
    if (v.type == PLAT_REG_BINARY) {
      *out += "hex:";
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      *out += buf;
    }
    AppendHexList(out, v.data);
  }
  *out += '\n';
}

std::string Serialise(PlatRegRoot which, const Root& root) {
  std::string out = "; Registry store, ";
  out += RootName(which);
  out += " root. Written by the program; lines it cannot read are dropped.\n";
  for (const auto& [folded, key] : root) {
    out += '[';
    out += key.path;
    out += "]\n";
    for (const Value& v : key.values) AppendValue(&out, v);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[*pos] == '"'; leaves *pos after the closing quote.
bool ParseQuoted(const std::string& s, size_t* pos, std::string* out) {
  out->clear();
  size_t i = *pos;
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] == '"' || s[i] == '\\') {
      *out += s[i];
    } else if (s[i] == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      *out += static_cast<char>(HexDigit(s[i + 1]) << 4 | HexDigit(s[i + 2]));
      // Skips the two digits; the loop's own step then moves past the second one, so \x41 adds a
      // single 'A'.
      i += 2;
    } else {
      return false;
    }
  }
  return false;
}

bool ParseHexList(const std::string& s, size_t pos, std::vector<uint8_t>* out) {
  out->clear();
  // An empty list is valid and gives a value of zero bytes, matching what AppendHexList writes for
  // one.
  if (pos == s.size()) return true;
  while (true) {
    if (pos + 2 > s.size()) return false;
    int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
    if (out->size() > PLAT_REG_MAX_VALUE) return false;
    pos += 2;
    if (pos == s.size()) return true;
    // After a comma another byte must follow: "01,02" gives two bytes, while "01," fails at the
    // length test on the next round.
    if (s[pos++] != ',') return false;
  }
}

// Both callers pass a limit of 8 digits, which fills 32 bits without overflow. A ninth digit stays
// unread, and the caller then rejects the line because something unexpected follows the number.
bool ParseHexNumber(const std::string& s, size_t* pos, size_t maxDigits, uint32_t* out) {
  size_t start = *pos;
  uint32_t v = 0;
  while (*pos < s.size() && HexDigit(s[*pos]) >= 0 && *pos - start < maxDigits) {
    v = v << 4 | static_cast<uint32_t>(HexDigit(s[*pos]));
    ++*pos;
  }
  *out = v;
  return *pos > start;
}

bool ParseValueLine(const std::string& line, Value* v) {
  size_t pos = 0;
  if (!ParseQuoted(line, &pos, &v->name)) return false;
  if (pos >= line.size() || line[pos++] != '=') return false;
  if (pos < line.size() && line[pos] == '"') {
    std::string text;
    if (!ParseQuoted(line, &pos, &text) || pos != line.size()) return false;
    v->type = PLAT_REG_SZ;
    v->data.assign(text.begin(), text.end());
    // Restores the terminator that AppendValue left out; it counts towards the size limit, as it
    // does in platRegSetValue.
    v->data.push_back(0);
    return v->data.size() <= PLAT_REG_MAX_VALUE;
  }
  // Nothing may follow the '=', leaving pos equal to the line's length; compare accepts that
  // position and simply finds no match.
  if (line.compare(pos, 6, "dword:") == 0) {
    pos += 6;
    uint32_t d;
    if (!ParseHexNumber(line, &pos, 8, &d) || pos != line.size()) return false;
    v->type = PLAT_REG_DWORD;
    v->data = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
               static_cast<uint8_t>(d >> 24)};
    return true;
  }
  if (line.compare(pos, 4, "hex:") == 0) {
    v->type = PLAT_REG_BINARY;
    return ParseHexList(line, pos + 4, &v->data);
  }
  if (line.compare(pos, 4, "hex(") == 0) {
    pos += 4;
    if (!ParseHexNumber(line, &pos, 8, &v->type)) return false;
    if (line.compare(pos, 2, "):") != 0) return false;
    return ParseHexList(line, pos + 2, &v->data);
  }
  return false;
}

void AddKeyWithParents(Root* root, const std::string& path) {
  size_t end = 0;
  while (true) {
    end = path.find('\\', end);
    std::string prefix = end == std::string::npos ? path : path.substr(0, end);
    // For "A\B\C" this visits "A", "A\B" and "A\B\C". An existing key is left alone, so the
    // spelling it was first added with is the one that is kept.
    auto [it, added] = root->try_emplace(Fold(prefix));
    if (added) it->second.path = prefix;
    if (end == std::string::npos) return;
    ++end;
  }
}

void PutValue(Key* key, Value v) {
  std::string folded = Fold(v.name);
  for (Value& old : key->values) {
    // A replaced value keeps its place and the spelling of its old name; just the type and data
    // change. In a file that repeats a name, the later line therefore wins.
    if (Fold(old.name) == folded) {
      old.type = v.type;
      old.data = std::move(v.data);
      return;
    }
  }
  key->values.push_back(std::move(v));
}

// Reads every line that makes sense; counts the others.
void ParseStore(const std::string& text, Root* root, int* badLines, int* firstBad) {
  Key* current = nullptr;
  bool inBadKey = false;
  size_t pos = 0;
  int lineNo = 0;
  auto bad = [&](int n) {
    if ((*badLines)++ == 0) *firstBad = n;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Blanks around an item are a hand edit's indentation, not part of it.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t lead = line.find_first_not_of(" \t");
    line.erase(0, lead == std::string::npos ? line.size() : lead);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::string path;
      if (line.back() == ']' && NormalisePath(line.substr(1, line.size() - 2).c_str(), &path)) {
        // A heading that appears twice leads back to the same key, so the values of both sections
        // are merged.
        AddKeyWithParents(root, path);
        current = &(*root)[Fold(path)];
        inBadKey = false;
      } else {
        bad(lineNo);
        current = nullptr;
        inBadKey = true;  // its values have no key to go to
      }
      continue;
    }
    Value v;
    if (line[0] == '"' && ParseValueLine(line, &v)) {
      if (current) PutValue(current, std::move(v));
      else if (!inBadKey) bad(lineNo);
      continue;
    }
    bad(lineNo);
  }
}

// ---- files ----

std::string StoreFile(PlatRegRoot root) { return platRegStoreDir() + RootName(root) + ".reg"; }

FileId Identify(const std::string& file) {
  FileId id;
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  id.mode = st.st_mode;
  return id;
}

// Replacing the file by rename normally gives it a new inode, so a change is noticed even when
// size and time happen to match.
bool SameFile(const FileId& a, const FileId& b) {
  return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

std::string ReadWhole(const std::string& file, bool* truncated) {
  std::string text;
  *truncated = false;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (text.size() + n > kMaxStoreFile) {
      // Takes just enough of this block to reach the limit exactly, so the text never grows beyond
      // kMaxStoreFile.
      text.append(buf, kMaxStoreFile - text.size());
      *truncated = true;
      break;
    }
    text.append(buf, n);
  }
  std::fclose(f);
  return text;
}

// The root as its file now holds it; parsed again only when the file changed.
Root& LoadRoot(PlatRegRoot which) {
  Cache& c = s_cache[which];
  std::string file = StoreFile(which);
  FileId id = Identify(file);
  if (c.loaded && c.file == file && SameFile(c.id, id)) return c.root;
  c.file = file;
  // The identity is taken before the file is read. If the file is replaced in between, the stored
  // identity is the older one and the next call parses again.
  c.id = id;
  // Set for a missing file as well, which counts as an empty root. It also keeps a damaged file
  // from being reported again until its identity changes.
  c.loaded = true;
  c.root.clear();
  if (!id.exists) return c.root;
  bool truncated;
  std::string text = ReadWhole(file, &truncated);
  // The program ends every line it writes: a file that stops inside a line
  // was cut short (a full disk, a copy broken off), and that line's value may
  // be cut too, so it is not taken.
  if (text.empty()) {
    std::fprintf(stderr, "registry: %s is empty: its settings take their defaults\n", file.c_str());
  } else if (!truncated && text.back() != '\n') {
    const size_t cut = text.rfind('\n');
    const long line = std::count(text.begin(), text.end(), '\n') + 1;
    text.erase(cut == std::string::npos ? 0 : cut + 1);
    std::fprintf(stderr, "registry: %s is cut short inside line %ld: that line is ignored\n", file.c_str(), line);
  }
  int badLines = 0, firstBad = 0;
  ParseStore(text, &c.root, &badLines, &firstBad);
  if (badLines)
    std::fprintf(stderr, "registry: %s: %d damaged line(s) ignored, the first at line %d\n", file.c_str(),
                 badLines, firstBad);
  if (truncated)
    std::fprintf(stderr, "registry: %s: larger than %zu bytes, the rest ignored\n", file.c_str(), kMaxStoreFile);
  return c.root;
}

// Renaming over a file needs rights on the folder, not on the file, so the write bits have to be
// tested explicitly. The test looks at the mode and not at the user, so it also holds for a
// superuser. A missing file counts as writable.
bool ReadOnly(PlatRegRoot which) {
  FileId id = Identify(StoreFile(which));
  return id.exists && (id.mode & 0222) == 0;
}

int WriteErrorCode(int err) {
  return (err == EACCES || err == EPERM || err == EROFS) ? PLAT_REG_ACCESS_DENIED : PLAT_REG_WRITE_FAILED;
}

// A write may take just part of the text, so the loop continues from where it stopped. A signal is
// retried, and a result of zero counts as failure so that the loop cannot spin.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the root's file: the new text goes to a temporary file that is
// flushed to the disk and then renamed over the old one.
int ReplaceFile(PlatRegRoot which, const Root& root) {
  std::string file = StoreFile(which);
  // The temporary file sits beside the target because rename cannot cross file systems. Its name
  // is fixed, so the caller must hold the StoreLock to keep two writers from sharing it.
  std::string temp = file + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return WriteErrorCode(errno);
  // The flush has to come before the rename; otherwise a crash could leave the new name pointing
  // at data that never reached the disk.
  bool ok = WriteAll(fd, Serialise(which, root)) && ::fsync(fd) == 0;
  // Saved at once, because the close and unlink calls below may overwrite errno.
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return WriteErrorCode(err);
  }
  // Flushing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here does not change the result.
  int dir = ::open(platRegStoreDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return PLAT_REG_OK;
}

// Serialises writers of all processes that share the store folder.
class StoreLock {
public:
  // The folder must exist before the lock file can be opened in it. The lock sits on a file of its
  // own because the store file is replaced at each write, and a lock on it would stay with the old
  // inode.
  StoreLock() {
    std::string dir = platRegStoreDir();
    platDirCreate(dir.c_str());
    m_fd = ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0)
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~StoreLock() {
    // Closing the descriptor releases the lock, and the system does the same when the process
    // dies, so the lock file itself can stay behind.
    if (m_fd >= 0) ::close(m_fd);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

private:
  int m_fd = -1;
};

// Applies a change to the root as the file holds it now and writes the result.
// The change returns false when it found nothing to write.
template <typename Change>
int ModifyRoot(PlatRegRoot which, Change change) {
  // Tested before the change runs, so a read-only root refuses even a change that would find
  // nothing to write, such as creating a key that already exists.
  if (ReadOnly(which)) return PLAT_REG_ACCESS_DENIED;
  StoreLock lock;
  // Loaded after the lock is taken, so changes that another process has just written are included
  // and not overwritten. It is a copy: if the write fails, the cache still matches the file.
  Root root = LoadRoot(which);
  if (!change(root)) return PLAT_REG_OK;
  int rc = ReplaceFile(which, root);
  if (rc == PLAT_REG_OK) {
    Cache& c = s_cache[which];
    c.file = StoreFile(which);
    // Recording the new file's identity, still under the lock, spares the next read from parsing
    // what was just written.
    c.id = Identify(c.file);
    c.root = std::move(root);
    c.loaded = true;
  }
  return rc;
}

PlatRegKey* NewHandle(PlatRegRoot root, const std::string& path, int access) {
  return new PlatRegKey{root, Fold(path), path, access};
}

}  // namespace

std::string platRegStoreDir() {
  std::string dir;
  const char* env = std::getenv("VXA_REGISTRY_DIR");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (env && *env) dir = env;
  else if (xdg && *xdg) dir = std::string(xdg) + "/vxa-registry";
  else if (home && *home) dir = std::string(home) + "/.config/vxa-registry";
  else dir = platTempDir() + "vxa-registry";
  // All four branches leave dir non-empty, which back() requires.
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string platRegStoreFile(PlatRegRoot root) {
  return ValidRoot(root) ? StoreFile(root) : std::string();
}

int platRegOpenKey(PlatRegRoot root, const char* path, int access, PlatRegKey** key) {
  if (!key) return PLAT_REG_INVALID;
  *key = nullptr;
  std::string norm;
  if (!ValidRoot(root) || !NormalisePath(path, &norm)) return PLAT_REG_INVALID;
  // Access must be one or both of the two flags; zero and unknown bits are refused.
  if ((access & (PLAT_REG_READ | PLAT_REG_WRITE)) == 0 || (access & ~(PLAT_REG_READ | PLAT_REG_WRITE)))
    return PLAT_REG_INVALID;
  std::lock_guard<std::mutex> guard(s_mutex);
  Root& r = LoadRoot(root);
  auto it = r.find(Fold(norm));
  // The root itself may have no entry in the map, for example in a new store, yet it can still be
  // opened.
  if (it == r.end() && !norm.empty()) return PLAT_REG_NOT_FOUND;
  if ((access & PLAT_REG_WRITE) && ReadOnly(root)) return PLAT_REG_ACCESS_DENIED;
  *key = NewHandle(root, it == r.end() ? norm : it->second.path, access);
  return PLAT_REG_OK;
}

int platRegCreateKey(PlatRegRoot root, const char* path, PlatRegKey** key) {
  if (!key) return PLAT_REG_INVALID;
  *key = nullptr;
  std::string norm;
  if (!ValidRoot(root) || !NormalisePath(path, &norm)) return PLAT_REG_INVALID;
  std::lock_guard<std::mutex> guard(s_mutex);
  std::string spelling = norm;
  int rc = ModifyRoot(root, [&](Root& r) {
    auto it = r.find(Fold(norm));
    // Returning false ends ModifyRoot with success and no write. The handle then carries the
    // spelling the key already had.
    if (it != r.end() || norm.empty()) {
      if (it != r.end()) spelling = it->second.path;
      return false;
    }
    AddKeyWithParents(&r, norm);
    return true;
  });
  if (rc != PLAT_REG_OK) return rc;
  *key = NewHandle(root, spelling, PLAT_REG_READ | PLAT_REG_WRITE);
  return PLAT_REG_OK;
}

void platRegCloseKey(PlatRegKey* key) { delete key; }

int platRegQueryValue(PlatRegKey* key, const char* name, uint32_t* type, void* data, uint32_t* size) {
  if (!key || (data && !size)) return PLAT_REG_INVALID;
  if (!(key->access & PLAT_REG_READ)) return PLAT_REG_ACCESS_DENIED;
  std::lock_guard<std::mutex> guard(s_mutex);
  Root& r = LoadRoot(key->root);
  // Looked up afresh on each call, so a handle whose key has disappeared from the file gives
  // PLAT_REG_NOT_FOUND.
  auto it = r.find(key->folded);
  if (it == r.end()) return PLAT_REG_NOT_FOUND;
  std::string folded = Fold(name ? name : "");
  for (const Value& v : it->second.values) {
    if (Fold(v.name) != folded) continue;
    uint32_t stored = static_cast<uint32_t>(v.data.size());
    // Filled in before the size check, so the caller learns the type even when the buffer is too
    // small.
    if (type) *type = v.type;
    if (data && *size < stored) {
      *size = stored;
      return PLAT_REG_MORE_DATA;
    }
    // A null data skips both the size check and the copy, so a first call can ask for the size
    // alone. An empty value skips memcpy, as its vector may have no storage.
    if (data && stored) std::memcpy(data, v.data.data(), stored);
    if (size) *size = stored;
    return PLAT_REG_OK;
  }
  return PLAT_REG_NOT_FOUND;
}

int platRegSetValue(PlatRegKey* key, const char* name, uint32_t type, const void* data, uint32_t size) {
  if (!key || (size && !data) || size > PLAT_REG_MAX_VALUE) return PLAT_REG_INVALID;
  if (!(key->access & PLAT_REG_WRITE)) return PLAT_REG_ACCESS_DENIED;
  Value v;
  v.name = name ? name : "";
  v.type = type;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied before the mutex is taken, which keeps the wait of other threads shorter.
  v.data.assign(bytes, bytes + size);
  std::lock_guard<std::mutex> guard(s_mutex);
  return ModifyRoot(key->root, [&](Root& r) {
    // A handle keeps its key even when another process rewrote the file without it.
    if (!key->path.empty()) AddKeyWithParents(&r, key->path);
    // For the root itself no key was added above, so the subscript creates the entry with an empty
    // path. It is written as "[]", which the parser reads back as the root.
    PutValue(&r[key->folded], std::move(v));
    // Reports a change even when the stored value was identical, so the file is rewritten on each
    // successful call.
    return true;
  });
}
