// What a script's input names in a dialog: its item, the button it presses,
// the entry it chooses. One resolution for every backend that plays scripts
// (the headless one here, the Windows driver over real controls), so that a
// script names the same things in both.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/dialogs/DialogModel.h"
#include "host/dialogs/DialogScript.h"

namespace tervane::host {

// An input that cannot be played; the message says why.
class UnplayableInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A label as a script names it: without the mnemonic marker '&', in lower case.
std::string NormalizedLabel(std::string_view text);

// "item 17 (check box)".
std::string DescribeItem(const DialogItem& item);

// The item by its ID, or the one item whose label reads the name. Throws
// UnplayableInput for no such item, or a name that more than one item reads.
DialogItem& ResolveItem(const Dialog& dialog, const ItemReference& reference);

// The button a `click`, `ok` or `cancel` input presses: the named item, or the
// dialog's default or cancel item. Throws UnplayableInput when there is none
// or it is no button. Whether it can be used is the backend's to check.
DialogItem& ButtonOf(const Dialog& dialog, const ScriptInput& input);

// The entry a `choose` input picks among `count` entries, by index or by the
// label `entryText(i)` gives. Throws UnplayableInput when there is none.
int32_t ResolveEntry(const DialogItem& item, const ScriptInput& input, int32_t count,
                     const std::function<std::string(int32_t)>& entryText);

}  // namespace tervane::host
