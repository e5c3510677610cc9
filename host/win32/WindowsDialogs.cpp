#include "host/win32/WindowsDialogs.h"

#include <map>

#include "host/dialogs/AdmSuites.h"
#include "host/dialogs/SourceDialogResources.h"

namespace tervane::host::win32 {

namespace {

// The manager of each host, so that the suites answer for the host whose
// plug-in is calling.
std::map<const Host*, DialogManager*>& ManagersByHost() {
  static std::map<const Host*, DialogManager*> managers;
  return managers;
}

DialogManager* ManagerOfCurrentHost() {
  const auto& managers = ManagersByHost();
  auto found = managers.find(Host::Current());
  return found == managers.end() ? nullptr : found->second;
}

}  // namespace

class WindowsDialogs::Services final : public DialogServices {
 public:
  Services(Host& host, std::shared_ptr<const DialogResources> resources)
      : host_(host), resources_(std::move(resources)) {}

  const DialogResources* ResourcesFor(PluginRef plugin) const override {
    return plugin != nullptr && plugin == host_.PluginHandle() ? resources_.get() : nullptr;
  }

  uint64_t BeginCall(std::string_view suite, std::string_view entry) override {
    // No dialog entry answers a result code, so none can be made to fail.
    return host_.BeginCall(suite, entry, false).index;
  }

  bool LogEnabled() const override { return host_.LogEnabled(); }

  void LogCall(DialogCall call) override {
    CallRecord record;
    record.index = call.index;
    record.suite = std::move(call.suite);
    record.entry = std::move(call.entry);
    record.arguments = std::move(call.arguments);
    record.answer = call.answer;
    if (!call.answer && !call.answerText.empty()) record.arguments += " => " + call.answerText;
    host_.AddLogRecord(std::move(record));
  }

  void ReportMisbehaviour(const std::string& where, const std::string& text) override {
    host_.ReportMisbehaviour(where, text);
  }

 private:
  Host& host_;
  std::shared_ptr<const DialogResources> resources_;
};

WindowsDialogs::WindowsDialogs(Host& host, const WindowsPlugin& plugin)
    : host_(host),
      services_(std::make_unique<Services>(
          host, std::make_shared<SourceDialogResources>(
                    std::shared_ptr<const ResourceSource>(plugin.resources)))),
      backend_(std::make_unique<Win32DialogBackend>(plugin.module)),
      manager_(std::make_unique<DialogManager>(*services_, *backend_)) {
  DialogManager::SetCurrentResolver(ManagerOfCurrentHost);
  ManagersByHost()[&host_] = manager_.get();
  for (const DialogSuiteTable& table : DialogSuiteTables()) {
    host_.RegisterSuite(table.name, table.version, table.table);
  }
  DialogManager* manager = manager_.get();
  outstandingSource_ =
      host_.AddOutstandingSource("dialogs", [manager] { return manager->OutstandingDialogs(); });
}

WindowsDialogs::~WindowsDialogs() {
  host_.RemoveOutstandingSource(outstandingSource_);
  auto& managers = ManagersByHost();
  auto found = managers.find(&host_);
  if (found != managers.end() && found->second == manager_.get()) managers.erase(found);
}

}  // namespace tervane::host::win32
