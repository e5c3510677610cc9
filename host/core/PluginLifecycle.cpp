/*
 * Drives the plug-in through its entry point and keeps account of the suites it uses meanwhile.
 * Call is the centre: it makes the owning host current, marks the call as in progress, runs the
 * entry point and files a PluginCall with what was reported in between. Suite calls pass through
 * BeginCall, which checks them against the counts that AcquireSuite and ReleaseSuite keep in
 * `suites_`. The phase, set by loading, "Reload" and "Unload", decides what counts as out of order
 * and how a misuse is worded.
 */
#include "host/core/PluginLifecycle.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/core/HandleRegistry.h"
#include "host/core/Host.h"
#include "host/core/SuiteTables.h"

namespace tervane::host {

namespace {
// Each thread has its own current host: one set on one thread is not seen on another, where this
// starts as null.
thread_local Host* gCurrent = nullptr;

// The check word of every message; the plug-in does not read it.
constexpr int32_t kMessageCheckWord = static_cast<int32_t>(MakeFourCC("tvCk"));

std::string SuiteKey(std::string_view name, int32_t version) {
  return std::string(name) + " v" + std::to_string(version);
}

// Makes a host current for the length of one call of the plug-in.
class CurrentScope {
 public:
  // Remembers the host it displaces, so when calls nest, even across hosts, the end of the inner
  // one brings the outer one's host back.
  explicit CurrentScope(Host* host) : previous_(gCurrent) { gCurrent = host; }
  ~CurrentScope() { gCurrent = previous_; }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  Host* previous_;
};
}  // namespace

Host* CurrentHost() { return gCurrent; }

void SetCurrentHost(Host* host) { gCurrent = host; }

// The plug-in's reference is a token made once, so every message carries the same one and
// GetPluginValue can recognise it by comparison.
PluginLifecycle::PluginLifecycle(Host& owner, HostDiagnostics& diagnostics)
    : owner_(owner),
      diagnostics_(diagnostics),
      pluginRef_(ToHandle<PluginRef>(NewHandleToken(HandleKind::Plugin))) {}

// --- The module --------------------------------------------------------------

void PluginLifecycle::LoadPlugin(const std::filesystem::path& path, const std::string& entryName) {
  // Built before any member changes: if it throws, the former module, identity and entry point
  // stay in place.
  module_ = std::make_unique<PluginModule>(path, entryName);
  modulePath_ = path;
  identity_ = PluginIdentity{0, 0, path.stem().string()};
  entry_ = module_->Entry();
  phase_ = PluginPhase::Loaded;
}

// Takes a function directly, without a module of its own. The module, its path and the identity
// are left as they are.
void PluginLifecycle::UseEntryPoint(PluginEntry entry) {
  entry_ = entry;
  phase_ = PluginPhase::Loaded;
}

bool PluginLifecycle::UnloadModule() {
  // Cleared before the module goes, so that Call throws instead of jumping into code that is no
  // longer mapped.
  entry_ = nullptr;
  if (module_ == nullptr) return false;
  module_.reset();
  // Dropping the host's own hold does not prove the library is gone, since something else in the
  // process may keep it loaded; so the system is asked.
  return !PluginModule::StillLoaded(modulePath_);
}

// --- Calls of the entry point --------------------------------------------------

Result PluginLifecycle::Call(const char* caller, const char* selector, ActionParameters* parameters,
                             const std::function<void(Result)>& settle) {
  if (entry_ == nullptr) throw std::logic_error("no plug-in is loaded");
  // The message lives on this stack frame and is built anew per call, so nothing the plug-in
  // writes into it reaches the next call.
  PluginMessage message{};
  message.checkWord = kMessageCheckWord;
  message.pluginRef = pluginRef_;
  message.globals = nullptr;
  message.basic = BasicSuiteTable();
  message.actionParameters = parameters;

  PluginCall call;
  call.caller = caller != nullptr ? caller : "";
  call.selector = selector != nullptr ? selector : "";
  // Judged before the entry point runs, while `phase_` still tells what came earlier. A problem is
  // only recorded; the call is made all the same.
  call.outOfOrder = OrderProblem(caller, selector);
  // Doubles as the index of the first misbehaviour this call may add.
  const size_t misbehavioursBefore = diagnostics_.Misbehaviours().size();
  // A suite used without being held is reported once per outermost call.
  if (!diagnostics_.InPluginCall()) reportedUnheld_.clear();
  Result answer;
  {
    // Declared before the guard below and so destroyed after it: the host is still current while
    // the call is being left.
    CurrentScope scope(&owner_);
    diagnostics_.EnterPluginCall(call.selector);
    runs_.push_back(nextRun_++);
    // Left however the call ends.
    struct Leave {
      HostDiagnostics& diagnostics;
      std::vector<uint64_t>& runs;
      // A destructor does this so that an exception from the entry point or from `settle` cannot
      // leave a finished call on the stack of runs.
      ~Leave() {
        runs.pop_back();
        diagnostics.LeavePluginCall();
      }
    } leave{diagnostics_, runs_};
    answer = entry_(caller, selector, &message);
    // What the call was handed, counted while it is still the call in progress.
    owner_.Objects().EndOfRun(runs_.back(), StringSuiteOffered());
    if (settle) settle(answer);
  }

  // The phase moves after the return, whatever the answer, so suite calls made during "Unload" are
  // still judged as Reloaded. An exception skips this and keeps the old phase.
  if (call.caller == caller::kAccess && call.selector == selector::kReload) {
    phase_ = PluginPhase::Reloaded;
  } else if (call.caller == caller::kAccess && call.selector == selector::kUnload) {
    phase_ = PluginPhase::Unloaded;
  }
  lastResult_ = answer;
  call.result = answer;
  const std::vector<Misbehaviour>& misbehaviours = diagnostics_.Misbehaviours();
  if (misbehaviours.size() > misbehavioursBefore) {
    // With 3 reports before and 5 after, the count is 2 and the first is at index 3. Reports from
    // nested calls are included in the outer call's count.
    call.misbehaviourCount = misbehaviours.size() - misbehavioursBefore;
    call.firstMisbehaviour = misbehaviours[misbehavioursBefore];
  }
  // Filed on completion, so a nested call stands before the call that caused it.
  calls_.push_back(std::move(call));
  return answer;
}

// Returns the text of the problem, or an empty string. "Reload" is in order from Loaded and
// Unloaded alike, so a plug-in can be started again after "Unload". The two access selectors are
// judged even inside another call; other selectors are not.
std::string PluginLifecycle::OrderProblem(const char* caller, const char* selector) const {
  const std::string callerText = caller != nullptr ? caller : "";
  const std::string selectorText = selector != nullptr ? selector : "";
  if (callerText == caller::kAccess && selectorText == selector::kReload) {
    return phase_ == PluginPhase::Reloaded ? "\"Reload\" again before \"Unload\"" : "";
  }
  if (callerText == caller::kAccess && selectorText == selector::kUnload) {
    if (phase_ == PluginPhase::Loaded) return "\"Unload\" before \"Reload\"";
    if (phase_ == PluginPhase::Unloaded) return "\"Unload\" again after \"Unload\"";
    return "";
  }
  // A call made from inside the plug-in's own call (its event played) is in
  // the order of the call it is part of.
  if (diagnostics_.InPluginCall()) return "";
  if (phase_ == PluginPhase::Loaded) return "\"" + selectorText + "\" before \"Reload\"";
  if (phase_ == PluginPhase::Unloaded) return "\"" + selectorText + "\" after \"Unload\"";
  return "";
}

// --- Suites ------------------------------------------------------------------

void PluginLifecycle::RegisterSuite(std::string name, int32_t version, const void* table) {
  if (table == nullptr) throw std::invalid_argument("a suite needs a table: " + name);
  // Registering the same name and version again replaces the table but keeps its counts of
  // acquisitions.
  SuiteOffer& offer = suites_[std::make_pair(std::move(name), version)];
  offer.table = table;
}

// Looks only at what is registered. A withheld or refused suite is still found here, which is why
// StringSuiteOffered asks about those separately.
const void* PluginLifecycle::FindSuite(std::string_view name, int32_t version) const {
  auto it = suites_.find(std::make_pair(std::string(name), version));
  return it == suites_.end() ? nullptr : it->second.table;
}

bool PluginLifecycle::StringSuiteOffered() const {
  return FindSuite(suite::kZString, suite::kZStringVersion) != nullptr &&
         !Withheld(suite::kZString) && diagnostics_.FindRefusal(suite::kZString) == nullptr;
}

int64_t PluginLifecycle::AcquiredCount(std::string_view name, int32_t version) const {
  auto it = suites_.find(std::make_pair(std::string(name), version));
  return it == suites_.end() ? 0 : it->second.acquired;
}

void PluginLifecycle::CountSuites(OutstandingReport& report) const {
  // Adds to the report without clearing it. Tables left behind by a refusal are not held and so do
  // not appear.
  for (const auto& [key, offer] : suites_) {
    if (offer.acquired == 0) continue;
    report.suites += offer.acquired;
    report.suitesByName.emplace_back(SuiteKey(key.first, key.second), offer.acquired);
  }
}

SuiteCall PluginLifecycle::BeginCall(std::string_view suite, std::string_view entry, bool canFail) {
  SuiteCall call;
  // Counted first because the fault lookup below goes by this index; calls that cannot fail take a
  // number too.
  call.index = diagnostics_.CountCall();
  // Only the plug-in's calls are checked: tests call the tables directly too.
  if (diagnostics_.InPluginCall() && suite != suitename::kBasic) CheckSuiteHeld(suite, entry);
  if (canFail) call.injected = diagnostics_.InjectedFault(suite, entry, call.index);
  return call;
}

void PluginLifecycle::CheckSuiteHeld(std::string_view suite, std::string_view entry) {
  // The host's own suites log under short names; the other parts' suites
  // under the names they are offered by.
  static const std::map<std::string, std::string, std::less<>> kOfferedNames = {
      {suitename::kDescriptor, suite::kActionDescriptor},
      {suitename::kReference, suite::kActionReference},
      {suitename::kControl, suite::kActionControl},
      {suitename::kUIHooks, suite::kUIHooks},
      {suitename::kString, suite::kZString},
  };
  // A name that is not in the table is already the offered one and is used unchanged.
  auto offered = kOfferedNames.find(suite);
  const std::string name = offered != kOfferedNames.end() ? offered->second : std::string(suite);
  bool offeredAtAll = false;
  int64_t held = 0;
  // The map is ordered by name, then version, so the lowest possible version leads to the first
  // entry of that name. Holding any version is enough: 0 of version 1 and 1 of version 2 make the
  // suite held.
  for (auto it = suites_.lower_bound(std::make_pair(name, std::numeric_limits<int32_t>::min()));
       it != suites_.end() && it->first.first == name; ++it) {
    offeredAtAll = true;
    held += it->second.acquired;
  }
  // Entries of a suite the host does not offer have no acquisition to check.
  if (!offeredAtAll || held > 0) return;
  for (const std::string& reported : reportedUnheld_) {
    if (reported == name) return;
  }
  // Noted under the offered name, so further calls to other entries of the same suite stay quiet
  // until the next outermost call.
  reportedUnheld_.push_back(name);
  std::string text;
  switch (phase_) {
    case PluginPhase::Loaded:
      text = "called before \"Reload\": the plug-in holds no acquisition of " + name;
      break;
    case PluginPhase::Unloaded:
      text = "called after \"Unload\": the plug-in holds no acquisition of " + name;
      break;
    case PluginPhase::Reloaded:
      text = "called without holding " + name + ": it was released or never acquired";
      break;
  }
  diagnostics_.ReportMisbehaviour(std::string(suite) + "." + std::string(entry), std::move(text));
}

Result PluginLifecycle::AcquireSuite(const char* name, int32_t version, const void** suite) {
  if (name == nullptr || suite == nullptr) {
    diagnostics_.ReportMisbehaviour("basic.AcquireSuite", "null name or suite address");
    return hostcode::kBadParameter;
  }
  // Withholding comes before a deliberate refusal, so a withheld suite answers as not found and
  // its slot is never written.
  if (Withheld(name)) return hostcode::kSuiteNotFound;
  auto offer = suites_.find(std::make_pair(std::string(name), version));
  if (const SuiteRefusal* refusal = diagnostics_.FindRefusal(name)) {
    // A refused suite is not held, whatever was left in the slot; the
    // plug-in may still release it, or not.
    if (refusal->leaveValue && offer != suites_.end()) {
      *suite = offer->second.table;
      // Gives the plug-in the right to one release without counting as an acquisition, so
      // CheckSuiteHeld still reports use of the table.
      ++offer->second.leftOnRefusal;
    }
    return refusal->code;
  }
  if (offer == suites_.end()) return hostcode::kSuiteNotFound;
  *suite = offer->second.table;
  ++offer->second.acquired;
  return result::kNoError;
}

Result PluginLifecycle::ReleaseSuite(const char* name, int32_t version) {
  if (name == nullptr) {
    diagnostics_.ReportMisbehaviour("basic.ReleaseSuite", "null name");
    return hostcode::kBadParameter;
  }
  auto offer = suites_.find(std::make_pair(std::string(name), version));
  // Real acquisitions are given back first. With one acquired and one left on refusal, two
  // releases succeed and a third is reported.
  if (offer != suites_.end() && offer->second.acquired <= 0 && offer->second.leftOnRefusal > 0) {
    --offer->second.leftOnRefusal;
    return result::kNoError;
  }
  if (offer == suites_.end() || offer->second.acquired <= 0) {
    diagnostics_.ReportMisbehaviour(
        "basic.ReleaseSuite", "releases " + SuiteKey(name, version) + ", which it does not hold");
    return hostcode::kBadParameter;
  }
  --offer->second.acquired;
  return result::kNoError;
}

int32_t PluginLifecycle::IsEqual(const char* a, const char* b) {
  // Null equals nothing, not even another null: the answer is 0 and a report.
  if (a == nullptr || b == nullptr) {
    diagnostics_.ReportMisbehaviour("basic.IsEqual", "null string");
    return 0;
  }
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

// Each successful call makes a new string, tied to the innermost call in progress, or to run 0
// when there is none, so that EndOfRun can account for it. Both arguments are checked before the
// string is made, so a failed call creates none.
Result PluginLifecycle::GetPluginValue(PluginRef plugin, StringRef* value) {
  if (plugin != pluginRef_) {
    diagnostics_.ReportMisbehaviour("uihooks.GetPluginValue",
                                    "unknown plug-in reference " + HandleText(FromHandle(plugin)));
    return hostcode::kUnknownHandle;
  }
  if (value == nullptr) {
    diagnostics_.ReportMisbehaviour("uihooks.GetPluginValue", "null value address");
    return hostcode::kBadParameter;
  }
  // A new counted string per call, whose one owner is the caller.
  *value = owner_.Objects().NewString(identity_.name, runs_.empty() ? 0 : runs_.back());
  return result::kNoError;
}

}  // namespace tervane::host
