// Exit codes of the command line, and the error that carries one out of a
// command to main.
#pragma once

#include <stdexcept>
#include <string>

namespace tervane::cli {

namespace exitcode {
inline constexpr int kSuccess = 0;
// Something the command line did not foresee; a fault of tervane itself.
inline constexpr int kInternal = 1;
// Bad or conflicting options or values.
inline constexpr int kUsage = 2;
// An input, action file, script or output folder that is missing, unreadable
// or not what it should be; an output that could not be written.
inline constexpr int kFile = 3;
// The plug-in could not be found or loaded, or it refused or failed the
// command.
inline constexpr int kPlugin = 4;
// A batch in which some files failed (and the others were done or skipped);
// each file's own code is in its report.
inline constexpr int kSomeFailed = 5;
}  // namespace exitcode

// The text of the top level's --help.
inline constexpr const char kExitCodesHelp[] =
    "Exit codes:\n"
    "  0  success\n"
    "  1  unexpected internal failure of tervane\n"
    "  2  usage: a bad or conflicting option or value\n"
    "  3  file: an input image, action file or script that is missing, unreadable or\n"
    "     malformed; an output folder that does not exist; an output that could not\n"
    "     be written\n"
    "  4  plug-in: not found or not loadable, or it refused or failed the command\n"
    "     (its result code is named in words, with its number)\n"
    "  5  batch: some files failed, the others were done or skipped (each file's\n"
    "     own code is in its report); a batch that fails before any file starts\n"
    "     exits 2, 3 or 4 as above\n"
    "  128+N  stopped by signal N (130 for SIGINT, 143 for SIGTERM)\n"
    "Messages go to stderr, results to stdout. An output file appears whole or not\n"
    "at all, and the input is never changed.\n";

class CommandError : public std::runtime_error {
 public:
  CommandError(int exitCode, const std::string& message)
      : std::runtime_error(message), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace tervane::cli
