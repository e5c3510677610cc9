// The lifecycle operations of the plug-in object. The command ("Do It") and
// the About box live with their subsystems.
#include "plugin/shell/StepResizePlugin.h"

#include "plugin/shell/Suites.h"

namespace tervane {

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

}  // namespace tervane
