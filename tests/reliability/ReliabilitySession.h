// A session of the validator: a host of its own with the built module loaded
// as the editor loads it (entry point from the property list) and the dialog
// manager installed over the module's resources. Nothing is acquired until a
// test asks for "Reload", and nothing is asserted on the way out: what a run
// may leave behind is for each test to say.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"

namespace tervane::test {

class ReliabilitySession {
 public:
  ReliabilitySession();
  ~ReliabilitySession();
  ReliabilitySession(const ReliabilitySession&) = delete;
  ReliabilitySession& operator=(const ReliabilitySession&) = delete;

  host::Host& Host() { return *host_; }
  host::Host* operator->() { return host_.get(); }
  host::HostDialogs& Dialogs() { return *dialogs_; }

  // A geometry-only document; it becomes the target.
  host::Document& Open(int64_t width, int64_t height, double resolution);
  // The user input of the next modal dialog.
  void QueueScript(std::string_view script);

 private:
  std::unique_ptr<host::Host> host_;
  std::unique_ptr<host::HostDialogs> dialogs_;
};

// Every misbehaviour, one "where: text" per line, for failure messages.
std::string MisbehaviourText(const host::Host& host);

}  // namespace tervane::test
