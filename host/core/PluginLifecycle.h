// The plug-in's life as the host drives it: the module and its entry point,
// the calls of that entry point and the order they come in, the suites the
// host offers and the plug-in's acquisitions of them, and the identity the
// scan gave the plug-in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/HostDiagnostics.h"
#include "host/core/PluginIdentity.h"
#include "host/core/PluginModule.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

class Host;

// The host whose suites answer (Host::Current): the one running a call of
// the plug-in, else the one made current last.
Host* CurrentHost();
void SetCurrentHost(Host* host);

// Where the plug-in is in its life, as the host has driven it.
enum class PluginPhase {
  Loaded,    // no "Reload" yet
  Reloaded,  // "Reload" called (whatever it answered), no "Unload" since
  Unloaded,  // "Unload" called, no "Reload" since
};

// One call of the plug-in's entry point.
struct PluginCall {
  std::string caller;
  std::string selector;
  Result result = 0;
  // Empty when the host called in the editor's order; otherwise what was out
  // of order: "Do It" before "Reload", "Startup" after "Unload".
  std::string outOfOrder;
  // The first misbehaviour reported during this call, and how many there were.
  std::optional<Misbehaviour> firstMisbehaviour;
  size_t misbehaviourCount = 0;
};

class PluginLifecycle {
 public:
  // `owner` is made current for the length of every call of the plug-in.
  PluginLifecycle(Host& owner, HostDiagnostics& diagnostics);
  PluginLifecycle(const PluginLifecycle&) = delete;
  PluginLifecycle& operator=(const PluginLifecycle&) = delete;

  // --- The module -----------------------------------------------------------
  // Throws std::runtime_error when the module cannot be loaded or lacks the
  // entry point. The identity is then the module's name and no event.
  void LoadPlugin(const std::filesystem::path& path, const std::string& entryName);
  void UseEntryPoint(PluginEntry entry);
  // Closes the module; true when the system let it go, so that its globals
  // (and the blocks they may reach) are gone.
  bool UnloadModule();
  bool PluginLoaded() const { return entry_ != nullptr; }
  bool FromModule() const { return !modulePath_.empty(); }
  PluginRef PluginHandle() const { return pluginRef_; }
  void SetPluginIdentity(PluginIdentity identity) { identity_ = std::move(identity); }
  const PluginIdentity& Identity() const { return identity_; }

  // --- Calls of the entry point ---------------------------------------------
  // Throws std::logic_error without a plug-in. `settle`, when given, runs
  // with the plug-in's answer once it has returned, while the call is still
  // the one in progress: what it finds is misbehaviour of this call.
  Result Call(const char* caller, const char* selector, ActionParameters* parameters = nullptr,
              const std::function<void(Result)>& settle = {});
  Result Reload() { return Call(caller::kAccess, selector::kReload); }
  Result Unload() { return Call(caller::kAccess, selector::kUnload); }
  Result Startup() { return Call(caller::kInterface, selector::kStartup); }
  Result Shutdown() { return Call(caller::kInterface, selector::kShutdown); }
  Result About() { return Call(caller::kInterface, selector::kAbout); }
  Result LastResult() const { return lastResult_; }
  const std::vector<PluginCall>& Calls() const { return calls_; }
  // Where the plug-in is in its life. While it holds no acquisition of a
  // suite (before "Reload", after "Unload", or after releasing it), every call
  // it makes to that suite's entries is recorded as misbehaviour; the basic
  // suite, which comes with every message, is always its to call.
  PluginPhase Phase() const { return phase_; }

  // --- Suites ---------------------------------------------------------------
  void RegisterSuite(std::string name, int32_t version, const void* table);
  // The host acts as an editor without the named suite: every version of it
  // is refused, as one it does not have (not a fault: ClearFaults keeps it).
  void WithholdSuite(std::string name) { withheld_.insert(std::move(name)); }
  bool Withheld(std::string_view name) const { return withheld_.count(name) != 0; }
  const void* FindSuite(std::string_view name, int32_t version) const;
  int64_t AcquiredCount(std::string_view name, int32_t version) const;
  // Whether the plug-in can have the string suite, and so release the names
  // the UI hooks give it: offered, and not refused on purpose.
  bool StringSuiteOffered() const;
  // The acquisitions still held, into the report.
  void CountSuites(OutstandingReport& report) const;

  // The start of every suite call: counted, checked against the plug-in's
  // life (while it holds no acquisition of a suite, a call of its entries is
  // misbehaviour; the basic suite is always its to call), and the fault that
  // applies to it.
  SuiteCall BeginCall(std::string_view suite, std::string_view entry, bool canFail);

  // The work of the basic and UI hooks suites' entries.
  Result AcquireSuite(const char* name, int32_t version, const void** suite);
  Result ReleaseSuite(const char* name, int32_t version);
  int32_t IsEqual(const char* a, const char* b);
  Result GetPluginValue(PluginRef plugin, StringRef* value);

 private:
  struct SuiteOffer {
    const void* table = nullptr;
    int64_t acquired = 0;
    // Refusals that still wrote the table into the slot: not held, but the
    // plug-in may release them.
    int64_t leftOnRefusal = 0;
  };

  void CheckSuiteHeld(std::string_view suite, std::string_view entry);
  std::string OrderProblem(const char* caller, const char* selector) const;

  Host& owner_;
  HostDiagnostics& diagnostics_;

  std::unique_ptr<PluginModule> module_;
  std::filesystem::path modulePath_;
  PluginEntry entry_ = nullptr;
  PluginRef pluginRef_ = nullptr;
  PluginIdentity identity_;  // its name is the string the UI hooks hand out

  // The plug-in's calls in progress, innermost last, each by its serial: the
  // strings it is handed belong to the call they were handed in.
  std::vector<uint64_t> runs_;
  uint64_t nextRun_ = 1;

  Result lastResult_ = 0;
  std::vector<PluginCall> calls_;
  PluginPhase phase_ = PluginPhase::Loaded;
  // The suites already reported as used without being held in the outermost
  // call in progress.
  std::vector<std::string> reportedUnheld_;

  std::map<std::pair<std::string, int32_t>, SuiteOffer, std::less<>> suites_;
  std::set<std::string, std::less<>> withheld_;
};

}  // namespace tervane::host
