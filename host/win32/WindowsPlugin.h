// Loading the plug-in as the editor does on Windows: the module is first
// mapped as data and its property list read through the Windows resource API;
// then the loader loads it for its code and the entry point is looked up by
// the name the property list gives.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>

#include "host/core/Host.h"
#include "host/resources/PluginScan.h"
#include "host/win32/ModuleResources.h"

namespace tervane::host::win32 {

struct WindowsPlugin {
  PluginInfo info;
  std::filesystem::path path;  // absolute
  HMODULE module = nullptr;    // the module loaded for its code; the host owns it
  // The loaded module's resources, for the dialog manager.
  std::shared_ptr<const ModuleResources> resources;
};

// The scan alone: no code of the module runs. Throws PluginScanError (not an
// automation plug-in, malformed property list), ResourceFormatError or
// std::runtime_error (the file cannot be mapped) with a message.
PluginInfo ScanWindowsPlugin(const std::filesystem::path& path);

// Scans, then loads the module into the host through the entry point that the
// property list names. Throws as ScanWindowsPlugin, and std::runtime_error
// when the loader refuses the module or it lacks that entry point.
WindowsPlugin LoadWindowsPlugin(Host& host, const std::filesystem::path& path);

}  // namespace tervane::host::win32
