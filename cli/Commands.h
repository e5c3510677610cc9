// The subcommands of tervane. Each returns the exit code of a success and
// throws CommandError for everything else; messages go to stderr, results to
// stdout.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/SaveFlags.h"
#include "host/io/FileWriter.h"
#include "host/pixels/CubicResample.h"

namespace tervane::cli {

// What a run may replace and how many steps it may play; the same options
// for every command that resizes.
struct Safety {
  bool force = false;                      // replace a read-only output
  bool noClobber = false;                  // never replace an existing output
  std::optional<int64_t> maxSteps;         // Image Size steps a run may play
  std::optional<std::string> memoryLimit;  // --memory-limit SIZE, checked by the parser

  host::ReplacePolicy Replace() const { return {force, noClobber}; }
};

// What every command that runs the plug-in on files shares: where the
// results go and how much is printed.
struct RunOptions {
  std::vector<std::string> inputs;            // files, or glob patterns that tervane expands
  std::optional<std::string> filesFrom;       // a file with one input a line, or "-" for stdin
  bool nulSeparated = false;                  // its inputs end in NUL instead (-0)
  std::optional<std::string> shard;           // "I/N": this worker's share of the list
  bool skipExisting = false;                  // an input whose output exists is skipped
  std::optional<std::filesystem::path> base;  // {dir} in --name is relative to it
  bool parents = false;                       // create the output folders that are missing
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> outputDir;
  std::string namePattern = "{name}.{ext}";  // of each output in outputDir
  std::optional<std::string> record;         // an action file, or "-" for stdout
  std::optional<int> jobs;                   // files at a time
  bool dryRun = false;
  bool quiet = false;
  bool verbose = false;
  bool json = false;
  // A file the run would take the other way is written as it is.
  bool onlyShrink = false;
  bool onlyEnlarge = false;
  // The host's cubic for every step; the plug-in asks for bicubic either way.
  std::string interpolation{host::InterpolationName(host::kDefaultInterpolation)};
  SaveFlags save;
  Safety safety;
};

struct ResizeCommand {
  RunOptions run;
  std::optional<std::string> width;   // "N" or "N%"
  std::optional<std::string> height;  // "N" or "N%"
  std::optional<std::string> resolution;
  std::optional<int> percentPerStep;
  std::optional<int> steps;
  bool noConstrain = false;
  bool fit = false;
};

struct PlayCommand {
  std::filesystem::path action;
  RunOptions run;
};

struct DialogCommand {
  std::filesystem::path input;
  std::filesystem::path script;
  std::optional<std::filesystem::path> output;
  std::optional<std::string> record;  // an action file, or "-" for stdout
  bool quiet = false;
  bool verbose = false;
  std::string interpolation{host::InterpolationName(host::kDefaultInterpolation)};
  SaveFlags save;
  Safety safety;
};

int RunResize(const std::filesystem::path& plugin, const ResizeCommand& command);
int RunPlay(const std::filesystem::path& plugin, const PlayCommand& command);
int RunDialog(const std::filesystem::path& plugin, const DialogCommand& command);
int RunInfo(const std::filesystem::path& plugin);
int RunAbout(const std::filesystem::path& plugin);

}  // namespace tervane::cli
