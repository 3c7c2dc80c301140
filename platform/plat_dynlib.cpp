// Shared libraries by name, and the message table of the localisation library.
#include "plat_dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "plat_file.h"

struct PlatLib {
  void* handle;
};

namespace {

// "Name.dll" (any case of the extension) -> "<program folder>/Name.so".
std::string HostLibraryPath(const char* name) {
  std::string base(name);
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  if (base.size() > 4 && strcasecmp(base.c_str() + base.size() - 4, ".dll") == 0)
    base.resize(base.size() - 4);
  return platProgramDir() + base + ".so";
}

using MessageTextFn = const char* (*)(unsigned);

using ElfHeader = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
using ElfSegment = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;
constexpr unsigned char kHostElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

bool RangeInside(uint64_t offset, uint64_t length, uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

// The loader maps every segment straight from the file, so a library cut short
// faults inside dlopen instead of failing: its header and every segment it
// describes must lie within the file before the loader sees it.
bool ElfFitsItsFile(FILE* f, uint64_t fileSize) {
  ElfHeader eh;
  if (std::fread(&eh, sizeof eh, 1, f) != 1) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != kHostElfClass) return false;
  if (eh.e_phentsize != sizeof(ElfSegment) || eh.e_phnum == 0) return false;
  if (!RangeInside(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(ElfSegment), fileSize)) return false;
  if (std::fseek(f, static_cast<long>(eh.e_phoff), SEEK_SET) != 0) return false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    ElfSegment seg;
    if (std::fread(&seg, sizeof seg, 1, f) != 1) return false;
    if (!RangeInside(seg.p_offset, seg.p_filesz, fileSize)) return false;
  }
  return true;
}

// The checksum the build wrote beside the library; false when there is none
// or it is not eight hex digits.
bool ExpectedChecksum(const std::string& library, uint32_t* sum) {
  FILE* f = std::fopen(platLibChecksumPath(library).c_str(), "rb");
  if (!f) return false;
  char text[16] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  if (n < 8 || (n > 8 && text[8] != '\n' && text[8] != '\r')) return false;
  *sum = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    *sum = (*sum << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

// Why a library that is there cannot be loaded, or null when it can; a missing
// one is not refused here (the loader's failure says it is missing).
const char* RefusalOf(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  long size = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  bool fits = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0 && ElfFitsItsFile(f, static_cast<uint64_t>(size));
  std::fclose(f);
  if (!fits) return "not a complete shared library";
  // Damage inside the segments passes the check above and can still crash
  // the loader, which runs the library's own code as it maps it.
  uint32_t expected = 0, actual = 0;
  if (!ExpectedChecksum(path, &expected)) return "no checksum beside it";
  if (!platLibFileChecksum(path.c_str(), &actual) || actual != expected) return "damaged (its checksum differs)";
  return nullptr;
}

}  // namespace

PlatLib* platLibOpen(const char* name) {
  if (!name || !*name) return nullptr;
  std::string path = HostLibraryPath(name);
  if (const char* refusal = RefusalOf(path)) {
    std::fprintf(stderr, "%s: %s, refused\n", path.c_str(), refusal);
    return nullptr;
  }
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return nullptr;
  return new PlatLib{h};
}

std::string platLibChecksumPath(const std::string& library) { return library + ".crc"; }

bool platLibFileChecksum(const char* path, uint32_t* sum) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return false;
  uLong crc = crc32(0L, Z_NULL, 0);
  unsigned char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) crc = crc32(crc, buf, static_cast<uInt>(n));
  const bool read = !std::ferror(f);
  std::fclose(f);
  if (read) *sum = static_cast<uint32_t>(crc);
  return read;
}

void platLibClose(PlatLib* lib) {
  if (!lib) return;
  ::dlclose(lib->handle);
  delete lib;
}

void* platLibSymbol(PlatLib* lib, const char* symbol) {
  if (!lib || !symbol) return nullptr;
  return ::dlsym(lib->handle, symbol);
}

const char* platLibMessageText(PlatLib* lib, unsigned number) {
  auto fn = reinterpret_cast<MessageTextFn>(platLibSymbol(lib, "QLocMessageText"));
  return fn ? fn(number) : nullptr;
}

namespace {

struct Insert {
  std::string conversion;  // printf conversion, "s" by default
  std::string text;
};

// Reads the insert numbers of a template with their conversions.
void ScanInserts(const char* t, Insert (&inserts)[100], int* highest) {
  *highest = 0;
  for (const char* p = t; *p; ++p) {
    if (*p != '%' || !p[1]) continue;
    ++p;
    if (*p < '1' || *p > '9') continue;
    int n = *p - '0';
    if (p[1] >= '0' && p[1] <= '9') n = n * 10 + (*++p - '0');
    std::string conv = "s";
    if (p[1] == '!') {
      const char* end = std::strchr(p + 2, '!');
      if (end) {
        conv.assign(p + 2, static_cast<size_t>(end - (p + 2)));
        p = end;
      }
    }
    inserts[n].conversion = conv;
    if (n > *highest) *highest = n;
  }
}

// Takes insert n from the arguments as its conversion asks.
std::string FormatInsert(const std::string& conv, va_list* args) {
  std::string fmt = "%" + conv;
  char buf[512];
  char last = conv.empty() ? 's' : conv.back();
  bool isLong = conv.find('l') != std::string::npos;
  switch (last) {
    case 's': {
      const char* s = va_arg(*args, const char*);
      std::snprintf(buf, sizeof buf, fmt.c_str(), s ? s : "");
      break;
    }
    case 'c': case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      if (isLong) std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(*args, long));
      else std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(*args, int));
      break;
    case 'f': case 'g': case 'e': case 'G': case 'E':
      std::snprintf(buf, sizeof buf, fmt.c_str(), va_arg(*args, double));
      break;
    default:
      std::snprintf(buf, sizeof buf, "%s", va_arg(*args, const char*));
      break;
  }
  return buf;
}

}  // namespace

size_t platLibFormatMessage(PlatLib* lib, unsigned number, char* buffer, size_t size, va_list* args) {
  const char* t = platLibMessageText(lib, number);
  if (!t || !buffer || size == 0) return 0;
  Insert inserts[100];
  int highest = 0;
  ScanInserts(t, inserts, &highest);
  if (args)
    for (int n = 1; n <= highest; ++n) {
      if (inserts[n].conversion.empty()) (void)va_arg(*args, void*);  // an unused slot still takes its argument
      else inserts[n].text = FormatInsert(inserts[n].conversion, args);
    }

  std::string out;
  for (const char* p = t; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    if (*p == '0') break;
    if (*p == 'n') { out += "\r\n"; continue; }
    if (*p < '1' || *p > '9') { out += *p; continue; }
    int n = *p - '0';
    if (p[1] >= '0' && p[1] <= '9') n = n * 10 + (*++p - '0');
    if (p[1] == '!') {
      const char* end = std::strchr(p + 2, '!');
      if (end) p = end;
    }
    if (args) out += inserts[n].text;
    else out += "%" + std::to_string(n);
  }
  size_t n = out.size() < size - 1 ? out.size() : size - 1;
  std::memcpy(buffer, out.data(), n);
  buffer[n] = '\0';
  return n;
}
