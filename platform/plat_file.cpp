// Files and paths: Windows-style relative names mapped onto the host's file system.
#include "plat_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Functions that take a path pass it through platPathMap, which turns backslashes into slashes and
// fits letter case to the folders on disk, and hand the result to the POSIX or stdio call. Nothing
// is cached, so a name is looked up afresh on each call. The state shared here is the pair of
// paths that platStreamReopen records and platStreamPath reads, under one mutex.
bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case, or `name` itself.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  // The given spelling is the fallback, so a file that is about to be created keeps the name the
  // caller chose.
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string platPathMap(const char* path) {
  if (!path) return {};
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  // An exact hit skips the walk and also wins over names that differ only in case.
  if (p.empty() || Exists(p)) return p;

  // Walk the components; each missing one is looked up ignoring case.
  std::string out;
  size_t pos = 0;
  if (p[0] == '/') {
    out = "/";
    pos = 1;
  }
  // With data/a.txt on disk, "DATA\A.TXT" becomes "data", then "data/", then "data/a.txt". Empty
  // components are dropped, so "a//b" gives "a/b", while a trailing slash survives.
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string comp = p.substr(pos, next - pos);
    if (!comp.empty()) {
      std::string candidate = out + comp;
      if (comp != "." && comp != ".." && !Exists(candidate))
        candidate = out + FindIgnoringCase(out, comp);
      out = candidate;
      if (next < p.size()) out += '/';
    }
    pos = next + 1;
  }
  return out;
}

FILE* platFileOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(platPathMap(path).c_str(), mode);
}

bool platFileExists(const char* path) { return path && Exists(platPathMap(path)); }

bool platFileIsDir(const char* path) {
  struct stat st;
  return path && ::stat(platPathMap(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t platFileSizeOf(const char* path) {
  struct stat st;
  if (!path || ::stat(platPathMap(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool platFileRemove(const char* path) { return path && ::unlink(platPathMap(path).c_str()) == 0; }

bool platFileRename(const char* from, const char* to) {
  return from && to && ::rename(platPathMap(from).c_str(), platPathMap(to).c_str()) == 0;
}

bool platDirCreate(const char* path) {
  if (!path) return false;
  std::string p = platPathMap(path);
  // Each prefix that ends at a slash or at the end is made in turn: "a/b" makes "a", then "a/b".
  // Starting at 1 keeps the leading slash of an absolute path from giving an empty prefix.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      std::string part = p.substr(0, i);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  // EEXIST also comes back for a plain file of that name, so the final check decides.
  return platFileIsDir(p.c_str());
}

int platDirMake(const char* path) {
  if (!path || !*path) return ENOENT;
  return ::mkdir(platPathMap(path).c_str(), 0755) == 0 ? 0 : errno;
}

int64_t platFileModTime(const char* path) {
  struct stat st;
  if (!path || ::stat(platPathMap(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtime);
}

std::string platTempDir() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string platProgramDir() {
  std::vector<char> buf(4096);
  // readlink does not terminate the text, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string exe(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

namespace {
std::mutex s_streamPathsMutex;
std::string s_streamPaths[2];   // standard output, standard error

std::string* StreamPathSlot(FILE* stream) {
  if (stream == stdout) return &s_streamPaths[0];
  if (stream == stderr) return &s_streamPaths[1];
  return nullptr;
}
}  // namespace

bool platStreamReopen(FILE* stream, const char* path, const char* mode) {
  if (!stream || !path || !mode) return false;
  // The file is opened first and then put under the stream, so a file that
  // cannot be opened leaves the stream as it was.
  int flags = O_WRONLY | O_CREAT | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
  const std::string hostPath = platPathMap(path);
  int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Text still buffered must reach the old destination before the descriptor is replaced.
  std::fflush(stream);
  bool ok = ::dup2(fd, ::fileno(stream)) >= 0;
  ::close(fd);
  std::clearerr(stream);
  // Only a successful change on standard output or standard error is recorded; another stream has
  // no slot.
  if (std::string* slot = StreamPathSlot(stream); ok && slot) {
    std::lock_guard<std::mutex> lock(s_streamPathsMutex);
    *slot = hostPath;
  }
  return ok;
}

std::string platStreamPath(FILE* stream) {
  std::lock_guard<std::mutex> lock(s_streamPathsMutex);
  const std::string* slot = StreamPathSlot(stream);
  return slot ? *slot : std::string();
}
