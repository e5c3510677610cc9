/*
 * Joins a Win32 backend and the plug-in's own resources into one dialog manager for the host.
 */
#include "host/win32/WindowsDialogs.h"

#include "host/dialogs/SourceDialogResources.h"

namespace tervane::host::win32 {

// backend_ must stay declared before dialogs_, whose initializer takes its raw pointer.
WindowsDialogs::WindowsDialogs(Host& host, const WindowsPlugin& plugin)
    : backend_(std::make_unique<Win32DialogBackend>(plugin.module)),
      dialogs_(std::make_unique<HostDialogs>(
          host,
          std::make_shared<SourceDialogResources>(
              std::shared_ptr<const ResourceSource>(plugin.resources)),
          backend_.get())) {}

WindowsDialogs::~WindowsDialogs() = default;

}  // namespace tervane::host::win32
