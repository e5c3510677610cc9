#include "tests/support/PluginSession.h"

#include <utility>

namespace tervane::test {

// The suites are static because the host receives their addresses, which must stay valid after
// this function returns. They are zero-initialised and shared by all hosts.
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

PluginSession::PluginSession(host::SessionOptions options)
    : session_(TERVANE_PLUGIN_PATH, std::move(options)) {
  const Result reload = session_.Reload();
  // A failed reload is recorded, but the test body still runs afterwards.
  EXPECT_EQ(reload, 0) << "Reload";
}

PluginSession::~PluginSession() {
  // Every run must leave nothing behind; "Unload" destroys the plug-in object,
  // so the next session starts from a fresh one.
  session_.Unload();
  const host::OutstandingReport outstanding = Host().Outstanding();
  EXPECT_TRUE(outstanding.Empty()) << outstanding.Text();
  // gtest evaluates the streamed text only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(Host().Diagnostics().Misbehaviours().empty())
      << Host().Diagnostics().Misbehaviours().front().where << ": "
      << Host().Diagnostics().Misbehaviours().front().text;
}

host::Descriptor& PutPixels(host::Descriptor& d, FourCC key, double value) {
  return d.PutUnitFloat(key, code::kUnitPixels, value);
}

host::Descriptor& PutPercent(host::Descriptor& d, FourCC key, double value) {
  return d.PutUnitFloat(key, code::kUnitPercent, value);
}

}  // namespace tervane::test
