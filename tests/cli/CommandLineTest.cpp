// The tervane command line as a user runs it: the built binary on small images
// made here, with the plug-in beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/Descriptor.h"
#include "host/core/Recording.h"
#include "host/pixels/ImageFile.h"
#include "hostapi/FourCC.h"
#include "plugin/scripting/Terms.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The number in "Schedule: N Image Size steps", or nullopt.
std::optional<int> ScheduledSteps(const std::string& out) {
  std::smatch match;
  // The pattern ends before the word "steps", so it does not depend on what follows "Image Size".
  // The search may match anywhere in the output.
  if (!std::regex_search(out, match, std::regex(R"(Schedule: (\d+) Image Size)"))) {
    return std::nullopt;
  }
  return std::stoi(match[1]);
}

// The schedule: from its heading to the first line that is not a step.
std::string ScheduleOf(const std::string& out) {
  const size_t start = out.find("Schedule:");
  if (start == std::string::npos) return "";
  size_t end = out.find('\n', start);
  // Each pass stands on a newline and moves on while the next line begins with a space, the mark
  // of a step line. It stops before an unindented line or at the end of the output.
  while (end != std::string::npos && end + 1 < out.size() && out[end + 1] == ' ') {
    end = out.find('\n', end + 1);
  }
  // The newline that closes the last step is left out. Without one, the schedule runs to the end
  // of the output.
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Gives each test a temporary folder of its own holding one input image, and runs the binary
// inside it, so the tests can name files by relative paths. GoogleTest builds a new fixture object
// for each test, so no output carries over from one test to the next. The bytes of the input are
// kept at the start and compared at the end, whatever the test did in between.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected sizes, step counts and dialog texts below are worked out from these numbers, so
    // changing them means working those out again.
    WriteImage(folder / "in.png", 300, 200, 72.0);
    inputBytes = ReadBytes(folder / "in.png");
  }

  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunTervane(arguments, folder.Path());
  }

  // The input must come out of every run exactly as it went in.
  void TearDown() override {
    // Compares the whole file and not just its pixels, so a rewrite that kept the picture but
    // changed the encoding or metadata would also fail.
    EXPECT_EQ(ReadBytes(folder / "in.png"), inputBytes) << "input changed";
  }

  TempFolder folder;
  std::vector<uint8_t> inputBytes;
};

// --- resize ----------------------------------------------------------------------

struct ResizeCase {
  const char* name;
  // Added after the fixed "resize in.png -o out.png", so only the options that differ are listed.
  std::vector<std::string> options;
  int64_t width;
  int64_t height;
  // Compared with the loaded file and also printed into the expected summary line, where 72.0 must
  // read "72".
  double resolution;
  // Where no step option is given, the width sets this count at 10 percent a step. For 300 x 200
  // to 400 x 100 it goes 330, 363, 399.3, 400, which is 4 steps, although the height alone would
  // need 7. With the width unchanged at 300, one step is enough even for a height of 50.
  int steps;
};

// From 300 x 200 pixels at 72 ppi.
const ResizeCase kResizeCases[] = {
    // 330, 363, 399.3, 439.23, then the final 450.
    {"percent width, height follows", {"--width", "150%"}, 450, 300, 72.0, 5},
    // The width derived from 100 pixels of height, 150, is passed at 159.43.
    {"pixel height, width follows", {"--height", "100"}, 150, 100, 72.0, 7},
    {"both sizes without constraint",
     {"--width", "400", "--height", "100", "--no-constrain"},
     400,
     100,
     72.0,
     4},
    // The side not given keeps the image's own size.
    {"missing height without constraint keeps the height",
     {"--width", "240", "--no-constrain"},
     240,
     200,
     72.0,
     3},
    {"missing width without constraint keeps the width",
     {"--height", "50", "--no-constrain"},
     300,
     50,
     72.0,
     1},
    {"percent width without constraint changes the width only",
     {"--width", "40%", "--no-constrain"},
     120,
     200,
     72.0,
     9},
    // A percentage is of the pixels, whatever the resolution.
    {"percent with a new resolution",
     {"--width", "50%", "--resolution", "144"},
     150,
     100,
     144.0,
     7},
    {"three equal steps", {"--width", "600", "--steps", "3"}, 600, 400, 72.0, 3},
    {"larger steps", {"--width", "600", "--percent-per-step", "50"}, 600, 400, 72.0, 2},
    // The smaller ratio, 1/3 for the width, wins.
    {"fit in a box", {"--width", "100", "--height", "100", "--fit"}, 100, 67, 72.0, 11},
    {"resolution only", {"--width", "100%", "--resolution", "300"}, 300, 200, 300.0, 1},
};

// Runs each case twice onto the same output name: first plainly, to compare stdout in full, then
// with --verbose, to read the schedule. The second run therefore has to accept an output that
// already exists, and the image checked at the end is the one it wrote.
TEST_F(CommandLineTest, ResizeWritesTheTargetSizeAndResolution) {
  for (const ResizeCase& c : kResizeCases) {
    SCOPED_TRACE(c.name);
    const fs::path output = folder / "out.png";
    std::vector<std::string> arguments{"resize", "in.png", "-o", "out.png"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProcessResult run = Run(arguments);
    // A failed ASSERT leaves the whole test, so the cases after it are not run; the EXPECT checks
    // let the loop go on.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("\r"))) << "no progress bar when stderr is no terminal";
    // One line; the schedule, the history state and the recorded action
    // only with --verbose.
    std::ostringstream resolution;
    // A stream prints 72.0 as "72", where std::to_string would give "72.000000" and never match
    // the summary.
    resolution << c.resolution;
    EXPECT_EQ(run.out, "Wrote out.png: 300 x 200 pixels at 72 ppi to " + std::to_string(c.width) +
                           " x " + std::to_string(c.height) + " pixels at " + resolution.str() +
                           " ppi in " + std::to_string(c.steps) +
                           (c.steps == 1 ? " Image Size\n" : " Image Size steps\n"));
    arguments.push_back("--verbose");
    const ProcessResult verbose = Run(arguments);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    // An empty optional equals no number, so output without a schedule heading fails here as well
    // as a wrong count.
    EXPECT_EQ(ScheduledSteps(verbose.out), c.steps) << verbose.out;
    EXPECT_THAT(verbose.out, HasSubstr("History state:"));

    const host::LoadedImage image = host::LoadImageFile(output);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.resolution, c.resolution);
    // Without this, the next case would start with an old out.png, and its first run would no
    // longer be writing a new file.
    fs::remove(output);
  }
}

// JPEG is lossy, so only the size, resolution and profile are compared, not the pixels. 250% of
// 400 x 300 is 1000 x 750, and the 240 ppi must stay as it was because no --resolution is given.
TEST_F(CommandLineTest, PhotoKeepsItsRatioResolutionAndColourProfile) {
  const std::vector<uint8_t> profile = SrgbProfile();
  WriteImage(folder / "photo.jpg", 400, 300, 240.0, profile);
  const std::vector<uint8_t> before = ReadBytes(folder / "photo.jpg");

  const ProcessResult run = Run({"resize", "photo.jpg", "-o", "big.jpg", "--width", "250%"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const host::LoadedImage big = host::LoadImageFile(folder / "big.jpg");
  EXPECT_EQ(big.width, 1000);
  EXPECT_EQ(big.height, 750);
  EXPECT_EQ(big.resolution, 240.0);
  EXPECT_EQ(big.metadata.iccProfile, profile);
  // TearDown watches only in.png, so this second input needs its own comparison.
  EXPECT_EQ(ReadBytes(folder / "photo.jpg"), before);
}

TEST_F(CommandLineTest, DryRunPrintsTheRealScheduleAndWritesNothing) {
  // Shared by both runs, so that the two schedules can differ only through --dry-run itself.
  const std::vector<std::string> options{"--width", "173%", "--percent-per-step", "7"};
  std::vector<std::string> dry{"resize", "in.png", "-o", "out.png", "--dry-run"};
  dry.insert(dry.end(), options.begin(), options.end());
  const ProcessResult planned = Run(dry);
  ASSERT_EQ(planned.exitCode, 0) << planned.err;
  // Has to come before the real run, which adds out.png. The captured stdout and stderr do not
  // show up here because they lie in another folder.
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"in.png"});
  EXPECT_THAT(planned.out, HasSubstr("Dry run: nothing was written."));

  // The schedule is printed by an ordinary run only with --verbose, while the dry run shows it
  // without being asked.
  std::vector<std::string> real{"resize", "in.png", "-o", "out.png", "--verbose"};
  real.insert(real.end(), options.begin(), options.end());
  const ProcessResult done = Run(real);
  ASSERT_EQ(done.exitCode, 0) << done.err;
  // ScheduleOf gives an empty string when there is no heading, and two empty strings would compare
  // equal, so the real schedule is first shown to exist.
  ASSERT_NE(ScheduleOf(done.out), "");
  EXPECT_EQ(ScheduleOf(planned.out), ScheduleOf(done.out));
}

// Follows one resize through its recording: the first run writes an image and an action, the
// action is loaded and compared value by value, and then it is played on the same input. The play
// command gets no size or step options, so what it needs must come from the action file.
TEST_F(CommandLineTest, RecordThenPlayGivesIdenticalPixels) {
  const ProcessResult recorded = Run({"resize", "in.png", "-o", "first.png", "--width", "173%",
                                      "--steps", "3", "--record", "action.json", "--quiet"});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.out, "") << "--quiet";

  // The action as the plug-in recorded it: the height was left to follow.
  host::Descriptor expected;
  // The width stays the percentage that was typed, not the 519 pixels it comes to. The resolution
  // is the image's own 72 and constraint is on, though neither was given as an option.
  expected.PutUnitFloat(code::kWidth, code::kUnitPercent, 173.0)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72.0)
      .PutInteger(terms::kStepCount, 3)
      .PutBoolean(terms::kConstrain, true);
  const host::RecordedAction action = host::LoadRecording(folder / "action.json");
  EXPECT_EQ(action.event, terms::kEvent);
  EXPECT_EQ(action.descriptor, expected) << action.descriptor.Text();

  const ProcessResult played = Run({"play", "action.json", "in.png", "-o", "second.png"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  const host::LoadedImage first = host::LoadImageFile(folder / "first.png");
  const host::LoadedImage second = host::LoadImageFile(folder / "second.png");
  // 173% of 300 is 519, and the height follows with 200 * 1.73 = 346.
  EXPECT_EQ(second.width, 519);
  EXPECT_EQ(second.height, 346);
  EXPECT_EQ(second.resolution, first.resolution);
  const auto a = first.raster->Bytes();
  const auto b = second.raster->Bytes();
  // The three-iterator std::equal below reads as many bytes from b as a holds, so the sizes must
  // match before it runs.
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "the pixels differ";
}

// --- Errors --------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  // The whole command line after the program name, unlike the options of a ResizeCase. An empty
  // list runs the binary with no arguments.
  std::vector<std::string> arguments;
  int exitCode;
  // Only a part of stderr is given, so a case pins the words that matter to it and leaves the rest
  // free.
  const char* message;  // part of stderr
};

const ErrorCase kErrorCases[] = {
    // Usage: 2.
    {"no command", {}, 2, "A subcommand is required"},
    {"unknown option", {"resize", "in.png", "-o", "out.png", "--colour"}, 2, "--colour"},
    {"an empty list of metadata groups",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--strip", ""},
     2,
     "--strip: the list of groups is empty"},
    {"width of another unit",
     {"resize", "in.png", "-o", "out.png", "--width", "12px"},
     2,
     "--width: \"12px\" is neither a number of pixels (N) nor a percentage (N%)"},
    {"width of zero",
     {"resize", "in.png", "-o", "out.png", "--width", "0%"},
     2,
     "is not above zero"},
    {"negative height", {"resize", "in.png", "-o", "out.png", "--height=-5"}, 2, "--height"},
    {"fraction of a pixel",
     {"resize", "in.png", "-o", "out.png", "--width", "10.5"},
     2,
     "not a whole number of pixels"},
    {"exponent", {"resize", "in.png", "-o", "out.png", "--width", "1e3"}, 2, "--width"},
    {"resolution not a number",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--resolution", "high"},
     2,
     "--resolution"},
    {"resolution in an exponent",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--resolution", "1e300"},
     2,
     "--resolution: \"1e300\" is not a positive number of pixels per inch"},
    {"resolution beyond what a file states",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--resolution",
      "100000000000000000000000000000"},
     2,
     "--resolution: \"100000000000000000000000000000\" is more than 1000000 pixels per inch"},
    {"both sizes under constraint",
     {"resize", "in.png", "-o", "out.png", "--width", "10", "--height", "10"},
     2,
     "give only one of --width and --height"},
    {"both step options",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--steps", "3", "--percent-per-step",
      "5"},
     2,
     "excludes"},
    {"percent per step above 100",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--percent-per-step", "101"},
     2,
     "--percent-per-step"},
    {"no steps",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--steps", "0"},
     2,
     "--steps"},
    {"no output", {"resize", "in.png", "--width", "50%"}, 2, "-o OUTPUT"},
    // Found before the plug-in is even looked for.
    {"no target size",
     {"--plugin", "none.so", "resize", "in.png", "-o", "out.png"},
     2,
     "give the target size with --width or --height"},
    {"quiet and verbose",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "-q", "-v"},
     2,
     "excludes"},
    {"output over the input",
     {"resize", "in.png", "-o", "./in.png", "--width", "50%"},
     2,
     "would replace the input"},
    {"output of unknown format",
     {"resize", "in.png", "-o", "out.bmp", "--width", "50%"},
     2,
     "cannot tell the format"},
    {"dry run that records",
     {"resize", "in.png", "--width", "50%", "--dry-run", "--record", "a.json"},
     2,
     "excludes"},
    {"new action over the one played",
     {"play", "schedule.json", "in.png", "-o", "out.png", "--record", "schedule.json"},
     2,
     "would replace the action played"},
    // Files: 3.
    {"missing input",
     {"resize", "missing.png", "-o", "out.png", "--width", "50%"},
     3,
     "missing.png"},
    {"input not an image",
     {"resize", "text.png", "-o", "out.png", "--width", "50%"},
     3,
     "text.png"},
    {"truncated input", {"resize", "cut.png", "-o", "out.png", "--width", "50%"}, 3, "cut.png"},
    {"output folder missing",
     {"resize", "in.png", "-o", "nowhere/out.png", "--width", "50%"},
     3,
     "does not exist"},
    {"output folder of a name too long",
     {"resize", "in.png", "--output-dir", std::string(300, 'd'), "--width", "50%"},
     3,
     "cannot be used: File name too long"},
    {"output folder with a name too long on the way",
     {"resize", "in.png", "-o", std::string(300, 'd') + "/out.png", "--width", "50%"},
     3,
     "cannot be used: File name too long"},
    {"action folder missing",
     {"resize", "in.png", "-o", "out.png", "--width", "50%", "--record", "nowhere/a.json"},
     3,
     "does not exist"},
    {"malformed action",
     {"play", "malformed.json", "in.png", "-o", "out.png"},
     3,
     "not a recording"},
    {"missing action", {"play", "missing.json", "in.png", "-o", "out.png"}, 3, "missing.json"},
    {"missing script",
     {"dialog", "in.png", "--script", "missing.txt", "-o", "out.png"},
     3,
     "missing.txt"},
    {"bad script",
     {"dialog", "in.png", "--script", "bad.txt", "-o", "out.png"},
     3,
     "has bad lines"},
    // The plug-in: 4.
    {"no plug-in",
     {"--plugin", "none.so", "resize", "in.png", "-o", "out.png", "--width", "50%"},
     4,
     "no plug-in at none.so"},
    {"plug-in without its resources",
     {"--plugin", "lone/TervaneImageSize.so", "info"},
     4,
     "cannot scan the plug-in"},
    {"an action without a target size",
     {"play", "notarget.json", "in.png", "-o", "out.png"},
     4,
     "no target size: neither a width nor a height was given (result 'Parm' = 1348563565)"},
    {"an action without a resolution or steps",
     {"play", "nosteps.json", "in.png", "-o", "out.png"},
     4,
     "the action has no 'Rslt' (resolution), and a fresh plug-in has none\n  the action has "
     "neither 'kqS%' nor 'kqS#' (the steps), and a fresh plug-in has no step value"},
    {"size the host refuses",
     {"resize", "in.png", "-o", "out.png", "--width", "400000"},
     4,
     "(result -1710)"},
    {"more pixels than the host holds",
     {"resize", "in.png", "-o", "out.png", "--width", "30000"},
     4,
     "more than the host's limit"},
    {"schedule longer than a run may play",
     {"play", "schedule.json", "in.png", "-o", "out.png"},
     4,
     "more than the 30001 a run may play"},
    {"dialog cancelled",
     {"dialog", "in.png", "--script", "cancel.txt", "-o", "out.png"},
     4,
     "cancelled in the dialog (result -128)"},
    {"escape, then OK",
     {"dialog", "in.png", "--script", "escape.txt", "-o", "out.png"},
     4,
     "cancelled in the dialog (result -128)"},
    {"escape, then cancel",
     {"dialog", "in.png", "--script", "escape-cancel.txt", "-o", "out.png"},
     4,
     "cancelled in the dialog (result -128)"},
    // The target is also the present size: the cancel is still what happened.
    {"escape without an edit, then OK",
     {"dialog", "in.png", "--script", "escape-only.txt", "-o", "out.png"},
     4,
     "cancelled in the dialog (result -128)"},
};

// Builds every bad input first, then runs all the cases in that one folder. Since no case may
// write anything, they do not affect each other and their order does not matter.
TEST_F(CommandLineTest, EachErrorHasItsExitCodeAndWritesNothing) {
  WriteText(folder / "text.png", "this is text, not an image\n");
  const std::vector<uint8_t> png = ReadBytes(folder / "in.png");
  // Half of the file still begins like a real PNG, so this input fails differently from plain text
  // under a .png name. The temporary stream closes at the end of the statement, so the bytes are
  // on disk before the first run.
  std::ofstream(folder / "cut.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()),
             static_cast<std::streamsize>(png.size() / 2));
  // The object and the array are opened but never closed, so this is not complete JSON.
  WriteText(folder / "malformed.json", "{\"event\": \"tzWb\", \"descriptor\": [\n");
  // A million equal steps: more than a run may play by default, refused
  // from the dry run's count (0 percent per step, which would never end, is
  // refused by tervane itself before the plug-in sees it).
  WriteText(folder / "schedule.json",
            R"({"event": "tzWb", "descriptor": [
                 {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 20000.0},
                 {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
                 {"key": "kqS#", "type": "integer", "value": 1000000}]})");
  // Has a resolution and a step value but neither a width nor a height, so the missing target is
  // the one thing left to complain about.
  WriteText(folder / "notarget.json",
            R"({"event": "tzWb", "descriptor": [
                 {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
                 {"key": "kqS%", "type": "integer", "value": 10}]})");
  // The reverse: a width of 150 percent with no resolution and no step value. Its case expects
  // both gaps to be named in one message.
  WriteText(folder / "nosteps.json",
            R"({"event": "tzWb", "descriptor": [
                 {"key": "Wdth", "type": "unitFloat", "unit": "#Prc", "value": 150.0}]})");
  // Only the middle line is unknown; the other two have the same form as in the scripts that work.
  // The case expects exit code 3, so a bad script counts as a file error and not as a cancelled
  // dialog.
  WriteText(folder / "bad.txt", "type 3 600\nfrobnicate 7\nok\n");
  WriteText(folder / "cancel.txt", "type 3 600\ncancel\n");
  // The ok after the escape must not bring the typed 600 back: its case expects the same cancelled
  // result as cancel.txt.
  WriteText(folder / "escape.txt", "type 3 600\nescape\nok\n");
  WriteText(folder / "escape-cancel.txt", "type 3 600\nescape\ncancel\n");
  WriteText(folder / "escape-only.txt", "escape\nok\n");
  fs::create_directory(folder / "lone");
  // Copies the plug-in binary alone into a folder of its own, so nothing it expects beside it is
  // there and the scan has to fail.
  fs::copy_file(TERVANE_PLUGIN_PATH, folder / "lone" / "TervaneImageSize.so");
  // Taken after the last fixture, because a file made later would look like output from a case.
  // Nothing is cleaned up between cases, so a file left by one also fails those after it; the
  // first failure is the one to look at.
  const std::vector<std::string> fixtures = folder.Listing();

  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // With a start position of 0, rfind can only match at the very beginning, so this is a
    // starts-with test that does not scan the rest.
    EXPECT_EQ(run.err.rfind("tervane: ", 0), 0u) << "a message of tervane's own: " << run.err;
    EXPECT_EQ(folder.Listing(), fixtures) << "no output, and no temporary file left";
  }
}

// --- Help, scan, About, dialog ---------------------------------------------------------

TEST_F(CommandLineTest, HelpWorksForEveryCommand) {
  const ProcessResult top = Run({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  // Help that was asked for belongs on stdout, so stderr must stay empty, unlike with a usage
  // error.
  EXPECT_EQ(top.err, "");
  EXPECT_THAT(top.out, HasSubstr("Exit codes:"));
  for (const char* line : {"  0  success", "  2  usage", "  3  file", "  4  plug-in"}) {
    EXPECT_THAT(top.out, HasSubstr(line));
  }
  for (const char* command : {"resize", "play", "dialog", "info", "about"}) {
    SCOPED_TRACE(command);
    EXPECT_THAT(top.out, HasSubstr(command));
    const ProcessResult help = Run({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, HasSubstr(std::string("Usage: tervane ") + command));
  }
  // resize: what to give first, the inputs named once, and examples that
  // run as they read.
  const ProcessResult resize = Run({"resize", "--help"});
  const size_t width = resize.out.find("--width");
  ASSERT_NE(width, std::string::npos);
  // Positions in the text stand for the order on screen: the size options come before the output,
  // and the height before --files-from.
  EXPECT_LT(width, resize.out.find("-o,--output"));
  EXPECT_LT(resize.out.find("--height"), resize.out.find("--files-from"));
  EXPECT_THAT(resize.out, HasSubstr("  INPUT FILE ...  "));
  EXPECT_THAT(resize.out, Not(HasSubstr("... ...")));
  EXPECT_THAT(resize.out, Not(HasSubstr("REQUIRED")));
  const size_t examples = resize.out.find("\nExamples:\n");
  ASSERT_NE(examples, std::string::npos);
  // Added so that examples naming photo.jpg can run too; the loop below skips those whose first
  // argument is not in the folder.
  WriteImage(folder / "photo.jpg", 300, 200, 72.0);
  std::istringstream lines(resize.out.substr(examples));
  std::string example;
  while (std::getline(lines, example)) {
    // Words are split at spaces only, as no shell is involved, so an example with a quoted
    // argument would be cut in the wrong places and is skipped.
    if (example.rfind("  tervane resize ", 0) != 0 || example.find('\'') != std::string::npos) {
      continue;
    }
    // Drops the 10 characters of "  tervane ", two spaces and eight more, which leaves "resize" as
    // the first argument and normally the input as the second.
    std::istringstream words(example.substr(10));
    // The empty braces are the end-of-stream iterator, so this collects words until the line runs
    // out.
    std::vector<std::string> arguments{std::istream_iterator<std::string>(words), {}};
    if (!fs::exists(folder / arguments[1])) continue;
    // Outputs stay in the folder, so a later example sees the files that earlier ones wrote.
    const ProcessResult run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << example << "\n" << run.err;
  }
}

// A mistyped option is named with the one most likely meant; a word far
// from every option gets no guess.
TEST_F(CommandLineTest, UnknownOptionSuggestsTheNearestOne) {
  struct Case {
    std::vector<std::string> arguments;
    const char* meant;  // nullptr: no suggestion
  };
  // The near misses are swapped letters, as in "--widht", or a lost one, as in "--qualty", and
  // they occur before the command as well as after it. "--wi" starts like --width but lacks three
  // letters, and it must get no suggestion.
  const Case cases[] = {
      {{"resize", "in.png", "-o", "out.png", "--widht", "100"}, "--width"},
      {{"resize", "in.png", "-o", "out.png", "--width", "9", "--qualty", "80"}, "--quality"},
      {{"resize", "in.png", "--output-dri", "out", "--width", "9"}, "--output-dir"},
      {{"play", "a.json", "in.png", "--jsno"}, "--json"},
      {{"--plugn", "x.so", "info"}, "--plugin"},
      {{"resize", "in.png", "-o", "out.png", "--zzzzzz"}, nullptr},
      {{"resize", "in.png", "-o", "out.png", "--wi"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 1]);
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    if (c.meant) {
      // The leading newline requires the suggestion to be a line of its own after the error, and
      // the question mark ends the name, so "--output" would not pass for "--output-dir".
      EXPECT_THAT(run.err, HasSubstr(std::string("\ntervane: did you mean ") + c.meant + "?\n"));
    } else {
      EXPECT_THAT(run.err, Not(HasSubstr("did you mean")));
    }
  }
}

TEST_F(CommandLineTest, InfoPrintsThePluginScan) {
  const ProcessResult run = Run({"info"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Entries that end in a newline fix the whole value up to the end of its line; the others allow
  // more text after them.
  for (const char* line :
       {"Menu name:    Tervane Image Size...\n", "Category:     Orvelle Software Group\n",
        "Version:      1.0\n", "Entry point:  PluginMain\n",
        "Terminology:  resource 16000, class 'qoVr', event 'tzWb'",
        "Event \"Tervane Image Size\" 'qoVr' 'tzWb'",
        "direct parameter '#ImR', flags 0xB000 (optional, enumerated, changes state)"}) {
    EXPECT_THAT(run.out, HasSubstr(line));
  }
  // The spaces inside the second strings are part of what must match: two of them stand between
  // the key and the type.
  const std::vector<std::pair<const char*, const char*>> parameters = {
      {"Width", "'Wdth'  'doub'"},      {"Height", "'Hght'  'doub'"},
      {"Resolution", "'Rslt'  'doub'"}, {"Percent / step", "'kqS%'  'long'"},
      {"Steps", "'kqS#'  'long'"},      {"Constrain Proportions", "'kqCP'  'bool'"},
      {"Fit Image", "'kqFI'  'bool'"}};
  for (const auto& [name, keyAndType] : parameters) {
    // Builds one pattern per row: a line start, the name, the key and type, then flags of 0x0000.
    // The runs of spaces around the name may have any length, so column widths can change. Only
    // the slash of "Percent / step" is escaped, so a name with another special character, such as
    // a parenthesis, would need escaping too.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex(std::string("\n +") + std::regex_replace(name, std::regex("/"), "\\/") +
                            " +" + keyAndType + "  0x0000")))
        << name;
  }
}

TEST_F(CommandLineTest, AboutPrintsItsText) {
  const ProcessResult run = Run({"about"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Compares all of stdout, so an added line or a missing final newline fails.
  EXPECT_EQ(run.out,
            "Tervane Image Size\n\nResizes the document in a series of small bicubic steps.\n\n"
            "Copyright (c) Orvelle Software Group. All rights reserved.\n");
}

TEST_F(CommandLineTest, DialogPrintsItsItemsAfterEachInputAndResizesOnOk) {
  WriteText(folder / "double.txt", "# Twice the width; the height follows.\ntype 3 600\nok\n");
  const ProcessResult run = Run(
      {"dialog", "in.png", "--script", "double.txt", "-o", "out.png", "--record", "a.json", "-v"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The dialog as it opened, after the typing, and after OK.
  const size_t opened = run.out.find("  3 edit \"300\"");
  const size_t typed = run.out.find("line 2: type 3 600");
  // The height starts at 200 and becomes 400 only when 600 is typed for a width of 300, so the
  // first match for this text cannot come from the dialog as it opened.
  const size_t after = run.out.find("  5 edit \"400\"");
  const size_t ok = run.out.find("line 3: ok");
  // A failed find gives npos, the largest size_t, which could satisfy a less-than check by itself.
  // All four positions are therefore confirmed before their order is compared.
  ASSERT_NE(opened, std::string::npos) << run.out;
  ASSERT_NE(typed, std::string::npos) << run.out;
  ASSERT_NE(after, std::string::npos) << run.out;
  ASSERT_NE(ok, std::string::npos) << run.out;
  EXPECT_LT(opened, typed);
  EXPECT_LT(typed, after);
  EXPECT_LT(after, ok);
  EXPECT_THAT(run.out, HasSubstr("History state: Tervane Image Size\n"));

  const host::LoadedImage image = host::LoadImageFile(folder / "out.png");
  EXPECT_EQ(image.width, 600);
  EXPECT_EQ(image.height, 400);
  EXPECT_EQ(image.resolution, 72.0);
  const host::RecordedAction action = host::LoadRecording(folder / "a.json");
  // The width typed into the dialog is recorded in pixels, whereas the --width 173% of the
  // recording test stays a percentage.
  EXPECT_EQ(action.descriptor.GetUnitFloat(code::kWidth),
            (host::UnitFloatValue{code::kUnitPixels, 600.0}));
}

}  // namespace
}  // namespace tervane::test
