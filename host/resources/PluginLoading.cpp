/*
 * Scans a plug-in's resources before the host is asked to load it, so a module that fails the scan
 * never reaches the host, and returns the scan result with the resources.
 */
#include "host/resources/PluginLoading.h"

#include <stdexcept>

namespace tervane::host {

LoadedPlugin LoadScannedPlugin(Host& host, const std::filesystem::path& modulePath) {
  std::shared_ptr<const ResourceTable> resources = OpenPluginResources(modulePath);
  if (!resources) {
    throw std::runtime_error("no resources found for the plug-in " + modulePath.string());
  }
  PluginInfo info = ScanPlugin(*resources);
  host.LoadPlugin(modulePath, info.entryPoint);
  return LoadedPlugin{std::move(info), std::move(resources)};
}

}  // namespace tervane::host
