// The dialog stage of the command: the resize dialog, run modally between
// reading the parameters and resizing.
#include <new>

#include "dialogs/ResizeDialog.h"
#include "plugin/StepResizePlugin.h"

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
      dialog->Modal(pluginRef, nullptr, tervane::dialog::kResizeDialogId, 0, 0);
  // Cancel, or Escape at any time during the dialog.
  if (item == tervane::dialog::kCancelItem) return result::kUserCanceled;
  // No item ended it: the dialog manager could not show the dialog, and the
  // user has confirmed nothing.
  if (item < 1) return result::kParameterError;
  return result::kNoError;
}

}  // namespace tervane
