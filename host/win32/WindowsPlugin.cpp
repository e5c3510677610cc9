/*
 * Reads a plug-in's resources in two stages: from the file mapped as data for scanning, then from
 * the already loaded module, which also gets the dialog backend.
 */
#include "host/win32/WindowsPlugin.h"

#include <stdexcept>

namespace tervane::host::win32 {

PluginInfo ScanWindowsPlugin(const std::filesystem::path& path) {
  const std::unique_ptr<ModuleResources> resources = ModuleResources::OpenAsData(path);
  return ScanPlugin(*resources);
}

WindowsModuleAccess::WindowsModuleAccess() = default;
WindowsModuleAccess::~WindowsModuleAccess() = default;

std::shared_ptr<const ResourceSource> WindowsModuleAccess::ScanResources(
    const std::filesystem::path& path) {
  return ModuleResources::OpenAsData(path);
}

std::shared_ptr<const ResourceSource> WindowsModuleAccess::LoadedResources(
    const std::filesystem::path& path) {
  // The host's loader keeps the module; its handle reaches the templates and
  // icons that the dialogs are built from.
  module_ = GetModuleHandleW(path.wstring().c_str());
  // The lookup adds no reference, so module_ is valid only while the loader keeps the module.
  if (module_ == nullptr) {
    throw std::runtime_error("the loaded plug-in module " + path.string() +
                             " cannot be found again: " + SystemErrorText(GetLastError()));
  }
  // A repeated call destroys the previous backend, so references from Win32Backend() do not
  // survive it.
  backend_ = std::make_unique<Win32DialogBackend>(module_);
  return std::make_shared<ModuleResources>(module_);
}

}  // namespace tervane::host::win32
