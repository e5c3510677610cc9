// tervane's commands and options: one definition that the parser, --help,
// the man page and the bash completion all read.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace tervane::cli {

// "tervane 1.0.0", as --version prints it.
std::string VersionText();

// The values an option takes, for the completion and the suggestions: its
// long name without the dashes, the values, and whether a comma-separated
// list of them is taken (--strip gps,xmp).
struct OptionValues {
  std::string option;
  std::vector<std::string> values;
  bool list = false;
};
const std::vector<OptionValues>& AllOptionValues();

// Every command and option, bound to the values below. Parsing fills them;
// the documentation generators only read the definitions.
class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  CLI::App& App() { return app_; }
  const CLI::App& App() const { return app_; }

  std::optional<std::string> plugin;
  ResizeCommand resize;
  PlayCommand play;
  DialogCommand dialog;

  CLI::App* resizeApp = nullptr;
  CLI::App* playApp = nullptr;
  CLI::App* dialogApp = nullptr;
  CLI::App* infoApp = nullptr;
  CLI::App* aboutApp = nullptr;

 private:
  CLI::App app_;
};

}  // namespace tervane::cli
