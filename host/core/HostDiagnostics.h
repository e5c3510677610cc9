// What the host notes about a session and makes happen in it on purpose: the
// misbehaviour of the plug-in, the log of its suite calls, the faults a test
// injects, and the counts of what other parts hold for the plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/HostCodes.h"
#include "hostapi/Results.h"

namespace tervane::host {

// Short suite names of the call log, misbehaviour records and faults.
namespace suitename {
inline constexpr const char kBasic[] = "basic";
inline constexpr const char kDescriptor[] = "descriptor";
inline constexpr const char kReference[] = "reference";
inline constexpr const char kControl[] = "control";
inline constexpr const char kUIHooks[] = "uihooks";
inline constexpr const char kString[] = "string";
}  // namespace suitename

// One suite call.
struct CallRecord {
  uint64_t index = 0;  // 1-based, over every suite call of the session
  std::string suite;
  std::string entry;
  std::string arguments;
  std::optional<int64_t> answer;  // none for an entry that answers nothing
  bool injected = false;          // a fault answered; the entry did not run
  bool canFail = false;           // an entry that answers a code (FailCall applies)
};

struct Misbehaviour {
  std::string where;  // "descriptor.Free"
  std::string text;
  uint64_t callIndex = 0;  // the suite call it happened in; 0 outside any
  std::string during;      // the selector of the plug-in's call in progress, if any
};

// The start of one suite call: its index, and the code a fault makes it answer.
struct SuiteCall {
  uint64_t index = 0;
  std::optional<Result> injected;
};

// What the plug-in still holds.
struct OutstandingReport {
  size_t blocks = 0;
  size_t blockBytes = 0;
  size_t descriptors = 0;  // those that belong to the plug-in
  size_t references = 0;
  size_t strings = 0;  // counted strings the plug-in still holds
  int64_t suites = 0;  // acquisitions not yet released, all suites together
  std::vector<std::pair<std::string, int64_t>> suitesByName;  // "name v2", non-zero only
  std::vector<std::pair<std::string, size_t>> others;         // the other parts' counts

  bool Empty() const;
  std::string Text() const;
};

// A refusal of every version of one suite (HostDiagnostics::RefuseSuite).
struct SuiteRefusal {
  Result code = 0;
  bool leaveValue = false;
};

class HostDiagnostics {
 public:
  // --- The plug-in's calls in progress ----------------------------------------
  // A played event can nest a call in another; the innermost selector is the
  // one a misbehaviour happens "during".
  void EnterPluginCall(std::string selector) { selectors_.push_back(std::move(selector)); }
  void LeavePluginCall() { selectors_.pop_back(); }
  bool InPluginCall() const { return !selectors_.empty(); }

  // --- Misbehaviour ---------------------------------------------------------
  void ReportMisbehaviour(std::string where, std::string text);
  const std::vector<Misbehaviour>& Misbehaviours() const { return misbehaviours_; }
  void ClearMisbehaviours() { misbehaviours_.clear(); }
  // The first misbehaviour of the session as one line, with the call it
  // happened in and the count of the others:
  //   during "Do It": descriptor.Free: descriptor 0x10010 already freed (and 2 more)
  // Empty when there is none.
  std::string MisbehaviourSummary() const;

  // --- Call log -------------------------------------------------------------
  void EnableLog(bool enabled) { logEnabled_ = enabled; }
  bool LogEnabled() const { return logEnabled_; }
  const std::vector<CallRecord>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void AddLogRecord(CallRecord record);
  uint64_t CallCount() const { return callCount_; }
  // Counts one suite call; its index.
  uint64_t CountCall() { return ++callCount_; }
  // The code a fault makes call `index` of suite.entry answer, if any (a
  // k-th-call fault is used up by it).
  std::optional<Result> InjectedFault(std::string_view suite, std::string_view entry,
                                      uint64_t index);

  // --- Faults ---------------------------------------------------------------
  // AcquireSuite refuses every version of the named suite with `code`; with
  // leaveValue it still writes the table into the slot (not an acquisition
  // the plug-in holds, but one it may release without misbehaving).
  void RefuseSuite(std::string name, Result code = hostcode::kSuiteNotFound,
                   bool leaveValue = false);
  const SuiteRefusal* FindRefusal(std::string_view suite) const;
  // The k-th AllocateBlock from now (1: the next) answers `code` and gives no block.
  void FailAllocation(uint64_t k, Result code = hostcode::kOutOfMemory);
  // Counts one allocation; the code a fault makes it answer, if any.
  std::optional<Result> CountAllocation();
  // The k-th suite call from now (1: the next) answers `code` instead of
  // running. Calls of entries that answer nothing are counted but cannot fail:
  // the fault then goes to the first call after them that can.
  void FailCall(uint64_t k, Result code);
  // Every call of suite.entry answers `code`. Codes of the 16-bit suites are
  // cut to 16 bits.
  void FailEntry(std::string suite, std::string entry, Result code);
  void ClearFaults();

  // --- What other parts hold ------------------------------------------------
  // Another part's count (dialogs still open, for example); the id removes it.
  size_t AddOutstandingSource(std::string name, std::function<size_t()> count);
  void RemoveOutstandingSource(size_t id);
  // Their counts, in the order they were added.
  std::vector<std::pair<std::string, size_t>> OtherCounts() const;

 private:
  struct EntryFault {
    std::string suite;
    std::string entry;
    Result code = 0;
  };

  std::vector<std::string> selectors_;
  std::vector<Misbehaviour> misbehaviours_;

  bool logEnabled_ = false;
  std::vector<CallRecord> log_;
  uint64_t callCount_ = 0;

  std::map<std::string, SuiteRefusal, std::less<>> refusals_;
  uint64_t allocationCount_ = 0;
  std::vector<std::pair<uint64_t, Result>> allocationFaults_;  // absolute allocation index
  std::vector<std::pair<uint64_t, Result>> callFaults_;        // absolute call index
  std::vector<EntryFault> entryFaults_;

  std::map<size_t, std::pair<std::string, std::function<size_t()>>> outstandingSources_;
  size_t nextSourceId_ = 1;
};

}  // namespace tervane::host
