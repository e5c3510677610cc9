// The subcommands of tervane. Each returns the exit code of a success and
// throws CommandError for everything else; messages go to stderr, results to
// stdout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host/pixels/CubicResample.h"

namespace tervane::cli {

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
};

struct PlayCommand {
  std::filesystem::path action;
  std::filesystem::path input;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> record;
  bool dryRun = false;
  bool quiet = false;
  std::string interpolation{host::InterpolationName(host::kDefaultInterpolation)};
};

struct DialogCommand {
  std::filesystem::path input;
  std::filesystem::path script;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> record;
  bool quiet = false;
};

int RunResize(const std::filesystem::path& plugin, const ResizeCommand& command);
int RunPlay(const std::filesystem::path& plugin, const PlayCommand& command);
int RunDialog(const std::filesystem::path& plugin, const DialogCommand& command);
int RunInfo(const std::filesystem::path& plugin);
int RunAbout(const std::filesystem::path& plugin);

}  // namespace tervane::cli
