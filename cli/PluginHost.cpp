/*
 * Ties a plug-in session to the command line: the constructor checks the path, loads the module
 * and reloads it, turning each failure into a CommandError with the plug-in exit code. Play and
 * DoIt both go through Collect, which makes the document the target, runs one command and picks
 * that command's share out of the logs the host keeps for the whole session. The outcomes are
 * returned rather than thrown, so the caller has to look at their results.
 */
#include "cli/PluginHost.h"

#include <system_error>

#include "cli/CommandError.h"
#include "frontend/ResultText.h"

namespace tervane::cli {

namespace fs = std::filesystem;

fs::path DefaultPluginPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the current directory stands in for the binary's folder.
  const fs::path folder = error ? fs::current_path() : self.parent_path();
  return folder / "TervaneImageSize.so";
}

PluginHost::PluginHost(const fs::path& pluginPath) {
  std::error_code error;
  // The error_code overload does not throw, so a path that cannot be examined ends in the same
  // message as a missing one.
  if (!fs::is_regular_file(pluginPath, error)) {
    throw CommandError(exitcode::kPlugin,
                       "no plug-in at " + pluginPath.string() + " (give one with --plugin PATH)");
  }
  try {
    session_ = std::make_unique<host::Session>(pluginPath);
  } catch (const std::exception& e) {
    throw CommandError(exitcode::kPlugin,
                       "cannot load the plug-in " + pluginPath.string() + ": " + e.what());
  }
  // If this throws, ~PluginHost does not run, but the already built session_ member is still
  // destroyed.
  const Result reload = session_->Reload();
  if (reload != result::kNoError) {
    throw CommandError(exitcode::kPlugin,
                       "the plug-in did not start: " + frontend::DescribeResult(reload));
  }
}

// The session unloads the plug-in it reloaded.
PluginHost::~PluginHost() = default;

void PluginHost::Restart() {
  const Result reload = session_->Restart();
  if (reload != result::kNoError) {
    throw CommandError(exitcode::kPlugin,
                       "the plug-in did not start again: " + frontend::DescribeResult(reload));
  }
}

RunOutcome PluginHost::Collect(host::Document& document, const std::function<Result()>& run) {
  Host().Actions().SetTargetDocument(&document);
  // Both lists outlive a run, so their lengths are noted first: with 5 entries logged before, this
  // run's steps start at index 5.
  const size_t firstStep = Host().Actions().ImageSizeLog().size();
  const size_t recordings = Host().Actions().Recordings().size();
  RunOutcome outcome;
  outcome.before = {document.Width(), document.Height(), document.Resolution()};
  outcome.result = run();
  outcome.after = {document.Width(), document.Height(), document.Resolution()};
  const auto& log = Host().Actions().ImageSizeLog();
  outcome.steps.assign(log.begin() + static_cast<std::ptrdiff_t>(firstStep), log.end());
  // Without the size check, a run that succeeded but recorded nothing would be given an earlier
  // run's recording.
  if (outcome.result == result::kNoError && Host().Actions().Recordings().size() > recordings) {
    outcome.recording = Host().Actions().Recordings().back();
  }
  const auto& states = document.HistoryStates();
  // An index past the list leaves historyState empty.
  if (document.CurrentState() < states.size()) {
    outcome.historyState = states[document.CurrentState()].name;
  }
  return outcome;
}

std::vector<RunOutcome> PluginHost::Play(host::Document& document,
                                         const std::vector<host::RecordedAction>& actions) {
  std::vector<RunOutcome> outcomes;
  for (const host::RecordedAction& action : actions) {
    // The lambda may capture by reference because Collect calls it before the loop moves on to the
    // next action.
    outcomes.push_back(Collect(document, [&] {
      if (action.event == PluginEvent()) {
        return Host().Actions().DoIt(play::kSilent, &action.descriptor);
      }
      return Host().Actions().PlayRecording(action);
    }));
    // "Nothing to do" (-128 without a single Image Size) leaves the document
    // as it was; the next action starts from there.
    const RunOutcome& last = outcomes.back();
    if (last.result != result::kNoError &&
        !(last.result == result::kUserCanceled && last.steps.empty())) {
      break;
    }
  }
  return outcomes;
}

RunOutcome PluginHost::DoIt(host::Document& document, int32_t playOption,
                            const host::Descriptor* descriptor) {
  return Collect(document, [&] { return Host().Actions().DoIt(playOption, descriptor); });
}

std::vector<std::string> PluginHost::TakeNotes() {
  std::vector<std::string> notes;
  for (const host::Misbehaviour& m : Host().Diagnostics().Misbehaviours()) {
    notes.push_back(m.where + ": " + m.text);
  }
  // Clearing here is what makes each note appear in one call's result only.
  Host().Diagnostics().ClearMisbehaviours();
  return notes;
}

}  // namespace tervane::cli
