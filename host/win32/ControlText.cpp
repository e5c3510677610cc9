/*
 * Fetches a control's text in two steps, its length and then the characters, into a buffer with
 * one extra place for the terminating null, which is cut off before Narrow converts it.
 */
#include "host/win32/ControlText.h"

#include <algorithm>

#include "host/win32/ModuleResources.h"

namespace tervane::host::win32 {

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  // The length asked for beforehand can exceed the real one, so the count actually copied decides.
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return Narrow(text);
}

std::string ListText(HWND control, int index, bool listBox) {
  const UINT lengthMessage = listBox ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  const UINT textMessage = listBox ? LB_GETTEXT : CB_GETLBTEXT;
  const LRESULT length = SendMessageW(control, lengthMessage, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};  // CB_ERR and LB_ERR
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(control, textMessage, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return Narrow(text);
}

}  // namespace tervane::host::win32
