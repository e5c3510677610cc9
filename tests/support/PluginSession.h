// A host session with the built plug-in module loaded and its suites acquired,
// for tests that drive the plug-in through its entry point as the editor does.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/core/Host.h"
#include "hostapi/HostApi.h"

namespace tervane::test {

// Offers the dialog-manager suites that a full "Reload" acquires. Runs that
// show no dialog never call them.
void OfferDialogSuites(host::Host& host);

class PluginSession {
 public:
  PluginSession();
  ~PluginSession();

  host::Host& Host() { return *host_; }
  host::Host* operator->() { return host_.get(); }

  host::Document& Open(int64_t width, int64_t height, double resolution,
                       FourCC mode = code::kModeRGB, int32_t depth = 8);

 private:
  std::unique_ptr<host::Host> host_;
};

// The command's descriptor as a script builds it.
host::Descriptor& PutPixels(host::Descriptor& d, FourCC key, double value);
host::Descriptor& PutPercent(host::Descriptor& d, FourCC key, double value);

}  // namespace tervane::test
