// "Do It": the whole command runs inside one suspended history state of the
// target document, so that every Image Size step forms a single state.
#include "hostapi/ActionSuites.h"
#include "plugin/shell/StepResizePlugin.h"
#include "plugin/shell/Suites.h"

namespace tervane {

namespace {
// The suspended procedure's code travels back to DoIt through this slot; it is
// 0 before and after every run.
Result gProcedureResult;
// Whether the host actually called the procedure during SuspendHistory.
bool gProcedureRan;

Result TV_CALL RunSuspended(void* data) {
  gProcedureRan = true;
  Result code;
  try {
    code = data == nullptr ? result::kParameterError
                           : static_cast<StepResizePlugin*>(data)->RunCommand();
  } catch (Result thrown) {
    code = thrown;
  } catch (...) {
    code = result::kUnexpectedException;
  }
  gProcedureResult = code;
  return code;
}
}  // namespace

Result StepResizePlugin::DoIt(PluginMessage* doItMessage) {
  const UIHooksSuite* hooks = HooksSuite();
  const ActionReferenceSuite* references = ReferenceSuite();
  const ActionControlSuite* control = ControlSuite();
  if (hooks == nullptr || references == nullptr || control == nullptr) {
    result = result::kSuiteError;
    return result;
  }

  ReferenceRef target = nullptr;
  bool made = false;
  // The plug-in's name as the host's string, passed through to name the
  // history state; it stays the host's.
  StringRef pluginName = nullptr;
  result = hooks->GetPluginValue(doItMessage->pluginRef, &pluginName);
  if (result == result::kNoError) {
    result = WidenResult(references->Make(&target));
    made = result == result::kNoError;
  }
  if (result == result::kNoError) {
    result = WidenResult(
        references->PutEnumerated(target, code::kDocument, code::kOrdinal, code::kTarget));
  }
  if (result == result::kNoError) {
    gProcedureRan = false;
    const Result hostCode =
        WidenResult(control->SuspendHistory(target, RunSuspended, this, pluginName));
    result = gProcedureResult;
    gProcedureResult = result::kNoError;
    // A host that refuses without running the procedure must not be reported
    // as a successful run.
    if (!gProcedureRan && hostCode != result::kNoError) result = hostCode;
  }
  if (made) references->Free(target);
  return result;
}

Result StepResizePlugin::RunCommand() {
  // "Do It" without an action parameters record runs without a dialog and
  // records nothing: both parameter stages accept a missing record.
  ActionParameters* actionParameters = message != nullptr ? message->actionParameters : nullptr;

  result = QueryDocument();
  if (result != result::kNoError) throw result;

  result = ReadParameters(actionParameters);
  // A shown dialog alone decides whether the resize runs.
  if (actionParameters != nullptr && actionParameters->playInfo == play::kDisplay) {
    result = RunDialog();
  }
  if (result != result::kNoError) return result;

  result = ResizeInSteps();
  if (result != result::kNoError) return result;

  result = WriteParameters(actionParameters);
  return result;
}

}  // namespace tervane
