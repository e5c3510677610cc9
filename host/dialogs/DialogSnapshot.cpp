/*
 * Copies the state of a live dialog into plain values and prints such a copy as text. TakeSnapshot
 * reads through the dialog's item, list and entry pointers and keeps only what they hold, so the
 * result can be used after the dialog is gone. RenderSnapshot works from that copy alone and adds
 * optional parts to an item's line only where they apply.
 */
#include "host/dialogs/DialogSnapshot.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tervane::host {

namespace {

// The shortest text that reads back as the same value: of the float for a
// float edit, of the double otherwise.
std::string ShortestNumber(double value, bool asFloat) {
  // Infinite bounds are written by name, before any narrowing to float.
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  // The width matters: 0.1f held in a double prints as 0.10000000149011612, but narrowed back to
  // float first it prints as 0.1.
  const auto [end, error] = asFloat
                                ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                                : std::to_chars(text, text + sizeof text, value);
  if (error != std::errc()) return "?";
  return std::string(text, end);
}

// Escapes line breaks as well as quotes and backslashes, so that a title or item text cannot split
// its line in the rendered output.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// The pointer leads into the items vector, so it holds only while the snapshot lives and that
// vector is not changed.
const ItemSnapshot* DialogSnapshot::Find(int32_t id) const {
  for (const auto& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

DialogSnapshot TakeSnapshot(const Dialog& dialog) {
  DialogSnapshot snapshot;
  snapshot.dialogId = dialog.resourceId;
  snapshot.title = dialog.title;
  snapshot.eventMask = dialog.eventMask;
  snapshot.defaultItemId = dialog.defaultItemId;
  snapshot.cancelItemId = dialog.cancelItemId;
  // With no focused item the optional stays empty, which is rendered as "none".
  if (dialog.focus) snapshot.focusItemId = dialog.focus->id;
  snapshot.ended = dialog.ended;
  snapshot.endItemId = dialog.endItemId;
  for (const auto& item : dialog.items) {
    ItemSnapshot s;
    s.id = item->id;
    s.kind = item->kind;
    s.text = item->ShownText();
    s.bounds = item->bounds;
    s.visible = item->visible;
    s.enabled = item->enabled;
    s.checked = item->checked;
    // Compares the item's address and not its ID, so if two items share an ID only the one that
    // has the focus is marked.
    s.focused = dialog.focus == item.get();
    s.textSelected = item->textSelected;
    s.numeric = item->number.hasValue;
    s.integer = item->number.integer;
    s.value = item->number.value;
    s.minimum = item->number.minimum;
    s.maximum = item->number.maximum;
    s.increment = item->number.increment;
    s.decimals = item->number.decimals;
    s.units = item->units;
    // Items without a list keep the defaults: no entries and selected -1.
    if (item->list) {
      for (const auto& entry : item->list->entries) s.entries.push_back(entry->text);
      s.selected = item->list->selected;
    }
    s.iconId = item->iconId;
    snapshot.items.push_back(std::move(s));
  }
  return snapshot;
}

std::string RenderSnapshot(const DialogSnapshot& snapshot) {
  std::string out = "dialog " + std::to_string(snapshot.dialogId) + " " + Quoted(snapshot.title);
  out += " focus " + (snapshot.focusItemId ? std::to_string(*snapshot.focusItemId) : "none");
  out += " default " + std::to_string(snapshot.defaultItemId);
  out += " cancel " + std::to_string(snapshot.cancelItemId);
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(snapshot.eventMask));
  out += " mask ";
  out += mask;
  if (snapshot.ended) out += " ended with " + std::to_string(snapshot.endItemId);
  out += "\n";
  for (const auto& item : snapshot.items) {
    out += "  " + std::to_string(item.id) + " " + ItemKindName(item.kind) + " " + Quoted(item.text);
    if (item.numeric) {
      // Value and bounds of a non-integer edit are printed at float precision. The increment is a
      // float field in either case, so it is always printed as one.
      const bool asFloat = !item.integer;
      out += " value " + ShortestNumber(item.value, asFloat) + " [" +
             ShortestNumber(item.minimum, asFloat) + ", " + ShortestNumber(item.maximum, asFloat) +
             "] decimals " + std::to_string(item.decimals) + " increment " +
             ShortestNumber(item.increment, true);
      if (item.integer) out += " integer";
      if (item.units != 0) out += " unit " + std::to_string(item.units);
    }
    if (item.kind == ItemKind::CheckBox || item.kind == ItemKind::RadioButton) {
      out += item.checked ? " checked" : " unchecked";
    }
    if (item.iconId) out += " icon " + std::to_string(*item.iconId);
    // A drop-down list prints "entries:" even when it is empty, which tells an empty list from an
    // item without one.
    if (!item.entries.empty() || item.kind == ItemKind::DropDownList) {
      out += " entries:";
      for (size_t i = 0; i < item.entries.size(); ++i) {
        out += i == 0 ? " " : ", ";
        // An index of -1 equals no i, so no entry gets the star.
        if (static_cast<int32_t>(i) == item.selected) out += "*";
        out += item.entries[i];
      }
    }
    if (!item.visible) out += " hidden";
    if (!item.enabled) out += " disabled";
    if (item.focused) out += " focused";
    // This is the item's text selection; a list's selected entry is shown by the star instead.
    if (item.textSelected) out += " selected";
    out += "\n";
  }
  return out;
}

}  // namespace tervane::host
