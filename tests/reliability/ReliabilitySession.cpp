#include "tests/reliability/ReliabilitySession.h"

#include "host/dialogs/DialogScript.h"
#include "host/resources/PluginLoading.h"

namespace tervane::test {

ReliabilitySession::ReliabilitySession() : host_(std::make_unique<host::Host>()) {
  host::LoadScannedPlugin(*host_, TERVANE_PLUGIN_PATH);
  dialogs_ = host::InstallDialogManager(*host_, TERVANE_PLUGIN_PATH);
}

ReliabilitySession::~ReliabilitySession() {
  // The dialog manager deregisters itself from the host it was installed in.
  dialogs_.reset();
}

host::Document& ReliabilitySession::Open(int64_t width, int64_t height, double resolution) {
  host::DocumentDescription description;
  description.width = width;
  description.height = height;
  description.resolution = resolution;
  return host_->OpenDocument(description);
}

void ReliabilitySession::QueueScript(std::string_view script) {
  dialogs_->Headless().QueueScript(host::ParseDialogScript(script, "sweep script"));
}

std::string MisbehaviourText(const host::Host& host) {
  std::string text;
  for (const host::Misbehaviour& m : host.Misbehaviours()) {
    if (!m.during.empty()) text += "during \"" + m.during + "\": ";
    text += m.where + ": " + m.text + "\n";
  }
  return text;
}

}  // namespace tervane::test
