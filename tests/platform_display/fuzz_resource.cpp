// libFuzzer target: the text resources on arbitrary bytes. The first byte
// chooses the reader, the rest is the text: 0 a menu ("*.menu"), 1 a dialog
// template ("*.dialog"), 2 the string table ("strings.txt"). A refused menu or
// dialog gives a reason; an accepted one answers every query on its items.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "plat_dialog.h"
#include "plat_menu.h"
#include "plat_resource.h"

namespace {

const int kIds[] = {-1, 0, 1, 2, 3, 100, 1000, 65535, 65536};

void Menu(const std::string& text) {
  std::string error;
  PlatMenu* menu = platMenuParse(text, &error);
  if (!menu) {
    if (error.empty()) std::abort();
    return;
  }
  for (int id : kIds) {
    platMenuCheckItem(menu, static_cast<uint32_t>(id), PLAT_MF_CHECKED);
    platMenuEnableItem(menu, static_cast<uint32_t>(id), PLAT_MF_GRAYED);
  }
  platMenuDestroy(menu);
}

void Dialog(const std::string& text) {
  std::string error;
  PlatDialog* dialog = platDialogParse(text, &error);
  if (!dialog) {
    if (error.empty()) std::abort();
    return;
  }
  platDialogCaption(dialog);
  platDialogFocus(dialog);
  for (int id : kIds) {
    platDialogItemText(dialog, id);
    platDialogSetItemText(dialog, id, "fuzz");
    platDialogSetCheck(dialog, id, true);
    platDialogChecked(dialog, id);
    platDialogMoveItem(dialog, id, 1, 1, 10, 10);
  }
  platDialogDestroy(dialog);
}

void Strings(const std::string& text) {
  std::map<int, std::string> strings;
  platResourceParseStrings(text, &strings);
  for (const auto& [id, string] : strings)
    if (id < 0 || id > 65535) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: Menu(text); break;
    case 1: Dialog(text); break;
    default: Strings(text); break;
  }
  return 0;
}
