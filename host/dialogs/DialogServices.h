// What the dialog manager needs from the host it serves. Kept small so that
// the manager stands on its own: a test can give it hand-made resources, and
// the substitute host plugs in its own loaded plug-in, call counting, call
// log and misbehaviour list (HostDialogs.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hostapi/Handles.h"

namespace tervane::host {

class DialogResources;

// One suite call as the call log shows it.
struct DialogCall {
  uint64_t index = 0;  // what BeginCall answered
  std::string suite;
  std::string entry;
  std::string arguments;
  std::optional<int64_t> answer;  // integers, booleans and references
  std::string answerText;         // every answer, and what an entry wrote out
};

class DialogServices {
 public:
  virtual ~DialogServices() = default;

  // The resources of the plug-in that `plugin` names, or null when the
  // reference is not one the host handed out.
  virtual const DialogResources* ResourcesFor(PluginRef plugin) const = 0;

  // Every suite call starts here; the answer is the call's index.
  virtual uint64_t BeginCall(std::string_view /*suite*/, std::string_view /*entry*/) { return 0; }
  // Suite calls are formatted and passed on only while this answers true.
  virtual bool LogEnabled() const { return false; }
  virtual void LogCall(DialogCall /*call*/) {}

  // Every misbehaviour the manager records is passed on here as well;
  // `where` is "suite.entry".
  virtual void ReportMisbehaviour(const std::string& /*where*/, const std::string& /*text*/) {}
};

}  // namespace tervane::host
