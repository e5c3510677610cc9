// The dialog manager installed into a Host with the Win32 backend: the eight
// dialog suites are registered with the host, every suite call is counted and
// logged by it, misbehaviour goes to its list, dialogs still open count in its
// Outstanding(), and the host's plug-in reference reaches the loaded module's
// own dialog resources (read through the resource API).
//
//   WindowsPlugin plugin = LoadWindowsPlugin(host, path);
//   WindowsDialogs dialogs(host, plugin);   // before "Reload"
//   dialogs.Backend().SetDriver(&driver);   // optional: a test driver
//   host.Reload(); host.DoIt(play::kDisplay, &descriptor);
#pragma once

#include <memory>

#include "host/core/Host.h"
#include "host/dialogs/DialogManager.h"
#include "host/dialogs/HostDialogs.h"
#include "host/win32/Win32DialogBackend.h"
#include "host/win32/WindowsPlugin.h"

namespace tervane::host::win32 {

class WindowsDialogs {
 public:
  WindowsDialogs(Host& host, const WindowsPlugin& plugin);
  ~WindowsDialogs();
  WindowsDialogs(const WindowsDialogs&) = delete;
  WindowsDialogs& operator=(const WindowsDialogs&) = delete;

  DialogManager& Manager() { return dialogs_->Manager(); }
  Win32DialogBackend& Backend() { return *backend_; }

 private:
  // The backend outlives the manager that uses it.
  std::unique_ptr<Win32DialogBackend> backend_;
  std::unique_ptr<HostDialogs> dialogs_;
};

}  // namespace tervane::host::win32
