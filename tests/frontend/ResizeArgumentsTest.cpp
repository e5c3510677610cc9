// The resize options both front ends parse, and the descriptor each of them
// sends for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "frontend/ResizeArguments.h"

namespace tervane::frontend {
namespace {

// Checks three stages of a resize request: text parsed into typed values, a set of options judged
// for problems, and the descriptor built from it. The parsing tests run tables of accepted and
// refused texts, since a refusal has to give no value at all. The later tests start from
// Options(), which fills in sizes and switches, and then set resolution or steps by hand.
// Descriptors are mostly compared as text, which pins the order of the entries as well as their
// values.
struct SizeCase {
  const char* name;
  const char* text;
  std::optional<SizeArgument> expected;  // nullopt: refused
  const char* why;                       // the reason when refused, after the text quoted
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Size : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Size, IsTakenOrRefusedWithItsReason) {
  const SizeCase& c = GetParam();
  std::string why;
  const std::optional<SizeArgument> got = ParseSize(c.text, why);
  // Stops the test on a mismatch, because the branch below dereferences c.expected whenever a
  // value was parsed.
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << why;
  if (got) {
    EXPECT_EQ(got->value, c.expected->value);
    EXPECT_EQ(got->unit, c.expected->unit);
    EXPECT_EQ(why, "");
  } else {
    EXPECT_EQ(why, "\"" + std::string(c.text) + "\" " + c.why);
  }
}

// For texts refused by their form. A well-formed text with an unusable value gets a reason of its
// own: "0.0%" is not above zero, while "-5" already fails on its sign.
constexpr const char* kNeither = "is neither a number of pixels (N) nor a percentage (N%)";

// The case names become part of the test names, so they must be unique and made of letters and
// digits. A fraction is accepted with a percent sign but not for pixels: "33.5%" gives 33.5,
// "1200.5" is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, Size,
    ::testing::Values(
        SizeCase{"Pixels", "1200", SizeArgument{1200.0, code::kUnitPixels}, ""},
        SizeCase{"Percent", "250%", SizeArgument{250.0, code::kUnitPercent}, ""},
        SizeCase{"FractionalPercent", "33.5%", SizeArgument{33.5, code::kUnitPercent}, ""},
        // tervane-host.exe once sent this as 1200.5 pixels.
        SizeCase{"FractionalPixels", "1200.5", std::nullopt, "is not a whole number of pixels"},
        SizeCase{"Zero", "0", std::nullopt, "is not above zero"},
        SizeCase{"ZeroPercent", "0.0%", std::nullopt, "is not above zero"},
        SizeCase{"Negative", "-5", std::nullopt, kNeither},
        SizeCase{"Plus", "+5", std::nullopt, kNeither},
        SizeCase{"Exponent", "1e3", std::nullopt, kNeither},
        SizeCase{"Infinity", "inf", std::nullopt, kNeither},
        SizeCase{"Letters", "12abc", std::nullopt, kNeither},
        SizeCase{"LeadingPoint", ".5%", std::nullopt, kNeither},
        SizeCase{"TrailingPoint", "5.", std::nullopt, kNeither},
        SizeCase{"PercentAlone", "%", std::nullopt, kNeither},
        SizeCase{"Empty", "", std::nullopt, kNeither}),
    [](const ::testing::TestParamInfo<SizeCase>& test) { return test.param.name; });

// Both bounds belong to the range: with 1 as the lower one, "1" and "100" pass while "0" and "101"
// do not. Leading zeros are allowed and do not mean octal, so "0100" is 100.
TEST(WholeNumber, TakesPlainDigitsWithinTheRangeOnly) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  };
  // The twenty nines do not fit in 64 bits, so they show that an overflow is refused and does not
  // wrap into the range.
  for (const Case& c : {Case{"1", 1}, Case{"100", 100}, Case{"0100", 100}, Case{"0", std::nullopt},
                        Case{"101", std::nullopt}, Case{"-1", std::nullopt},
                        Case{"+1", std::nullopt}, Case{"1.0", std::nullopt}, Case{"", std::nullopt},
                        Case{" 1", std::nullopt}, Case{"99999999999999999999", std::nullopt}}) {
    EXPECT_EQ(ParseWholeNumber(c.text, 1, kMaxPercentPerStep), c.expected) << c.text;
  }
  EXPECT_EQ(ParseWholeNumber("30000", 1, kMaxSteps), 30000);
  EXPECT_EQ(ParseWholeNumber("30001", 1, kMaxSteps), std::nullopt);
}

TEST(PositiveNumber, TakesPlainDecimalsAboveZero) {
  EXPECT_EQ(ParsePositiveNumber("300"), 300.0);
  EXPECT_EQ(ParsePositiveNumber("118.11"), 118.11);
  // "3,5" must not be read as 3: the whole text has to be a number, and the decimal sign is a
  // point.
  for (const char* text : {"0", "0.0", "-1", "1e2", "nan", "", "3,5"}) {
    EXPECT_EQ(ParsePositiveNumber(text), std::nullopt) << text;
  }
}

// A side passed as nullopt stays unset in the options, which is different from a size of zero.
// Sizes are in pixels; a test that wants percent overwrites the side afterwards.
ResizeOptions Options(std::optional<double> widthPixels, std::optional<double> heightPixels,
                      bool constrain, bool fit) {
  ResizeOptions options;
  if (widthPixels) options.width = SizeArgument{*widthPixels, code::kUnitPixels};
  if (heightPixels) options.height = SizeArgument{*heightPixels, code::kUnitPixels};
  options.constrainProportions = constrain;
  options.fitImage = fit;
  return options;
}

// tervane refuses what the plug-in could not carry out; tervane-host.exe
// passes it on, but for two step options at once, which no descriptor holds.
TEST(ResizeOptionsProblem, WholeRequestsForTervaneAnythingButBothStepOptionsForTheHost) {
  const char* kNoSize =
      "give the target size with --width or --height (or both, with --no-constrain or --fit)";
  const char* kBothSizes =
      "with Constrain Proportions on, give only one of --width and --height (or add "
      "--no-constrain or --fit)";
  const char* kBothSteps = "give either --percent-per-step or --steps, not both";
  struct Case {
    const char* name;
    ResizeOptions options;
    // For both expectations nullopt means that no problem is reported.
    std::optional<std::string> whole;
    std::optional<std::string> asGiven;
  };
  // Has a single size, so the two step options are its only problem and both levels of
  // completeness must give the same text.
  ResizeOptions bothSteps = Options(500, std::nullopt, true, false);
  bothSteps.percentPerStep = 10;
  bothSteps.steps = 3;
  const Case cases[] = {
      {"width only", Options(500, std::nullopt, true, false), std::nullopt, std::nullopt},
      {"no size", Options(std::nullopt, std::nullopt, true, false), kNoSize, std::nullopt},
      {"both sizes constrained", Options(500, 400, true, false), kBothSizes, std::nullopt},
      {"both sizes unconstrained", Options(500, 400, false, false), std::nullopt, std::nullopt},
      {"both sizes to fit", Options(500, 400, true, true), std::nullopt, std::nullopt},
      {"both step options", bothSteps, kBothSteps, kBothSteps},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResizeOptionsProblem(c.options, Completeness::kWholeRequest), c.whole) << c.name;
    EXPECT_EQ(ResizeOptionsProblem(c.options, Completeness::kAsGiven), c.asGiven) << c.name;
  }
}

TEST(ResizeDescriptor, EntriesInTheOrderThePluginRecordsThem) {
  ResizeOptions options = Options(std::nullopt, 400, true, true);
  options.width = SizeArgument{250.0, code::kUnitPercent};
  options.resolution = 118.11;
  options.steps = 7;
  // With both sides given there is no side to fill in, so the two settings must agree. The
  // resolution in the options, 118.11, wins over the 300 passed in, and a step count replaces the
  // percentage entry.
  for (MissingSide missing : {MissingSide::kOwnSize, MissingSide::kLeftOut}) {
    EXPECT_EQ(BuildResizeDescriptor(options, 300.0, missing).Text(),
              "{'Wdth': unitFloat '#Prc' 250, 'Hght': unitFloat '#Pxl' 400, "
              "'Rslt': unitFloat '#Rsl' 118.11, 'kqS#': integer 7, 'kqCP': true, "
              "'kqFI': true}");
  }
  // Without a resolution in the options the argument, 72, is used, and without a step option 10
  // percent per step. The height is left out even with kOwnSize, because Constrain Proportions is
  // on; switches that are off get no entry.
  EXPECT_EQ(
      BuildResizeDescriptor(Options(500, std::nullopt, true, false), 72.0, MissingSide::kOwnSize)
          .Text(),
      "{'Wdth': unitFloat '#Pxl' 500, 'Rslt': unitFloat '#Rsl' 72, 'kqS%': integer 10, "
      "'kqCP': true}");
}

// The one difference between the front ends' descriptors: without Constrain
// Proportions tervane keeps a side not given at the image's own size, while
// tervane-host.exe leaves it to the plug-in.
TEST(ResizeDescriptor, ASideNotGivenWithoutConstrainProportions) {
  const ResizeOptions options = Options(500, std::nullopt, false, false);
  EXPECT_EQ(BuildResizeDescriptor(options, 300.0, MissingSide::kOwnSize).Text(),
            "{'Wdth': unitFloat '#Pxl' 500, 'Hght': unitFloat '#Prc' 100, "
            "'Rslt': unitFloat '#Rsl' 300, 'kqS%': integer 10}");
  EXPECT_EQ(BuildResizeDescriptor(options, 300.0, MissingSide::kLeftOut).Text(),
            "{'Wdth': unitFloat '#Pxl' 500, 'Rslt': unitFloat '#Rsl' 300, 'kqS%': integer 10}");
  // With Fit Image both front ends send only what was given.
  const ResizeOptions fit = Options(500, std::nullopt, false, true);
  // Fit Image is tested with Constrain Proportions off, the combination in which kOwnSize would
  // otherwise add a height of 100 percent.
  EXPECT_EQ(BuildResizeDescriptor(fit, 300.0, MissingSide::kOwnSize),
            BuildResizeDescriptor(fit, 300.0, MissingSide::kLeftOut));
}

}  // namespace
}  // namespace tervane::frontend
