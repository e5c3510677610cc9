// Reaching the plug-in as the editor does on Windows: the module is first
// mapped as data and its property list read through the Windows resource API;
// once the loader has loaded it for its code (the session looks its entry
// point up by the name the property list gives), its dialogs are built from
// the loaded module's resources and shown with real Win32 controls.
//
//   auto access = std::make_shared<WindowsModuleAccess>();
//   Session session(std::filesystem::absolute(path), {.access = access});
//   access->Backend().SetDriver(&driver);  // optional: a test driver
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>

#include "host/resources/PluginScan.h"
#include "host/session/Session.h"
#include "host/win32/ModuleResources.h"
#include "host/win32/Win32DialogBackend.h"

namespace tervane::host::win32 {

// The scan alone: no code of the module runs. Throws PluginScanError (not an
// automation plug-in, malformed property list), ResourceFormatError or
// std::runtime_error (the file cannot be mapped) with a message.
PluginInfo ScanWindowsPlugin(const std::filesystem::path& path);

class WindowsModuleAccess final : public ModuleAccess {
 public:
  WindowsModuleAccess();
  ~WindowsModuleAccess() override;

  // The file mapped as data (ModuleResources::OpenAsData).
  std::shared_ptr<const ResourceSource> ScanResources(const std::filesystem::path& path) override;
  // The module the host's loader keeps, through the resource API. Throws
  // std::runtime_error when it cannot be found again.
  std::shared_ptr<const ResourceSource> LoadedResources(const std::filesystem::path& path) override;
  DialogBackend* Backend() override { return backend_.get(); }

  // Valid once the session is open.
  Win32DialogBackend& Win32Backend() { return *backend_; }
  HMODULE Module() const { return module_; }

 private:
  HMODULE module_ = nullptr;  // the module loaded for its code; the host owns it
  std::unique_ptr<Win32DialogBackend> backend_;
};

}  // namespace tervane::host::win32
