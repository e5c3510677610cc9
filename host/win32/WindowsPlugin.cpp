#include "host/win32/WindowsPlugin.h"

#include <stdexcept>

namespace tervane::host::win32 {

PluginInfo ScanWindowsPlugin(const std::filesystem::path& path) {
  const std::unique_ptr<ModuleResources> resources = ModuleResources::OpenAsData(path);
  return ScanPlugin(*resources);
}

WindowsPlugin LoadWindowsPlugin(Host& host, const std::filesystem::path& path) {
  WindowsPlugin plugin;
  plugin.path = std::filesystem::absolute(path);
  plugin.info = ScanWindowsPlugin(plugin.path);
  host.LoadPlugin(plugin.path, plugin.info.entryPoint);
  // The host's loader keeps the module; its handle reaches the templates and
  // icons that the dialogs are built from.
  plugin.module = GetModuleHandleW(plugin.path.wstring().c_str());
  if (plugin.module == nullptr) {
    throw std::runtime_error("the loaded plug-in module " + plugin.path.string() +
                             " cannot be found again: " + SystemErrorText(GetLastError()));
  }
  plugin.resources = std::make_shared<ModuleResources>(plugin.module);
  return plugin;
}

}  // namespace tervane::host::win32
