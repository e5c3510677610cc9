// A host session with the built plug-in module loaded and its suites acquired,
// for tests that drive the plug-in through its entry point as the editor does.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "hostapi/HostApi.h"

namespace tervane::test {

// Offers empty dialog-manager suites, for host tests that need a full
// "Reload" without a dialog manager; runs that show no dialog never call them.
void OfferDialogSuites(host::Host& host);

class PluginSession {
 public:
  PluginSession();
  ~PluginSession();

  host::Host& Host() { return *host_; }
  host::HostDialogs& Dialogs() { return *dialogs_; }
  host::Host* operator->() { return host_.get(); }

  host::Document& Open(int64_t width, int64_t height, double resolution,
                       FourCC mode = code::kModeRGB, int32_t depth = 8);

 private:
  std::unique_ptr<host::Host> host_;
  std::unique_ptr<host::HostDialogs> dialogs_;
};

// The command's descriptor as a script builds it.
host::Descriptor& PutPixels(host::Descriptor& d, FourCC key, double value);
host::Descriptor& PutPercent(host::Descriptor& d, FourCC key, double value);

}  // namespace tervane::test
