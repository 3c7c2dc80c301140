// The registry: keys and typed values under a user root and a machine root.
// Each root lives in its own text file in one store folder ("user.reg" and
// "machine.reg"). The folder is $VXA_REGISTRY_DIR when that is set, otherwise
// "vxa-registry" in the user's configuration folder.
//
// Key paths use backslashes ("SOFTWARE\Maker\Product\1.0"); key and value names
// compare without regard to letter case and keep the case they were created
// with. Every change is written at once by replacing the root's file
// atomically (temporary file, flush, rename), so a crash or a kill at any
// moment leaves either the old or the new contents. A root whose file has no
// write permission is read-only: opening it for writing is refused, as the
// machine root is for a user without the right to change it.
//
// A store file that is damaged or was edited by hand is read line by line: the
// lines that make sense are kept, the others are dropped, and the problem is
// reported once on standard error. The next write rewrites the file whole.
#pragma once
#include <cstdint>
#include <string>

enum PlatRegRoot { PLAT_REG_USER = 0, PLAT_REG_MACHINE = 1 };

// Value types, numbered as the registry numbers them.
enum : uint32_t {
  PLAT_REG_NONE = 0,
  PLAT_REG_SZ = 1,
  PLAT_REG_EXPAND_SZ = 2,
  PLAT_REG_BINARY = 3,
  PLAT_REG_DWORD = 4,
  PLAT_REG_MULTI_SZ = 7,
};

// Results, numbered as the registry's error codes.
enum : int {
  PLAT_REG_OK = 0,
  PLAT_REG_NOT_FOUND = 2,
  PLAT_REG_ACCESS_DENIED = 5,
  PLAT_REG_WRITE_FAILED = 29,
  PLAT_REG_INVALID = 87,
  PLAT_REG_MORE_DATA = 234,
};

enum : int { PLAT_REG_READ = 1, PLAT_REG_WRITE = 2 };

// Largest value the store accepts, in bytes.
constexpr uint32_t PLAT_REG_MAX_VALUE = 1u << 20;

struct PlatRegKey;

// Opens an existing key with PLAT_REG_READ and/or PLAT_REG_WRITE access.
int platRegOpenKey(PlatRegRoot root, const char* path, int access, PlatRegKey** key);
// Opens a key for reading and writing, creating it and its parents when missing.
int platRegCreateKey(PlatRegRoot root, const char* path, PlatRegKey** key);
void platRegCloseKey(PlatRegKey* key);

// Reads a value (a null name is the key's unnamed value). Any of type, data and
// size may be null; with data, *size gives the buffer's capacity. On return
// *size holds the stored size; a buffer that is too small gives
// PLAT_REG_MORE_DATA and is left untouched.
int platRegQueryValue(PlatRegKey* key, const char* name, uint32_t* type, void* data, uint32_t* size);
// Stores a value of any type, replacing one of the same name.
int platRegSetValue(PlatRegKey* key, const char* name, uint32_t type, const void* data, uint32_t size);

// The store folder (with a trailing slash) and a root's file, as now configured.
std::string platRegStoreDir();
std::string platRegStoreFile(PlatRegRoot root);
