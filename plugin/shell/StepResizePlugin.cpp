// The operations of the plug-in object. The command and the About box are
// their layers'; the object lends them what they work on.
#include "plugin/shell/StepResizePlugin.h"

#include "plugin/command/CommandFlow.h"
#include "plugin/dialogs/AboutBox.h"
#include "plugin/shell/Suites.h"

namespace tervane {

Result StepResizePlugin::About(PluginMessage*) {
  // An editor without the dialog manager has no About box to show.
  if (const Result shown = AboutBox(pluginRef); shown != result::kNoError) return shown;
  return result;
}

Result StepResizePlugin::Startup(PluginMessage*) { return result; }

Result StepResizePlugin::Shutdown(PluginMessage*) { return result; }

Result StepResizePlugin::Reload(PluginMessage*) {
  result = AcquireSuites(gBasicSuite, gSuiteTable, kSuiteCount);
  return result;
}

Result StepResizePlugin::Unload(PluginMessage*) {
  ReleaseSuites(gBasicSuite, gSuiteTable, kSuiteCount);
  releaseRequested = true;
  return result;
}

Result StepResizePlugin::DoIt(PluginMessage*) {
  // The command reads the action parameters from the message of the call in
  // progress, which PluginMain has stored in `message`.
  CommandRun run{pluginRef, message, document, parameters, dialog, std::nullopt};
  return RunResizeCommand(run).Code();
}

}  // namespace tervane
