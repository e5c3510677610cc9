// Scripts of user input fed to the headless dialog: the resize dialog opened
// by "Do It" with play option 1 on a 1000 × 500 document at 72 ppi, the
// input's text as the script. A script that does not parse is refused before
// any run; one that parses plays to its end or to its first input that cannot
// be played.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzSession.h"
#include "host/dialogs/DialogScript.h"
#include "plugin/scripting/Terms.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tervane::fuzz::KeepModuleLoaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tervane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::DialogScript script;
  try {
    script = host::ParseDialogScript(text, "fuzz input");
  } catch (const host::ScriptSyntaxError& error) {
    fuzz::Require(!error.Problems().empty(), "a syntax error that names no line");
    return 0;
  }

  fuzz::Session session;
  session.Open(1000, 500, 72);
  session.Dialogs().Headless().QueueScript(std::move(script));
  host::Descriptor parameters;
  parameters.PutUnitFloat(code::kWidth, code::kUnitPixels, 1500)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kPercentPerStep, 10)
      .PutBoolean(terms::kConstrain, true);
  session.RunDoIt(play::kDisplay, &parameters);

  const host::DialogRun* run = session.Dialogs().Manager().LastRun();
  fuzz::Require(run != nullptr, "the dialog did not run");
  fuzz::Require(session.Dialogs().Headless().QueuedScripts() == 0, "the script was not taken");
  // What the command line prints of it.
  fuzz::Require(!host::RenderRun(*run).empty(), "the run renders as nothing");
  session.Finish();
  return 0;
}
