/*
 * Ties one DialogManager to one Host. The constructor builds the services the manager calls back
 * through, enters the manager in a map keyed by host, registers the suite tables and adds a source
 * that reports dialogs still open; the destructor takes back the map entry and that source. A
 * suite call finds its manager through the map by Host::Current(), and the manager reaches the
 * host's counting, log and misbehaviour list through Services.
 */
#include "host/dialogs/HostDialogs.h"

#include <map>

#include "host/dialogs/AdmSuites.h"

namespace tervane::host {

namespace {

// The manager of each host, so that the suites answer for the host whose
// plug-in is calling.
std::map<const Host*, DialogManager*>& ManagersByHost() {
  static std::map<const Host*, DialogManager*> managers;
  return managers;
}

// Looks up with find rather than operator[], so a host without a manager gives null and leaves no
// empty entry behind.
DialogManager* ManagerOfCurrentHost() {
  const auto& managers = ManagersByHost();
  auto found = managers.find(Host::Current());
  return found == managers.end() ? nullptr : found->second;
}

}  // namespace

class HostDialogs::Services final : public DialogServices {
 public:
  Services(Host& host, std::shared_ptr<const DialogResources> resources)
      : host_(host), resources_(std::move(resources)) {}

  void SetResources(std::shared_ptr<const DialogResources> resources) {
    resources_ = std::move(resources);
  }

  // Only the host's own plug-in reference gets the resources. Null is refused first, so it cannot
  // match a handle that is itself null. The pointer is borrowed: SetResources drops the share that
  // keeps it alive.
  const DialogResources* ResourcesFor(PluginRef plugin) const override {
    return plugin != nullptr && plugin == host_.Lifecycle().PluginHandle() ? resources_.get()
                                                                           : nullptr;
  }

  uint64_t BeginCall(std::string_view suite, std::string_view entry) override {
    // No dialog entry answers a result code, so none can be made to fail.
    return host_.Lifecycle().BeginCall(suite, entry, false).index;
  }

  bool LogEnabled() const override { return host_.Diagnostics().LogEnabled(); }

  void LogCall(DialogCall call) override {
    CallRecord record;
    record.index = call.index;
    record.suite = std::move(call.suite);
    record.entry = std::move(call.entry);
    record.arguments = std::move(call.arguments);
    record.answer = call.answer;
    // Answers that are not integers (floats, texts written out) go with the
    // arguments.
    if (!call.answer && !call.answerText.empty()) record.arguments += " => " + call.answerText;
    host_.Diagnostics().AddLogRecord(std::move(record));
  }

  void ReportMisbehaviour(const std::string& where, const std::string& text) override {
    host_.Diagnostics().ReportMisbehaviour(where, text);
  }

 private:
  Host& host_;
  std::shared_ptr<const DialogResources> resources_;
};

// The manager is built from *services_, so services_ must stay declared before manager_: members
// are built in that order and destroyed in reverse.
HostDialogs::HostDialogs(Host& host, std::shared_ptr<const DialogResources> resources,
                         DialogBackend* backend)
    : host_(host),
      services_(std::make_unique<Services>(host, std::move(resources))),
      manager_(backend != nullptr ? std::make_unique<DialogManager>(*services_, *backend)
                                  : std::make_unique<DialogManager>(*services_)) {
  DialogManager::SetCurrentResolver(ManagerOfCurrentHost);
  ManagersByHost()[&host_] = manager_.get();
  for (const DialogSuiteTable& table : DialogSuiteTables()) {
    host_.RegisterSuite(table.name, table.version, table.table);
  }
  // The lambda holds a bare pointer, which stays good because the destructor removes the source
  // before manager_ is destroyed.
  DialogManager* manager = manager_.get();
  outstandingSource_ = host_.Diagnostics().AddOutstandingSource(
      "dialogs", [manager] { return manager->OutstandingDialogs(); });
}

HostDialogs::~HostDialogs() {
  host_.Diagnostics().RemoveOutstandingSource(outstandingSource_);
  auto& managers = ManagersByHost();
  auto found = managers.find(&host_);
  // A second HostDialogs on the same host overwrites the entry, so the first one to go must leave
  // an entry that is no longer its own.
  if (found != managers.end() && found->second == manager_.get()) managers.erase(found);
}

void HostDialogs::SetResources(std::shared_ptr<const DialogResources> resources) {
  services_->SetResources(std::move(resources));
}

std::unique_ptr<HostDialogs> InstallDialogManager(
    Host& host, std::shared_ptr<const DialogResources> resources) {
  return std::make_unique<HostDialogs>(host, std::move(resources));
}

}  // namespace tervane::host
