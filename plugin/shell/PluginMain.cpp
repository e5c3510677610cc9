// The module's one entry point: dispatch of caller and selector to the single
// plug-in object, under the guard that keeps every exception inside.
#include <new>

#include "hostapi/BasicSuite.h"
#include "hostapi/Platform.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/shell/StepResizePlugin.h"
#include "plugin/shell/Suites.h"

namespace tervane {

namespace {
StepResizePlugin* gPlugin;

bool Equal(const char* a, const char* b) { return gBasicSuite->IsEqual(a, b) != 0; }

Result Dispatch(StepResizePlugin* plugin, const char* callerName, const char* selectorName,
                PluginMessage* message) {
  if (Equal(callerName, caller::kInterface)) {
    if (Equal(selectorName, selector::kAbout)) return plugin->About(message);
    if (Equal(selectorName, selector::kStartup)) return plugin->Startup(message);
    if (Equal(selectorName, selector::kShutdown)) return plugin->Shutdown(message);
  } else if (Equal(callerName, caller::kAccess)) {
    if (Equal(selectorName, selector::kReload)) return plugin->Reload(message);
    if (Equal(selectorName, selector::kUnload)) return plugin->Unload(message);
  } else if (Equal(callerName, caller::kPhotoshop)) {
    if (Equal(selectorName, selector::kDoIt)) return plugin->DoIt(message);
  }
  return result::kParameterError;
}
}  // namespace

StepResizePlugin* GetPlugin() {
  if (gPlugin != nullptr) return gPlugin;
  // Value-initialised: every field zero.
  gPlugin = new (std::nothrow) StepResizePlugin();
  return gPlugin;
}

void StepResizePlugin::ReleaseIfRequested(bool force) {
  if (!releaseRequested && !force) return;
  releaseRequested = true;
  if (gPlugin != nullptr) delete gPlugin;
  gPlugin = nullptr;
}

// Everything of a call after the basic suite is stored: get (or create) the
// plug-in object, copy the plug-in reference and the message into it,
// dispatch, keep the code in `result`, and destroy the object if "Unload" asked
// for it. All of it runs under the guard: a thrown result code ends the call
// with that code, any other exception with 'fbar'; either way the object goes.
Result GuardedCall(const char* callerName, const char* selectorName, PluginMessage* message) {
  try {
    StepResizePlugin* plugin = GetPlugin();
    if (plugin == nullptr) return result::kMemoryError;
    plugin->pluginRef = message->pluginRef;
    plugin->message = message;
    plugin->result = Dispatch(plugin, callerName, selectorName, message);
    const Result code = plugin->result;
    plugin->ReleaseIfRequested(false);
    return code;
  } catch (Result code) {
    if (gPlugin != nullptr) gPlugin->ReleaseIfRequested(true);
    return code;
  } catch (...) {
    if (gPlugin != nullptr) gPlugin->ReleaseIfRequested(true);
    return result::kUnexpectedException;
  }
}

}  // namespace tervane

TV_EXPORT tervane::Result TV_CALL PluginMain(const char* callerName, const char* selectorName,
                                             tervane::PluginMessage* message) {
  using namespace tervane;
  // Without a basic suite nothing can be compared or allocated.
  if (message == nullptr || message->basic == nullptr) return result::kParameterError;
  gBasicSuite = message->basic;
  return GuardedCall(callerName, selectorName, message);
}
