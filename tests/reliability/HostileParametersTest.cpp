// Played descriptors whose keys carry extreme values or values of the wrong
// type. Every run ends within a bounded number of host calls, with the code
// the system names for it or with a resize the host accepted, and no size the
// host receives is ever anything but finite.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "host/core/Host.h"
#include "plugin/schedule/PluginCodes.h"
#include "plugin/scripting/Terms.h"
#include "tests/reliability/ReliabilitySession.h"

namespace tervane::test {
namespace {

using host::Descriptor;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Result kParm = result::kParameterError;
constexpr Result kSchedule = result::kScheduleError;
constexpr Result kRefused = host::hostcode::kImageSizeRefused;
constexpr Result kWrongType = host::hostcode::kWrongType;
// 2^32 − 1 as the 32-bit integer the descriptor holds.
constexpr int32_t kAllOnes = -1;

// Far more than the longest schedule any of these runs may play.
constexpr uint64_t kCallBound = 2000;

struct Size {
  int64_t width;
  int64_t height;
};
constexpr Size kUnchanged{1000, 500};

struct HostileCase {
  const char* name;
  std::function<void(Descriptor&)> change;  // applied to the base descriptor
  Result result;
  Size size;               // of the document afterwards
  double resolution = 72;  // likewise
};

// A 1000 × 500 document at 72 ppi to twice its width in 25 percent steps.
Descriptor Base() {
  Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kPercentPerStep, 25)
      .PutBoolean(terms::kConstrain, true);
  return d;
}

auto Width(double value, FourCC unit = code::kUnitPixels) {
  return [=](Descriptor& d) { d.PutUnitFloat(code::kWidth, unit, value); };
}
auto Height(double value) {
  return [=](Descriptor& d) { d.PutUnitFloat(code::kHeight, code::kUnitPixels, value); };
}
auto Resolution(double value) {
  return [=](Descriptor& d) { d.PutUnitFloat(code::kResolution, code::kUnitResolution, value); };
}
auto Steps(FourCC key, int32_t value) {
  return [=](Descriptor& d) {
    d.Remove(terms::kPercentPerStep);
    d.PutInteger(key, value);
  };
}
auto Entry(FourCC key, host::EntryValue value) {
  return [=](Descriptor& d) { d.Put(key, value); };
}

const HostileCase kCases[] = {
    {"base", [](Descriptor&) {}, 0, {2000, 1000}},
    // 'Wdth'
    {"width 0 and no height", Width(0), kParm, kUnchanged},
    {"width negative", Width(-2000), kSchedule, kUnchanged},
    {"width NaN", Width(kNaN), kSchedule, kUnchanged},
    {"width +infinity", Width(kInf), kSchedule, kUnchanged},
    {"width -infinity", Width(-kInf), kSchedule, kUnchanged},
    // The derived height overflows: (1e308 × 500) ÷ 1000.
    {"width 1e308 pixels", Width(1e308), kSchedule, kUnchanged},
    // Steps the host accepts until one exceeds its maximum; its refusal ends the run.
    {"width 1e15 pixels", Width(1e15), kRefused, kUnchanged},
    {"width 1e308 percent", Width(1e308, code::kUnitPercent), kSchedule, kUnchanged},
    {"width 1e-300 pixels", Width(1e-300), kRefused, kUnchanged},
    {"width an integer", Entry(code::kWidth, int32_t{2000}), kParm, kUnchanged},
    // 'Hght', with the width given
    {"height 0", Height(0), 0, {2000, 1000}},
    {"height negative", Height(-5), kSchedule, kUnchanged},
    {"height NaN", Height(kNaN), kSchedule, kUnchanged},
    {"height +infinity", Height(kInf), kSchedule, kUnchanged},
    {"height 1e308 pixels", Height(1e308), kRefused, kUnchanged},
    {"height a boolean", Entry(code::kHeight, true), 0, {2000, 1000}},
    // 'Rslt'
    {"resolution 0", Resolution(0), kSchedule, kUnchanged},
    {"resolution negative", Resolution(-72), kSchedule, kUnchanged},
    {"resolution NaN", Resolution(kNaN), kSchedule, kUnchanged},
    {"resolution +infinity", Resolution(kInf), kSchedule, kUnchanged},
    {"resolution 1e-300", Resolution(1e-300), 0, {2000, 1000}, 1e-300},
    {"resolution 1e308", Resolution(1e308), 0, {2000, 1000}, 1e308},
    {"resolution an integer", Entry(code::kResolution, int32_t{72}), kSchedule, kUnchanged},
    // 'kqS%'
    {"0 percent per step", Steps(terms::kPercentPerStep, 0), kSchedule, kUnchanged},
    {"2^32-1 percent per step", Steps(terms::kPercentPerStep, kAllOnes), 0, {2000, 1000}},
    {"2^32-1 percent per step, shrinking",
     [](Descriptor& d) {
       Width(500)(d);
       Steps(terms::kPercentPerStep, kAllOnes)(d);
     },
     0,
     {500, 250}},
    {"2^31-1 percent per step", Steps(terms::kPercentPerStep, 2147483647), 0, {2000, 1000}},
    {"percent per step a float", Entry(terms::kPercentPerStep, 25.0), kSchedule, kUnchanged},
    // 'kqS#'
    {"0 steps", Steps(terms::kStepCount, 0), kSchedule, kUnchanged},
    {"2^32-1 steps", Steps(terms::kStepCount, kAllOnes), kSchedule, kUnchanged},
    {"2^31-1 steps", Steps(terms::kStepCount, 2147483647), kSchedule, kUnchanged},
    {"steps a boolean",
     [](Descriptor& d) {
       d.Remove(terms::kPercentPerStep);
       d.PutBoolean(terms::kStepCount, true);
     },
     kSchedule, kUnchanged},
    // 'kqS%' wins even when its get fails: 'kqS#' is not looked at.
    {"both step keys, percent of the wrong type",
     [](Descriptor& d) {
       d.PutFloat(terms::kPercentPerStep, 25.0);
       d.PutInteger(terms::kStepCount, 3);
     },
     kSchedule, kUnchanged},
    // 'kqCP' and 'kqFI': a failed get leaves the flag false; the last one's code is the run's.
    {"constrain an integer", Entry(terms::kConstrain, int32_t{1}), 0, {2000, 2000}},
    {"fit image an integer", Entry(terms::kFitImage, int32_t{1}), kWrongType, kUnchanged},
    {"fit image an enumeration",
     Entry(terms::kFitImage, host::EnumeratedValue{code::kOrdinal, code::kTarget}), kWrongType,
     kUnchanged},
    // Every key hostile at once.
    {"every key hostile",
     [](Descriptor& d) {
       Width(kNaN)(d);
       Height(-kInf)(d);
       Resolution(1e-300)(d);
       d.PutInteger(terms::kPercentPerStep, kAllOnes);
       d.PutInteger(terms::kStepCount, 0);
       d.PutInteger(terms::kConstrain, 7);
     },
     kSchedule, kUnchanged},
    {"every key hostile, fit image too",
     [](Descriptor& d) {
       Width(-kInf)(d);
       Height(kNaN)(d);
       Resolution(0)(d);
       d.PutInteger(terms::kStepCount, kAllOnes);
       d.PutFloat(terms::kFitImage, kNaN);
     },
     kWrongType, kUnchanged},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileParameters : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileParameters, EndWithTheirCodeOrAnAcceptedResizeAndSendOnlyFiniteSizes) {
  const HostileCase& c = GetParam();
  ReliabilitySession session;
  ASSERT_EQ(session->Lifecycle().Reload(), 0);
  host::Document& document = session.Open(1000, 500, 72);
  Descriptor input = Base();
  c.change(input);

  const uint64_t before = session->Diagnostics().CallCount();
  EXPECT_EQ(session->Actions().PlayRecording({terms::kEvent, input}), c.result) << input.Text();
  EXPECT_LE(session->Diagnostics().CallCount() - before, kCallBound);

  EXPECT_EQ(document.Width(), c.size.width);
  EXPECT_EQ(document.Height(), c.size.height);
  EXPECT_EQ(document.Resolution(), c.result == 0 ? c.resolution : 72.0);
  EXPECT_EQ(document.HistoryStates().size(), c.result == 0 ? 2u : 1u);
  for (const host::ImageSizeRecord& r : session->Actions().ImageSizeLog()) {
    ASSERT_TRUE(r.width && r.height && r.resolution);
    EXPECT_TRUE(std::isfinite(r.width->value)) << r.width->value;
    EXPECT_TRUE(std::isfinite(r.height->value)) << r.height->value;
    EXPECT_TRUE(std::isfinite(*r.resolution)) << *r.resolution;
  }
  // Only a run that ended in 0 played a final step the host accepted.
  if (c.result == 0) {
    ASSERT_FALSE(session->Actions().ImageSizeLog().empty());
    EXPECT_EQ(session->Actions().ImageSizeLog().back().answer, 0);
  }

  EXPECT_TRUE(session->Diagnostics().Misbehaviours().empty()) << MisbehaviourText(session.Host());
  session->Lifecycle().Unload();
  EXPECT_TRUE(session->Outstanding().Empty()) << session->Outstanding().Text();
}

INSTANTIATE_TEST_SUITE_P(Descriptors, HostileParameters, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& test) {
                           std::string name;
                           for (const char* p = test.param.name; *p != '\0'; ++p) {
                             if (*p == '+')
                               name += "plus";
                             else if (*p == '-')
                               name += "minus";
                             else
                               name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tervane::test
