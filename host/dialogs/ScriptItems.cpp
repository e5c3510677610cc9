/*
 * Finds what a script input means in a dialog: an item, a button or an entry. Labels are
 * normalized on both sides before they are compared, so case and mnemonic markers do not count,
 * and what cannot be found is thrown as UnplayableInput. ButtonOf uses ResolveItem for a click
 * only; the other inputs take the item IDs the dialog itself holds.
 */
#include "host/dialogs/ScriptItems.h"

#include <cctype>

namespace tervane::host {

std::string NormalizedLabel(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Every '&' goes, a doubled one too: "&Width" reads "width", and "R&&D" reads "rd".
    if (c == '&') continue;  // the mnemonic marker
    // tolower is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string DescribeItem(const DialogItem& item) {
  return "item " + std::to_string(item.id) + " (" + ItemKindName(item.kind) + ")";
}

DialogItem& ResolveItem(const Dialog& dialog, const ItemReference& reference) {
  if (reference.byId) {
    DialogItem* item = dialog.ItemById(reference.id);
    if (item == nullptr) {
      throw UnplayableInput("the dialog has no item " + std::to_string(reference.id));
    }
    return *item;
  }
  DialogItem* match = nullptr;
  const std::string wanted = NormalizedLabel(reference.name);
  // Runs on past the first match, since only a full pass can tell that the name is ambiguous.
  for (const auto& item : dialog.items) {
    if (NormalizedLabel(item->text) != wanted) continue;
    if (match != nullptr) {
      throw UnplayableInput("more than one item reads \"" + reference.name +
                            "\"; name it by its ID");
    }
    match = item.get();
  }
  if (match == nullptr) throw UnplayableInput("no item reads \"" + reference.name + "\"");
  return *match;
}

DialogItem& ButtonOf(const Dialog& dialog, const ScriptInput& input) {
  DialogItem* item = nullptr;
  if (input.kind == InputKind::Click) {
    item = &ResolveItem(dialog, input.item);
  } else {
    const bool ok = input.kind == InputKind::Ok;
    const int32_t id = ok ? dialog.defaultItemId : dialog.cancelItemId;
    item = dialog.ItemById(id);
    if (item == nullptr) {
      throw UnplayableInput(std::string("the dialog has no ") + (ok ? "default" : "cancel") +
                            " item " + std::to_string(id));
    }
  }
  if (!item->IsButton()) throw UnplayableInput(DescribeItem(*item) + " cannot be clicked");
  return *item;
}

int32_t ResolveEntry(const DialogItem& item, const ScriptInput& input, int32_t count,
                     const std::function<std::string(int32_t)>& entryText) {
  if (input.entryByIndex) {
    // With three entries the indexes 0 to 2 exist, so 3 is refused.
    if (input.entryIndex >= count) {
      throw UnplayableInput(DescribeItem(item) + " has no entry " +
                            std::to_string(input.entryIndex) + " (it has " + std::to_string(count) +
                            ")");
    }
    return input.entryIndex;
  }
  const std::string wanted = NormalizedLabel(input.entryName);
  // The first entry with the label wins; unlike in ResolveItem, a repeated label is no error.
  for (int32_t i = 0; i < count; ++i) {
    if (NormalizedLabel(entryText(i)) == wanted) return i;
  }
  throw UnplayableInput(DescribeItem(item) + " has no entry \"" + input.entryName + "\"");
}

}  // namespace tervane::host
