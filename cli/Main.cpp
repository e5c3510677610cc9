// tervane: resizes image files in small bicubic steps through the Tervane
// Image Size plug-in, loaded and served by the substitute host as the editor
// would load and serve it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandError.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Outputs.h"
#include "cli/PluginHost.h"
#include "cli/ResourceFailure.h"
#include "cli/SaveFlags.h"

namespace {

namespace cli = tervane::cli;
namespace exitcode = tervane::cli::exitcode;

// Edits between two words, a swap of neighbours counting as one.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The option a mistyped one was most likely meant to be: the closest long
// name of the command given (or of tervane itself), when it is close.
std::optional<std::string> Suggestion(const CLI::App& app, const std::vector<std::string>& words) {
  const CLI::App* command = &app;
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) command = sub;
  }
  std::vector<std::string> names;
  for (const CLI::App* owner : {command, &app}) {
    for (const CLI::Option* option : owner->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
  }
  for (const std::string& word : words) {
    if (word.rfind("--", 0) != 0 || word.size() < 4) continue;
    const std::string given = word.substr(0, word.find('='));
    if (std::find(names.begin(), names.end(), given) != names.end()) continue;
    std::optional<std::string> best;
    size_t bestDistance = 0;
    for (const std::string& name : names) {
      const size_t distance = EditDistance(given, name);
      if (!best || distance < bestDistance) {
        best = name;
        bestDistance = distance;
      }
    }
    // Close: a slip of a key or two, never half of the word.
    if (best && bestDistance <= 2 && bestDistance * 3 <= given.size() - 2) return best;
  }
  return std::nullopt;
}

// Every CLI11 refusal is a usage error; asking for help or the version is a
// success.
int UsageExit(const CLI::App& app, const CLI::ParseError& error,
              const std::vector<std::string>& words) {
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    return app.exit(error) == 0 ? exitcode::kSuccess : exitcode::kUsage;
  }
  std::cerr << "tervane: " << error.what() << "\n";
  if (std::optional<std::string> meant = Suggestion(app, words)) {
    std::cerr << "tervane: did you mean " << *meant << "?\n";
  }
  std::cerr << "Run 'tervane --help' or 'tervane COMMAND --help' for the options.\n";
  return exitcode::kUsage;
}

int Run(int argc, char** argv) {
  cli::CommandLine line;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  arguments = cli::NormalizeStripArguments(arguments);
  const std::vector<std::string> given = arguments;
  // CLI11 takes a vector of arguments last first.
  std::reverse(arguments.begin(), arguments.end());
  try {
    line.App().parse(arguments);
  } catch (const CLI::ParseError& error) {
    return UsageExit(line.App(), error, given);
  }

  try {
    const std::filesystem::path plugin =
        line.plugin ? std::filesystem::path(*line.plugin) : cli::DefaultPluginPath();
    int code = exitcode::kInternal;
    if (line.resizeApp->parsed()) code = cli::RunResize(plugin, line.resize);
    if (line.playApp->parsed()) code = cli::RunPlay(plugin, line.play);
    if (line.dialogApp->parsed()) code = cli::RunDialog(plugin, line.dialog);
    if (line.infoApp->parsed()) code = cli::RunInfo(plugin);
    if (line.aboutApp->parsed()) code = cli::RunAbout(plugin);
    // A result that could not be printed is not a success.
    return cli::FinishOutput(code);
  } catch (const cli::CommandError& error) {
    std::cerr << "tervane: " << error.what() << "\n";
    return cli::FinishOutput(error.ExitCode());
  } catch (const std::exception& error) {
    if (const std::optional<std::string> failure = cli::ResourceFailureText(error)) {
      std::cerr << "tervane: " << *failure << "\n";
      return exitcode::kFile;
    }
    std::cerr << "tervane: internal error: " << error.what() << "\n";
    return exitcode::kInternal;
  }
  return exitcode::kInternal;
}

}  // namespace

int main(int argc, char** argv) {
  cli::EndUncaughtResourceFailures();
  const int code = Run(argc, argv);
#if defined(__SANITIZE_ADDRESS__)
  // The leak check runs at exit.
  return code;
#else
  // Everything of the run has been written, committed and closed. A thread
  // pool that could not start its threads (a low address-space limit) can
  // crash in its teardown at exit, after the run has failed with its
  // message; nothing is left for the teardown to do.
  std::fflush(nullptr);
  std::_Exit(code);
#endif
}
