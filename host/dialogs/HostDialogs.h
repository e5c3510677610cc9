// The dialog manager installed into a Host: the eight dialog suites are
// registered with the host, every suite call is counted and logged by it,
// misbehaviour goes to its list, dialogs still open count in its
// Outstanding(), and the host's plug-in reference reaches the plug-in's own
// dialog resources.
//
// A session (host/session/Session.h) installs one over the module's own
// resources before "Reload":
//
//   session.Dialogs().Headless().QueueScript(LoadDialogScript("resize.script"));
//   session.Reload();
//   session.Host().DoIt(play::kDisplay, &descriptor);  // the script plays here
//   const DialogRun* run = session.Dialogs().Manager().LastRun();
#pragma once

#include <memory>

#include "host/core/Host.h"
#include "host/dialogs/DialogBackend.h"
#include "host/dialogs/DialogManager.h"
#include "host/dialogs/DialogResources.h"
#include "host/dialogs/HeadlessBackend.h"

namespace tervane::host {

class HostDialogs {
 public:
  // `resources` may be null until the plug-in is known (SetResources).
  // Without a backend, the dialogs run on the headless model; a given
  // backend (real controls) must outlive this object.
  HostDialogs(Host& host, std::shared_ptr<const DialogResources> resources,
              DialogBackend* backend = nullptr);
  ~HostDialogs();
  HostDialogs(const HostDialogs&) = delete;
  HostDialogs& operator=(const HostDialogs&) = delete;

  DialogManager& Manager() { return *manager_; }
  HeadlessBackend& Headless() { return manager_->Headless(); }
  void SetResources(std::shared_ptr<const DialogResources> resources);

 private:
  class Services;

  Host& host_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<DialogManager> manager_;
  size_t outstandingSource_ = 0;
};

std::unique_ptr<HostDialogs> InstallDialogManager(Host& host,
                                                  std::shared_ptr<const DialogResources> resources);

}  // namespace tervane::host
