// A loaded plug-in module and the entry point found in it by name, as the
// editor loads it: the only platform-specific code of the host's core.
#pragma once

#include <filesystem>
#include <string>

#include "hostapi/Message.h"
#include "hostapi/Platform.h"
#include "hostapi/Results.h"

namespace tervane::host {

using PluginEntry = Result(TV_CALL*)(const char* caller, const char* selector,
                                     PluginMessage* message);

class PluginModule {
 public:
  // Loads the module with every symbol resolved now and kept to itself, and
  // looks the entry point up. Throws std::runtime_error with the system's
  // reason when the module cannot be loaded or has no such entry point.
  PluginModule(const std::filesystem::path& path, const std::string& entryName);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  PluginEntry Entry() const { return entry_; }
  const std::filesystem::path& Path() const { return path_; }

  // Whether the system still holds a module of this path after it was closed
  // (a module that cannot be unloaded keeps its globals for the next load).
  static bool StillLoaded(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
  PluginEntry entry_ = nullptr;
};

}  // namespace tervane::host
