#include "plugin/dialogs/DialogStage.h"

#include <new>

#include "plugin/dialogs/DialogCodes.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

namespace {
// Deletes the dialog and clears the pointer to it however the run ends, so
// that no dialog object outlives the stage.
class DialogOwnership {
 public:
  explicit DialogOwnership(ResizeDialog*& dialog) : dialog_(dialog) {}
  DialogOwnership(const DialogOwnership&) = delete;
  DialogOwnership& operator=(const DialogOwnership&) = delete;
  ~DialogOwnership() {
    delete dialog_;
    dialog_ = nullptr;
  }

 private:
  ResizeDialog*& dialog_;
};
}  // namespace

Outcome RunDialog(const DialogOwner& owner, ResizeDialog*& dialog) {
  // An editor without the dialog manager cannot show the dialog: nothing is
  // allocated, and the run ends as with a suite refused.
  if (!DialogManagerAcquired()) return Outcome::FromCode(result::kSuiteError);
  dialog = new (std::nothrow) ResizeDialog(owner);
  if (dialog == nullptr) return Outcome::FromCode(result::kMemoryError);
  DialogOwnership ownership(dialog);

  const int32_t item =
      dialog->Modal(owner.pluginRef, kResizeDialogName, tervane::dialog::kResizeDialogId, 0, 0);
  // Only OK confirms the values; the dialog manager documents no failure
  // value, so every other answer is "not OK".
  if (item == tervane::dialog::kOkItem) return Outcome::Done();
  // No item ended it: the dialog manager could not show the dialog.
  if (item < 1) return Outcome::FromCode(result::kParameterError);
  // Cancel, Escape at any time during the dialog, or another item.
  return Outcome::Cancelled();
}

}  // namespace tervane
