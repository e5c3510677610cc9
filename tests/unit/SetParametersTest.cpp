// The dialog's OK stores its values through SetParameters; under Constrain
// Proportions one target is cleared so that the other governs.
#include <gtest/gtest.h>

#include <ostream>

#include "plugin/schedule/ResizeParameters.h"
#include "plugin/shell/StepResizePlugin.h"

namespace tervane {
namespace {

struct ConstrainCase {
  const char* name;
  UnitKind widthUnit;
  UnitKind heightUnit;
  bool constrain;
  double width;   // passed
  double height;  // passed
  double storedWidth;
  double storedHeight;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const ConstrainCase& c, std::ostream* os) { *os << c.name; }

class SetParametersWith : public ::testing::TestWithParam<ConstrainCase> {};

TEST_P(SetParametersWith, ClearsTheTargetThatFollows) {
  const ConstrainCase& c = GetParam();
  ResizeParameters p{};
  SetParameters(p, c.width, c.widthUnit, c.height, c.heightUnit, 254.5, 7, StepCount, c.constrain,
                true);
  EXPECT_EQ(p.targetWidth, c.storedWidth);
  EXPECT_EQ(p.targetHeight, c.storedHeight);
  // The cleared target keeps its unit; everything else is stored as passed.
  EXPECT_EQ(p.widthUnit, c.widthUnit);
  EXPECT_EQ(p.heightUnit, c.heightUnit);
  EXPECT_EQ(p.targetResolution, 254.5);
  EXPECT_EQ(p.stepValue, 7u);
  EXPECT_EQ(p.stepMode, StepCount);
  EXPECT_EQ(p.constrainProportions, c.constrain);
  EXPECT_TRUE(p.fitImage);
}

INSTANTIATE_TEST_SUITE_P(
    Units, SetParametersWith,
    ::testing::Values(
        ConstrainCase{"OffKeepsBoth", Pixels, Percent, false, 640.5, 50, 640.5, 50},
        ConstrainCase{"OffKeepsAZeroTarget", Pixels, Pixels, false, 0, 480, 0, 480},
        ConstrainCase{"OnPercentWidthGoverns", Percent, Pixels, true, 50, 400, 50, 0},
        ConstrainCase{"OnBothPixelsWidthGoverns", Pixels, Pixels, true, 640, 480, 640, 0},
        ConstrainCase{"OnBothPercentWidthGoverns", Percent, Percent, true, 50, 60, 50, 0},
        ConstrainCase{"OnPercentHeightGoverns", Pixels, Percent, true, 640, 50, 0, 50}),
    [](const ::testing::TestParamInfo<ConstrainCase>& test) { return test.param.name; });

TEST(SetParameters, AFreshObjectHoldsZeros) {
  StepResizePlugin plugin;
  EXPECT_EQ(plugin.parameters.stepMode, 0);
  EXPECT_EQ(plugin.parameters.targetResolution, 0.0);
  EXPECT_EQ(plugin.dialog, nullptr);
}

}  // namespace
}  // namespace tervane
