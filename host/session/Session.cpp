#include "host/session/Session.h"

#include <initializer_list>
#include <stdexcept>

#include "host/dialogs/SourceDialogResources.h"
#include "host/resources/ResourceFile.h"

namespace tervane::host {

namespace {
// The module's own resources: the PE module, or the .res beside a Linux one.
class FileAccess final : public ModuleAccess {
 public:
  std::shared_ptr<const ResourceSource> ScanResources(
      const std::filesystem::path& module) override {
    resources_ = OpenPluginResources(module);
    if (!resources_) {
      throw std::runtime_error("no resources found for the plug-in " + module.string());
    }
    return resources_;
  }
  // The file read once serves the scan and the dialogs.
  std::shared_ptr<const ResourceSource> LoadedResources(
      const std::filesystem::path& /*module*/) override {
    return resources_;
  }

 private:
  std::shared_ptr<const ResourceSource> resources_;
};
}  // namespace

Session::Session(const std::filesystem::path& module, SessionOptions options)
    : module_(module), options_(std::move(options)), host_(std::make_unique<host::Host>()) {
  if (!options_.access) options_.access = std::make_shared<FileAccess>();
  if (options_.log) host_->Diagnostics().EnableLog(true);
  if (options_.withoutDialogManager) {
    for (const char* name :
         {suite::kADMBasic, suite::kADMDialog, suite::kADMItem, suite::kADMList, suite::kADMEntry,
          suite::kADMNotifier, suite::kADMTracker, suite::kADMDrawer}) {
      host_->Lifecycle().WithholdSuite(name);
    }
  }
  if (options_.withoutStringSuite) host_->Lifecycle().WithholdSuite(suite::kZString);
  // As the editor does: the scan first, with no code of the module run; then
  // the entry point by the name the property list gives.
  info_ = ScanPlugin(*options_.access->ScanResources(module_));
  host_->LoadPlugin(module_, info_.entryPoint);
  host_->Lifecycle().SetPluginIdentity(IdentityOf(info_));
  resources_ = options_.access->LoadedResources(module_);
  dialogs_ = std::make_unique<HostDialogs>(
      *host_, std::make_shared<SourceDialogResources>(resources_), options_.access->Backend());
}

Session::~Session() {
  if (options_.unloadAtEnd && started_) host_->Lifecycle().Unload();
  // The dialog manager deregisters itself from the host it was installed in.
  dialogs_.reset();
}

Result Session::Reload() {
  const Result code = host_->Lifecycle().Reload();
  started_ = code == result::kNoError;
  return code;
}

Result Session::Unload() {
  started_ = false;
  return host_->Lifecycle().Unload();
}

Result Session::Restart() {
  Unload();
  return Reload();
}

Document& Session::Open(const DocumentDescription& description) {
  return host_->Actions().OpenDocument(description);
}

Document& Session::Open(int64_t width, int64_t height, double resolution, FourCC mode,
                        int32_t depth) {
  DocumentDescription description;
  description.width = width;
  description.height = height;
  description.resolution = resolution;
  description.mode = mode;
  description.depth = depth;
  return Open(description);
}

}  // namespace tervane::host
