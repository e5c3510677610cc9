// The host-facing operations of the plug-in object, one per selector.
#pragma once

#include "hostapi/Message.h"
#include "hostapi/Results.h"

namespace tervane {

// Owns nothing but its memory; the single object is always destroyed through
// its concrete type, so the destructor need not be virtual.
class AutomationPlugin {
 public:
  virtual Result About(PluginMessage* message) = 0;
  virtual Result Startup(PluginMessage* message) = 0;
  virtual Result Shutdown(PluginMessage* message) = 0;
  virtual Result Unload(PluginMessage* message) = 0;
  virtual Result Reload(PluginMessage* message) = 0;
  virtual Result DoIt(PluginMessage* message) = 0;

 protected:
  AutomationPlugin() = default;
  ~AutomationPlugin() = default;
};

}  // namespace tervane
