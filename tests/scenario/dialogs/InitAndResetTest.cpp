// The resize dialog as it opens on the target document, and the reset that
// Cancel performs while it reads "Reset".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/dialogs/DialogCodes.h"
#include "plugin/scripting/Terms.h"
#include "tests/scenario/dialogs/DialogScenario.h"

namespace tervane::test {
namespace {

// Plays scripts of input into the resize dialog on a 600 x 450 document and checks the snapshots
// the run leaves behind, one for each step. Step 0, the dialog as opened, is compared with tables
// of expected edits and popups in the first test and serves as the reference for the reset in the
// second. Snapshots belong to the last run, so they are read after RunDialog returns. Both scripts
// end in a plain cancel, which the tests expect as a user cancel with no resize logged.
struct EditState {
  int32_t id;
  double value;
  int32_t decimals;
  float increment;
  double maximum;
  const char* text;
};

// The selection is a zero-based index into the entries, so 1 in the pixel popups means "pixels"
// and 0 in the document popups means "inches".
struct PopupState {
  int32_t id;
  std::vector<std::string> entries;
  int32_t selected;
};

const std::vector<std::string> kPixelUnits = {"percent", "pixels"};
const std::vector<std::string> kDocumentUnits = {"inches", "cm", "mm", "points", "picas"};
const std::vector<std::string> kResolutionUnits = {"pixels/inch", "pixels/cm"};
const std::vector<std::string> kStepUnits = {"percent/step", "steps"};

using InitialState = DialogScenario;

// A document 4 inches wide at 150 ppi (288 host units): 600 x 450 pixels.
TEST_F(InitialState, OpensOnTheDocumentWhateverTheActionRecorded) {
  host::Document& document = Open(600, 450, 150);
  // Each recorded value differs from what the document gives: 50 percent against 600 pixels, 300
  // against 150 ppi, 7 steps against 10 percent/step, Fit Image on against off. A dialog that took
  // over one of them would fail a check below.
  host::Descriptor recorded;
  recorded.PutUnitFloat(code::kWidth, code::kUnitPercent, 50)
      .PutUnitFloat(code::kHeight, code::kUnitPixels, 100)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 300)
      .PutInteger(terms::kStepCount, 7)
      .PutBoolean(terms::kFitImage, true);

  EXPECT_EQ(RunDialog("cancel", &recorded), result::kUserCanceled);

  // The document sizes follow from pixels over resolution: 600 / 150 = 4 and 450 / 150 = 3 inches.
  // The step value is limited to 100 because its popup opens on percent/step; in steps the limit
  // would be 30000.
  const EditState edits[] = {
      {item::kPixelWidth, 600, 0, 1.0f, 30000, "600"},
      {item::kPixelHeight, 450, 0, 1.0f, 30000, "450"},
      {item::kDocumentWidth, 4, 3, 0.001f, 30000, "4.000"},
      {item::kDocumentHeight, 3, 3, 0.001f, 30000, "3.000"},
      {item::kResolution, 150, 3, 0.001f, 30000, "150.000"},
      {item::kStepValue, 10, 0, 1.0f, 100, "10"},
  };
  for (const EditState& e : edits) {
    const host::ItemSnapshot& edit = Item(0, e.id);
    EXPECT_EQ(edit.value, e.value) << e.id;
    EXPECT_EQ(edit.decimals, e.decimals) << e.id;
    // The expected increment is held as a float because 0.001f is not equal to the double 0.001,
    // and this comparison is exact.
    EXPECT_EQ(edit.increment, e.increment) << e.id;
    EXPECT_EQ(edit.minimum, 1.0) << e.id;
    EXPECT_EQ(edit.maximum, e.maximum) << e.id;
    EXPECT_EQ(edit.units, 0) << e.id;
    EXPECT_EQ(edit.text, e.text) << e.id;
    // Only the step value is a whole-number edit. The pixel edits show no decimals either, yet are
    // not marked as integer.
    EXPECT_EQ(edit.integer, e.id == item::kStepValue) << e.id;
  }
  const PopupState popups[] = {
      {item::kPixelWidthUnit, kPixelUnits, 1},       {item::kPixelHeightUnit, kPixelUnits, 1},
      {item::kDocumentWidthUnit, kDocumentUnits, 0}, {item::kDocumentHeightUnit, kDocumentUnits, 0},
      {item::kResolutionUnit, kResolutionUnits, 0},  {item::kStepUnit, kStepUnits, 0},
  };
  for (const PopupState& p : popups) {
    const host::ItemSnapshot& popup = Item(0, p.id);
    EXPECT_EQ(popup.entries, p.entries) << p.id;
    EXPECT_EQ(popup.selected, p.selected) << p.id;
    EXPECT_TRUE(popup.enabled) << p.id;
  }

  EXPECT_TRUE(Item(0, item::kConstrain).checked);
  EXPECT_TRUE(Item(0, item::kConstrain).enabled);
  EXPECT_TRUE(Item(0, item::kPixelLink).visible);
  EXPECT_TRUE(Item(0, item::kDocumentLink).visible);
  EXPECT_FALSE(Item(0, item::kFitImage).checked);
  EXPECT_EQ(Step(0).focusItemId, item::kPixelWidth);
  EXPECT_TRUE(Item(0, item::kPixelWidth).textSelected);
  // Masking first lets the dialog ask for other events too; what counts is that all the key event
  // bits are set.
  EXPECT_EQ(Step(0).eventMask & dialog::kKeyEventMask, dialog::kKeyEventMask);
  // 600 x 450 x 3 bytes = 791.015625 K.
  EXPECT_EQ(Item(0, item::kPixelDimensions).text, "Pixel Dimensions: 791.02K (was 791.02K)");

  // Cancelled: nothing reached the document or the recording.
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
  EXPECT_TRUE(host.Actions().Recordings().empty());
  EXPECT_EQ(document.Width(), 600);
  EXPECT_EQ(document.Height(), 450);
  EXPECT_EQ(document.HistoryStates().size(), 1u);
}

// Every property of an item that the user can see or the plug-in can set.
void ExpectSameItem(const host::ItemSnapshot& got, const host::ItemSnapshot& want) {
  // The helper runs once for each item, so without the trace a failure would not tell which item
  // differs.
  SCOPED_TRACE("item " + std::to_string(want.id));
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.visible, want.visible);
  EXPECT_EQ(got.enabled, want.enabled);
  EXPECT_EQ(got.checked, want.checked);
  EXPECT_EQ(got.focused, want.focused);
  EXPECT_EQ(got.textSelected, want.textSelected);
  EXPECT_EQ(got.integer, want.integer);
  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.minimum, want.minimum);
  EXPECT_EQ(got.maximum, want.maximum);
  EXPECT_EQ(got.increment, want.increment);
  EXPECT_EQ(got.decimals, want.decimals);
  EXPECT_EQ(got.units, want.units);
  EXPECT_EQ(got.entries, want.entries);
  EXPECT_EQ(got.selected, want.selected);
}

using Reset = DialogScenario;

TEST_F(Reset, BringsBackEverythingTheDialogOpenedWith) {
  Open(600, 450, 150);
  // Inputs count from 1: "click 18" is step 9, the cancel under the modifier step 11 and "modifier
  // up" step 12. An input added or removed shifts the indices used below. The order matters as
  // well: 200 fits the step value only after the switch to steps, and "click 18" comes after
  // "click 17" because it disables item 17.
  const Result code = RunDialog(R"(choose 4 percent
type 3 50
choose 9 cm
choose 13 pixels/cm
choose 16 steps
type 15 200
click 17
type 5 123
click 18
modifier down
cancel
modifier up
cancel)");
  EXPECT_EQ(code, result::kUserCanceled);

  // Before the reset every kind of item had changed.
  const size_t beforeReset = 9;
  EXPECT_EQ(Item(beforeReset, item::kPixelWidthUnit).selected, 0);
  EXPECT_EQ(Item(beforeReset, item::kStepValue).maximum, 30000);
  // Fit Image disables Constrain; the link is hidden because the proportions are no longer
  // constrained.
  EXPECT_FALSE(Item(beforeReset, item::kConstrain).enabled);
  EXPECT_FALSE(Item(beforeReset, item::kPixelLink).visible);
  EXPECT_NE(Item(beforeReset, item::kPixelDimensions).text, Item(0, item::kPixelDimensions).text);

  // Cancel while it reads "Reset": the dialog stays open as it opened.
  const size_t reset = 11;
  // Ties the index to the script: if the inputs shift, the test stops here instead of comparing
  // the wrong step.
  ASSERT_EQ(LastRun().steps[reset].input, "cancel");
  EXPECT_FALSE(Step(reset).ended);
  EXPECT_EQ(Item(reset, item::kCancel).text, "Reset");
  EXPECT_EQ(Step(reset).focusItemId, item::kPixelWidth);
  const std::vector<host::ItemSnapshot>& opened = Step(0).items;
  // The loop pairs the items by position, so a different count must stop the test before it
  // indexes past the end.
  ASSERT_EQ(Step(reset).items.size(), opened.size());
  for (size_t i = 0; i < opened.size(); ++i) {
    if (opened[i].id == item::kCancel) continue;  // still reads "Reset"
    ExpectSameItem(Step(reset).items[i], opened[i]);
  }

  // Without the modifier, Cancel cancels again.
  EXPECT_EQ(Item(reset + 1, item::kCancel).text, "Cancel");
  EXPECT_TRUE(Final().ended);
  EXPECT_EQ(Final().endItemId, item::kCancel);
  EXPECT_TRUE(host.Actions().ImageSizeLog().empty());
}

}  // namespace
}  // namespace tervane::test
