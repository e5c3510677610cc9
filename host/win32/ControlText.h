// The texts Windows controls show, as the dialog model holds texts (UTF-8).
#pragma once

#include <windows.h>

#include <string>

namespace tervane::host::win32 {

std::string WindowText(HWND window);
// Entry `index` of a popup (combo box), or of a list box.
std::string ListText(HWND control, int index, bool listBox);

}  // namespace tervane::host::win32
