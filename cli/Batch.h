// Runs of resize and play over files: the inputs (files and glob patterns),
// the name of each output, the checks made before any file is touched, the
// files run a few at a time in processes of their own, a line per file and a
// summary.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/FileRun.h"

namespace tervane::cli {

struct BatchFile {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
};

// The inputs in the order given, each pattern expanded in sorted order (a
// name that exists as a file is taken as it is, even with * or ? in it),
// with their outputs: -o for a single input, or --output-dir and --name.
// Throws CommandError: usage for -o with several inputs, several inputs
// without --output-dir (unless a dry run), --record with several inputs, a
// --name that is not a plain file name, two inputs with the same output;
// file for a pattern that matches no file; and what CheckOutputs refuses
// (`action` is the action file played, which nothing may replace).
std::vector<BatchFile> PlanBatch(const RunOptions& run,
                                 const std::optional<std::filesystem::path>& action);

// "{name}-small.{ext}" for "photos/cat.jpg" gives "cat-small.jpg".
std::string OutputName(const std::string& pattern, const std::filesystem::path& input);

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

// Runs every file (the actions made for each by `actions`) and prints its
// report; returns 0 when every file succeeded, else the exit code of the
// first file that failed, in the order of the inputs.
int RunBatch(
    const std::filesystem::path& plugin, const RunOptions& run, const std::vector<BatchFile>& files,
    const std::function<std::vector<host::RecordedAction>(const host::LoadedImage&)>& actions);

}  // namespace tervane::cli
