// The subcommands of tervane. Each returns the exit code of a success and
// throws CommandError for everything else; messages go to stderr, results to
// stdout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/pixels/CubicResample.h"
#include "host/core/FileWriter.h"

namespace tervane::cli {

// What a run may replace; the same options for every command that writes.
struct Safety {
  bool force = false;      // replace a read-only output
  bool noClobber = false;  // never replace an existing output

  host::ReplacePolicy Replace() const { return {force, noClobber}; }
};

struct ResizeCommand {
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  std::optional<std::string> width;   // "N" or "N%"
  std::optional<std::string> height;  // "N" or "N%"
  std::optional<std::string> resolution;
  std::optional<int> percentPerStep;
  std::optional<int> steps;
  bool noConstrain = false;
  bool fit = false;
  std::optional<std::filesystem::path> record;
  bool dryRun = false;
  bool quiet = false;
  std::string interpolation{host::InterpolationName(host::kDefaultInterpolation)};
  Safety safety;
};

struct PlayCommand {
  std::filesystem::path action;
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> record;
  bool dryRun = false;
  bool quiet = false;
  std::string interpolation{host::InterpolationName(host::kDefaultInterpolation)};
  Safety safety;
};

struct DialogCommand {
  std::filesystem::path input;
  std::filesystem::path script;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> record;
  bool quiet = false;
  Safety safety;
};

int RunResize(const std::filesystem::path& plugin, const ResizeCommand& command);
int RunPlay(const std::filesystem::path& plugin, const PlayCommand& command);
int RunDialog(const std::filesystem::path& plugin, const DialogCommand& command);
int RunInfo(const std::filesystem::path& plugin);
int RunAbout(const std::filesystem::path& plugin);

}  // namespace tervane::cli
