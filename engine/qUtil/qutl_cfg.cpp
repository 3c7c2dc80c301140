// The settings registry: registration, lookup, and the one load at start and
// one save at exit through the platform's registry store.
#include "qCfg.h"

#include "plat_registry.h"
#include "qSys.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Stored values are the records' own bytes; the store's DWORD is little-endian.
static_assert(std::endian::native == std::endian::little, "settings are stored little-endian");

namespace {

// Keeps settings in a linked list and copies their values to and from the registry key built from
// company, product and version. Each record owns its name and, for block types, its value buffer.
// qCfgInit has to come before loading or saving, which return 0 without it, and qCfgLoad fills
// just the records registered by then. qCfgTerm frees the list without saving, so qCfgSave has to
// run first.
struct CfgState {
  char* company;
  char* product;
  char* version;
  qCfgSetting* head;
  int initialised;
};
CfgState s_cfg;

char* CopyText(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

bool IsBlock(int type) { return type >= Q_CFG_BLOCK && type <= Q_CFG_BLOCK_LAST; }
// Settings of any other scope live in memory alone: load and save pass over them.
bool IsStored(const qCfgSetting* s) { return s->scope == Q_CFG_MACHINE || s->scope == Q_CFG_USER; }

int InlineSize(int type) { return type == Q_CFG_QWORD ? 8 : 4; }

void FreeSetting(qCfgSetting* s) {
  if (IsBlock(s->type)) std::free(s->value.block);
  std::free(s->name);
  std::free(s);
}

std::string KeyPath() {
  return std::string("SOFTWARE\\") + s_cfg.company + "\\" + s_cfg.product + "\\" + s_cfg.version;
}

void* ValueBytes(qCfgSetting* s) { return IsBlock(s->type) ? s->value.block : s->value.bytes; }

// Asks for the stored size first and reads the bytes when it equals the setting's size. A missing
// value, or 8 stored bytes for a 4-byte setting, leaves the current value in place.
void LoadSetting(PlatRegKey* key, qCfgSetting* s) {
  uint32_t stored = 0;
  if (platRegQueryValue(key, s->name, nullptr, nullptr, &stored) != PLAT_REG_OK) return;
  if (stored != static_cast<uint32_t>(s->size)) return;
  platRegQueryValue(key, s->name, nullptr, ValueBytes(s), &stored);
}

int SaveSetting(PlatRegKey* key, qCfgSetting* s) {
  uint32_t type = s->type == Q_CFG_DWORD ? PLAT_REG_DWORD : PLAT_REG_BINARY;
  return platRegSetValue(key, s->name, type, ValueBytes(s), static_cast<uint32_t>(s->size)) == PLAT_REG_OK;
}

}  // namespace

int qCfgInit(const char* company, const char* product, const char* version) {
  // A repeated call keeps the first three names; replacing them here would leak the copies.
  if (s_cfg.initialised) return 0;
  s_cfg.company = CopyText(company);
  s_cfg.product = CopyText(product);
  s_cfg.version = CopyText(version);
  s_cfg.initialised = 1;
  qSysGather(nullptr);
  return 0;
}

void qCfgTerm() {
  while (qCfgSetting* s = s_cfg.head) {
    // The head moves on before the record is freed, because next is read from that record.
    s_cfg.head = s->next;
    FreeSetting(s);
  }
  std::free(s_cfg.company);
  std::free(s_cfg.product);
  std::free(s_cfg.version);
  s_cfg = CfgState{};
}

qCfgSetting* qCfgFind(const char* name) {
  if (!name) return nullptr;
  for (qCfgSetting* s = s_cfg.head; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

qCfgSetting* qCfgRegister(const char* name, int type, int size, int scope) {
  if (!name || !*name || type < Q_CFG_DWORD || type > Q_CFG_BLOCK_LAST) return nullptr;
  // The caller's size counts for block types alone; the inline types get 4 or 8 bytes whatever was
  // passed.
  if (!IsBlock(type)) size = InlineSize(type);
  if (size <= 0 || static_cast<uint32_t>(size) > PLAT_REG_MAX_VALUE) return nullptr;

  // Registering the same name, type and size again returns the existing record with its current
  // value, and the new scope is ignored. A different layout is refused, since holders of the old
  // pointer rely on it.
  if (qCfgSetting* old = qCfgFind(name)) {
    if (old->type == type && old->size == size) return old;
    std::fprintf(stderr,
                 "qCfgRegister: setting \"%s\" is already registered as type %d of %d bytes; "
                 "refused as type %d of %d bytes\n",
                 name, old->type, old->size, type, size);
    return nullptr;
  }

  auto* s = static_cast<qCfgSetting*>(std::calloc(1, sizeof(qCfgSetting)));
  if (!s) return nullptr;
  s->name = CopyText(name);
  // The extra byte lies beyond the size that load and save use, so a 16-byte text that fills its
  // block is still followed by a zero.
  if (IsBlock(type)) s->value.block = std::calloc(static_cast<size_t>(size) + 1, 1);
  if (!s->name || (IsBlock(type) && !s->value.block)) {
    std::free(s->name);
    std::free(s);
    return nullptr;
  }
  s->type = type;
  s->size = size;
  s->scope = scope;
  s->next = s_cfg.head;
  s_cfg.head = s;
  return s;
}

int qCfgLoad() {
  if (!s_cfg.initialised) return 0;
  std::string path = KeyPath();
  PlatRegKey* user = nullptr;
  PlatRegKey* machine = nullptr;
  // Both keys must open before any setting is touched, so a failure here changes no values.
  if (platRegOpenKey(PLAT_REG_USER, path.c_str(), PLAT_REG_READ, &user) != PLAT_REG_OK) return 0;
  if (platRegOpenKey(PLAT_REG_MACHINE, path.c_str(), PLAT_REG_READ, &machine) != PLAT_REG_OK) {
    platRegCloseKey(user);
    return 0;
  }
  for (qCfgSetting* s = s_cfg.head; s; s = s->next)
    if (IsStored(s)) LoadSetting(s->scope == Q_CFG_USER ? user : machine, s);
  platRegCloseKey(user);
  platRegCloseKey(machine);
  return 1;
}

int qCfgSave() {
  if (!s_cfg.initialised) return 0;
  std::string path = KeyPath();
  PlatRegKey* user = nullptr;
  PlatRegKey* machine = nullptr;
  if (platRegCreateKey(PLAT_REG_USER, path.c_str(), &user) != PLAT_REG_OK) return 0;
  if (platRegCreateKey(PLAT_REG_MACHINE, path.c_str(), &machine) != PLAT_REG_OK) {
    platRegCloseKey(user);
    return 0;
  }
  int ok = 1;
  // The first failed write ends the loop; values written before it stay in the store.
  for (qCfgSetting* s = s_cfg.head; s && ok; s = s->next)
    if (IsStored(s)) ok = SaveSetting(s->scope == Q_CFG_USER ? user : machine, s);
  if (ok) {
    // The length counts the terminating NUL, so "1.0" is stored as 4 bytes. The version goes in
    // last, after every stored setting was written.
    uint32_t n = static_cast<uint32_t>(std::strlen(s_cfg.version) + 1);
    ok = platRegSetValue(machine, "Version", PLAT_REG_SZ, s_cfg.version, n) == PLAT_REG_OK;
  }
  platRegCloseKey(user);
  platRegCloseKey(machine);
  return ok;
}
