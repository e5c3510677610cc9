// The host's resampling as the command line offers it: --interpolation, and
// the warnings given before any pixel moves when a schedule will hurt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/pixels/ImageFile.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ResampleOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteImage(folder / "in.png", 300, 200, 72.0); }
  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunTervane(arguments, folder.Path());
  }
  std::vector<uint8_t> Pixels(const std::string& name) {
    const host::LoadedImage image = host::LoadImageFile(folder / name);
    const auto bytes = image.raster->Bytes();
    return {bytes.begin(), bytes.end()};
  }
  TempFolder folder;
};

// Each cubic gives its own pixels; the default is the spline; a name the
// host does not know is a usage error before anything runs.
TEST_F(ResampleOptionsTest, InterpolationChoosesTheHostsCubic) {
  std::vector<std::vector<uint8_t>> results;
  for (const char* kernel : {"spline", "catmull-rom", "sharp", "mitchell"}) {
    const std::string out = std::string(kernel) + ".png";
    const ProcessResult run = Run({"resize", "in.png", "-o", out, "--width", "150%", "--steps", "3",
                                   "--interpolation", kernel, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << kernel << ": " << run.err;
    results.push_back(Pixels(out));
  }
  for (size_t a = 0; a < results.size(); ++a) {
    for (size_t b = a + 1; b < results.size(); ++b) EXPECT_NE(results[a], results[b]) << a << b;
  }

  ASSERT_EQ(
      Run({"resize", "in.png", "-o", "default.png", "--width", "150%", "--steps", "3", "--quiet"})
          .exitCode,
      0);
  EXPECT_EQ(Pixels("default.png"), results[0]);

  const ProcessResult bad =
      Run({"resize", "in.png", "-o", "x.png", "--width", "150%", "--interpolation", "lanczos"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_THAT(bad.err, HasSubstr("--interpolation"));
  EXPECT_EQ(folder.Listing(),
            (std::vector<std::string>{"catmull-rom.png", "default.png", "in.png", "mitchell.png",
                                      "sharp.png", "spline.png"}));
}

// The dialog runs through the same flow as resize: the cubic it is given
// makes the same pixels as resize with that cubic, and a schedule that will
// hurt is warned about before any pixel moves.
TEST_F(ResampleOptionsTest, TheDialogTakesTheInterpolationAndGivesTheWarnings) {
  WriteText(folder / "enlarge.txt", "choose 4 percent\ntype 3 150\nok\n");
  for (const char* kernel : {"catmull-rom", "sharp"}) {
    SCOPED_TRACE(kernel);
    const std::string dialogOut = std::string("dialog-") + kernel + ".png";
    const std::string resizeOut = std::string("resize-") + kernel + ".png";
    const ProcessResult dialog = Run({"dialog", "in.png", "--script", "enlarge.txt", "-o",
                                      dialogOut, "--interpolation", kernel, "--quiet"});
    ASSERT_EQ(dialog.exitCode, 0) << dialog.err;
    EXPECT_EQ(dialog.out, "");
    const ProcessResult resize = Run({"resize", "in.png", "-o", resizeOut, "--width", "150%",
                                      "--interpolation", kernel, "--quiet"});
    ASSERT_EQ(resize.exitCode, 0) << resize.err;
    EXPECT_EQ(Pixels(dialogOut), Pixels(resizeOut));
  }
  EXPECT_NE(Pixels("dialog-catmull-rom.png"), Pixels("dialog-sharp.png"));

  // 1 percent a step to three times the size: 111 steps, beyond the 13 of
  // the catmull-rom cubic.
  WriteText(folder / "many.txt", "choose 4 percent\ntype 3 300\ntype 15 1\nok\n");
  const ProcessResult many = Run({"dialog", "in.png", "--script", "many.txt", "-o", "many.png",
                                  "--interpolation", "catmull-rom", "--quiet"});
  ASSERT_EQ(many.exitCode, 0) << many.err;
  EXPECT_THAT(many.err, HasSubstr("tervane: warning: "));
  EXPECT_THAT(many.err, HasSubstr("111 steps: beyond about 13 steps of the catmull-rom cubic"));
  const ProcessResult bad = Run(
      {"dialog", "in.png", "--script", "many.txt", "-o", "bad.png", "--interpolation", "lanczos"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_THAT(bad.err, HasSubstr("--interpolation"));
}

struct WarningCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> warnings;  // parts of stderr, one per warning expected
};

class ScheduleWarningTest : public ResampleOptionsTest,
                            public ::testing::WithParamInterface<WarningCase> {};

// The warnings come with the dry run as with the real run, on stderr, and
// only when the schedule will hurt.
TEST_P(ScheduleWarningTest, WarnsOnlyWhenTheScheduleWillHurt) {
  const WarningCase& c = GetParam();
  for (bool dry : {true, false}) {
    std::vector<std::string> arguments{"resize", "in.png", "-o", "out.png", "--quiet"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    if (dry) arguments.push_back("--dry-run");
    const ProcessResult run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "") << "warnings go to stderr";
    const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
    EXPECT_EQ(lines, static_cast<long>(c.warnings.size())) << run.err;
    for (const std::string& warning : c.warnings)
      EXPECT_THAT(run.err, HasSubstr(warning)) << (dry ? "dry run" : "run");
    if (!c.warnings.empty()) {
      EXPECT_EQ(run.err.rfind("tervane: warning: ", 0), 0u) << run.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, ScheduleWarningTest,
                         ::testing::Values(WarningCase{"TenPercentSteps", {"--width", "200%"}, {}},
                                           WarningCase{"OneSideShrinksAndComesBack",
                                                       {"--width", "100", "--height", "200",
                                                        "--no-constrain"},
                                                       {"the height goes down to "}},
                                           WarningCase{"TooManySteps",
                                                       {"--width", "120%", "--steps", "2000"},
                                                       {" steps: beyond about "}},
                                           WarningCase{"ManyStepsOfTheSharpCubic",
                                                       {"--width", "200%", "--percent-per-step",
                                                        "2", "--interpolation", "sharp"},
                                                       {" steps of the sharp cubic"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tervane::test
