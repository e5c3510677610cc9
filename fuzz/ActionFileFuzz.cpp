// Action files: the text is read as the host's JSON recordings. A malformed
// file is refused with RecordingError and nothing else; a file that reads
// writes back to the same actions, and its first four actions are played
// against a 1000 × 500 document at 72 ppi.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSession.h"
#include "host/core/Recording.h"
#include "plugin/scripting/Terms.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tervane::fuzz::KeepModuleLoaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tervane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<host::RecordedAction> actions;
  try {
    actions = host::RecordingsFromJson(text);
  } catch (const host::RecordingError&) {
    return 0;
  }
  // Whatever reads, writes back and reads again as the same actions.
  fuzz::Require(host::RecordingsFromJson(host::RecordingsToJson(actions)) == actions,
                "an action file does not read back as written");

  fuzz::Session session;
  session.Open(1000, 500, 72);
  size_t played = 0;
  for (const host::RecordedAction& action : actions) {
    if (++played > 4) break;
    if (action.event == terms::kEvent) {
      session.RunDoIt(play::kSilent, &action.descriptor);
    } else {
      // Another event goes to the host itself, which must refuse what it
      // cannot do.
      session.Host().Actions().PlayRecording(action);
      fuzz::Require(session.Host().Diagnostics().Misbehaviours().empty(),
                    "misbehaviour playing an event");
    }
  }
  session.Finish();
  return 0;
}
