// Key tracking (Escape cancels, the modifier turns Cancel into Reset), the
// modal run that reports Escape, and the credit line drawn over the dialog.
#include "plugin/dialogs/Adm.h"
#include "plugin/dialogs/DialogCodes.h"
#include "plugin/dialogs/ResizeDialog.h"

namespace tervane {

namespace {
constexpr char kCreditText[40] = "Bicubic steps by Orvelle.";
}  // namespace

void ResizeDialog::SetItemTextFromList(ItemRef item, int16_t listId) {
  if (item == nullptr) return;
  char text[kTextCapacity];
  adm::GetIndexString(owner.pluginRef, listId, 1, text, kTextCapacity);
  adm::SetText(item, text);
}

bool ResizeDialog::Track(TrackerRef tracker) {
  if (adm::TestAction(tracker, dialog::kKeyAction)) {
    if (adm::GetCharacter(tracker) == dialog::kEscapeCharacter) escapePressed = true;
  } else if (adm::TestAction(tracker, dialog::kModifierPressed) ||
             adm::TestAction(tracker, dialog::kModifierReleased)) {
    // Text and mode change together, on every press and release.
    if (adm::TestModifier(tracker, dialog::kResetModifier)) {
      SetItemTextFromList(GetItem(CancelButton), kResetTextList);
      resetMode = true;
    } else {
      SetItemTextFromList(GetItem(CancelButton), kCancelTextList);
      resetMode = false;
    }
  }
  // Nothing is consumed: the keys also get the host's own treatment.
  return HostDialog::Track(tracker);
}

int32_t ResizeDialog::Modal(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                            int32_t options) {
  const int32_t item = HostDialog::Modal(pluginRef, name, dialogId, style, options);
  // Escape at any time cancels the run, even when OK ended the dialog.
  return escapePressed ? dialog::kCancelItem : item;
}

void ResizeDialog::Draw(DrawerRef drawer) {
  HostDialog::Draw(drawer);
  const auto width = static_cast<uint32_t>(adm::GetTextWidth(drawer, kCreditText));
  const DialogFontInfo font = adm::GetFontInfo(drawer);
  const DialogRect bounds = adm::GetLocalRect(dialogRef);
  const DialogRect text = CreditTextRect(bounds, width, font);
  adm::DrawTextLeft(drawer, kCreditText, text);
}

}  // namespace tervane
