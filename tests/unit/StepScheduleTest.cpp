// The step schedule on its own: the sizes a run sends to Image Size, in
// order, the final step included, compared exactly; and the outcomes of a
// plan that plays nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/schedule/StepSchedule.h"

namespace tervane {
namespace {

using Size = std::pair<double, double>;  // width, height in 1/72 inch

// 1000 x 500 pixels, as the host reports them at 72 and at 300 ppi.
constexpr DocumentInfo kAt72{1000, 500, 72, 0, 8};
// Width and height are lengths in 1/72 inch, not pixels: 240 / 72 x 300 is 1000 and 120 / 72 x 300
// is 500. At 72 ppi, above, both numbers coincide.
constexpr DocumentInfo kAt300{240, 120, 300, 0, 8};

// Both targets in pixels, percent per step, Constrain Proportions off.
constexpr ResizeParameters InPixels(double width, double height, double resolution,
                                    uint32_t percentPerStep, bool fitImage = false) {
  // The values are matched to the members by position. A change in the order of ResizeParameters
  // would have to be repeated here and in the braced rows below, and members of the same type
  // could be swapped without an error.
  return {width,          Pixels,         height, Pixels,  resolution,
          percentPerStep, PercentPerStep, false,  fitImage};
}

struct ScheduleCase {
  const char* name;
  DocumentInfo document;
  ResizeParameters parameters;
  double resolution;        // sent with every step
  // Compared bit for bit, so the long decimals are part of the expectation: computing a step in
  // another order may change the last digit.
  std::vector<Size> sizes;  // every Image Size, the final one last
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class Schedule : public ::testing::TestWithParam<ScheduleCase> {};

// Planning and stepping are checked together: PlanSteps fills the plan, ForEachIntermediateStep
// walks it, and the goal is added last, as the final step.
TEST_P(Schedule, SendsEverySizeInOrderAndEndsExactlyOnTheGoal) {
  const ScheduleCase& c = GetParam();
  StepPlan plan{};
  const Outcome planned = PlanSteps(c.document, c.parameters, plan);
  // Stops the test here, because a refused plan gives no steps worth comparing.
  ASSERT_EQ(planned.GetKind(), Outcome::Kind::Done) << planned.Code();
  EXPECT_EQ(planned.Code(), result::kNoError);

  std::vector<Size> sent;
  // The callback takes the place of the resize command. Returning Done lets the walk go on to the
  // next size.
  const Outcome stepped = ForEachIntermediateStep(plan, [&sent](double width, double height) {
    sent.emplace_back(width, height);
    return Outcome::Done();
  });
  EXPECT_TRUE(stepped.Succeeded());
  // The walk leaves out the goal itself. Taking it from the plan makes the last size exact,
  // however the rounding of the steps before it turned out.
  sent.emplace_back(plan.goalWidth, plan.goalHeight);
  EXPECT_EQ(sent, c.sizes);
  EXPECT_EQ(plan.resolution, c.resolution);
}

// Percent steps compound on the previous size: shrinking by 10 percent gives 1000, 900, 810. Step
// counts add equal shares: from 1000 to 500 in 4 steps is -125 each, so 875, 750, 625 and then the
// goal. The width decides when to stop: in WidthGrowsHeightShrinks the height is already below its
// goal of 250 at 239.1, but the walk ends only because 1948.7 x 1.1 would pass 2000. With Fit
// Image the smaller ratio sets the goal: 2000 x 250 has ratios 2 and 0.5, hence 500 x 250, which
// the growing width has already passed.
INSTANTIATE_TEST_SUITE_P(
    Plans, Schedule,
    ::testing::Values(
        // 2000 pixels wide, the height cleared under Constrain Proportions.
        ScheduleCase{"PercentPerStepToTwiceTheSize",
                     kAt300,
                     {2000, Pixels, 0, Pixels, 300, 10, PercentPerStep, true, false},
                     300,
                     {{264, 132},
                      {290.40000000000003, 145.20000000000002},
                      {319.44000000000005, 159.72000000000003},
                      {351.38400000000007, 175.69200000000004},
                      {386.5224000000001, 193.26120000000006},
                      {425.1746400000002, 212.5873200000001},
                      {467.69210400000026, 233.84605200000013},
                      {479.99999999999994, 239.99999999999997}}},
        ScheduleCase{"HalfInFourEqualSteps",
                     kAt72,
                     {50, Percent, 0, Percent, 72, 4, StepCount, true, false},
                     72,
                     {{875, 437.5}, {750, 375}, {625, 312.5}, {500, 250}}},
        // The third sum stays below 1100, so a fourth size is sent.
        ScheduleCase{"StepCountRoundingShort",
                     kAt72,
                     {1100, Pixels, 550, Pixels, 72, 3, StepCount, false, false},
                     72,
                     {{1033.3333333333333, 516.6666666666666},
                      {1066.6666666666665, 533.3333333333333},
                      {1099.9999999999998, 549.9999999999999},
                      {1100, 550}}},
        ScheduleCase{"UnchangedWidthCountsAsShrinking",
                     kAt72,
                     InPixels(1000, 1000, 72, 10),
                     72,
                     {{1000, 1000}}},
        ScheduleCase{"OnlyTheResolution", kAt72, InPixels(1000, 500, 144, 10), 144, {{500, 250}}},
        // 1000 pixels at 300 ppi are 239.99999999999997, not the reported 240.
        ScheduleCase{"ThePresentSizeMissedByTheLastBit",
                     kAt300,
                     InPixels(1000, 500, 300, 10),
                     300,
                     {{239.99999999999997, 119.99999999999999}}},
        ScheduleCase{"WidthGrowsHeightShrinks",
                     kAt72,
                     InPixels(2000, 250, 72, 10),
                     72,
                     {{1100, 450},
                      {1210, 405},
                      {1331, 364.5},
                      {1464.1000000000001, 328.05},
                      {1610.5100000000002, 295.245},
                      {1771.5610000000004, 265.7205},
                      {1948.7171000000005, 239.14845000000003},
                      {2000, 250}}},
        // The height's ratio 2 exceeds the width's 0.5: the goal becomes
        // 500 x 250, but the height keeps growing until the final step.
        ScheduleCase{"FitImageKeepsTheDirections",
                     kAt72,
                     InPixels(500, 1000, 72, 10, true),
                     72,
                     {{900, 550},
                      {810, 605},
                      {729, 665.5},
                      {656.1, 732.0500000000001},
                      {590.49, 805.2550000000001},
                      {531.441, 885.7805000000002},
                      {500, 250}}},
        ScheduleCase{
            "FitImageFinalStepOnly", kAt72, InPixels(2000, 250, 72, 10, true), 72, {{500, 250}}},
        // Without Constrain Proportions the missing height takes the width's
        // pixel count.
        ScheduleCase{"MissingHeightTakesTheWidthsPixels",
                     kAt72,
                     InPixels(800, 0, 72, 10),
                     72,
                     {{900, 550}, {810, 605}, {800, 800}}},
        ScheduleCase{"HundredPercentSendsAZeroHeight",
                     kAt72,
                     InPixels(4000, 250, 72, 100),
                     72,
                     {{2000, 0}, {4000, 250}}},
        ScheduleCase{
            "StepLargerThanTheDistance", kAt72, InPixels(1100, 550, 72, 50), 72, {{1100, 550}}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& row) { return row.param.name; });

struct RefusedCase {
  const char* name;
  DocumentInfo document;
  ResizeParameters parameters;
  // Checked besides the code, because the code alone cannot tell "nothing to do" from a cancel.
  Outcome::Kind kind;
  Result code;  // what the host receives
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Only the planning is run: a refusal has to come from PlanSteps, before any step is walked.
TEST_P(Refused, PlaysNothing) {
  const RefusedCase& c = GetParam();
  StepPlan plan{};
  const Outcome planned = PlanSteps(c.document, c.parameters, plan);
  EXPECT_EQ(planned.GetKind(), c.kind);
  EXPECT_EQ(planned.Code(), c.code);
}

// Equality is tested on the converted size. At 72 ppi 1000 pixels are exactly the reported 1000,
// so nothing is left to do, whereas at 300 ppi the last bit differs and the Schedule table expects
// a final step. The failures are goals that stepping cannot reach: with 0 percent the width stays
// at 1000 for ever, and shrinking by 10 percent multiplies by 0.9, which nears zero but never gets
// to -2000. Without a resolution, pixels have no length. A missing target is a parameter error,
// the others are schedule errors.
INSTANTIATE_TEST_SUITE_P(
    Plans, Refused,
    ::testing::Values(
        RefusedCase{"HundredPercentIsNothingToDo",
                    kAt72,
                    {100, Percent, 100, Percent, 72, 10, PercentPerStep, false, false},
                    Outcome::Kind::NothingToDo,
                    result::kUserCanceled},
        RefusedCase{"ThePresentPixelsAreNothingToDo", kAt72, InPixels(1000, 500, 72, 10),
                    Outcome::Kind::NothingToDo, result::kUserCanceled},
        RefusedCase{"NoTargetGiven", kAt72, InPixels(0, 0, 72, 10), Outcome::Kind::Failed,
                    result::kParameterError},
        RefusedCase{"NoStepsWouldNeverArrive", kAt72, InPixels(2000, 1000, 72, 0),
                    Outcome::Kind::Failed, result::kScheduleError},
        RefusedCase{"NoResolution", kAt72, InPixels(2000, 1000, 0, 10), Outcome::Kind::Failed,
                    result::kScheduleError},
        RefusedCase{"NegativeWidthIsNeverReached", kAt72, InPixels(-2000, 1000, 72, 10),
                    Outcome::Kind::Failed, result::kScheduleError}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return row.param.name; });

// This plan has seven intermediate sizes, from 1100 to 1948.7, so failing on the third shows that
// the walk really breaks off early.
TEST(Schedule, AFailingStepEndsItWithThatStepsOutcome) {
  StepPlan plan{};
  ASSERT_TRUE(PlanSteps(kAt72, InPixels(2000, 250, 72, 10), plan).Succeeded());
  int calls = 0;
  const Outcome stepped = ForEachIntermediateStep(plan, [&calls](double, double) {
    // The counter is raised before the comparison, so the first two calls succeed and the third
    // fails.
    return ++calls == 3 ? Outcome::FromCode(-1) : Outcome::Done();
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(stepped.GetKind(), Outcome::Kind::Failed);
  // The step's own code has to come through unchanged, not replaced by a general schedule error.
  EXPECT_EQ(stepped.Code(), -1);
}

// A cancel and "nothing to do" differ inside the plug-in only; a host's own
// -128 is a failure like any other code.
TEST(Outcome, CancelledAndNothingToDoReachTheHostAsTheSameCode) {
  // Code that must tell these two apart has to compare GetKind, since Code gives the same value
  // for both.
  EXPECT_EQ(Outcome::Cancelled().Code(), result::kUserCanceled);
  EXPECT_EQ(Outcome::NothingToDo().Code(), result::kUserCanceled);
  EXPECT_NE(Outcome::Cancelled().GetKind(), Outcome::NothingToDo().GetKind());
  // FromCode looks only at whether the code is kNoError in these two checks: the cancel code does
  // not turn back into Cancelled, so converting an outcome to its code and back loses the kind.
  EXPECT_EQ(Outcome::FromCode(result::kUserCanceled).GetKind(), Outcome::Kind::Failed);
  EXPECT_EQ(Outcome::FromCode(result::kNoError).GetKind(), Outcome::Kind::Done);
  EXPECT_EQ(Outcome::Done().Code(), result::kNoError);
}

}  // namespace
}  // namespace tervane
