// The command line of tervane-host.exe: what to run, on which document, with
// which parameters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/ResizeArguments.h"
#include "host/core/Descriptor.h"
#include "host/core/Document.h"

namespace tervane::host::win32 {

// Bad arguments: the message says which and why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class HostCommand {
  Scan,    // the plug-in scan only; no code of the plug-in runs
  Run,     // Reload, Startup, About, Do It without the dialog, Shutdown, Unload
  Dialog,  // Reload, Startup, Do It with the resize dialog, Shutdown, Unload
  About,   // Reload, About, Unload
  Batch,   // Reload, one "Do It" without the dialog per line of a batch, Unload
  Help,
};

struct HostOptions {
  HostCommand command = HostCommand::Help;
  std::filesystem::path plugin;  // empty: beside the program
  std::optional<DocumentDescription> document;

  // "Do It"'s parameters: the options, parsed as tervane parses them, or a
  // recorded action.
  frontend::ResizeOptions parameters;
  std::optional<std::filesystem::path> action;

  std::optional<std::filesystem::path> drive;       // a dialog script
  std::optional<std::filesystem::path> screenshot;  // a BMP of the driven dialog
  bool systemInput = false;                     // the driver plays through the system's input queue
  std::optional<std::filesystem::path> report;  // everything as JSON
  std::optional<std::filesystem::path> record;  // the recorded action as JSON
  bool log = false;
  std::optional<std::filesystem::path> batch;  // the runs of the batch command
  std::optional<int> fpuPrecision;             // 53 or 64: the x87 precision to set
  // An editor without these suites (SessionOptions).
  bool withoutDialogManager = false;
  bool withoutStringSuite = false;

  // Whether any parameter option was given.
  bool HasParameters() const;
};

// Throws UsageError.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

// "3000x2000@300"; throws UsageError.
DocumentDescription ParseDocument(const std::string& text);

// The command's descriptor from the options (frontend::BuildResizeDescriptor):
// unlike tervane, the host sends only the sides given, and a request the
// plug-in refuses (no size at all, or both sizes under Constrain Proportions)
// goes to the plug-in as it is, for its own answer to be seen.
Descriptor BuildDescriptor(const HostOptions& options, double documentResolution);

extern const char kHostUsage[];

}  // namespace tervane::host::win32
