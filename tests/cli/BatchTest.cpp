// tervane over many files, and what it prints about each: batches with
// --output-dir, parallel jobs, "nothing to do", --json, the warnings before a
// run, the schedule's numbers, --record - and --verbose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/pixels/ImageFile.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Google Test builds a new fixture for each test, so each test starts with a temporary folder of
// its own. Run hands that folder to RunTervane, which is why the tests can name files by relative
// paths such as "in/a.png" while they check them through the folder member.
class BatchTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunTervane(arguments, folder.Path());
  }
  TempFolder folder;
};

// A folder of every format tervane reads, and one file that is no image.
void WriteMixedFolder(const fs::path& in) {
  fs::create_directory(in);
  WriteImage(in / "a.png", 300, 200, 72.0);
  WriteImage(in / "b.jpg", 200, 300, 150.0);
  WriteImage(in / "c.tif", 120, 80, 300.0);
  WriteImage(in / "d.webp", 64, 64, 72.0);
  // The extension says PNG and the content does not, so a pattern picks the file up like the
  // others and it fails only when it is read.
  WriteText(in / "e.png", "not an image\n");
}

// Runs the same batch with one job and with three. The first pass keeps its printout in firstOut,
// and the second must print the same text, so parallel work may change neither the order nor the
// wording of the report.
TEST_F(BatchTest, MixedFolderWithOneBadFile) {
  WriteMixedFolder(folder / "in");
  std::string firstOut;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    // The folder is emptied between the passes, or files left by the first could satisfy the
    // checks of the second. It must also be created again, because tervane refuses an output
    // folder that does not exist.
    fs::remove_all(folder / "out");
    fs::create_directory(folder / "out");
    const ProcessResult run =
        Run({"resize", "in/*", "--output-dir", "out", "--width", "50%", "-j", jobs});
    // Every good file is written; the bad one gives the batch its exit code.
    // Some files failed: the batch's own code; each file's is in its report.
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tervane: in/e.png: "));
    // Seven steps come from shrinking to 90 percent each time: six steps leave 53.1 percent of the
    // width, about 159 of 300 pixels, and a seventh would pass the 50 percent asked for, so it
    // lands on 150 instead.
    EXPECT_THAT(run.out, HasSubstr("in/a.png -> out/a.png: 300 x 200 pixels at 72 ppi to "
                                   "150 x 100 pixels at 72 ppi in 7 Image Size steps\n"));
    // The counts must add up to the five files of the mixed folder. The text stops before the time
    // the batch took, which differs from run to run.
    EXPECT_THAT(run.out, HasSubstr("\n5 files: 4 resized, 0 unchanged, 0 skipped, 1 failed, 0 not "
                                   "started; "));
    // Half of each side as WriteMixedFolder made it, with the resolution untouched: c.tif goes
    // from 120 x 80 to 60 x 40 and stays at 300 ppi. The bad e.png has no row here and is checked
    // after the loop.
    const std::vector<std::tuple<const char*, int64_t, int64_t, double>> expected = {
        {"a.png", 150, 100, 72.0},
        {"b.jpg", 100, 150, 150.0},
        {"c.tif", 60, 40, 300.0},
        {"d.webp", 32, 32, 72.0}};
    for (const auto& [name, width, height, resolution] : expected) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(folder / "out" / name));
      const host::LoadedImage image = host::LoadImageFile(folder / "out" / name);
      EXPECT_EQ(image.width, width);
      EXPECT_EQ(image.height, height);
      EXPECT_EQ(image.resolution, resolution);
    }
    // A failed input must leave no file behind, not even an empty or partial one.
    EXPECT_FALSE(fs::exists(folder / "out" / "e.png"));
    // Files in processes of their own print as one process would: in order.
    // (but for the time the batch took)
    const std::string out = std::regex_replace(run.out, std::regex(" in [0-9.]+ s\n"), "\n");
    // Only the first pass finds firstOut empty, as any successful pass prints at least its report
    // lines.
    if (firstOut.empty()) {
      firstOut = out;
    } else {
      EXPECT_EQ(out, firstOut);
    }
  }
}

// The pattern's {ext} is the input's extension without the dot, so a.png becomes a-png.webp, while
// the extension written in the pattern decides the output format. With -q a successful batch
// prints nothing on standard output.
TEST_F(BatchTest, NamePatternAndSeveralInputs) {
  WriteMixedFolder(folder / "in");
  fs::create_directory(folder / "out");
  const ProcessResult run = Run({"resize", "in/a.png", "in/b.jpg", "--output-dir", "out", "--name",
                                 "{name}-{ext}.webp", "--height", "20", "-q"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(host::LoadImageFile(folder / "out" / "a-png.webp").height, 20);
  EXPECT_EQ(host::LoadImageFile(folder / "out" / "b-jpg.webp").height, 20);
}

// One command line that must be refused: name labels the failure trace, and message is a part of
// what standard error must hold, not the whole of it.
struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"-o with several inputs",
     {"resize", "in/a.png", "in/b.jpg", "-o", "x.png", "--width", "50%"},
     2,
     "-o names the output of a single INPUT"},
    {"several inputs and nowhere to write",
     {"resize", "in/*.png", "--width", "50%"},
     2,
     "give --output-dir DIR for 3 inputs"},
    {"--record with several inputs",
     {"resize", "in/*.png", "--output-dir", "out", "--width", "50%", "--record", "a.json"},
     2,
     "--record saves the action of a single INPUT"},
    {"a name that is a path",
     {"resize", "in/a.png", "--output-dir", "out", "--name", "../{name}.png", "--width", "50%"},
     2,
     "is not a file name"},
    {"--name without --output-dir",
     {"resize", "in/a.png", "-o", "x.png", "--name", "{name}.png", "--width", "50%"},
     2,
     "--name requires --output-dir"},
    {"two inputs, one output",
     {"resize", "in/a.png", "in/e.png", "--output-dir", "out", "--name", "same.png", "--width",
      "50%"},
     2,
     "two inputs would both be written to \"out/same.png\""},
    {"an output that is another input",
     {"resize", "in/a.png", "in/xa.png", "--output-dir", "in", "--name", "x{name}.png", "--width",
      "50%"},
     2,
     "the output \"in/xa.png\" would replace the input \"in/xa.png\""},
    {"an output of no known format",
     {"resize", "in/a.png", "--output-dir", "out", "--name", "{name}.bmp", "--width", "50%"},
     2,
     "cannot tell the format"},
    {"a pattern that matches nothing",
     {"resize", "in/*.gif", "--output-dir", "out", "--width", "50%"},
     3,
     "no file matches \"in/*.gif\""},
    {"an output folder that does not exist",
     {"resize", "in/*", "--output-dir", "nowhere", "--width", "50%"},
     3,
     "the output folder \"nowhere\" does not exist"},
};

TEST_F(BatchTest, RefusedBeforeAnyFileIsWritten) {
  WriteMixedFolder(folder / "in");
  // This file makes the row about replacing an input possible: the pattern x{name}.png turns
  // in/a.png into in/xa.png, which is itself the second input.
  WriteImage(folder / "in" / "xa.png", 20, 30, 72.0);
  fs::create_directory(folder / "out");
  // Taken once, before the first case, and compared after each one. A file that any refused run
  // creates or removes therefore shows up at that case, and the folder stays fit for the next.
  const std::vector<std::string> before = folder.Listing();
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(folder.Listing(), before);
  }
}

// The requested width equals the image's own, so no step is needed, yet the output must still be
// written. Covers the single run, where --record has nothing to save, and then a batch that mixes
// such a file with one that is resized.
TEST_F(BatchTest, NothingToDoWritesTheImageAsItIs) {
  WriteImage(folder / "in.png", 300, 200, 72.0);
  const ProcessResult single =
      Run({"resize", "in.png", "-o", "same.png", "--width", "300", "--record", "a.json"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_EQ(single.out,
            "Nothing to do: in.png is already 300 x 200 pixels at 72 ppi; wrote same.png as it "
            "is\n");
  // The user asked for a.json, so its absence is explained on standard error while the run still
  // succeeds with exit code 0.
  EXPECT_THAT(single.err, HasSubstr("nothing was recorded, so a.json was not written"));
  EXPECT_FALSE(fs::exists(folder / "a.json"));
  const host::LoadedImage in = host::LoadImageFile(folder / "in.png");
  const host::LoadedImage same = host::LoadImageFile(folder / "same.png");
  const auto a = in.raster->Bytes();
  const auto b = same.raster->Bytes();
  // The sizes must agree before the comparison, because this form of std::equal takes the length
  // from the first range and would read past the end of a shorter second one.
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));

  // In a batch it counts as done, not failed.
  WriteImage(folder / "small.png", 150, 100, 72.0);
  // At width 300 the two inputs part ways: in.png is already that wide and counts as unchanged,
  // while small.png doubles from 150 x 100 and counts as resized.
  fs::create_directory(folder / "out");
  const ProcessResult batch =
      Run({"resize", "in.png", "small.png", "--output-dir", "out", "--width", "300"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_THAT(batch.out, HasSubstr("in.png -> out/in.png: nothing to do: in.png is already 300 "
                                   "x 200 pixels at 72 ppi, written as it is\n"));
  EXPECT_THAT(batch.out,
              HasSubstr("2 files: 1 resized, 1 unchanged, 0 skipped, 0 failed, 0 not started; "));
  EXPECT_TRUE(fs::exists(folder / "out" / "in.png"));
}

// A file that is not resized is the input's own bytes when nothing about
// them would change; otherwise it is re-encoded, and the report says why.
TEST_F(BatchTest, AFileNotResizedIsCopiedOrSaidToBeReEncoded) {
  // The embedded profile gives --strip icc something to remove, so that row has to re-encode. The
  // file is given no IPTC data, so --strip iptc leaves its bytes alone.
  WriteImage(folder / "in.png", 300, 200, 72.0, SrgbProfile());
  WriteImage(folder / "in.jpg", 300, 200, 72.0);
  // The first three arguments of each row must be the input, -o and the output, since the loop
  // below picks the file names by position.
  struct Case {
    std::vector<std::string> arguments;
    bool copied;
    std::string said;  // on stdout
  };
  const std::string size = "300 x 200 pixels at 72 ppi";
  const std::string png = "Nothing to do: in.png is already " + size + "; wrote ";
  const std::string jpg = "Nothing to do: in.jpg is already " + size + "; wrote ";
  // Each row leaves the image at 300 x 200, whether the size asked for is its own or an option
  // forbids the change. The messages still give the planned size, with the free side rounded:
  // width 400 makes the height 200 x 400 / 300 = 266.67, so 267, and width 100 makes it 66.67, so
  // 67.
  const Case cases[] = {
      {{"in.png", "-o", "out.png", "--width", "300"}, true, png + "out.png as it is"},
      {{"in.jpg", "-o", "out.jpeg", "--height", "200"}, true, jpg + "out.jpeg as it is"},
      {{"in.png", "-o", "out.tif", "--width", "300"},
       false,
       png + "out.tif, re-encoded unchanged (the output is TIFF, the input PNG)"},
      {{"in.png", "-o", "out.png", "--width", "300", "--strip", "icc"},
       false,
       png + "out.png, re-encoded unchanged (--strip icc)"},
      // A group the file does not hold changes nothing.
      {{"in.png", "-o", "out.png", "--width", "300", "--strip", "iptc"},
       true,
       png + "out.png as it is"},
      {{"in.jpg", "-o", "out.jpg", "--width", "300", "--quality", "80"},
       false,
       jpg + "out.jpg, re-encoded unchanged (--quality)"},
      {{"in.png", "-o", "out.png", "--width", "400", "--only-shrink"},
       true,
       "--only-shrink: in.png would be enlarged from " + size +
           " to 400 x 267 pixels at 72 ppi; wrote out.png as it is"},
      {{"in.png", "-o", "out.png", "--width", "100", "--only-enlarge"},
       true,
       "--only-enlarge: in.png would be reduced from " + size +
           " to 100 x 67 pixels at 72 ppi; wrote out.png as it is"},
      // One side grows, the other shrinks: not only a shrink.
      {{"in.png", "-o", "out.png", "--width", "400", "--height", "100", "--no-constrain",
        "--only-shrink"},
       true,
       "--only-shrink: in.png would be enlarged from " + size +
           " to 400 x 100 pixels at 72 ppi; wrote out.png as it is"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"resize"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::string output = c.arguments[2];
    SCOPED_TRACE(arguments[1] + " " + output + " " + arguments.back());
    // Several rows write out.png. Without the removal, a run that wrote nothing could pass on the
    // file of the row before; on the first use there is nothing to remove, which fs::remove
    // accepts.
    fs::remove(folder / output);
    const ProcessResult run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.said + "\n");
    // Compares the files byte for byte, not their pixels: a re-encoded file may hold the same
    // image and must still count as not copied.
    const bool same = ReadBytes(folder / c.arguments[0]) == ReadBytes(folder / output);
    EXPECT_EQ(same, c.copied);
    const host::LoadedImage written = host::LoadImageFile(folder / output);
    EXPECT_EQ(written.width, 300);
    EXPECT_EQ(written.height, 200);
  }

  // The way allowed is resized as always; in a batch a file left says so on
  // its line, and --json says which option left it and that it was copied.
  WriteImage(folder / "big.png", 600, 400, 72.0);
  fs::create_directory(folder / "out");
  // Width 450 is an enlargement for in.png, 300 pixels wide, and a reduction for big.png, 600
  // wide, so --only-shrink leaves the first and resizes the second within one batch. Both plans
  // come to 450 x 300.
  const ProcessResult batch = Run({"resize", "in.png", "big.png", "--output-dir", "out", "--width",
                                   "450", "--only-shrink", "-j", "1"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_THAT(batch.out, HasSubstr("in.png -> out/in.png: --only-shrink: in.png would be enlarged "
                                   "from " +
                                   size + " to 450 x 300 pixels at 72 ppi, written as it is\n"));
  EXPECT_THAT(batch.out, HasSubstr("big.png -> out/big.png: 600 x 400 pixels at 72 ppi to 450 x "
                                   "300 pixels at 72 ppi in "));
  EXPECT_EQ(host::LoadImageFile(folder / "out" / "big.png").width, 450);
  const ProcessResult json =
      Run({"resize", "in.png", "-o", "out/j.png", "--width", "450", "--only-shrink", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json result = nlohmann::json::parse(json.out);
  EXPECT_EQ(result["status"], "unchanged");
  EXPECT_EQ(result["leftBy"], "--only-shrink");
  EXPECT_EQ(result["copied"], true);
  // The plan reports the size that was asked for even though the file written keeps its 300
  // pixels.
  EXPECT_EQ(result["planned"]["width"], 450);
  EXPECT_EQ(result["steps"].size(), 0u) << "no step was played";

  // The two options exclude each other, so the command line is refused.
  const ProcessResult both =
      Run({"resize", "in.png", "-o", "x.png", "--width", "10", "--only-shrink", "--only-enlarge"});
  EXPECT_EQ(both.exitCode, 2);
}

// The action's recorded resolution is set on every image it plays on; the
// report says so where it is not the image's own.
TEST_F(BatchTest, PlayingAnActionSaysTheResolutionItSets) {
  WriteImage(folder / "in.png", 300, 200, 72.0);
  WriteImage(folder / "fine.png", 300, 200, 300.0);
  // The rest of the test plays a.json, so a failed recording ends it here.
  ASSERT_EQ(Run({"resize", "in.png", "-o", "first.png", "--width", "50%", "--resolution", "300",
                 "--steps", "2", "--record", "a.json"})
                .exitCode,
            0);
  const ProcessResult played = Run({"play", "a.json", "in.png", "-o", "played.png"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(played.out,
            "Wrote played.png: 300 x 200 pixels at 72 ppi to 150 x 100 pixels at 300 ppi in 2 "
            "Image Size steps (the action sets 300 ppi)\n");
  EXPECT_EQ(host::LoadImageFile(folder / "played.png").resolution, 300.0);
  // A dry run needs no output name and gives the remark as a line of its own, with the image's
  // former resolution.
  const ProcessResult verbose = Run({"play", "a.json", "in.png", "--dry-run"});
  EXPECT_THAT(verbose.out, HasSubstr("\nThe action sets 300 ppi; the image had 72 ppi\n"));
  fs::create_directory(folder / "out");
  const ProcessResult batch = Run({"play", "a.json", "in.png", "fine.png", "--output-dir", "out"});
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_THAT(batch.out, HasSubstr("in.png -> out/in.png: 300 x 200 pixels at 72 ppi to 150 x 100 "
                                   "pixels at 300 ppi in 2 Image Size steps (the action sets 300 "
                                   "ppi)\n"));
  // At its own resolution there is nothing to say.
  EXPECT_THAT(batch.out, HasSubstr("fine.png -> out/fine.png: 300 x 200 pixels at 300 ppi to 150 "
                                   "x 100 pixels at 300 ppi in 2 Image Size steps\n"));
}

// The inputs are named in an order that is not alphabetical, with the bad file in the middle, and
// run as two jobs. The results must come in the order of the command line, each on one line that
// parses by itself.
TEST_F(BatchTest, JsonGivesOneResultPerFile) {
  WriteMixedFolder(folder / "in");
  fs::create_directory(folder / "out");
  const ProcessResult run = Run({"resize", "in/a.png", "in/e.png", "in/c.tif", "--output-dir",
                                 "out", "--width", "200%", "--steps", "2", "--json", "-j", "2"});
  // The batch ends with 5 because one file failed, while that file's own result carries 3 and the
  // good ones 0.
  EXPECT_EQ(run.exitCode, 5);
  std::istringstream lines(run.out);
  std::vector<nlohmann::json> results;
  // A line that is not JSON makes parse throw, which fails the test, so standard output may hold
  // nothing but results.
  for (std::string line; std::getline(lines, line);) results.push_back(nlohmann::json::parse(line));
  // A line a file, then the summary.
  ASSERT_EQ(results.size(), 4u) << run.out;
  EXPECT_EQ(results[3]["summary"]["files"], 3);
  EXPECT_EQ(results[3]["summary"]["done"], 2);
  EXPECT_EQ(results[3]["summary"]["failed"], 1);
  EXPECT_EQ(results[3]["summary"]["exitCode"], 5);

  const nlohmann::json& a = results[0];
  EXPECT_EQ(a["input"], "in/a.png");
  EXPECT_EQ(a["output"], "out/a.png");
  EXPECT_EQ(a["status"], "resized");
  EXPECT_EQ(a["exitCode"], 0);
  EXPECT_EQ(a["before"], (nlohmann::json{{"width", 300}, {"height", 200}, {"resolution", 72.0}}));
  EXPECT_EQ(a["after"], (nlohmann::json{{"width", 600}, {"height", 400}, {"resolution", 72.0}}));
  ASSERT_EQ(a["steps"].size(), 2u);
  // With a step count the growth is shared out evenly in pixels: 300 to 600 in two steps adds 150
  // each time, so the first step is 450 wide. At 72 ppi one pixel is 1/72 inch, hence the distance
  // sent is 450 as well.
  EXPECT_EQ(a["steps"][0]["width"], 450);
  EXPECT_EQ(a["steps"][0]["sentWidth"], 450.0);
  EXPECT_EQ(a["steps"][1]["height"], 400);

  EXPECT_EQ(results[1]["input"], "in/e.png");
  EXPECT_EQ(results[1]["status"], "failed");
  EXPECT_EQ(results[1]["exitCode"], 3);
  EXPECT_THAT(results[1]["error"].get<std::string>(), HasSubstr("in/e.png"));

  EXPECT_EQ(results[2]["status"], "resized");
  EXPECT_EQ(results[2]["after"]["width"], 240);
  EXPECT_EQ(results[2]["after"]["resolution"], 300.0);
}

// The steps follow the width, and the height is set apart from it only at the end. Unconstrained
// sizes can thus send the height on a detour or change it in one jump, and the warning must name
// the sizes and the step.
TEST_F(BatchTest, WarnsBeforeTheRunWhenASideIsNotStepped) {
  WriteImage(folder / "in.png", 600, 400, 72.0);
  struct Case {
    std::vector<std::string> size;
    const char* warning;  // nullptr: none
  };
  // The numbers follow from steps of 10 percent. Ten reductions take the width from 600 to about
  // 209 and the height from 400 to 400 x 0.9^10 = 139, before step 11 reaches 200. Seven
  // enlargements take the height to 400 x 1.1^7 = 779, before step 8 sets 1200 x 440. In the third
  // row the width does not change, so no earlier step can carry the height along.
  const Case cases[] = {
      // The height should stay: it shrinks with the width and comes back.
      {{"--width", "200", "--no-constrain"},
       "the height goes down to 139 pixels in step 10 of 11, on the way from 400 to 400 pixels"},
      // The height should grow a little: it grows with the width first.
      {{"--width", "1200", "--height", "440", "--no-constrain"},
       "the height goes up to 779 pixels in step 7 of 8, on the way from 400 to 440 pixels"},
      {{"--height", "100", "--no-constrain"},
       "the height changes from 400 to 100 pixels in one Image Size, the last"},
      {{"--width", "50%"}, nullptr},
      {{"--width", "300", "--height", "300", "--fit"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.front() + " " + c.size[1]);
    std::vector<std::string> arguments{"resize", "in.png", "--dry-run"};
    arguments.insert(arguments.end(), c.size.begin(), c.size.end());
    const ProcessResult run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    if (c.warning) {
      EXPECT_THAT(run.err, HasSubstr(std::string("tervane: warning: ") + c.warning));
    } else {
      // Nothing at all may appear on standard error, so an unneeded warning of any wording fails
      // the row.
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(BatchTest, ScheduleIsInPixelsWithDistancesRoundedToAHundredthOfAPixel) {
  WriteImage(folder / "in.png", 600, 400, 300.0);
  const ProcessResult run = Run({"resize", "in.png", "--dry-run", "--width", "50%"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out,
              HasSubstr("Schedule: 7 Image Size steps, 600 x 400 pixels at 300 ppi to 300 x 200 "
                        "pixels at 300 ppi\n"
                        "  step  pixels     sent (1/72 in)    resolution\n"
                        "     1  540 x 360  129.6 x 86.4      300 ppi\n"
                        "     2  486 x 324  116.64 x 77.76    300 ppi\n"
                        "     3  437 x 292  104.976 x 69.984  300 ppi\n"));
  // At 300 ppi a hundredth of a pixel is 0.0024 of 1/72 inch: three decimals.
  EXPECT_FALSE(std::regex_search(run.out, std::regex(R"(\d\.\d{4,})"))) << run.out;
}

// The three runs differ only in their output name and options, so what each prints can be put down
// to -v or to --record with a dash.
TEST_F(BatchTest, RecordedActionOnlyWithRecordDashOrVerbose) {
  WriteImage(folder / "in.png", 300, 200, 72.0);
  const ProcessResult plain = Run({"resize", "in.png", "-o", "a.png", "--width", "50%"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_THAT(plain.out, Not(HasSubstr("\"event\"")));
  EXPECT_THAT(plain.out, Not(HasSubstr("History state")));

  const ProcessResult verbose = Run({"resize", "in.png", "-o", "b.png", "--width", "50%", "-v"});
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_THAT(verbose.out, HasSubstr("History state: Tervane Image Size\nRecorded action:\n{"));

  // With -q, only the action: a script can pipe it on.
  const ProcessResult dash =
      Run({"resize", "in.png", "-o", "c.png", "--width", "50%", "--record", "-", "-q"});
  ASSERT_EQ(dash.exitCode, 0) << dash.err;
  // The whole of standard output is parsed, so a single report line beside the action would fail
  // here.
  const nlohmann::json action = nlohmann::json::parse(dash.out);
  // The event is the code declared as kEvent in the plug-in's terms, and the width is the first
  // key of the descriptor.
  EXPECT_EQ(action["event"], "tzWb");
  EXPECT_EQ(action["descriptor"][0]["key"], "Wdth");
  // The listing is exact: the dash must mean standard output and not create a file of that name.
  EXPECT_EQ(folder.Listing(), (std::vector<std::string>{"a.png", "b.png", "c.png", "in.png"}));
}

TEST_F(BatchTest, VersionAndDialogThatChangesNothing) {
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "tervane 1.0.0\n");

  // OK on the dialog as it opened: -128 from the plug-in, and no cancel.
  WriteImage(folder / "in.png", 300, 200, 72.0);
  // The script presses OK without touching a field, so the dialog returns the size it opened with.
  WriteText(folder / "ok.txt", "ok\n");
  const ProcessResult run = Run({"dialog", "in.png", "--script", "ok.txt", "-o", "out.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // After the dialog's printout, the report resize gives.
  EXPECT_THAT(run.out, HasSubstr("\nNothing to do: in.png is already 300 x 200 pixels at 72 ppi; "
                                 "wrote out.png as it is\n"));
  EXPECT_TRUE(fs::exists(folder / "out.png"));
}

}  // namespace
}  // namespace tervane::test
