/*
 * Plays a queued script against an open dialog as if a user were at work. RunModal takes one
 * script and hands each input to Play, which finds the item, checks that a user could act on it
 * and then calls the matching User method of the manager. What happened is collected in the
 * DialogRun as steps, each with a note and a snapshot, and as messages. If the inputs leave the
 * dialog open, it is ended with its cancel item.
 */
#include "host/dialogs/HeadlessBackend.h"

#include <optional>

#include "host/dialogs/DialogManager.h"
#include "host/dialogs/ScriptItems.h"

namespace tervane::host {

namespace {

// Called before the manager is told of the input, so a refused input does not reach the item. An
// item both hidden and disabled is reported as hidden.
void ExpectUsable(const DialogItem& item) {
  if (!item.visible) throw UnplayableInput(DescribeItem(item) + " is hidden");
  if (!item.enabled) throw UnplayableInput(DescribeItem(item) + " is disabled");
}

std::string Shown(const DialogItem& item) { return "\"" + item.ShownText() + "\""; }

std::string TrackNote(DialogBool handled) {
  return std::string("the track procedure answered ") + (handled ? "true" : "false");
}

// Plays one input; answers what it did.
std::string Play(DialogManager& manager, Dialog& dialog, const ScriptInput& input,
                 uint32_t& modifiers) {
  // Each case looks up and checks its item first, then calls the manager, and builds the note last
  // so that it shows the state after the input.
  switch (input.kind) {
    case InputKind::Type: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (item.kind != ItemKind::Edit) {
        throw UnplayableInput(DescribeItem(item) + " is not an edit");
      }
      ExpectUsable(item);
      const double kept = manager.UserTyped(item, input.number);
      std::string note = "item " + std::to_string(item.id) + " now shows " + Shown(item);
      // If 50000 is typed and the manager answers 30000, the two differ and the note says so.
      if (kept != input.number) note += " (kept within its bounds or its type)";
      return note;
    }
    case InputKind::Choose: {
      DialogItem& item = ResolveItem(dialog, input.item);
      if (!item.list) throw UnplayableInput(DescribeItem(item) + " is not a list");
      ExpectUsable(item);
      const DialogList& list = *item.list;
      const int32_t index =
          ResolveEntry(item, input, static_cast<int32_t>(list.entries.size()),
                       [&](int32_t i) { return list.entries[static_cast<size_t>(i)]->text; });
      // Must be read before UserChose, which may change the selection; afterwards the comparison
      // could not tell a repeated choice from a new one.
      const bool again = item.list->selected == index;
      manager.UserChose(item, index);
      return "item " + std::to_string(item.id) + " chose entry " + std::to_string(index) +
             (again ? ", which was already selected" : "");
    }
    case InputKind::Click: {
      DialogItem& item = ButtonOf(dialog, input);
      ExpectUsable(item);
      manager.UserClicked(item);
      std::string note = "clicked item " + std::to_string(item.id);
      if (item.kind == ItemKind::CheckBox)
        note += item.checked ? ", now checked" : ", now unchecked";
      return note;
    }
    case InputKind::ModifierDown:
      // The bit is set before the event is sent, so the press itself already carries it; on
      // release it is cleared first. The variable belongs to RunModal, so later key inputs of the
      // same script see the state left here.
      modifiers |= dialog::kAltKeyModifier;
      return TrackNote(manager.UserKey(dialog, dialog::kModifierPressed, modifiers, 0));
    case InputKind::ModifierUp:
      modifiers &= ~dialog::kAltKeyModifier;
      return TrackNote(manager.UserKey(dialog, dialog::kModifierReleased, modifiers, 0));
    case InputKind::Escape:
      return TrackNote(
          manager.UserKey(dialog, dialog::kKeyAction, modifiers, dialog::kEscapeCharacter));
    case InputKind::Key:
      return TrackNote(manager.UserKey(dialog, dialog::kKeyAction, modifiers, input.character));
    case InputKind::Ok:
    case InputKind::Cancel: {
      DialogItem& item = ButtonOf(dialog, input);
      ExpectUsable(item);
      manager.UserClicked(item);
      // Tests ended after the click, since the click is what may end the dialog.
      return "clicked item " + std::to_string(item.id) +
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
    // The script leaves the queue before it is played, so the next modal run gets the next script
    // even if this one stops early.
    script = std::move(scripts_.front());
    scripts_.pop_front();
    run.script = script.source;
  }

  uint32_t modifiers = 0;
  for (size_t i = 0; i < script.inputs.size(); ++i) {
    const ScriptInput& input = script.inputs[i];
    // Checked before each input. If the second of five inputs ends the dialog, i is 2 here and the
    // message counts 5 - 2 = 3 inputs not played.
    if (dialog.ended) {
      run.messages.push_back("the dialog ended before line " + std::to_string(input.line) + "; " +
                             std::to_string(script.inputs.size() - i) +
                             " input(s) from there on were not played");
      break;
    }
    DialogStep step;
    step.line = input.line;
    step.input = input.text;
    try {
      step.note = Play(manager, dialog, input, modifiers);
    } catch (const UnplayableInput& error) {
      const std::string where = (script.source.empty() ? std::string("script") : script.source) +
                                " line " + std::to_string(input.line) + ": ";
      step.note = std::string("not played: ") + error.what();
      run.scriptError = true;
      run.messages.push_back(where + error.what() + "; the dialog is closed as Cancel");
      // Ends the dialog before the snapshot below is taken, so the failed step records the dialog
      // as it stands after the cancel. The loop is left only once that step has been stored.
      manager.EndModal(dialog, dialog.cancelItemId);
    }
    step.snapshot = TakeSnapshot(dialog);
    // The input before this one is no longer the last.
    if (!everySnapshot_ && run.steps.size() > 1) {
      run.steps.back().snapshot = DialogSnapshot{};
      run.steps.back().snapshotKept = false;
    }
    run.steps.push_back(std::move(step));
    if (run.scriptError) break;
  }
  // Reached after a normal end, a failed input or a script that ran out; only a dialog still open
  // needs closing here.
  if (!dialog.ended) {
    run.messages.push_back("the script ran out without closing the dialog; closed as Cancel");
    manager.EndModal(dialog, dialog.cancelItemId);
  }
}

// At the default width of 6, "Fit Image" has 9 characters and measures 54, whatever the dialog.
int32_t HeadlessBackend::TextWidth(const Dialog& /*dialog*/, std::string_view text) {
  return static_cast<int32_t>(text.size()) * charWidth_;
}

DialogFontInfo HeadlessBackend::FontInfo(const Dialog& /*dialog*/) { return font_; }

}  // namespace tervane::host
