// The resize command end to end through the loaded module: the exact Image
// Size sequence the host receives for each kind of schedule, the result codes,
// the parameters read and recorded, history and playback.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Host.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/scripting/Terms.h"
#include "tests/support/PluginSession.h"

namespace tervane::test {
namespace {

using host::Descriptor;

// One Image Size as the tests compare it. Width and height are lengths in points, 72 to the inch,
// so 1000 pixels at 300 ppi appear as 240 and not as 1000.
struct Size {
  double width;
  double height;
  double resolution;
};

// Copies the host's log in the order of the calls, so index 0 is the first size sent. A size that
// the host refused is in the log too: the case with a height of 0 expects to find it there.
std::vector<Size> Received(host::Host& host) {
  std::vector<Size> sizes;
  for (const host::ImageSizeRecord& r : host.Actions().ImageSizeLog()) {
    // A value missing from the call becomes NAN, which equals nothing, not even itself. An exact
    // comparison with an expected number therefore fails instead of passing by accident on a
    // made-up 0.
    sizes.push_back({r.width ? r.width->value : NAN, r.height ? r.height->value : NAN,
                     r.resolution ? *r.resolution : NAN});
  }
  return sizes;
}

// Builds the parameters for one run. An empty width or height leaves its key out, and its unit is
// then ignored. The step key chooses the mode: the same number 10 means 10 percent per step under
// one key and 10 steps under the other.
Descriptor Params(std::optional<double> width, FourCC widthUnit, std::optional<double> height,
                  FourCC heightUnit, double resolution, FourCC stepKey, int32_t step,
                  bool constrain = false, bool fit = false) {
  Descriptor d;
  if (width) d.PutUnitFloat(code::kWidth, widthUnit, *width);
  if (height) d.PutUnitFloat(code::kHeight, heightUnit, *height);
  d.PutUnitFloat(code::kResolution, code::kUnitResolution, resolution);
  d.PutInteger(stepKey, step);
  // A false flag is left out rather than stored as false. This matches the form in which the
  // plug-in records its parameters, where only flags that are set appear.
  if (constrain) d.PutBoolean(terms::kConstrain, true);
  if (fit) d.PutBoolean(terms::kFitImage, true);
  return d;
}

constexpr FourCC kPx = code::kUnitPixels;
constexpr FourCC kPct = code::kUnitPercent;
constexpr FourCC kPerStep = terms::kPercentPerStep;
constexpr FourCC kSteps = terms::kStepCount;

// A size sent to the host. Values that the decimal notation shows only
// rounded (0.9 ** 7 × 500 and the like) are compared to 1e-9; NAN: not checked.
struct Expected {
  // NAN in either field skips the check of that field alone, so a case can pin down the width of a
  // step and leave its height open.
  double width;
  double height;
  bool exact = true;
};
// Reads better than a bare false as the third member of an expected size, and selects the
// comparison with a tolerance.
constexpr bool kRounded = false;

// One run from a fresh document to its full list of sizes. The member order matters, because the
// cases below fill it by position. Cases that leave out the two factors get 0, which turns off the
// step-to-step check.
struct ScheduleCase {
  const char* name;
  int64_t pixelWidth, pixelHeight;
  double resolution;
  Descriptor parameters;
  Result result;
  // An empty list states that no size at all may reach the host, as when there is nothing to do.
  // The resolution that follows is then not compared with anything.
  std::vector<Expected> sent;  // every Image Size, the final one included
  double sentResolution;
  double widthFactor = 0;  // percent per step: the factors p × d + 1
  double heightFactor = 0;
};

// Written as the sum p × d + 1, with d = 1 for growing and -1 for shrinking, so that the test
// rounds in the same places as the schedule. The values are about 1.1 and 0.9, and the step check
// compares them without a tolerance.
const double kGrow10 = 0.1 * 1.0 + 1.0;
const double kShrink10 = 0.1 * -1.0 + 1.0;

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTest, HostReceivesExactlyTheSchedule) {
  const ScheduleCase& c = GetParam();
  // Each case gets its own session. The plug-in keeps values from one run to the next, so a shared
  // one would fill in the missing width and height of NeitherTarget from an earlier case.
  PluginSession session;
  session.Open(c.pixelWidth, c.pixelHeight, c.resolution);

  // A wrong result code does not stop the test here, so the sizes that were sent are still
  // compared and show where the run went astray.
  EXPECT_EQ(session->Actions().DoIt(play::kDontDisplay, &c.parameters), c.result);

  const std::vector<Size> sent = Received(session.Host());
  // Must stop the test on a mismatch, since the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(sent.size(), c.sent.size());
  auto check = [](double actual, double expected, bool exact, size_t step) {
    // Has to come before the comparisons: NAN as the expected value would make both of them fail.
    if (std::isnan(expected)) return;
    if (exact) {
      EXPECT_EQ(actual, expected) << "step " << step;
    } else {
      EXPECT_NEAR(actual, expected, 1e-9) << "step " << step;
    }
  };
  for (size_t i = 0; i < sent.size(); ++i) {
    check(sent[i].width, c.sent[i].width, c.sent[i].exact, i);
    check(sent[i].height, c.sent[i].height, c.sent[i].exact, i);
    EXPECT_EQ(sent[i].resolution, c.sentResolution) << "step " << i;
  }
  // In percent-per-step mode each intermediate size is the factor times the
  // one before, exactly.
  if (c.widthFactor != 0 && sent.size() > 2) {
    // Starts at 1 because the size before the first step is not in the log, and stops before the
    // last entry because that one is the target itself and not a product. For eight sizes, indexes
    // 1 to 6 are checked.
    for (size_t i = 1; i + 1 < sent.size(); ++i) {
      EXPECT_EQ(sent[i].width, c.widthFactor * sent[i - 1].width) << "step " << i;
      EXPECT_EQ(sent[i].height, c.heightFactor * sent[i - 1].height) << "step " << i;
    }
  }
  // The parameters go back to the host only after a resize that returned 0.
  EXPECT_EQ(session->Actions().Recordings().size(), c.result == 0 ? 1u : 0u);
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The start and the target are both converted at the requested resolution. In OnlyTheResolution,
// 1000 pixels at 144 ppi are 500 points on both sides, so no intermediate step is left. Under
// percent per step the width decides when to stop: in OppositeDirections it reaches 1948.7 after
// seven steps and the eighth would pass 2000, while the height has already dropped to 239.1, below
// its goal of 250. The final size brings it back. With Fit the goal changes but not the direction,
// so the height climbs to 885.8 before it ends at 250.
INSTANTIATE_TEST_SUITE_P(
    Schedules, ScheduleTest,
    ::testing::Values(
        // Four equal decrements of 125 × 62.5 at 72 ppi.
        ScheduleCase{"StepCountHalving",
                     1000,
                     500,
                     72,
                     Params(50, kPct, std::nullopt, kPx, 72, kSteps, 4),
                     0,
                     {{875, 437.5}, {750, 375}, {625, 312.5}, {500, 250}},
                     72},
        // The third sum falls short of 1100 by rounding, so it is played too.
        ScheduleCase{"StepCountShortByRounding",
                     1000,
                     500,
                     72,
                     Params(1100, kPx, 550, kPx, 72, kSteps, 3),
                     0,
                     {{kNan, kNan}, {kNan, kNan}, {1099.9999999999998, kNan}, {1100, 550}},
                     72},
        // Unchanged width counts as shrinking: only the final step.
        ScheduleCase{"UnchangedWidth",
                     1000,
                     500,
                     72,
                     Params(1000, kPx, 1000, kPx, 72, kPerStep, 10),
                     0,
                     {{1000, 1000}},
                     72},
        ScheduleCase{"OnlyTheResolution",
                     1000,
                     500,
                     72,
                     Params(1000, kPx, 500, kPx, 144, kPerStep, 10),
                     0,
                     {{500, 250}},
                     144},
        ScheduleCase{"NothingToDoPercent",
                     1000,
                     500,
                     72,
                     Params(100, kPct, 100, kPct, 72, kPerStep, 10),
                     result::kUserCanceled,
                     {},
                     0},
        ScheduleCase{"NothingToDoPixels",
                     1000,
                     500,
                     72,
                     Params(1000, kPx, 500, kPx, 72, kPerStep, 10),
                     result::kUserCanceled,
                     {},
                     0},
        // 1000 pixels at 300 ppi are 239.99999999999997, not the reported 240.
        ScheduleCase{"MissesNothingToDoByTheLastBit",
                     1000,
                     500,
                     300,
                     Params(1000, kPx, 500, kPx, 300, kPerStep, 10),
                     0,
                     {{239.99999999999997, 119.99999999999999}},
                     300},
        ScheduleCase{"OppositeDirections",
                     1000,
                     500,
                     72,
                     Params(2000, kPx, 250, kPx, 72, kPerStep, 10),
                     0,
                     {{kNan, 450, kRounded},
                      {kNan, 405, kRounded},
                      {kNan, 364.5, kRounded},
                      {kNan, 328.05, kRounded},
                      {kNan, 295.245, kRounded},
                      {kNan, 265.7205, kRounded},
                      {kNan, 239.14845, kRounded},
                      {2000, 250}},
                     72,
                     kGrow10,
                     kShrink10},
        ScheduleCase{"FitKeepsEarlierDirections",
                     1000,
                     500,
                     72,
                     Params(500, kPx, 1000, kPx, 72, kPerStep, 10, false, true),
                     0,
                     {{900, 550, kRounded},
                      {810, 605, kRounded},
                      {729, 665.5, kRounded},
                      {656.1, 732.05, kRounded},
                      {590.49, 805.255, kRounded},
                      {531.441, 885.7805, kRounded},
                      {500, 250}},
                     72,
                     kShrink10,
                     kGrow10},
        ScheduleCase{"FitWidthAlreadyPastGoal",
                     1000,
                     500,
                     72,
                     Params(2000, kPx, 250, kPx, 72, kPerStep, 10, false, true),
                     0,
                     {{500, 250}},
                     72},
        // Without Constrain Proportions the missing height takes the width's count.
        ScheduleCase{"MissingHeightUnconstrained",
                     1000,
                     500,
                     72,
                     Params(800, kPx, std::nullopt, kPx, 72, kPerStep, 10),
                     0,
                     {{900, 550}, {810, 605}, {800, 800}},
                     72},
        ScheduleCase{"StepLargerThanDistance",
                     1000,
                     500,
                     72,
                     Params(1100, kPx, std::nullopt, kPx, 72, kPerStep, 50, true),
                     0,
                     {{1100, 550}},
                     72},
        // 100 percent per step with the height going down sends a height of
        // 0; the host refuses it and that ends the run.
        ScheduleCase{"FullStepSendsZeroHeight",
                     1000,
                     500,
                     72,
                     Params(3000, kPx, 250, kPx, 72, kPerStep, 100),
                     host::hostcode::kImageSizeRefused,
                     {{2000, 0}},
                     72},
        ScheduleCase{"NeitherTarget",
                     1000,
                     500,
                     72,
                     Params(std::nullopt, kPx, std::nullopt, kPx, 72, kPerStep, 10),
                     result::kParameterError,
                     {},
                     0}),
    [](const ::testing::TestParamInfo<ScheduleCase>& test) { return test.param.name; });

// The worked example in full: 1000 × 500 at 300 ppi to 2000 pixels wide in
// 10 percent steps, the height following under Constrain Proportions.
TEST(WorkedExample, TenPercentStepsToTwiceTheWidth) {
  PluginSession session;
  session.Open(1000, 500, 300);
  const Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 300, kPerStep, 10, true);
  // Nothing below makes sense after a failed run, so this check ends the test, unlike the one in
  // the schedule cases.
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);

  const std::vector<Size> sent = Received(session.Host());
  const std::vector<Expected> table = {
      {264, 132},           {290.4, 145.2},         {319.44, 159.72},        {351.384, 175.692},
      {386.5224, 193.2612}, {425.17464, 212.58732}, {467.692104, 233.846052}};
  // Seven intermediate sizes and the final one. After seven steps the width is about 467.7 points,
  // and another factor of 1.1 would give about 514.5, past the goal of 480.
  ASSERT_EQ(sent.size(), table.size() + 1);
  // Each step is the factor 1.1 (0.1 × 1 + 1) times the one before, starting
  // from the reported 240 × 120.
  const double factor = 0.1 * 1.0 + 1.0;
  // The running product starts at the document's own size and is never reset from the log. An
  // error in one sent size therefore cannot hide in the expectation for the next.
  double w = 240, h = 120;
  for (size_t i = 0; i < table.size(); ++i) {
    w = factor * w;
    h = factor * h;
    // Compared bit for bit: the repeated multiplication has to happen in this order, because a
    // power of 1.1 computed in one go could round differently.
    EXPECT_EQ(sent[i].width, w);
    EXPECT_EQ(sent[i].height, h);
    // The table shows the values rounded to their last decimal.
    EXPECT_NEAR(sent[i].width, table[i].width, 1e-9);
    EXPECT_NEAR(sent[i].height, table[i].height, 1e-9);
    EXPECT_EQ(sent[i].resolution, 300);
  }
  // 2000 pixels × 72 / 300 is 480 on paper. The final size is computed from the target and not
  // from the last step, and its rounding leaves it one bit below 480. The document must still come
  // out at 2000 whole pixels, as checked next.
  EXPECT_EQ(sent.back().width, 479.99999999999994);
  EXPECT_EQ(sent.back().height, 239.99999999999997);
  EXPECT_EQ(sent.back().resolution, 300);

  const host::Document& document = *session->Actions().TargetDocument();
  EXPECT_EQ(document.Width(), 2000);
  EXPECT_EQ(document.Height(), 1000);
  EXPECT_EQ(document.Resolution(), 300);
}

// Parameters that would loop for ever or send sizes that are not finite end
// the run before any Image Size with the schedule error.
struct LimitCase {
  // Becomes part of the test's name, so it may hold letters and digits only and must be unique
  // within the suite.
  const char* name;
  Descriptor parameters;
};

class ScheduleLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ScheduleLimitTest, EndsBeforeAnyImageSize) {
  PluginSession session;
  host::Document& document = session.Open(1000, 500, 72);
  // A copy of the state taken before the run, because the document reference itself would show any
  // change made by it.
  const host::DocumentState before = document.State();
  // Four things together show that the run ended early: the code, an empty log, an unchanged
  // document and no recording. The code alone would also fit a run that failed after its first
  // size.
  EXPECT_EQ(session->Actions().DoIt(play::kSilent, &GetParam().parameters), result::kScheduleError);
  EXPECT_TRUE(session->Actions().ImageSizeLog().empty());
  EXPECT_EQ(document.State(), before);
  EXPECT_TRUE(session->Actions().Recordings().empty());
}

// A factor of 1 from 0 percent never moves the width, and a shrinking width that is multiplied by
// 0.9 stays above 0 and so never gets to -500. ZeroStepsUnchangedWidth shows that 0 steps are
// refused even if the width has no distance to cover. In TooManySteps the count -1 is taken as
// unsigned, so it is huge and not negative.
INSTANTIATE_TEST_SUITE_P(
    Limits, ScheduleLimitTest,
    ::testing::Values(
        LimitCase{"ZeroPercentPerStep", Params(2000, kPx, 1000, kPx, 72, kPerStep, 0)},
        LimitCase{"ZeroSteps", Params(2000, kPx, 1000, kPx, 72, kSteps, 0)},
        LimitCase{"ZeroStepsUnchangedWidth", Params(1000, kPx, 900, kPx, 72, kSteps, 0)},
        LimitCase{"ZeroResolution", Params(2000, kPx, 1000, kPx, 0, kPerStep, 10)},
        LimitCase{"NegativeResolution", Params(2000, kPx, 1000, kPx, -72, kPerStep, 10)},
        LimitCase{"NanResolution", Params(2000, kPx, 1000, kPx, kNan, kPerStep, 10)},
        LimitCase{"InfiniteResolution", Params(2000, kPx, 1000, kPx, kInf, kPerStep, 10)},
        LimitCase{"NegativeWidthNeverReached", Params(-500, kPx, 1000, kPx, 72, kPerStep, 10)},
        LimitCase{"NegativeHeight", Params(500, kPx, -10, kPct, 72, kSteps, 4)},
        LimitCase{"NanWidth", Params(kNan, kPx, 1000, kPx, 72, kPerStep, 10)},
        LimitCase{"InfiniteHeight", Params(1000, kPx, kInf, kPx, 72, kPerStep, 10)},
        // 2^32 - 1 steps: far beyond any schedule the dialog can ask for.
        LimitCase{"TooManySteps", Params(2000, kPx, 1000, kPx, 72, kSteps, -1)}),
    [](const ::testing::TestParamInfo<LimitCase>& test) { return test.param.name; });

// --- Parameters read and recorded --------------------------------------------

const host::RecordedAction& OnlyRecording(host::Host& host) {
  // Callers must first make sure that the run returned 0, because a successful run is what adds
  // the recording. The reference points into the host's list, so a test that needs the recording
  // after its session has ended has to copy it.
  EXPECT_EQ(host.Actions().Recordings().size(), 1u);
  return host.Actions().Recordings().back();
}

TEST(Parameters, RecordingHoldsWholeNumbersInOrder) {
  PluginSession session;
  session.Open(1000, 500, 72);
  // 33.4 percent, a resolution of 118.11: recorded as 33 and 118.
  const Descriptor parameters = Params(33.4, kPct, 1999.5, kPx, 118.11, kSteps, 3, false, true);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);

  Descriptor expected;
  // The height of 1999.5 is recorded as 2000, and each value keeps the unit it was read with:
  // percent for the width, pixels for the height. Only the recording is rounded to whole numbers;
  // elsewhere a resolution of 144.5 is sent to the host as it is.
  expected.PutUnitFloat(code::kWidth, kPct, 33)
      .PutUnitFloat(code::kHeight, kPx, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 118)
      .PutInteger(kSteps, 3)
      .PutBoolean(terms::kFitImage, true);
  EXPECT_EQ(OnlyRecording(session.Host()).descriptor, expected)
      << OnlyRecording(session.Host()).descriptor.Text();
  // The option that accompanies the recorded descriptor is checked as well, since the comparison
  // of the descriptors does not cover it.
  EXPECT_EQ(session->Actions().LastRecordOption(), 0);
}

TEST(Parameters, PercentPerStepWinsOverStepCount) {
  PluginSession session;
  session.Open(1000, 500, 72);
  Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 72, kPerStep, 50, true);
  // Adds the second step key to a descriptor that already has the first. If the count of 7 were
  // used, there would be seven or more sizes instead of two.
  parameters.PutInteger(kSteps, 7);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);
  // 1000 → 1500 → 2000: one intermediate step of 50 percent.
  EXPECT_EQ(session->Actions().ImageSizeLog().size(), 2u);
  const Descriptor& recorded = OnlyRecording(session.Host()).descriptor;
  EXPECT_EQ(recorded.GetInteger(kPerStep), 50);
  // The losing key must not be recorded, or the recorded action would state two modes at once.
  EXPECT_FALSE(recorded.HasKey(kSteps));
}

TEST(Parameters, ConstrainedPercentRecordsOnlyTheWidthAndPlaysBackInAFreshObject) {
  // Both live outside the block because the session in it is destroyed at the closing brace. What
  // is played back later must not depend on the first plug-in still being loaded.
  std::optional<host::RecordedAction> recording;
  std::vector<Size> first;
  {
    PluginSession session;
    session.Open(1000, 500, 72);
    const Descriptor parameters = Params(150, kPct, std::nullopt, kPx, 72, kPerStep, 10, true);
    ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);
    recording = OnlyRecording(session.Host());
    first = Received(session.Host());
  }
  Descriptor expected;
  // No height appears: under Constrain Proportions it follows from the width, 150 percent of 1000
  // × 500 giving 1500 × 750.
  expected.PutUnitFloat(code::kWidth, kPct, 150)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(kPerStep, 10)
      .PutBoolean(terms::kConstrain, true);
  EXPECT_EQ(recording->descriptor, expected) << recording->descriptor.Text();

  PluginSession fresh;
  host::Document& document = fresh.Open(1000, 500, 72);
  // The fresh plug-in has no earlier values to fall back on, so equal sizes prove that the
  // recording alone carries everything the run needs.
  ASSERT_EQ(fresh->Actions().PlayRecording(*recording), 0);
  const std::vector<Size> again = Received(fresh.Host());
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].width, first[i].width);
    EXPECT_EQ(again[i].height, first[i].height);
  }
  EXPECT_EQ(document.Width(), 1500);
  EXPECT_EQ(document.Height(), 750);
}

// The plug-in records 'Rslt' as a unit float; a script written against the
// terminology, which declares it a plain float, may store it so. A fresh
// plug-in has no resolution of its own, so the one read is the one sent, and
// the host's getters convert neither into the other.
TEST(Parameters, TheResolutionIsReadHoweverItWasStored) {
  // The put function stores the resolution in the form under test. The other parameters are the
  // same in each case, so a difference in the outcome comes from the storage form alone.
  struct Case {
    const char* name;
    std::function<void(Descriptor&)> put;
    Result result;
    double sent;  // the resolution of every Image Size
  };
  const Case cases[] = {
      {"unit float",
       [](Descriptor& d) { d.PutUnitFloat(code::kResolution, code::kUnitResolution, 144.0); }, 0,
       144.0},
      {"plain float", [](Descriptor& d) { d.PutFloat(code::kResolution, 144.5); }, 0, 144.5},
      // Its unit is not examined: a resolution has one.
      {"unit float in pixels", [](Descriptor& d) { d.PutUnitFloat(code::kResolution, kPx, 96.0); },
       0, 96.0},
      // Neither: a fresh plug-in has no resolution to resize to.
      {"integer", [](Descriptor& d) { d.PutInteger(code::kResolution, 144); },
       result::kScheduleError, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginSession session;
    host::Document& document = session.Open(1000, 500, 72);
    Descriptor parameters;
    // Built by hand rather than with Params, which would already store a resolution as a unit
    // float. Two steps from 1000 to 2000 pixels give one intermediate size and the final one, at
    // whichever resolution is read.
    parameters.PutUnitFloat(code::kWidth, kPx, 2000).PutInteger(kSteps, 2);
    c.put(parameters);
    ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), c.result);
    // The integer form counts as absent. The run then ends before any size is sent, so the checks
    // after this block do not apply to it.
    if (c.result != 0) {
      EXPECT_TRUE(session->Actions().ImageSizeLog().empty());
      continue;
    }
    ASSERT_EQ(session->Actions().ImageSizeLog().size(), 2u);
    for (const Size& size : Received(session.Host())) EXPECT_EQ(size.resolution, c.sent);
    EXPECT_EQ(document.Resolution(), c.sent);
    EXPECT_EQ(document.Width(), 2000);
  }
}

TEST(Parameters, AbsentKeysKeepThePreviousRunsValues) {
  PluginSession session;
  session.Open(1000, 500, 72);
  // Both flags are set here so that the second run can show that they are not carried over, while
  // the numbers are.
  Descriptor first = Params(2000, kPx, std::nullopt, kPx, 72, kSteps, 2, true, true);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &first), 0);

  // Only a new height in percent: the width, resolution and steps stay; the
  // two flags fall back to false.
  session->Actions().OpenDocument(host::DocumentDescription{1000, 500, 72});
  // Without this the list would hold two recordings and the check for exactly one would fail.
  session->Actions().ClearRecordings();
  Descriptor second;
  PutPercent(second, code::kHeight, 50);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &second), 0);
  Descriptor expected;
  expected.PutUnitFloat(code::kWidth, kPx, 2000)
      .PutUnitFloat(code::kHeight, kPct, 50)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(kSteps, 2);
  EXPECT_EQ(OnlyRecording(session.Host()).descriptor, expected)
      << OnlyRecording(session.Host()).descriptor.Text();
  // 2000 × 250 also shows that both flags are off. Constrain would have given a height of 1000,
  // and Fit would have reduced the width to 500.
  EXPECT_EQ(session->Actions().TargetDocument()->Width(), 2000);
  EXPECT_EQ(session->Actions().TargetDocument()->Height(), 250);
}

TEST(Parameters, AnyOtherWidthUnitIsPixels) {
  PluginSession session;
  session.Open(1000, 500, 72);
  Descriptor parameters = Params(std::nullopt, kPx, 400, kPx, 72, kSteps, 1);
  // Params is given no width, so this is the only place where the width is stored and it carries
  // the foreign unit. The number 800 is taken over unconverted and recorded as 800 pixels.
  parameters.PutUnitFloat(code::kWidth, code::kUnitDistance, 800);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);
  EXPECT_EQ(session->Actions().TargetDocument()->Width(), 800);
  EXPECT_EQ(OnlyRecording(session.Host()).descriptor.GetUnitFloat(code::kWidth),
            (host::UnitFloatValue{kPx, 800}));
}

// --- Command flow -------------------------------------------------------------

TEST(CommandFlow, OneHistoryStatePerRunAndUndoRestores) {
  PluginSession session;
  host::Document& document = session.Open(1000, 500, 72);
  // Counted before the run, since opening a document may itself have put states into the history.
  const size_t statesBefore = document.HistoryStates().size();
  const Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 144, kPerStep, 10, true);
  ASSERT_EQ(session->Actions().DoIt(play::kDontDisplay, &parameters), 0);
  // Makes sure that the run really took several steps; with a single size, one history state would
  // prove nothing about grouping them. Here it takes seven intermediate sizes and the final one.
  ASSERT_GT(session->Actions().ImageSizeLog().size(), 2u);

  ASSERT_EQ(document.HistoryStates().size(), statesBefore + 1);
  // Named as the menu item, without its ellipsis: the host takes it from the scan.
  EXPECT_EQ(document.HistoryStates().back().name, "Tervane Image Size");
  EXPECT_EQ(document.Width(), 2000);
  EXPECT_EQ(document.Resolution(), 144);
  // One undo has to take back all steps and the resolution together, not just the last size sent.
  ASSERT_TRUE(session->Actions().Undo());
  EXPECT_EQ(document.Width(), 1000);
  EXPECT_EQ(document.Height(), 500);
  EXPECT_EQ(document.Resolution(), 72);
  ASSERT_TRUE(session->Actions().Redo());
  EXPECT_EQ(document.Width(), 2000);
}

TEST(CommandFlow, FailedRunLeavesNoStateAndNoRecording) {
  PluginSession session;
  host::Document& document = session.Open(1000, 500, 72);
  const size_t statesBefore = document.HistoryStates().size();
  // 100 percent of both sides at the document's own resolution leaves nothing to change, which the
  // command reports as canceled.
  const Descriptor same = Params(100, kPct, 100, kPct, 72, kPerStep, 10);
  EXPECT_EQ(session->Actions().DoIt(play::kSilent, &same), result::kUserCanceled);
  EXPECT_EQ(document.HistoryStates().size(), statesBefore);
  EXPECT_TRUE(session->Actions().Recordings().empty());
}

TEST(CommandFlow, NoTargetDocumentEndsBeforeAnyParameterIsRead) {
  // No document is opened, on purpose. The log has to be switched on before the command runs,
  // because the check below looks for calls that must be missing from it.
  PluginSession session;
  session->Diagnostics().EnableLog(true);
  const Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 72, kPerStep, 10, true);
  const Result code = session->Actions().DoIt(play::kSilent, &parameters);
  EXPECT_EQ(code, host::hostcode::kNoDocument);
  for (const host::CallRecord& call : session->Diagnostics().Log()) EXPECT_NE(call.entry, "HasKey");
}

// A host call of "Do It" itself that fails: its code is the result and the
// document is never touched.
struct DoItFault {
  // Suite and entry together name the host call that is made to fail, and joined by an underscore
  // they form the test's name.
  const char* suite;
  const char* entry;
};

class DoItFaultTest : public ::testing::TestWithParam<DoItFault> {};

TEST_P(DoItFaultTest, HostCodeIsTheResultAndNothingIsSuspended) {
  PluginSession session;
  host::Document& document = session.Open(1000, 500, 72);
  session->Diagnostics().EnableLog(true);
  // The injected code has to come back unchanged as the result of the command, which shows that it
  // was not replaced by one of the plug-in's own codes.
  session->Diagnostics().FailEntry(GetParam().suite, GetParam().entry, -4242);
  const Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 72, kPerStep, 10, true);
  EXPECT_EQ(session->Actions().DoIt(play::kSilent, &parameters), -4242);
  EXPECT_EQ(document.Width(), 1000);
  for (const host::CallRecord& call : session->Diagnostics().Log())
    EXPECT_NE(call.entry, "SuspendHistory");
  // Ends the fault before the session is destroyed, so that unloading and the closing checks run
  // against a host that behaves normally.
  session->Diagnostics().ClearFaults();
}

INSTANTIATE_TEST_SUITE_P(Faults, DoItFaultTest,
                         ::testing::Values(DoItFault{"uihooks", "GetPluginValue"},
                                           DoItFault{"reference", "Make"},
                                           DoItFault{"reference", "PutEnumerated"}),
                         [](const ::testing::TestParamInfo<DoItFault>& test) {
                           // An underscore keeps the two names apart, and GoogleTest would reject
                           // a dot or a slash here.
                           return std::string(test.param.suite) + "_" + test.param.entry;
                         });

TEST(CommandFlow, SuspendHistoryRefusedWithoutRunningIsNotSuccess) {
  PluginSession session;
  host::Document& document = session.Open(1000, 500, 72);
  // The host refuses the call and never runs the procedure passed to it. The procedure has then
  // set no result of its own, so the host's code must be passed on or the run would look like a
  // success.
  session->Diagnostics().FailEntry("control", "SuspendHistory", -4243);
  const Descriptor parameters = Params(2000, kPx, std::nullopt, kPx, 72, kPerStep, 10, true);
  EXPECT_EQ(session->Actions().DoIt(play::kSilent, &parameters), -4243);
  EXPECT_EQ(document.Width(), 1000);
  EXPECT_TRUE(session->Actions().Recordings().empty());
  session->Diagnostics().ClearFaults();
}

TEST(CommandFlow, ProcedureResultIsClearedAfterEveryRun) {
  PluginSession session;
  session.Open(1000, 500, 72);
  const Descriptor same = Params(100, kPct, 100, kPct, 72, kPerStep, 10);
  // This first run leaves a code other than 0 behind. Had it succeeded, an old code in the slot
  // could not be told from a cleared one.
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &same), result::kUserCanceled);
  // A host that answers 0 without running the procedure: the slot must not
  // still hold the previous run's code.
  session->Diagnostics().FailEntry("control", "SuspendHistory", 0);
  EXPECT_EQ(session->Actions().DoIt(play::kSilent, &same), 0);
  session->Diagnostics().ClearFaults();
}

// Not every editor has the dialog manager or the string suite. Without them
// "Reload" still succeeds and a recorded action plays exactly as in a host
// with all of them; only what must show a dialog answers -30900, with nothing
// shown and nothing left behind (PluginSession checks that on the way out).
TEST(CommandFlow, AnEditorWithoutTheDialogManagerOrTheStringSuitePlaysARecordedActionBitForBit) {
  std::optional<host::RecordedAction> recording;
  {
    PluginSession session;
    session.Open(1000, 500, 72);
    const Descriptor parameters = Params(1234, kPx, std::nullopt, kPx, 150, kPerStep, 7, true);
    ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);
    // Copied into the outer variable, because the session and the host's list end with this block.
    recording = OnlyRecording(session.Host());
  }
  std::vector<host::ImageSizeRecord> model;
  {
    PluginSession full;
    // The reference values come from a playback and not from the original run, so both sides of
    // the later comparison take the same path and differ only in the suites that the host offers.
    full.Open(1000, 500, 72);
    ASSERT_EQ(full->Actions().PlayRecording(*recording), 0);
    model = full->Actions().ImageSizeLog();
  }
  ASSERT_EQ(model.size(), 4u);  // 1000 to 1234 pixels by 7 percent a step

  struct Case {
    const char* name;
    host::SessionOptions options;
    // True where a dialog can still be shown. Only the missing dialog manager prevents that, not
    // the missing string suite.
    bool dialogs;
  };
  const Case cases[] = {
      {"without the dialog manager", {.withoutDialogManager = true}, false},
      {"without the string suite", {.withoutStringSuite = true}, true},
      {"without either", {.withoutDialogManager = true, .withoutStringSuite = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginSession session(c.options);
    host::Document& document = session.Open(1000, 500, 72);
    ASSERT_EQ(session->Actions().PlayRecording(*recording), 0);
    // Refers to the host's own log, while the model is a copy that outlived its session.
    const std::vector<host::ImageSizeRecord>& sent = session->Actions().ImageSizeLog();
    ASSERT_EQ(sent.size(), model.size());
    for (size_t i = 0; i < sent.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(sent[i].width, model[i].width);
      EXPECT_EQ(sent[i].height, model[i].height);
      EXPECT_EQ(sent[i].resolution, model[i].resolution);
      EXPECT_EQ(sent[i].pixelWidth, model[i].pixelWidth);
      EXPECT_EQ(sent[i].pixelHeight, model[i].pixelHeight);
    }
    EXPECT_EQ(document.Width(), 1234);
    EXPECT_EQ(document.Resolution(), 150);
    EXPECT_EQ(OnlyRecording(session.Host()).descriptor, recording->descriptor);
    // The rest expects that no dialog can open. With the dialog manager present, the same calls
    // would show one.
    if (c.dialogs) continue;

    const host::DocumentState before = document.State();
    // Memory held at this point is normal for a loaded plug-in. Comparing the count before and
    // after shows whether the two refused calls left anything allocated.
    const size_t blocks = session->Outstanding().blocks;
    EXPECT_EQ(session->Lifecycle().About(), result::kSuiteError);
    // Uses the same parameters that were just played silently with success, so the request to
    // display the dialog is the only reason for the error.
    EXPECT_EQ(session->Actions().DoIt(play::kDisplay, &recording->descriptor), result::kSuiteError);
    EXPECT_TRUE(session.Dialogs().Manager().Runs().empty());
    EXPECT_EQ(session->Actions().ImageSizeLog().size(), model.size());
    EXPECT_EQ(document.State(), before);
    // Still the one recording from the playback: the refused run has added none.
    EXPECT_EQ(session->Actions().Recordings().size(), 1u);
    EXPECT_EQ(session->Outstanding().blocks, blocks);
  }
}

TEST(CommandFlow, DoItWithoutActionParametersUsesThePreviousValuesAndRecordsNothing) {
  PluginSession session;
  session.Open(1000, 500, 72);
  const Descriptor parameters = Params(1500, kPx, std::nullopt, kPx, 72, kSteps, 2, true);
  ASSERT_EQ(session->Actions().DoIt(play::kSilent, &parameters), 0);
  // Removes the first run's recording so that the final check speaks only about the second run.
  session->Actions().ClearRecordings();

  host::Document& second = session->Actions().OpenDocument(host::DocumentDescription{600, 300, 72});
  // Calls the plug-in directly, with no parameter block at all. The values of the first run apply
  // to the new document: 1500 pixels wide and, still constrained, 300 × 1500 / 600 = 750 high.
  EXPECT_EQ(session->Lifecycle().Call(caller::kPhotoshop, selector::kDoIt, nullptr), 0);
  EXPECT_EQ(second.Width(), 1500);
  EXPECT_EQ(second.Height(), 750);
  EXPECT_TRUE(session->Actions().Recordings().empty());
}

}  // namespace
}  // namespace tervane::test
