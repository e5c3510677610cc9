// A session of the validator: a host session (host::Session) of its own over
// the built module, loaded as the editor loads it, with the dialog manager
// over the module's resources. Nothing is acquired until a test asks for
// "Reload", nothing is unloaded and nothing is asserted on the way out: what
// a run may leave behind is for each test to say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/Host.h"
#include "host/dialogs/HostDialogs.h"
#include "host/session/Session.h"

namespace tervane::test {

class ReliabilitySession {
 public:
  ReliabilitySession();
  ~ReliabilitySession();
  ReliabilitySession(const ReliabilitySession&) = delete;
  ReliabilitySession& operator=(const ReliabilitySession&) = delete;

  host::Host& Host() { return session_.Host(); }
  host::Host* operator->() { return &session_.Host(); }
  host::HostDialogs& Dialogs() { return session_.Dialogs(); }

  // A geometry-only document; it becomes the target.
  host::Document& Open(int64_t width, int64_t height, double resolution) {
    return session_.Open(width, height, resolution);
  }
  // The user input of the next modal dialog.
  void QueueScript(std::string_view script);

 private:
  host::Session session_;
};

// Every misbehaviour, one "where: text" per line, for failure messages.
std::string MisbehaviourText(const host::Host& host);

}  // namespace tervane::test
