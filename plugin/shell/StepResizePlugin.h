// The single plug-in object. It lives from the first call of PluginMain to the
// end of "Unload" (or until an exception reaches the entry point), and carries
// the document record and the resize parameters from run to run.
#pragma once

#include "hostapi/Handles.h"
#include "hostapi/Message.h"
#include "hostapi/Results.h"
#include "plugin/shell/AutomationPlugin.h"
#include "plugin/schedule/ResizeParameters.h"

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
  Result DoIt(PluginMessage* message) override;

  // Destroys the singleton when "Unload" asked for it, or when forced.
  void ReleaseIfRequested(bool force);

  // The stages of one run, in the order the command flow calls them.
  Result RunCommand();
  Result QueryDocument();
  Result ReadParameters(ActionParameters* parameters);
  Result RunDialog();
  Result ResizeInSteps();
  Result WriteParameters(ActionParameters* parameters);

  // One Image Size: width and height in 1/72 inch at `resolution` ppi.
  Result PlayImageSize(double width, double height, double resolution);

  // The dialog's OK stores its values here; under Constrain Proportions one
  // target is cleared so that the other governs.
  void SetParameters(double targetWidth, UnitKind widthUnit, double targetHeight,
                     UnitKind heightUnit, double targetResolution, uint32_t stepValue,
                     StepMode stepMode, bool constrainProportions, bool fitImage);

  PluginRef pluginRef{};
  Result result{};
  bool releaseRequested{};
  PluginMessage* message{};
  ResizeDialog* dialog{};
  DocumentInfo document{};
  ResizeParameters parameters{};
};

// The singleton, created on first use; null when it cannot be allocated.
StepResizePlugin* GetPlugin();

}  // namespace tervane
