/*
 * Runs the resize dialog from a written script and gives tests access to what it showed after each
 * input. The plug-in is loaded before each test. A run queues its script, starts the command with
 * its dialog displayed and leaves snapshots behind, which the lookup methods read from the latest
 * run. After the test the plug-in is unloaded, and then leftovers and misbehaviour are reported.
 */
#include "tests/scenario/dialogs/DialogScenario.h"

#include "host/dialogs/DialogScript.h"
#include "plugin/dialogs/DialogCodes.h"

namespace tervane::test {

void DialogScenario::SetUp() { ASSERT_EQ(host.Lifecycle().Reload(), 0); }

void DialogScenario::TearDown() {
  // Checks each resize run of the test, so a test need not check the default and cancel buttons
  // itself.
  for (const host::DialogRun& run : dialogs->Manager().Runs()) {
    if (run.dialogId != dialog::kResizeDialogId) continue;
    for (const host::DialogStep& step : run.steps) {
      EXPECT_EQ(step.snapshot.defaultItemId, item::kOk) << "after " << step.input;
      EXPECT_EQ(step.snapshot.cancelItemId, item::kCancel) << "after " << step.input;
    }
  }
  // Must come before the report, since a loaded plug-in may still rightly hold resources.
  host.Lifecycle().Unload();
  const host::OutstandingReport outstanding = host.Outstanding();
  EXPECT_TRUE(outstanding.Empty()) << outstanding.Text();
  for (const host::Misbehaviour& m : host.Diagnostics().Misbehaviours()) {
    ADD_FAILURE() << "misbehaviour: " << m.where << ": " << m.text;
  }
}

host::Document& DialogScenario::Open(int64_t width, int64_t height, double resolution, FourCC mode,
                                     int32_t depth) {
  return session.Open(width, height, resolution, mode, depth);
}

Result DialogScenario::RunDialog(std::string_view script, const host::Descriptor* descriptor) {
  // Queued first, because the command returns only after the dialog has closed.
  dialogs->Headless().QueueScript(host::ParseDialogScript(script, "test script"));
  const size_t runsBefore = dialogs->Manager().Runs().size();
  const Result code = host.Actions().DoIt(play::kDisplay, descriptor);
  EXPECT_EQ(dialogs->Manager().Runs().size(), runsBefore + 1) << "the dialog was not run";
  // A script left over here would be played by the next dialog instead of its own.
  EXPECT_EQ(dialogs->Headless().QueuedScripts(), 0u);
  if (const host::DialogRun* run = dialogs->Manager().LastRun()) {
    EXPECT_FALSE(run->scriptError) << (run->messages.empty() ? "" : run->messages.back());
  }
  return code;
}

const host::DialogRun& DialogScenario::LastRun() const {
  const host::DialogRun* run = dialogs->Manager().LastRun();
  // Throwing fails the test in a function that has to return a reference.
  if (run == nullptr) throw std::logic_error("no dialog has run");
  return *run;
}

const host::DialogSnapshot& DialogScenario::Step(size_t k) const {
  const host::DialogRun& run = LastRun();
  // Steps count from 0.
  if (k >= run.steps.size()) throw std::out_of_range("no such step of the dialog run");
  return run.steps[k].snapshot;
}

const host::ItemSnapshot& DialogScenario::Item(size_t step, int32_t id) const {
  const host::ItemSnapshot* found = Step(step).Find(id);
  if (found == nullptr) throw std::out_of_range("no such item in the dialog");
  return *found;
}

const host::DialogSnapshot& DialogScenario::Final() const {
  // Needs a run with at least one step.
  return LastRun().steps.back().snapshot;
}

size_t DialogScenario::CallsOf(std::string_view suite, std::string_view entry) const {
  size_t count = 0;
  for (const host::CallRecord& record : host.Diagnostics().Log()) {
    if (record.suite == suite && record.entry == entry) ++count;
  }
  return count;
}

}  // namespace tervane::test
