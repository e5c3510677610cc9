// The dialog stage of the command: the resize dialog, run modally between
// reading the parameters and resizing.
#include <new>

#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/shell/StepResizePlugin.h"

namespace tervane {

namespace {
// Deletes the dialog and clears the plug-in's pointer to it however the run
// ends, so that no dialog object outlives the stage.
class DialogOwnership {
 public:
  explicit DialogOwnership(StepResizePlugin& plugin) : plugin_(plugin) {}
  DialogOwnership(const DialogOwnership&) = delete;
  DialogOwnership& operator=(const DialogOwnership&) = delete;
  ~DialogOwnership() {
    delete plugin_.dialog;
    plugin_.dialog = nullptr;
  }

 private:
  StepResizePlugin& plugin_;
};
}  // namespace

Result StepResizePlugin::RunDialog() {
  dialog = new (std::nothrow) ResizeDialog(this);
  if (dialog == nullptr) throw result::kMemoryError;
  DialogOwnership ownership(*this);

  const int32_t item =
      dialog->Modal(pluginRef, kResizeDialogName, tervane::dialog::kResizeDialogId, 0, 0);
  // Only OK confirms the values; the dialog manager documents no failure
  // value, so every other answer is "not OK".
  if (item == tervane::dialog::kOkItem) return result::kNoError;
  // No item ended it: the dialog manager could not show the dialog.
  if (item < 1) return result::kParameterError;
  // Cancel, Escape at any time during the dialog, or another item.
  return result::kUserCanceled;
}

}  // namespace tervane
