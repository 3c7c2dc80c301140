// Shared libraries loaded by name at run time. A Windows-style name "Name.dll"
// means the library "Name.so" in the program's folder, and only there.
#pragma once
#include <cstdarg>
#include <cstddef>

#include <cstdint>
#include <string>

struct PlatLib;
// A library is loaded only when it matches the checksum the build wrote
// beside it (platLibChecksumPath); a missing, cut or damaged one is refused
// with a line on standard error, before the loader maps any of it.
PlatLib* platLibOpen(const char* name);
void platLibClose(PlatLib* lib);
void* platLibSymbol(PlatLib* lib, const char* symbol);

// The library's message table: the raw text of a number, as its export
// "QLocMessageText" gives it (null when the number has none or the export is
// missing), and FormatMessage-style formatting of that text: %1 to %99 take the
// insert values in order (strings, or printf conversions written %1!d!), %n is a
// line break, %% a percent sign, %0 ends the text. Returns the length written,
// 0 when the number has no text.
const char* platLibMessageText(PlatLib* lib, unsigned number);

// The checksum file beside a library: "<library>.crc", the CRC-32 of the
// library's bytes as eight hexadecimal digits and a line end.
std::string platLibChecksumPath(const std::string& library);
// The CRC-32 of a file's bytes; false when it cannot be read.
bool platLibFileChecksum(const char* path, uint32_t* sum);
size_t platLibFormatMessage(PlatLib* lib, unsigned number, char* buffer, size_t size, va_list* args);
