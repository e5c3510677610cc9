// "Do It": the resize command, run inside one suspended history state of the
// target document so that every Image Size step forms a single state.
#pragma once

#include <optional>

#include "hostapi/Handles.h"
#include "hostapi/Message.h"
#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

class ResizeDialog;

// One run of the command: the plug-in object's records lent to it, and how it
// ended. The host hands the run back to RunSuspended as the procedure's data.
struct CommandRun {
  PluginRef pluginRef;
  // The message of the call in progress; the command reads its action
  // parameters record, which may be null: no dialog, nothing recorded.
  const PluginMessage* message;
  DocumentInfo& document;
  ResizeParameters& parameters;
  ResizeDialog*& dialog;           // the resize dialog while it runs
  std::optional<Outcome> outcome;  // set once the host has run the procedure
};

// Makes the reference to the target document and has the host run the
// command through RunSuspended with the document's history suspended. The
// outcome is the procedure's; a host that answers without running it is
// reported by its own code.
Outcome RunResizeCommand(CommandRun& run);

// The stages in order: the document query, reading the parameters, the
// dialog when the host asks for it, the step-wise resize and the recording of
// the parameters. The first stage that does not succeed ends the run, except
// that a shown dialog's outcome replaces that of reading the parameters.
Outcome RunCommand(CommandRun& run);

}  // namespace tervane
