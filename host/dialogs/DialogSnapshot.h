// The state of every item of a dialog at one moment, kept after the dialog
// is gone so that a test or the command line can read what each input did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialogs/DialogModel.h"

namespace tervane::host {

struct ItemSnapshot {
  int32_t id = 0;
  ItemKind kind = ItemKind::Other;
  std::string text;  // as shown: a list shows its selected entry
  DialogRect bounds{};
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  bool focused = false;
  bool textSelected = false;
  // Numeric edits; `numeric` is false until a value has been set.
  bool numeric = false;
  bool integer = false;
  double value = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  float increment = 0.0f;
  int32_t decimals = 0;
  int32_t units = 0;
  // Lists.
  std::vector<std::string> entries;
  int32_t selected = -1;
  // Icons.
  std::optional<uint16_t> iconId;
};

struct DialogSnapshot {
  int32_t dialogId = 0;
  std::string title;
  uint32_t eventMask = 0;
  int32_t defaultItemId = 0;
  int32_t cancelItemId = 0;
  std::optional<int32_t> focusItemId;
  bool ended = false;
  int32_t endItemId = 0;
  std::vector<ItemSnapshot> items;  // in template order

  // The first item with that ID, or null.
  const ItemSnapshot* Find(int32_t id) const;
};

DialogSnapshot TakeSnapshot(const Dialog& dialog);

// One line for the dialog, then one per item, e.g.
//   dialog 16000 "Tervane Image Size" focus 3 default 1 cancel 2 mask 0x80800080
//     3 edit "600" value 600 [1, 30000] decimals 0 increment 1 focused selected
//     4 drop-down list "pixels" entries: percent, *pixels
std::string RenderSnapshot(const DialogSnapshot& snapshot);

}  // namespace tervane::host
