#include "tests/support/PluginSession.h"

#include "host/resources/PluginLoading.h"

namespace tervane::test {

void OfferDialogSuites(host::Host& host) {
  static const ADMBasicSuite basic{};
  static const ADMDialogSuite dialog{};
  static const ADMItemSuite item{};
  static const ADMListSuite list{};
  static const ADMEntrySuite entry{};
  static const ADMNotifierSuite notifier{};
  static const ADMTrackerSuite tracker{};
  static const ADMDrawerSuite drawer{};
  host.RegisterSuite(suite::kADMBasic, suite::kADMBasicVersion, &basic);
  host.RegisterSuite(suite::kADMDialog, suite::kADMDialogVersion, &dialog);
  host.RegisterSuite(suite::kADMItem, suite::kADMItemVersion, &item);
  host.RegisterSuite(suite::kADMList, suite::kADMListVersion, &list);
  host.RegisterSuite(suite::kADMEntry, suite::kADMEntryVersion, &entry);
  host.RegisterSuite(suite::kADMNotifier, suite::kADMNotifierVersion, &notifier);
  host.RegisterSuite(suite::kADMTracker, suite::kADMTrackerVersion, &tracker);
  host.RegisterSuite(suite::kADMDrawer, suite::kADMDrawerVersion, &drawer);
}

PluginSession::PluginSession() : host_(std::make_unique<host::Host>()) {
  // As the editor does: the entry point by the name the property list gives,
  // and dialogs built from the module's own resources.
  LoadScannedPlugin(*host_, TERVANE_PLUGIN_PATH);
  dialogs_ = host::InstallDialogManager(*host_, TERVANE_PLUGIN_PATH);
  const Result reload = host_->Reload();
  EXPECT_EQ(reload, 0) << "Reload";
}

PluginSession::~PluginSession() {
  // Every run must leave nothing behind; "Unload" destroys the plug-in object,
  // so the next session starts from a fresh one.
  host_->Unload();
  const host::OutstandingReport outstanding = host_->Outstanding();
  EXPECT_TRUE(outstanding.Empty()) << outstanding.Text();
  EXPECT_TRUE(host_->Misbehaviours().empty())
      << host_->Misbehaviours().front().where << ": " << host_->Misbehaviours().front().text;
  dialogs_.reset();
}

host::Document& PluginSession::Open(int64_t width, int64_t height, double resolution, FourCC mode,
                                    int32_t depth) {
  host::DocumentDescription description;
  description.width = width;
  description.height = height;
  description.resolution = resolution;
  description.mode = mode;
  description.depth = depth;
  return host_->OpenDocument(description);
}

host::Descriptor& PutPixels(host::Descriptor& d, FourCC key, double value) {
  return d.PutUnitFloat(key, code::kUnitPixels, value);
}

host::Descriptor& PutPercent(host::Descriptor& d, FourCC key, double value) {
  return d.PutUnitFloat(key, code::kUnitPercent, value);
}

}  // namespace tervane::test
