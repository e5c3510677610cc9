// A host session (host::Session) over the built plug-in module with its suites
// acquired, for tests that drive the plug-in through its entry point as the
// editor does; on the way out it checks that the run left nothing behind.
#pragma once

#include <gtest/gtest.h>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"
#include "hostapi/HostApi.h"

namespace tervane::test {

// Offers empty dialog-manager suites, for host tests that need a full
// "Reload" without a dialog manager; runs that show no dialog never call them.
void OfferDialogSuites(host::Host& host);

class PluginSession {
 public:
  // `options` chooses the editor: with or without the dialog manager and the
  // string suite.
  explicit PluginSession(host::SessionOptions options = {});
  ~PluginSession();

  host::Host& Host() { return session_.Host(); }
  host::HostDialogs& Dialogs() { return session_.Dialogs(); }
  host::Host* operator->() { return &session_.Host(); }

  host::Document& Open(int64_t width, int64_t height, double resolution,
                       FourCC mode = code::kModeRGB, int32_t depth = 8) {
    return session_.Open(width, height, resolution, mode, depth);
  }

 private:
  host::Session session_;
};

// The command's descriptor as a script builds it.
host::Descriptor& PutPixels(host::Descriptor& d, FourCC key, double value);
host::Descriptor& PutPercent(host::Descriptor& d, FourCC key, double value);

}  // namespace tervane::test
