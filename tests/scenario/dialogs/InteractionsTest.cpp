// How the fields of the resize dialog follow one another while the user edits
// them, on a document of 1000 x 800 pixels at 100 ppi (10 x 8 inches).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/scenario/dialogs/DialogScenario.h"

namespace tervane::test {
namespace {

// Checks how an edit to one field of the resize dialog moves the others, and which notifications
// that causes. The coupling cases are data: each plays a script, then looks up single properties
// by step and item, turned into doubles so that one comparison serves values, limits and flags.
// The two tests after them count calls in the host's log instead, so logging must be on before the
// run and cleared between counts. The scripts end in cancel, which leaves the document as it was
// for the next run.
enum class Field { Value, Decimals, Maximum, Checked, Enabled, Visible };

// One property of one item at one step. Flags are expected as 0 or 1, and a case lists only the
// steps and items that matter to it.
struct Expect {
  size_t step;  // 0: as opened; k: after the k-th input
  int32_t id;
  Field field;
  double want;
  double tolerance = 0;  // 0: exactly
};

// The name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation. The script must end in cancel, since the test expects that result.
struct CouplingCase {
  const char* name;
  const char* script;
  std::vector<Expect> expected;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const CouplingCase& c, std::ostream* os) { *os << c.name; }

// Flags and the whole number of decimals convert to double without loss, so they can be compared
// exactly.
double Read(const host::ItemSnapshot& item, Field field) {
  switch (field) {
    case Field::Value:
      return item.value;
    case Field::Decimals:
      return item.decimals;
    case Field::Maximum:
      return item.maximum;
    case Field::Checked:
      return item.checked;
    case Field::Enabled:
      return item.enabled;
    case Field::Visible:
      return item.visible;
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
  // warn when a new enumerator has no case.
  return 0;
}

const char* FieldName(Field field) {
  switch (field) {
    case Field::Value:
      return "value";
    case Field::Decimals:
      return "decimals";
    case Field::Maximum:
      return "maximum";
    case Field::Checked:
      return "checked";
    case Field::Enabled:
      return "enabled";
    case Field::Visible:
      return "visible";
  }
  return "";
}

constexpr Field kValue = Field::Value;
// What single precision makes of 100 pixels/inch in pixels/cm.
const double kHundredPpiInPerCm = static_cast<float>(100 / 2.54);

class Coupling : public DialogScenario, public ::testing::WithParamInterface<CouplingCase> {};

// The whole script plays before anything is checked; the expectations then look back at its steps
// in any order.
TEST_P(Coupling, FieldsFollowTheEditedOne) {
  Open(1000, 800, 100);
  EXPECT_EQ(RunDialog(GetParam().script), result::kUserCanceled);
  for (const Expect& e : GetParam().expected) {
    const double got = Read(Item(e.step, e.id), e.field);
    const std::string where = "item " + std::to_string(e.id) + " " + FieldName(e.field) +
                              " after input " + std::to_string(e.step);
    // Exact comparison works for fractions only if the expected value is rounded to single
    // precision first, as with 8 * 2.54 and 7.77. Values that went through several conversions get
    // a tolerance instead.
    if (e.tolerance == 0) {
      EXPECT_EQ(got, e.want) << where;
    } else {
      EXPECT_NEAR(got, e.want, e.tolerance) << where;
    }
  }
}

// While constrained, a new width of 50 percent is 500 of 1000 pixels; the height follows to 800 /
// 2 = 400, and at 100 ppi the document becomes 5 x 4 inches. A new resolution keeps the inches and
// moves the pixels: 10 inches at 200 ppi are 2000 pixels. Turning Constrain on again does not
// scale from the edited values: 1234 x 777 goes back to 1000 x 800. Turning Fit Image off enables
// Constrain but leaves it unchecked. Going back to percent/step cuts a step value of 500 down to
// 100.
INSTANTIATE_TEST_SUITE_P(
    Dialog, Coupling,
    ::testing::Values(
        // Both through pixels: a width in percent and a height in pixels couple.
        CouplingCase{"PercentWidthMovesPixelHeight",
                     "choose 4 percent\ntype 3 50\ncancel",
                     {{1, 3, kValue, 100},
                      {1, 3, Field::Decimals, 2},
                      {1, 5, kValue, 800},
                      {2, 3, kValue, 50},
                      {2, 5, kValue, 400},
                      {2, 8, kValue, 5},
                      {2, 10, kValue, 4}}},
        CouplingCase{"PixelHeightMovesWidth",
                     "type 5 400\ncancel",
                     {{1, 3, kValue, 500}, {1, 8, kValue, 5}, {1, 10, kValue, 4}}},
        CouplingCase{"DocumentWidthMovesEverything",
                     "type 8 5\ncancel",
                     {{1, 10, kValue, 4}, {1, 3, kValue, 500}, {1, 5, kValue, 400}}},
        CouplingCase{"DocumentHeightInCmMovesEverything",
                     "choose 11 cm\ntype 10 10.16\ncancel",
                     {{1, 10, kValue, static_cast<float>(8 * 2.54)},
                      {1, 10, Field::Decimals, 2},
                      {2, 8, kValue, 5, 1e-5},
                      {2, 3, kValue, 500, 1e-3},
                      {2, 5, kValue, 400, 1e-3}}},
        CouplingCase{
            "UnconstrainedWidthLeavesHeight",
            "click 17\ntype 3 1234\ntype 5 777\ncancel",
            {{2, 5, kValue, 800}, {3, 3, kValue, 1234}, {3, 10, kValue, static_cast<float>(7.77)}}},
        // The document size stays; the pixel dimensions scale with the resolution.
        CouplingCase{
            "ResolutionWithoutConstrain",
            "click 17\ntype 12 200\ncancel",
            {{2, 3, kValue, 2000}, {2, 5, kValue, 1600}, {2, 8, kValue, 10}, {2, 10, kValue, 8}}},
        CouplingCase{
            "ResolutionWithConstrain",
            "type 12 50\ncancel",
            {{1, 3, kValue, 500}, {1, 5, kValue, 400}, {1, 8, kValue, 10}, {1, 10, kValue, 8}}},
        // Converted by 2.54; the pixels move only by single-precision rounding.
        CouplingCase{"ResolutionUnitSwitch",
                     "choose 13 pixels/cm\nchoose 13 pixels/inch\ncancel",
                     {{1, 12, kValue, kHundredPpiInPerCm},
                      {1, 12, Field::Decimals, 3},
                      {1, 3, kValue, 1000, 1e-3},
                      {1, 5, kValue, 800, 1e-3},
                      {1, 8, kValue, 10},
                      {2, 12, kValue, 100, 1e-4}}},
        CouplingCase{"ConstrainOnRestoresTheDocumentSize",
                     "click 17\ntype 3 1234\ntype 5 777\nclick 17\ncancel",
                     {{1, 7, Field::Visible, 0},
                      {4, 3, kValue, 1000},
                      {4, 5, kValue, 800},
                      {4, 8, kValue, 10},
                      {4, 10, kValue, 8},
                      {4, 7, Field::Visible, 1},
                      {4, 14, Field::Visible, 1}}},
        CouplingCase{"ConstrainOnRestoresHundredPercent",
                     "choose 4 percent\nclick 17\ntype 3 50\nclick 17\ncancel",
                     {{3, 5, kValue, 800}, {4, 3, kValue, 100}, {4, 5, kValue, 800}}},
        CouplingCase{"FitImageOnAndOff",
                     "click 18\nclick 18\ncancel",
                     {{1, 17, Field::Checked, 0},
                      {1, 17, Field::Enabled, 0},
                      {1, 7, Field::Visible, 0},
                      {1, 14, Field::Visible, 0},
                      {2, 17, Field::Enabled, 1},
                      {2, 17, Field::Checked, 0},
                      {2, 7, Field::Visible, 0}}},
        // The value is not converted between the step units.
        CouplingCase{"StepsMaximum",
                     "choose 16 steps\ntype 15 500\nchoose 16 percent/step\ncancel",
                     {{0, 15, Field::Maximum, 100},
                      {1, 15, Field::Maximum, 30000},
                      {1, 15, kValue, 10},
                      {2, 15, kValue, 500},
                      {3, 15, Field::Maximum, 100},
                      {3, 15, kValue, 100}}}),
    [](const ::testing::TestParamInfo<CouplingCase>& test) { return test.param.name; });

using UnitChoice = DialogScenario;

// Covers all six unit popups, each choosing the entry it opened with. A needless notification
// could convert and round a value the user never touched.
TEST_F(UnitChoice, TheSelectedUnitAgainSendsNothing) {
  Open(1000, 800, 100);
  host.Diagnostics().EnableLog(true);
  EXPECT_EQ(RunDialog("choose 4 pixels\nchoose 6 pixels\nchoose 9 inches\nchoose 11 inches\n"
                      "choose 13 pixels/inch\nchoose 16 percent/step\ncancel"),
            result::kUserCanceled);
  EXPECT_EQ(CallsOf("ADM Item Suite", "SendNotify"), 0u);
  // Items are matched by ID here. No value may differ between the opening and the end, not even by
  // rounding, so the comparison is exact.
  for (const host::ItemSnapshot& opened : Step(0).items) {
    EXPECT_EQ(Final().Find(opened.id)->value, opened.value) << opened.id;
  }

  // Another unit re-sends the edit's notification, once.
  host.Diagnostics().ClearLog();
  EXPECT_EQ(RunDialog("choose 4 percent\ncancel"), result::kUserCanceled);
  EXPECT_EQ(CallsOf("ADM Item Suite", "SendNotify"), 1u);
}

// The width edits end their notification in the dialog; the height, resolution
// and steps edits pass it on to the host's default handling.
using DefaultHandling = DialogScenario;

// Counts are exact: when an edit moves other fields along, as "type 5 400" moves the width, those
// fields add no further pass to default handling.
TEST_F(DefaultHandling, OnlyTheWidthEditsKeepTheirNotificationFromIt) {
  Open(1000, 800, 100);
  host.Diagnostics().EnableLog(true);
  ASSERT_EQ(RunDialog("cancel"), result::kUserCanceled);
  // The closing cancel may reach default handling too. Its own count is the baseline, so that only
  // the calls the edit adds are judged.
  const size_t cancelAlone = CallsOf("ADM Dialog Suite", "DefaultNotify");
  const struct {
    const char* script;
    size_t passedOn;
  } edits[] = {{"type 3 500\ncancel", 0}, {"type 5 400\ncancel", 1},  {"type 8 5\ncancel", 0},
               {"type 10 4\ncancel", 1},  {"type 12 200\ncancel", 1}, {"type 15 20\ncancel", 1}};
  // Each script opens a new dialog on the unchanged document, so the edits do not influence one
  // another.
  for (const auto& edit : edits) {
    host.Diagnostics().ClearLog();
    // A run that ended in another way could not be compared with the cancel baseline, so the test
    // stops here.
    ASSERT_EQ(RunDialog(edit.script), result::kUserCanceled) << edit.script;
    EXPECT_EQ(CallsOf("ADM Dialog Suite", "DefaultNotify"), cancelAlone + edit.passedOn)
        << edit.script;
  }
}

}  // namespace
}  // namespace tervane::test
