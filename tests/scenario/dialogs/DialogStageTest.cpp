// The dialog stage of "Do It" and the About box: what OK, Cancel and Escape do
// to the run, the values OK hands on, and that no dialog object outlives its
// run.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "host/dialogs/AdmSuites.h"
#include "plugin/dialogs/DialogCodes.h"
#include "plugin/scripting/Terms.h"
#include "tests/scenario/dialogs/DialogScenario.h"

namespace tervane::test {
namespace {

struct OkCase {
  const char* name;
  const char* script;
  host::Descriptor recorded;  // what the run hands back to the host
  int64_t width;              // the document afterwards
  int64_t height;
  double resolution;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }

host::Descriptor Recorded(std::optional<host::UnitFloatValue> width,
                          std::optional<host::UnitFloatValue> height, double resolution,
                          FourCC stepKey, int32_t step, bool constrain, bool fit) {
  host::Descriptor d;
  if (width) d.PutUnitFloat(code::kWidth, width->unit, width->value);
  if (height) d.PutUnitFloat(code::kHeight, height->unit, height->value);
  d.PutUnitFloat(code::kResolution, code::kUnitResolution, resolution);
  d.PutInteger(stepKey, step);
  if (constrain) d.PutBoolean(terms::kConstrain, true);
  if (fit) d.PutBoolean(terms::kFitImage, true);
  return d;
}

host::UnitFloatValue Px(double v) { return {code::kUnitPixels, v}; }
host::UnitFloatValue Pct(double v) { return {code::kUnitPercent, v}; }

class OkRun : public DialogScenario, public ::testing::WithParamInterface<OkCase> {};

// On a document of 1000 x 800 pixels at 100 ppi.
TEST_P(OkRun, ResizesWithTheDialogsValues) {
  const OkCase& c = GetParam();
  host::Document& document = Open(1000, 800, 100);
  const size_t blocksBefore = host.Outstanding().blocks;

  EXPECT_EQ(RunDialog(c.script), 0);

  ASSERT_NE(host.Actions().LastRecording(), nullptr);
  EXPECT_EQ(host.Actions().LastRecording()->descriptor, c.recorded)
      << host.Actions().LastRecording()->descriptor.Text();
  EXPECT_EQ(document.Width(), c.width);
  EXPECT_EQ(document.Height(), c.height);
  EXPECT_EQ(document.Resolution(), c.resolution);
  // One history state for the whole run.
  EXPECT_EQ(document.HistoryStates().size(), 2u);
  // The dialog object is gone: the plug-in holds what it held before.
  EXPECT_EQ(host.Outstanding().blocks, blocksBefore);
  EXPECT_EQ(dialogs->Manager().OutstandingDialogs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, OkRun,
    ::testing::Values(
        // Under Constrain Proportions the width governs; the height is left out.
        OkCase{"PercentWidthConstrained", "choose 4 percent\ntype 3 50\nok",
               Recorded(Pct(50), std::nullopt, 100, terms::kPercentPerStep, 10, true, false), 500,
               400, 100},
        OkCase{"PixelsUnconstrainedInSteps",
               "click 17\ntype 3 1500\ntype 5 900\nchoose 16 steps\ntype 15 3\nok",
               Recorded(Px(1500), Px(900), 100, terms::kStepCount, 3, false, false), 1500, 900,
               100},
        OkCase{"PercentHeightGoverns", "choose 6 percent\ntype 5 150\nok",
               Recorded(std::nullopt, Pct(150), 100, terms::kPercentPerStep, 10, true, false), 1500,
               1200, 100},
        // A resolution typed in pixels/cm is handed on in pixels/inch; the
        // document size stays 10 x 8 inches.
        OkCase{"ResolutionPerCentimeter", "choose 13 pixels/cm\ntype 12 100\nok",
               Recorded(Px(2540), std::nullopt, 254, terms::kPercentPerStep, 10, true, false), 2540,
               2032, 254},
        OkCase{"StepsClampedToTheShownMaximum",
               "choose 16 steps\ntype 15 500\nchoose 16 percent/step\ntype 3 2000\nok",
               Recorded(Px(2000), std::nullopt, 100, terms::kPercentPerStep, 100, true, false),
               2000, 1600, 100}),
    [](const ::testing::TestParamInfo<OkCase>& test) { return test.param.name; });

using DialogStage = DialogScenario;

TEST_F(DialogStage, CancelLeavesDocumentAndRecordingUntouched) {
  host::Document& document = Open(1000, 800, 100);
  const size_t blocksBefore = host.Outstanding().blocks;
  EXPECT_EQ(RunDialog("type 3 500\nchoose 16 steps\ncancel"), result::kUserCanceled);
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_TRUE(host.Actions().Recordings().empty());
  EXPECT_EQ(document.Width(), 1000);
  EXPECT_EQ(document.Height(), 800);
  EXPECT_EQ(document.HistoryStates().size(), 1u);
  EXPECT_EQ(host.Outstanding().blocks, blocksBefore);
  EXPECT_EQ(dialogs->Manager().OutstandingDialogs(), 0u);
}

TEST_F(DialogStage, DialogThatCannotBeAllocatedEndsTheRun) {
  host::Document& document = Open(1000, 800, 100);
  const size_t blocksBefore = host.Outstanding().blocks;
  // The plug-in object exists: the next block is the dialog's.
  host.Diagnostics().FailAllocation(1);
  EXPECT_EQ(host.Actions().DoIt(play::kDisplay, nullptr), result::kMemoryError);
  EXPECT_TRUE(dialogs->Manager().Runs().empty());
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_TRUE(host.Actions().Recordings().empty());
  EXPECT_EQ(document.HistoryStates().size(), 1u);
  EXPECT_EQ(host.Outstanding().blocks, blocksBefore);
}

// A dialog the host cannot show has confirmed nothing: the run must not
// resize with whatever parameters the plug-in held from before.
TEST_F(DialogStage, DialogTheHostCannotShowIsNoSuccess) {
  host::Document& document = Open(1000, 800, 100);
  host::Descriptor incoming;
  incoming.PutUnitFloat(code::kWidth, code::kUnitPixels, 500);
  dialogs->SetResources(nullptr);  // the host no longer finds dialog 16000
  EXPECT_EQ(host.Actions().DoIt(play::kDisplay, &incoming), result::kParameterError);
  EXPECT_EQ(LastRun().answer, -1);
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_TRUE(host.Actions().Recordings().empty());
  EXPECT_EQ(document.Width(), 1000);
  // The host noted the plug-in reference it could not serve; that is the
  // host's doing here, not the plug-in's.
  host.Diagnostics().ClearMisbehaviours();
}

// What the dialog manager's Modal answers in place of the item that ended
// the run.
int32_t gModalAnswer = 0;
int32_t TV_CALL ModalAnswering(PluginRef plugin, const char* name, int32_t dialogId, int32_t style,
                               DialogInitProc initProc, void* userData, int32_t options) {
  host::AdmDialogSuiteTable().Modal(plugin, name, dialogId, style, initProc, userData, options);
  return gModalAnswer;
}

// The editor documents no failure value for Modal: only item 1 is OK. Any
// other item confirms nothing, even after OK has stored the dialog's values.
TEST_F(DialogStage, OnlyItemOneEndsTheDialogAsOk) {
  host::Document& document = Open(1000, 800, 100);
  static ADMDialogSuite answering = host::AdmDialogSuiteTable();
  answering.Modal = ModalAnswering;
  host.Lifecycle().Unload();
  host.RegisterSuite(suite::kADMDialog, suite::kADMDialogVersion, &answering);
  ASSERT_EQ(host.Lifecycle().Reload(), 0);
  struct Case {
    int32_t answer;
    Result code;
  };
  for (const Case c : {Case{3, result::kUserCanceled}, Case{19, result::kUserCanceled},
                       Case{0x7FFFFFFF, result::kUserCanceled}, Case{1, result::kNoError}}) {
    SCOPED_TRACE(c.answer);
    gModalAnswer = c.answer;
    const size_t sizesBefore = host.Actions().ImageSizeLog().size();
    EXPECT_EQ(RunDialog("type 3 500\nok"), c.code);
    EXPECT_EQ(host.Actions().ImageSizeLog().size() > sizesBefore, c.code == result::kNoError);
    EXPECT_EQ(host.Actions().Recordings().empty(), c.code != result::kNoError);
  }
  EXPECT_EQ(document.Width(), 500);
}

// The dialog manager is not part of every editor: without one of its suites
// "Reload" still succeeds, and the dialog and the About box answer -30900
// with nothing shown and nothing allocated.
TEST_F(DialogStage, WithoutTheDialogSuiteNothingIsShownOrResized) {
  host::Document& document = Open(1000, 800, 100);
  host.Lifecycle().Unload();
  host.Diagnostics().RefuseSuite(suite::kADMDialog, host::hostcode::kSuiteNotFound, true);
  EXPECT_EQ(host.Lifecycle().Reload(), 0);
  const size_t blocks = host.Outstanding().blocks;
  EXPECT_EQ(host.Actions().DoIt(play::kDisplay, nullptr), result::kSuiteError);
  EXPECT_EQ(host.Lifecycle().About(), result::kSuiteError);
  EXPECT_EQ(host.Outstanding().blocks, blocks);
  EXPECT_TRUE(dialogs->Manager().Runs().empty());
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_EQ(document.Width(), 1000);
  host.Diagnostics().ClearFaults();
}

TEST_F(DialogStage, ShownDialogOverridesAFailedParameterRead) {
  host::Document& document = Open(1000, 800, 100);
  host::Descriptor incoming;
  incoming.PutBoolean(terms::kFitImage, true);
  host.Diagnostics().FailEntry(host::suitename::kDescriptor, "GetBoolean", -1);
  EXPECT_EQ(RunDialog("type 3 500\nok", &incoming), 0);
  host.Diagnostics().ClearFaults();
  EXPECT_EQ(document.Width(), 500);
  EXPECT_EQ(document.Height(), 400);
}

TEST_F(DialogStage, EachRunOpensAFreshDialog) {
  host::Document& document = Open(1000, 800, 100);
  EXPECT_EQ(RunDialog("choose 4 percent\ntype 3 50\nok"), 0);
  EXPECT_EQ(RunDialog("cancel"), result::kUserCanceled);
  // The second dialog opened on the resized document, in pixels again.
  EXPECT_EQ(Item(0, item::kPixelWidth).value, 500);
  EXPECT_EQ(Item(0, item::kPixelWidthUnit).selected, 1);
  EXPECT_EQ(document.Width(), 500);
}

using AboutBox = DialogScenario;

TEST_F(AboutBox, ShowsDialog16001AndKeepsTheResult) {
  Open(1000, 800, 100);
  EXPECT_EQ(RunDialog("cancel"), result::kUserCanceled);
  const size_t blocksBefore = host.Outstanding().blocks;

  // The box changes no code: "About" answers what the last call left.
  EXPECT_EQ(host.Lifecycle().About(), result::kUserCanceled);
  const host::DialogRun& run = LastRun();
  EXPECT_EQ(run.dialogId, dialog::kAboutDialogId);
  EXPECT_EQ(run.answer, item::kOk);
  EXPECT_EQ(host.Outstanding().blocks, blocksBefore);
  EXPECT_EQ(dialogs->Manager().OutstandingDialogs(), 0u);
}

TEST_F(AboutBox, FirstCallOfAFreshObjectAnswersZero) {
  host.Lifecycle().Unload();  // the next call makes a fresh plug-in object
  EXPECT_EQ(host.Lifecycle().Reload(), 0);
  EXPECT_EQ(host.Lifecycle().About(), 0);
}

TEST_F(AboutBox, AllocationFailureAnswersMemoryError) {
  host.Diagnostics().FailAllocation(1);
  EXPECT_EQ(host.Lifecycle().About(), result::kMemoryError);
  EXPECT_TRUE(dialogs->Manager().Runs().empty());
  // The failure destroyed the plug-in object; nothing else is held.
  EXPECT_EQ(host.Outstanding().blocks, 0u);
}

}  // namespace
}  // namespace tervane::test
