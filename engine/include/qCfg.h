// Settings: one list of named, typed records that modules register once, find
// by name, and that are read from the registry at start and written back at
// exit under "SOFTWARE\<company>\<product>\<version>" of the user root (scope
// 1) and the machine root (scope 0).
#pragma once
#include <cstdint>

enum qCfgType {
  Q_CFG_DWORD = 0,   // 32-bit integer in value.i
  Q_CFG_FLOAT = 1,   // 32-bit float in value.f
  Q_CFG_QWORD = 2,   // eight bytes in value.bytes
  Q_CFG_BLOCK = 3,   // 3 to 7: a zero-filled block of the registered size at value.block
  Q_CFG_BLOCK_LAST = 7,
};

enum qCfgScope {
  Q_CFG_MACHINE = 0,
  Q_CFG_USER = 1,
  Q_CFG_MEMORY = 2,  // any scope other than 0 and 1: kept in memory only
};

struct qCfgSetting {
  union {
    int32_t i;
    float f;
    uint8_t bytes[8];
    void* block;
  } value;
  int type;
  int size;            // 4, 8 or the block's size
  char* name;
  int scope;
  qCfgSetting* next;   // newest first
  int reserved;
};

// Stores the key names and gathers the system information. A second call
// while initialised changes nothing. Returns 0.
int qCfgInit(const char* company, const char* product, const char* version);
// Frees every setting and the key names; safe to call again.
void qCfgTerm();

// Returns the setting of that name, creating it when there is none. Types 0
// to 2 get no value (the owner writes its default). A block is zero-filled and
// followed by one hidden zero byte, so a block read as a C string always ends
// inside its allocation. Returns null for a block of size 0, an unknown type,
// a block larger than the store accepts, or a name already registered with
// another type or block size (that refusal is reported on standard error).
qCfgSetting* qCfgRegister(const char* name, int type, int size, int scope);
qCfgSetting* qCfgFind(const char* name);  // exact, case-sensitive

// Reads every stored setting whose stored size equals its own; other values
// keep their defaults. Needs both keys: 0 (nothing loaded) when either is missing.
int qCfgLoad();
// Writes every stored setting and the text value "Version" under the machine
// key. 0 when a key cannot be created or a write fails (the save stops there).
int qCfgSave();
