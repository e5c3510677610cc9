#include "plugin/dialogs/AboutBox.h"

#include <new>

#include "plugin/dialogs/HostDialog.h"
#include "plugin/shell/StepResizePlugin.h"

namespace tervane {

Result AboutBox(StepResizePlugin& plugin) {
  HostDialog* box = new (std::nothrow) HostDialog();
  if (box == nullptr) {
    plugin.result = result::kMemoryError;
    throw plugin.result;
  }
  // The dialog manager's defaults draw the box and close it on OK; which item
  // closed it does not matter.
  box->Modal(plugin.pluginRef, kAboutBoxName, dialog::kAboutDialogId, 0, 0);
  delete box;
  return plugin.result;
}

Result StepResizePlugin::About(PluginMessage*) { return AboutBox(*this); }

}  // namespace tervane
