// Runs of resize and play over files: the inputs (files and glob patterns),
// the name of each output, the checks made before any file is touched, the
// files run a few at a time in processes of their own, a line per file and a
// summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CommandError.h"
#include "cli/Commands.h"
#include "cli/FileRun.h"

namespace tervane::cli {

struct BatchFile {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  uint64_t position = 0;  // in the whole list, before sharding
  bool skip = false;      // --skip-existing and the output exists
  // Why the file is not run although the batch is (an existing output under
  // --no-clobber), with its exit code; it counts as failed.
  std::optional<CommandError> refused;
};

struct BatchPlan {
  std::vector<BatchFile> files;  // this shard's
  // One line a file and a summary; exit code 5 when some files failed.
  bool batch = false;
  // --name holds {width} or {height}: the outputs are named from each file's
  // dry run, before anything is written.
  bool namesFromPlan = false;
};

// The list of inputs (cli/InputList.h) with their outputs: -o for a single
// input, or --output-dir and --name. Throws CommandError: usage for -o with
// several inputs or a list, several inputs without --output-dir (unless a
// dry run), --record with several inputs, a --name that is not a plain file
// name or holds an unknown placeholder, an input outside --base, two inputs
// with the same output; file for a pattern that matches no file or a list
// that cannot be read; and what CheckOutputs refuses (`action` is the action
// file played, which nothing may replace). An existing output is skipped
// under --skip-existing and refused for its file alone under --no-clobber
// in a batch.
BatchPlan PlanBatch(const RunOptions& run, const std::optional<std::filesystem::path>& action);

// "{name}-small.{ext}" for "photos/cat.jpg" gives "cat-small.jpg"; `dir` is
// what {dir} stands for ("" or a relative folder ending in '/'), `size` the
// output's pixels for {width} and {height}. Throws CommandError (usage) for
// a placeholder it does not know, or one it has no value for.
std::string OutputName(const std::string& pattern, const std::filesystem::path& input,
                       const std::string& dir = "",
                       const std::optional<std::pair<int64_t, int64_t>>& size = std::nullopt);

// The split of the machine between files and the threads of each: `jobs`
// files at a time, each resampling with `threads` threads.
struct JobSplit {
  int jobs = 1;
  int threads = 1;
};
// With `requested` jobs (-j) or the default: half the cores, at least one and
// at most one per file; the cores are then shared out among the jobs.
JobSplit SplitCores(int cores, size_t files, std::optional<int> requested);
// The cores this process may run on.
int AvailableCores();

// Runs every file of the plan (the actions made for each by `actions`) and
// prints its report, and in a batch the summary (a last JSON line with
// --json). Returns 0 when every file was done or skipped; otherwise, in a
// batch, kSomeFailed, and for a single file its own exit code.
int RunBatch(
    const std::filesystem::path& plugin, const RunOptions& run,
    const std::optional<std::filesystem::path>& action, BatchPlan plan,
    const std::function<std::vector<host::RecordedAction>(const host::LoadedImage&)>& actions);

}  // namespace tervane::cli
