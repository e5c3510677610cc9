#include "plugin/command/CommandFlow.h"

#include "hostapi/FourCC.h"
#include "plugin/command/Action.h"
#include "plugin/command/DocumentQuery.h"
#include "plugin/command/ResizeInSteps.h"
#include "plugin/dialogs/DialogStage.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/scripting/ActionParameters.h"
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

namespace {
// The suspended procedure: the only place inside the command that catches. A
// thrown result code becomes the outcome, any other exception 'fbar'.
Result TV_CALL RunSuspended(void* data) {
  if (data == nullptr) return result::kParameterError;
  CommandRun& run = *static_cast<CommandRun*>(data);
  Outcome outcome = Outcome::Done();
  try {
    outcome = RunCommand(run);
  } catch (Result thrown) {
    outcome = Outcome::FromCode(thrown);
  } catch (...) {
    outcome = Outcome::FromCode(result::kUnexpectedException);
  }
  run.outcome = outcome;
  return outcome.Code();
}
}  // namespace

Outcome RunResizeCommand(CommandRun& run) {
  action::Calls calls({HooksSuite(), ReferenceSuite(), ControlSuite()});
  // The plug-in's name names the history state. It is the plug-in's to
  // release: right after SuspendHistory, or as it goes on an earlier way out.
  action::PluginName pluginName;
  action::Reference target;
  calls.GetPluginValue(run.pluginRef, pluginName);
  MakeTargetReference(calls, target);
  if (calls.Code() != result::kNoError) return Outcome::FromCode(calls.Code());

  run.outcome.reset();
  calls.SuspendHistory(target, RunSuspended, &run, pluginName);
  pluginName.Release();
  if (run.outcome.has_value()) return *run.outcome;
  // A host that refuses without running the procedure must not be reported
  // as a successful run.
  return Outcome::FromCode(calls.Code());
}

Outcome RunCommand(CommandRun& run) {
  ActionParameters* actionParameters =
      run.message != nullptr ? run.message->actionParameters : nullptr;
  const Outcome queried = QueryDocument(run.document);
  if (!queried.Succeeded()) return queried;

  const ActionDescriptorSuite* descriptors = DescriptorSuite();
  Outcome prepared = ReadParameters(descriptors, actionParameters, run.parameters);
  // A shown dialog alone decides whether the resize runs.
  if (actionParameters != nullptr && actionParameters->playInfo == play::kDisplay) {
    prepared = RunDialog(DialogOwner{run.pluginRef, &run.document, &run.parameters}, run.dialog);
  }
  if (!prepared.Succeeded()) return prepared;

  const Outcome resized = ResizeInSteps(run.document, run.parameters);
  if (!resized.Succeeded()) return resized;

  return WriteParameters(descriptors, actionParameters, run.parameters);
}

}  // namespace tervane
