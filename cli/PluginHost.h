// The command line's session of the substitute host (host::Session): the
// plug-in loaded through its property list as the editor loads it, the dialog
// manager over its own resources, every suite acquired ("Reload"), and the
// runs of its command on documents of that session.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Report.h"
#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"

namespace tervane::cli {

// The plug-in beside the running tervane binary.
std::filesystem::path DefaultPluginPath();

// What one action did to the target document.
struct RunOutcome {
  Result result = 0;
  std::vector<host::ImageSizeRecord> steps;       // every Image Size the host received
  std::optional<host::RecordedAction> recording;  // what the host recorded after a 0
  std::string historyState;                       // the state the document shows afterwards
  ImageGeometry before;                           // the document before and after the run
  ImageGeometry after;
};

class PluginHost {
 public:
  // Throws CommandError (plug-in) when the module or its resources are
  // missing or unusable, or "Reload" fails.
  explicit PluginHost(const std::filesystem::path& pluginPath);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  host::Host& Host() { return session_->Host(); }
  host::HostDialogs& Dialogs() { return session_->Dialogs(); }
  const host::PluginInfo& Info() const { return session_->Info(); }
  // The event the plug-in's command is played and recorded as, from its scan.
  FourCC PluginEvent() const { return session_->Host().Lifecycle().Identity().event; }

  // "Unload" and "Reload": the next run meets a fresh plug-in object, with
  // none of the parameters an earlier run left in it.
  void Restart();

  // Plays the actions in order on `document`, which becomes the target: the
  // plug-in's own event through "Do It" with play option 2, any other event
  // as the host plays it. Stops after the first that fails; an action with
  // nothing to do is no failure.
  std::vector<RunOutcome> Play(host::Document& document,
                               const std::vector<host::RecordedAction>& actions);
  // "Do It" once on `document` with the given play option and descriptor.
  RunOutcome DoIt(host::Document& document, int32_t playOption, const host::Descriptor* descriptor);

  // What the host noted about the plug-in, its dialog manager included, and
  // about its own failures (a resample out of memory), since the last call.
  std::vector<std::string> TakeNotes();

 private:
  RunOutcome Collect(host::Document& document, const std::function<Result()>& run);

  std::unique_ptr<host::Session> session_;
};

}  // namespace tervane::cli
