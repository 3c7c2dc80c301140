// qar: creates, lists and extracts archive files (.qbd) with the engine's own
// archive code.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat_file.h"
#include "qArchive.h"
#include "tool_util.h"

namespace {

// Runs one of three subcommands on a CQarArchive and turns the outcome into an exit code: 0 for
// success, 1 for a failure, 2 for wrong usage. Create checks all entry names first and then packs
// the files one after another; Extract puts a stored name through the same check before it becomes
// part of a path. Refuse and Error print a message and hand back false or 1, so a failing step can
// report and return in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: qar create OUT.qbd [NAME=]FILE...   pack files (entry name: the file's\n"
               "                                          base name unless NAME= is given)\n"
               "       qar list IN.qbd                     print name and size of each entry\n"
               "       qar extract IN.qbd NAME OUT         write one entry to the file OUT, or\n"
               "                                          into OUT/<entry name> when OUT is a folder\n");
  return 2;
}

bool Refuse(const std::string& message) {
  std::fprintf(stderr, "qar: %s\n", message.c_str());
  return false;
}

int Error(const std::string& message) {
  Refuse(message);
  return 1;
}

// An entry name is a bare file name that fits its 64-byte field: no folders, no
// control characters, so that extracting it can never write outside the target.
bool CheckEntryName(const std::string& name, std::string* why) {
  // "." and ".." contain no forbidden character but name folders, so they need a test of their
  // own.
  if (name.empty() || name == "." || name == "..") {
    *why = "empty or not a file name";
  } else if (name.size() > QAR_NAME_SIZE) {
    *why = "longer than 64 characters";
  } else {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, aren't taken for negative values
    // below 0x20.
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
        *why = "holds a folder separator or a control character";
        return false;
      }
    return true;
  }
  return false;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A name of the full 64 characters leaves no room for a terminating zero, so the length is bounded
// by the field.
std::string StoredName(const CQarEntry& e) { return std::string(e.name, strnlen(e.name, QAR_NAME_SIZE)); }

struct Input {
  std::string name;
  std::string path;
};

// Fills the list in argument order and stops at the first bad or repeated name.
bool ParseInputs(int count, char** args, std::vector<Input>* inputs) {
  for (int i = 0; i < count; ++i) {
    std::string arg = args[i];
    // The first '=' splits: "a=b=c" stores file "b=c" as "a". A path that itself holds a '='
    // therefore needs an explicit NAME= in front.
    size_t eq = arg.find('=');
    Input in;
    if (eq != std::string::npos) {
      in.name = arg.substr(0, eq);
      in.path = arg.substr(eq + 1);
    } else {
      in.path = arg;
      size_t slash = arg.rfind('/');
      in.name = slash == std::string::npos ? arg : arg.substr(slash + 1);
    }
    std::string why;
    if (!CheckEntryName(in.name, &why)) return Refuse("entry name '" + in.name + "' " + why);
    for (const Input& other : *inputs)
      if (SameNameIgnoringCase(other.name, in.name))
        return Refuse("entry name '" + in.name + "' given twice (names ignore letter case)");
    inputs->push_back(in);
  }
  return true;
}

// Loads the whole file into memory and hands it over as one entry.
bool AddFile(CQarArchive* archive, const Input& in) {
  std::string data, error;
  if (!toolReadFile(in.path, &data, &error)) return Refuse(error);
  // Must come before the cast to 32 bits, which would turn a size of 4294967296 into 0.
  if (data.size() > UINT32_MAX) return Refuse(in.path + ": larger than 4 GB");
  return archive->AddEntry(in.name.c_str(), data.data(), static_cast<uint32_t>(data.size())) ||
         Refuse("cannot add " + in.path);
}

// The archive is written under a temporary name and renamed when complete.
int Create(const char* out, int count, char** args) {
  // Parsed before anything is created, so a bad argument leaves no file behind.
  std::vector<Input> inputs;
  if (!ParseInputs(count, args, &inputs)) return 1;
  std::string temp = toolTempName(out);
  CQarArchive archive;
  if (!archive.Create(temp.c_str())) return Error(std::string("cannot create ") + out);
  bool ok = true;
  for (size_t i = 0; ok && i < inputs.size(); ++i) ok = AddFile(&archive, inputs[i]);
  // Close stands first so that it runs even after a failed AddFile; with the operands swapped, the
  // && would skip it. The file is thus closed before it is renamed or removed.
  ok = archive.Close() && ok;
  if (ok && platFileRename(temp.c_str(), out)) return 0;
  platFileRemove(temp.c_str());
  return Error(std::string("cannot write ") + out);
}

// Replaces control characters with '?', one for one. A tab or line break in a stored name would
// otherwise break the one-line, tab-separated listing.
std::string Printable(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return s;
}

int List(const char* in) {
  CQarArchive archive;
  if (!archive.OpenRead(in)) return Error(std::string("cannot read the archive ") + in);
  for (int i = 0; i < archive.GetCount(); ++i) {
    const CQarEntry* e = archive.GetEntry(i);
    std::printf("%s\t%u\n", Printable(StoredName(*e)).c_str(), e->size);
  }
  // Output is buffered, so a write error such as a full disk may only show at the flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Follows symbolic links, so a link to a folder counts as one; a path that doesn't exist gives
// false.
bool IsFolder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int Extract(const char* in, const char* name, const char* out) {
  CQarArchive archive;
  if (!archive.OpenRead(in)) return Error(std::string("cannot read the archive ") + in);
  int index = archive.FindEntry(name);
  if (index < 0) return Error(std::string("no entry ") + name + " in " + in);
  std::string target = out;
  if (IsFolder(out)) {
    // The path is built from the name in the archive, not the one typed, and an archive may hold
    // any bytes there. A stored "../x" is refused for its slash.
    std::string stored = StoredName(*archive.GetEntry(index)), why;
    if (!CheckEntryName(stored, &why))
      return Error("refusing entry name '" + Printable(stored) + "': " + why);
    target += "/" + stored;
  }
  uint32_t size = 0;
  // Called twice: without a buffer to learn the size, then with a buffer of that size. The second
  // result decides.
  archive.ReadEntry(index, nullptr, &size);
  std::vector<char> data(size);
  if (archive.ReadEntry(index, data.data(), &size) != QAR_OK)
    return Error(std::string("cannot read entry ") + name);
  std::string error;
  if (!toolWriteFile(target, data.data(), data.size(), &error)) return Error(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolReportTraces("qar");
  // Everything after OUT.qbd is passed on as inputs; the other two commands take an exact number
  // of arguments.
  if (argc >= 3 && std::strcmp(argv[1], "create") == 0) return Create(argv[2], argc - 3, argv + 3);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3], argv[4]);
  return Usage();
}
