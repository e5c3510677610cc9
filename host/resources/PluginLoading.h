// Loading a plug-in as the editor does: the property list is read first, and
// the module's entry point is looked up by the name it gives.
#pragma once

#include <filesystem>
#include <memory>

#include "host/core/Host.h"
#include "host/resources/PluginScan.h"
#include "host/resources/ResourceFile.h"

namespace tervane::host {

struct LoadedPlugin {
  PluginInfo info;
  // The module's resources (the PE module itself, or the .res beside a Linux
  // module), kept for the dialog manager.
  std::shared_ptr<const ResourceTable> resources;
};

// Scans the module's resources and loads it into the host through the entry
// point that the property list names. Throws PluginScanError (not an
// automation plug-in, malformed property list), ResourceFormatError or
// std::runtime_error (no resources, no such entry point) with a message.
LoadedPlugin LoadScannedPlugin(Host& host, const std::filesystem::path& modulePath);

}  // namespace tervane::host
