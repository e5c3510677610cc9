// tervane: resizes image files in small bicubic steps through the Tervane
// Image Size plug-in, loaded and served by the substitute host as the editor
// would load and serve it.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CommandError.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Outputs.h"
#include "cli/PluginHost.h"
#include "cli/SaveFlags.h"

namespace {

namespace cli = tervane::cli;
namespace exitcode = tervane::cli::exitcode;

// Every CLI11 refusal is a usage error; asking for help or the version is a
// success.
int UsageExit(const CLI::App& app, const CLI::ParseError& error) {
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    return app.exit(error) == 0 ? exitcode::kSuccess : exitcode::kUsage;
  }
  std::cerr << "tervane: " << error.what() << "\n"
            << "Run 'tervane --help' or 'tervane COMMAND --help' for the options.\n";
  return exitcode::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  cli::CommandLine line;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  arguments = cli::NormalizeStripArguments(arguments);
  // CLI11 takes a vector of arguments last first.
  std::reverse(arguments.begin(), arguments.end());
  try {
    line.App().parse(arguments);
  } catch (const CLI::ParseError& error) {
    return UsageExit(line.App(), error);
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
    std::cerr << "tervane: internal error: " << error.what() << "\n";
    return exitcode::kInternal;
  }
  return exitcode::kInternal;
}
