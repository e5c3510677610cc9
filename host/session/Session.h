// One session of the substitute host over a plug-in module, opened as the
// editor opens one: the module's resources scanned first (the property list
// and the terminology), the module loaded through the entry point the list
// names, the plug-in's identity (its event, its name) taken from the scan,
// and the dialog manager installed over the module's own dialog resources.
// "Reload", the documents and every run are then the caller's:
//
//   Session session(module);
//   session.Reload();
//   session.Open({1200, 800, 300.0});
//   session.Host().DoIt(play::kSilent, &descriptor);
//
// Every front end opens its sessions so: the command line, the Windows host,
// the tests, the fuzz targets and the benchmarks.
#pragma once

#include <filesystem>
#include <memory>

#include "host/core/Host.h"
#include "host/core/ResourceSource.h"
#include "host/dialogs/DialogBackend.h"
#include "host/dialogs/HostDialogs.h"
#include "host/resources/PluginScan.h"

namespace tervane::host {

// How a session reaches what the module brings besides its code. The default
// (null in SessionOptions) reads the PE module itself, or the .res beside a
// Linux module, and runs the dialogs on the headless model.
class ModuleAccess {
 public:
  virtual ~ModuleAccess() = default;
  // The resources the scan reads, before any code of the module runs; the
  // session lets them go before the module is loaded. Throws
  // std::runtime_error when they cannot be read.
  virtual std::shared_ptr<const ResourceSource> ScanResources(
      const std::filesystem::path& module) = 0;
  // Once the module is loaded for its code: the resources its dialogs are
  // built from, kept for the whole session.
  virtual std::shared_ptr<const ResourceSource> LoadedResources(
      const std::filesystem::path& module) = 0;
  // The backend the dialogs run on, or null for the headless model. Called
  // after LoadedResources; the access owns it, and outlives the session's
  // dialog manager.
  virtual DialogBackend* Backend() { return nullptr; }
};

struct SessionOptions {
  // Null: the module's own resource file, headless dialogs.
  std::shared_ptr<ModuleAccess> access = nullptr;
  // The call log on from the first call the plug-in makes.
  bool log = false;
  // "Unload" when the session ends after a "Reload" of its own that answered
  // 0 and no "Unload" since, as the editor unloads a module it started; off
  // for a session whose caller stops the plug-in itself.
  bool unloadAtEnd = true;
  // An editor without the dialog manager (its eight suites), or without the
  // string suite: the plug-in is refused them, as such an editor would.
  bool withoutDialogManager = false;
  bool withoutStringSuite = false;
};

class Session {
 public:
  // Throws PluginScanError (not an automation plug-in, malformed property
  // list or terminology), ResourceFormatError, or std::runtime_error (no
  // resources, the loader refuses the module, no such entry point) with a
  // message.
  explicit Session(const std::filesystem::path& module, SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  host::Host& Host() { return *host_; }
  const host::Host& Host() const { return *host_; }
  host::Host* operator->() { return host_.get(); }
  HostDialogs& Dialogs() { return *dialogs_; }
  const PluginInfo& Info() const { return info_; }
  const std::filesystem::path& ModulePath() const { return module_; }
  // The resources the dialogs are built from; they live as long as the session.
  const std::shared_ptr<const ResourceSource>& Resources() const { return resources_; }

  // "Reload" and "Unload"; their answers.
  Result Reload();
  Result Unload();
  // "Unload" then "Reload": the next run meets a fresh plug-in object, with
  // none of the parameters an earlier run left in it. The answer of "Reload".
  Result Restart();

  // A geometry-only document; it becomes the target. Throws
  // std::invalid_argument for a size or resolution no document can have.
  Document& Open(const DocumentDescription& description);
  Document& Open(int64_t width, int64_t height, double resolution, FourCC mode = code::kModeRGB,
                 int32_t depth = 8);

 private:
  std::filesystem::path module_;
  SessionOptions options_;
  std::unique_ptr<host::Host> host_;
  PluginInfo info_;
  std::shared_ptr<const ResourceSource> resources_;
  std::unique_ptr<HostDialogs> dialogs_;
  bool started_ = false;  // a "Reload" answered 0, no "Unload" since
};

}  // namespace tervane::host
