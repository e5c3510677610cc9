// The single plug-in object. It lives from the first call of PluginMain to the
// end of "Unload" (or until an exception reaches the entry point), and carries
// the document record and the resize parameters from run to run.
#pragma once

#include "hostapi/Handles.h"
#include "hostapi/Message.h"
#include "hostapi/Results.h"
#include "plugin/schedule/ResizeParameters.h"
#include "plugin/shell/AutomationPlugin.h"

namespace tervane {

class ResizeDialog;

class StepResizePlugin final : public AutomationPlugin {
 public:
  StepResizePlugin() = default;

  Result About(PluginMessage* message) override;
  Result Startup(PluginMessage* message) override;
  Result Shutdown(PluginMessage* message) override;
  Result Unload(PluginMessage* message) override;
  Result Reload(PluginMessage* message) override;
  // The resize command, on this object's records.
  Result DoIt(PluginMessage* message) override;

  // Destroys the singleton when "Unload" asked for it, or when forced.
  void ReleaseIfRequested(bool force);

  PluginRef pluginRef{};
  // The code of the latest operation, which the next About, Startup,
  // Shutdown and Unload return unchanged.
  Result result{};
  bool releaseRequested{};
  // The message of the call in progress, stored by PluginMain; the command
  // takes its action parameters record from here.
  PluginMessage* message{};
  ResizeDialog* dialog{};
  DocumentInfo document{};
  ResizeParameters parameters{};
};

// The singleton, created on first use; null when it cannot be allocated.
StepResizePlugin* GetPlugin();

}  // namespace tervane
