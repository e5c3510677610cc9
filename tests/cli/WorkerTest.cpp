// tervane as one worker of a batch engine: the list of a run and its shards,
// resuming with --skip-existing, --no-clobber file by file, output trees
// named by {dir}, {width} and {height}, and what a batch reports and exits
// with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/InputList.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The index counts from 0 and must be below the count, so 3/4 is the last shard of four and 4/4 is
// refused. The whole text has to match: signs, letters, a missing half and trailing characters are
// all errors. The long number is greater than the 18446744073709551615 that 64 bits can hold, and
// must be refused rather than wrapped.
TEST(InputListTest, ShardsAreParsedStrictly) {
  const struct {
    const char* text;
    bool valid;
    uint64_t index, count;
  } cases[] = {
      {"0/4", true, 0, 4},   {"3/4", true, 3, 4},  {"0/1", true, 0, 1},
      {"4/4", false, 0, 0},  {"0/0", false, 0, 0}, {"1", false, 0, 0},
      {"-1/4", false, 0, 0}, {"a/4", false, 0, 0}, {"1/4x", false, 0, 0},
      {"/4", false, 0, 0},   {"1/", false, 0, 0},  {"99999999999999999999/2", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<cli::Shard> shard = cli::ParseShard(c.text, why);
    // Stops here on a mismatch, before the shard is read. A refused text must also leave a reason
    // in why, which starts empty for each case.
    ASSERT_EQ(shard.has_value(), c.valid) << why;
    if (shard) {
      EXPECT_EQ(shard->index, c.index);
      EXPECT_EQ(shard->count, c.count);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// The second argument chooses the separator: false for lines, true for NUL. Spaces belong to the
// path, and blank lines are dropped.
TEST(InputListTest, ListFilesSplitByLineOrNul) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(cli::SplitList("a.jpg\nb c.jpg\n\nd.jpg", false), (Paths{"a.jpg", "b c.jpg", "d.jpg"}));
  // The length is given because a literal would otherwise end at its first NUL: 7 characters, a
  // NUL, 5 characters and a NUL make 14. The newline inside the first path must survive.
  EXPECT_EQ(cli::SplitList(std::string("a\nb.jpg\0c.jpg\0", 14), true),
            (Paths{"a\nb.jpg", "c.jpg"}));
  // An empty text is an empty list, not a list of one empty path.
  EXPECT_EQ(cli::SplitList("", false), Paths{});
}

// Every shard of a list, for lists with repeats and of one file: disjoint,
// covering the list once, each repeat reported by one shard only.
TEST(InputListTest, ShardsAreDisjointAndCoverTheList) {
  TempFolder folder;
  const std::vector<std::string> lists[] = {
      {"p/a.jpg", "p/b.jpg", "p/./a.jpg", "p/c.jpg", "p/d.jpg", "p/b.jpg", "p/e.jpg"},
      {"only.jpg"},
      {},
  };
  for (const auto& paths : lists) {
    std::string text;
    for (const std::string& path : paths) text += path + "\n";
    WriteText(folder / "list", text);
    // 9 shards are more than the 5 different files of the longest list, so some of them get
    // nothing.
    for (uint64_t count : {1u, 2u, 4u, 9u}) {
      SCOPED_TRACE(testing::Message() << paths.size() << " paths, " << count << " shards");
      std::set<uint64_t> positions;
      size_t files = 0, repeats = 0;
      for (uint64_t index = 0; index < count; ++index) {
        // The paths come from the list file, so the stream passed along with it is empty.
        std::istringstream none;
        const cli::InputList list = cli::ListInputs(
            {{}, (folder / "list").string(), false, cli::Shard{index, count}}, none);
        for (const cli::ListedFile& file : list.files) {
          // A file belongs to the shard given by its position modulo the count: with 2 shards,
          // position 3 goes to index 1.
          EXPECT_EQ(file.position % count, index);
          // The insert fails if an earlier shard already had this position, which is how overlap
          // would show.
          EXPECT_TRUE(positions.insert(file.position).second);
        }
        files += list.files.size();
        repeats += list.repeated.size();
        // Each shard reports the size of the whole list, not its own share. The first list has 7
        // entries but 5 files, because p/./a.jpg is p/a.jpg again and p/b.jpg comes twice.
        EXPECT_EQ(list.listed, paths.empty() ? 0u : paths.size() == 1 ? 1u : 5u);
      }
      EXPECT_EQ(files, paths.empty() ? 0u : paths.size() == 1 ? 1u : 5u);
      // Those two repeats must add up to 2 over all shards, not 2 in each.
      EXPECT_EQ(repeats, paths.size() > 1 ? 2u : 0u);
    }
  }
}

// The folder holds a small tree of four pictures, all of different sizes. Two are called a.png, in
// different folders, so outputs named without their folder would collide. The list names them
// relative to the folder the runs start in.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder / "in" / "sub");
    WriteImage(folder / "in" / "a.png", 60, 40, 72.0);
    WriteImage(folder / "in" / "b.png", 40, 60, 72.0);
    WriteImage(folder / "in" / "sub" / "c.png", 30, 30, 72.0);
    WriteImage(folder / "in" / "sub" / "a.png", 20, 10, 72.0);
    WriteText(folder / "list", "in/a.png\nin/b.png\nin/sub/c.png\nin/sub/a.png\n");
  }
  ProcessResult Run(const std::vector<std::string>& arguments) {
    return RunTervane(arguments, folder.Path());
  }
  // Expects one JSON document on each line of stdout. Parsing throws on anything else, so a stray
  // line of plain text fails the test.
  static std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  TempFolder folder;
};

// N workers over one list write what one run writes, byte for byte.
TEST_F(WorkerTest, ShardsTogetherWriteWhatOneRunWrites) {
  // The arguments both ways of running have in common; only the output folder and the shard are
  // added, so nothing else can make the files differ.
  const std::vector<std::string> resize = {
      "resize", "--files-from",      "list",   "--width", "150%",
      "--name", "{dir}{name}.{ext}", "--base", "in",      "--parents"};
  auto whole = resize;
  whole.insert(whole.end(), {"--output-dir", "whole"});
  const ProcessResult one = Run(whole);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  for (const char* shard : {"0/3", "1/3", "2/3"}) {
    auto part = resize;
    // The three shards write into one folder, one after the other, as workers sharing an output
    // tree would.
    part.insert(part.end(), {"--output-dir", "sharded", "--shard", shard, "-q"});
    const ProcessResult run = Run(part);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  for (const char* name : {"a.png", "b.png", "sub/c.png", "sub/a.png"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(folder / "whole" / name));
    EXPECT_EQ(ReadBytes(folder / "sharded" / name), ReadBytes(folder / "whole" / name));
  }
}

// A re-run finishes what is left: existing outputs are skipped and not
// touched, the rest written; the reports say which is which.
TEST_F(WorkerTest, SkipExistingResumesAnInterruptedRun) {
  fs::create_directory(folder / "out");
  // Stands for the run that was cut short: a.png is done and b.png is not.
  ASSERT_EQ(Run({"resize", "in/a.png", "--output-dir", "out", "--width", "50%"}).exitCode, 0);
  struct stat before {};
  ASSERT_EQ(stat((folder / "out" / "a.png").c_str(), &before), 0);
  const ProcessResult run = Run({"resize", "in/a.png", "in/b.png", "--output-dir", "out", "--width",
                                 "50%", "--skip-existing", "--json", "-j", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<nlohmann::json> lines = JsonLines(run.out);
  // One line for each of the two inputs and one for the summary. The lines are expected in the
  // order of the inputs although two jobs run.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0]["status"], "skipped");
  EXPECT_EQ(lines[0]["skipped"], true);
  EXPECT_EQ(lines[1]["status"], "resized");
  EXPECT_EQ(lines[1]["skipped"], false);
  EXPECT_EQ(lines[1]["bytes"], fs::file_size(folder / "out" / "b.png"));
  EXPECT_GT(lines[1]["seconds"].get<double>(), 0.0);
  const nlohmann::json& summary = lines[2]["summary"];
  EXPECT_EQ(summary["files"], 2);
  EXPECT_EQ(summary["done"], 1);
  EXPECT_EQ(summary["skipped"], 1);
  EXPECT_EQ(summary["failed"], 0);
  // The total counts what this run wrote, so the skipped file adds nothing.
  EXPECT_EQ(summary["bytes"], fs::file_size(folder / "out" / "b.png"));
  struct stat after {};
  ASSERT_EQ(stat((folder / "out" / "a.png").c_str(), &after), 0);
  // The same inode means the file was not replaced by a new one, and the same time, down to the
  // nanosecond, that it was not rewritten in place.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// In a batch, --no-clobber refuses each existing output for its file and
// goes on; the batch exits 5. A single file keeps its own code.
TEST_F(WorkerTest, NoClobberRefusesFileByFile) {
  fs::create_directory(folder / "out");
  // Not a picture at all, only 5 bytes, so the size checked below shows whether it was
  // overwritten.
  WriteText(folder / "out" / "a.png", "mine\n");
  const ProcessResult batch = Run(
      {"resize", "in/a.png", "in/b.png", "--output-dir", "out", "--width", "50%", "--no-clobber"});
  EXPECT_EQ(batch.exitCode, 5) << batch.err;
  EXPECT_THAT(batch.err, HasSubstr("the output \"out/a.png\" exists (--no-clobber)"));
  EXPECT_THAT(batch.out, HasSubstr("2 files: 1 resized, 0 unchanged, 0 skipped, 1 failed"));
  EXPECT_EQ(fs::file_size(folder / "out" / "a.png"), 5u);
  EXPECT_TRUE(fs::exists(folder / "out" / "b.png"));

  // With one input and -o it is no batch, so the refusal exits 2 instead of 5.
  const ProcessResult single =
      Run({"resize", "in/a.png", "-o", "out/a.png", "--width", "50%", "--no-clobber"});
  EXPECT_EQ(single.exitCode, 2) << single.err;
}

// Lists with what a list can hold: repeats, a missing file, nothing at all.
TEST_F(WorkerTest, ListsWithRepeatsMissingFilesOrNothing) {
  fs::create_directory(folder / "out");
  // Four lines name three files, since in/./a.png is in/a.png again. One of the three does not
  // exist, which leaves 2 resized and 1 failed.
  WriteText(folder / "odd", "in/a.png\nin/./a.png\nin/gone.png\nin/b.png\n");
  const ProcessResult odd =
      Run({"resize", "--files-from", "odd", "--output-dir", "out", "--width", "50%"});
  EXPECT_EQ(odd.exitCode, 5) << odd.err;
  EXPECT_THAT(odd.err, HasSubstr("\"in/./a.png\" is listed more than once; it is run once"));
  EXPECT_THAT(odd.err, HasSubstr("in/gone.png"));
  EXPECT_THAT(odd.out, HasSubstr("3 files: 2 resized, 0 unchanged, 0 skipped, 1 failed"));
  // b.png comes after the missing file in the list, so its output shows that the batch went on.
  EXPECT_TRUE(fs::exists(folder / "out" / "b.png"));

  WriteText(folder / "empty", "");
  const ProcessResult empty =
      Run({"resize", "--files-from", "empty", "--output-dir", "out", "--width", "50%", "--json"});
  // Nothing to do is a success, and the summary is still printed as the only line.
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  const std::vector<nlohmann::json> lines = JsonLines(empty.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["summary"]["files"], 0);

  // A shard of a list of one that holds nothing is done too.
  const ProcessResult idle = Run({"resize", "in/a.png", "--shard", "1/2", "--output-dir", "out",
                                  "--width", "50%", "--skip-existing"});
  // The only file has position 0, which belongs to shard 0/2, so shard 1/2 is left with none and
  // must still exit 0.
  EXPECT_EQ(idle.exitCode, 0) << idle.err;
  EXPECT_THAT(idle.out, HasSubstr("0 files: "));
}

// Output trees: {dir} mirrors the folders below --base, {width} and
// {height} come from each file's plan; every name is checked before
// anything is written.
TEST_F(WorkerTest, OutputTreesAreNamedBeforeAnythingIsWritten) {
  const ProcessResult tree =
      Run({"resize", "--files-from", "list", "--output-dir", "out/web", "--parents", "--base", "in",
           "--name", "{dir}{name}-{width}x{height}.{ext}", "--width", "200%"});
  EXPECT_EQ(tree.exitCode, 0) << tree.err;
  // Each name holds its own file's doubled size: a.png is 60 x 40 and becomes 120x80, while
  // sub/a.png is 20 x 10 and becomes 40x20.
  for (const char* name : {"a-120x80.png", "b-80x120.png", "sub/c-60x60.png", "sub/a-40x20.png"}) {
    EXPECT_TRUE(fs::exists(folder / "out" / "web" / name)) << name;
  }

  // Each row must be refused as a usage error before any output exists. In the first row both
  // inputs end up 100 wide, so {width}.png gives 100.png twice.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } refused[] = {
      // Two outputs alike, known only from the plans.
      {{"in/a.png", "in/sub/a.png", "--name", "{width}.png", "--width", "100"},
       "two inputs would both be written to"},
      {{"in/a.png", "--name", "{name}-{size}.png", "--width", "100"},
       "{size} is not a placeholder"},
      {{"in/a.png", "--name", "../{name}.png", "--width", "100"}, "is not a file name"},
      {{"in/a.png", "--name", "x/{name}.png", "--width", "100"}, "is not a file name"},
      {{"in/a.png", "--base", "in/sub", "--name", "{dir}{name}.png", "--width", "100"},
       "is not inside --base"},
      {{"in/a.png", "--base", "in", "--width", "100"}, "--name has no {dir}"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> arguments = {"resize", "--output-dir", "refused", "--parents"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = Run(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // The output folder itself may have been created, but no file may be in it.
    EXPECT_TRUE(!fs::exists(folder / "refused") || fs::is_empty(folder / "refused"));
  }
}

}  // namespace
}  // namespace tervane::test
