#include "plugin/dialogs/AboutBox.h"

#include <new>

#include "hostapi/Results.h"
#include "plugin/dialogs/DialogCodes.h"
#include "plugin/dialogs/HostDialog.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

Result AboutBox(PluginRef pluginRef) {
  if (!DialogManagerAcquired()) return result::kSuiteError;
  HostDialog* box = new (std::nothrow) HostDialog();
  if (box == nullptr) throw result::kMemoryError;
  // The dialog manager's defaults draw the box and close it on OK; which item
  // closed it does not matter.
  box->Modal(pluginRef, kAboutBoxName, dialog::kAboutDialogId, 0, 0);
  delete box;
  return result::kNoError;
}

}  // namespace tervane
