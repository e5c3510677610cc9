#include "host/dialogs/HeadlessBackend.h"

#include <cctype>
#include <optional>

#include "host/dialogs/DialogManager.h"

namespace tervane::host {

namespace {

// An input that cannot be played.
struct PlayError {
  std::string message;
};

std::string Normalized(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') continue;  // the mnemonic marker
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string Describe(const DialogItem& item) {
  return "item " + std::to_string(item.id) + " (" + ItemKindName(item.kind) + ")";
}

DialogItem& Resolve(const Dialog& dialog, const ItemReference& reference) {
  if (reference.byId) {
    DialogItem* item = dialog.ItemById(reference.id);
    if (!item) throw PlayError{"the dialog has no item " + std::to_string(reference.id)};
    return *item;
  }
  DialogItem* match = nullptr;
  const std::string wanted = Normalized(reference.name);
  for (const auto& item : dialog.items) {
    if (Normalized(item->text) != wanted) continue;
    if (match) {
      throw PlayError{"more than one item reads \"" + reference.name + "\"; name it by its ID"};
    }
    match = item.get();
  }
  if (!match) throw PlayError{"no item reads \"" + reference.name + "\""};
  return *match;
}

void ExpectUsable(const DialogItem& item) {
  if (!item.visible) throw PlayError{Describe(item) + " is hidden"};
  if (!item.enabled) throw PlayError{Describe(item) + " is disabled"};
}

DialogItem& Clickable(DialogItem& item) {
  if (!item.IsButton()) throw PlayError{Describe(item) + " cannot be clicked"};
  ExpectUsable(item);
  return item;
}

int32_t ResolveEntry(const DialogItem& item, const ScriptInput& input) {
  const DialogList& list = *item.list;
  const auto count = static_cast<int32_t>(list.entries.size());
  if (input.entryByIndex) {
    if (input.entryIndex >= count) {
      throw PlayError{Describe(item) + " has no entry " + std::to_string(input.entryIndex) +
                      " (it has " + std::to_string(count) + ")"};
    }
    return input.entryIndex;
  }
  const std::string wanted = Normalized(input.entryName);
  for (int32_t i = 0; i < count; ++i) {
    if (Normalized(list.entries[static_cast<size_t>(i)]->text) == wanted) return i;
  }
  throw PlayError{Describe(item) + " has no entry \"" + input.entryName + "\""};
}

std::string Shown(const DialogItem& item) { return "\"" + item.ShownText() + "\""; }

std::string TrackNote(DialogBool handled) {
  return std::string("the track procedure answered ") + (handled ? "true" : "false");
}

// Plays one input; answers what it did.
std::string Play(DialogManager& manager, Dialog& dialog, const ScriptInput& input,
                 uint32_t& modifiers) {
  switch (input.kind) {
    case InputKind::Type: {
      DialogItem& item = Resolve(dialog, input.item);
      if (item.kind != ItemKind::Edit) throw PlayError{Describe(item) + " is not an edit"};
      ExpectUsable(item);
      const double kept = manager.UserTyped(item, input.number);
      std::string note = "item " + std::to_string(item.id) + " now shows " + Shown(item);
      if (kept != input.number) note += " (kept within its bounds or its type)";
      return note;
    }
    case InputKind::Choose: {
      DialogItem& item = Resolve(dialog, input.item);
      if (!item.list) throw PlayError{Describe(item) + " is not a list"};
      ExpectUsable(item);
      const int32_t index = ResolveEntry(item, input);
      const bool again = item.list->selected == index;
      manager.UserChose(item, index);
      return "item " + std::to_string(item.id) + " chose entry " + std::to_string(index) +
             (again ? ", which was already selected" : "");
    }
    case InputKind::Click: {
      DialogItem& item = Clickable(Resolve(dialog, input.item));
      manager.UserClicked(item);
      std::string note = "clicked item " + std::to_string(item.id);
      if (item.kind == ItemKind::CheckBox) note += item.checked ? ", now checked" : ", now unchecked";
      return note;
    }
    case InputKind::ModifierDown:
      modifiers |= dialog::kResetModifier;
      return TrackNote(
          manager.UserKey(dialog, dialog::kModifierPressed, modifiers, 0));
    case InputKind::ModifierUp:
      modifiers &= ~dialog::kResetModifier;
      return TrackNote(
          manager.UserKey(dialog, dialog::kModifierReleased, modifiers, 0));
    case InputKind::Escape:
      return TrackNote(manager.UserKey(dialog, dialog::kKeyAction, modifiers,
                                       dialog::kEscapeCharacter));
    case InputKind::Key:
      return TrackNote(manager.UserKey(dialog, dialog::kKeyAction, modifiers, input.character));
    case InputKind::Ok:
    case InputKind::Cancel: {
      const bool ok = input.kind == InputKind::Ok;
      const int32_t id = ok ? dialog.defaultItemId : dialog.cancelItemId;
      DialogItem* item = dialog.ItemById(id);
      if (!item) {
        throw PlayError{std::string("the dialog has no ") + (ok ? "default" : "cancel") +
                        " item " + std::to_string(id)};
      }
      manager.UserClicked(Clickable(*item));
      return "clicked item " + std::to_string(id) +
             (dialog.ended ? "" : "; the dialog stays open");
    }
  }
  return {};
}

}  // namespace

void HeadlessBackend::RunModal(DialogManager& manager, Dialog& dialog, DialogRun& run) {
  DialogScript script;
  if (scripts_.empty()) {
    ScriptInput ok;
    ok.kind = InputKind::Ok;
    ok.text = "ok";
    script.inputs.push_back(ok);
    run.messages.push_back("no script: the dialog is closed with OK");
  } else {
    script = std::move(scripts_.front());
    scripts_.pop_front();
    run.script = script.source;
  }

  uint32_t modifiers = 0;
  for (size_t i = 0; i < script.inputs.size(); ++i) {
    const ScriptInput& input = script.inputs[i];
    if (dialog.ended) {
      run.messages.push_back("the dialog ended before line " + std::to_string(input.line) +
                             "; " + std::to_string(script.inputs.size() - i) +
                             " input(s) from there on were not played");
      break;
    }
    DialogStep step;
    step.line = input.line;
    step.input = input.text;
    try {
      step.note = Play(manager, dialog, input, modifiers);
    } catch (const PlayError& error) {
      const std::string where = (script.source.empty() ? std::string("script") : script.source) +
                                " line " + std::to_string(input.line) + ": ";
      step.note = "not played: " + error.message;
      run.scriptError = true;
      run.messages.push_back(where + error.message + "; the dialog is closed as Cancel");
      manager.EndModal(dialog, dialog.cancelItemId);
    }
    step.snapshot = TakeSnapshot(dialog);
    run.steps.push_back(std::move(step));
    if (run.scriptError) break;
  }
  if (!dialog.ended) {
    run.messages.push_back("the script ran out without closing the dialog; closed as Cancel");
    manager.EndModal(dialog, dialog.cancelItemId);
  }
}

int32_t HeadlessBackend::TextWidth(const Dialog& /*dialog*/, std::string_view text) {
  return static_cast<int32_t>(text.size()) * charWidth_;
}

DialogFontInfo HeadlessBackend::FontInfo(const Dialog& /*dialog*/) { return font_; }

}  // namespace tervane::host
