// Regwarden, the install repair tool: makes sure the game's install folder is
// recorded under the current version's key of the machine root, copying the
// record from the legacy version's key when the current one is missing or
// points at a folder without the game. It shows one message box and ends
// with exit code 0.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "plat_file.h"
#include "plat_msgbox.h"
#include "plat_registry.h"

#ifndef REGWARDEN_PROGRAM_FILE
#error "REGWARDEN_PROGRAM_FILE names the game's program file"
#endif

namespace InstallKeyNames {
const char kToolName[] = "Regwarden";
const char kLegacyVersion[] = "1.0";
const char kRoot[] = "SOFTWARE";
const char kPublisher[] = "Brevanta";
const char kProduct[] = "VexlanArdenvale";
const char kProgramFile[] = REGWARDEN_PROGRAM_FILE;
const char kSeparator[] = "\\";
const char kProgramValue[] = "Program";
}  // namespace InstallKeyNames

namespace {

constexpr uint32_t kPathCapacity = 260;

// The install record as the last query returned it; the repair writes it back unchanged.
struct SavedProgramValue {
  uint32_t type;
  uint8_t data[kPathCapacity];
  uint32_t size;
};
SavedProgramValue s_saved;

const char kCorrect[] = "Your installation appears to be correct.";
const char kNotInstalled[] = "You must install game before running Regwarden.";
const char kCorrected[] = "Your installation has been corrected.";
const char kCannotModify[] = "Unable to modify your registry to correct your installation.";

// SOFTWARE\Brevanta\VexlanArdenvale\<version>; false when it does not fit its buffer.
bool BuildKeyPath(const char* version, char (&path)[kPathCapacity]) {
  using namespace InstallKeyNames;
  int n = std::snprintf(path, sizeof path, "%s%s%s%s%s%s%s", kRoot, kSeparator, kPublisher, kSeparator, kProduct,
                        kSeparator, version);
  return n > 0 && static_cast<size_t>(n) < sizeof path;
}

// <folder>\<program file>, the folder being the saved bytes up to the first NUL.
// Built to its full length, however long the folder is, and tested as it stands.
std::string ProgramPath(const SavedProgramValue& value) {
  uint32_t size = value.size < kPathCapacity ? value.size : kPathCapacity;
  const void* nul = std::memchr(value.data, 0, size);
  size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - value.data) : size;
  return std::string(reinterpret_cast<const char*>(value.data), length) + InstallKeyNames::kSeparator +
         InstallKeyNames::kProgramFile;
}

bool WriteSavedValue(PlatRegKey* key) {
  return platRegSetValue(key, InstallKeyNames::kProgramValue, s_saved.type, s_saved.data, s_saved.size) ==
         PLAT_REG_OK;
}

}  // namespace

const char* CurrentVersionText() {
  static char text[64];
  std::snprintf(text, sizeof text, "%.3f", 1.0);
  return text;
}

bool CheckInstallation(const char* version) {
  char path[kPathCapacity];
  if (!BuildKeyPath(version, path)) return false;
  PlatRegKey* key = nullptr;
  if (platRegOpenKey(PLAT_REG_MACHINE, path, PLAT_REG_READ, &key) != PLAT_REG_OK) return false;
  std::memset(s_saved.data, 0, sizeof s_saved.data);
  s_saved.size = kPathCapacity;
  bool valid = platRegQueryValue(key, InstallKeyNames::kProgramValue, &s_saved.type, s_saved.data, &s_saved.size) ==
                   PLAT_REG_OK &&
               platFileExists(ProgramPath(s_saved).c_str());
  platRegCloseKey(key);
  return valid;
}

bool SetProgramInExistingKey(const char* version) {
  char path[kPathCapacity];
  if (!BuildKeyPath(version, path)) return false;
  PlatRegKey* key = nullptr;
  if (platRegOpenKey(PLAT_REG_MACHINE, path, PLAT_REG_WRITE, &key) != PLAT_REG_OK) return false;
  bool written = WriteSavedValue(key);
  platRegCloseKey(key);
  return written;
}

bool SetProgramInNewKey(const char* version) {
  char path[kPathCapacity];
  if (!BuildKeyPath(version, path)) return false;
  PlatRegKey* key = nullptr;
  if (platRegCreateKey(PLAT_REG_MACHINE, path, &key) != PLAT_REG_OK) return false;
  bool written = WriteSavedValue(key);
  platRegCloseKey(key);
  return written;
}

int WinMain() {
  const char* version = CurrentVersionText();
  const char* message;
  if (CheckInstallation(version)) {
    message = kCorrect;
  } else if (!CheckInstallation(InstallKeyNames::kLegacyVersion)) {
    message = kNotInstalled;
  } else if (SetProgramInExistingKey(version) || SetProgramInNewKey(version)) {
    message = kCorrected;
  } else {
    message = kCannotModify;
  }
  // The tool has no window, so no window of this process holds the focus.
  platMessageBox(nullptr, message, InstallKeyNames::kToolName, PLAT_MB_OK);
  return 0;
}

int main() { return WinMain(); }
