/*
 * Keeps a session's misbehaviour records, call log and injected faults, and words what is still
 * outstanding. Two running counters, one for suite calls and one for allocations, tie these
 * together: a fault set for the k-th event from now is stored as an absolute index and matched
 * when the counter gets there. A call therefore has to be counted before its index is used to ask
 * for a fault. Counts held by other parts are fetched through callbacks at the moment they are
 * asked for.
 */
#include "host/core/HostDiagnostics.h"

#include <stdexcept>

namespace tervane::host {

bool OutstandingReport::Empty() const {
  if (blocks != 0 || descriptors != 0 || references != 0 || strings != 0 || suites != 0) {
    return false;
  }
  // A source that is registered but counts zero does not make the report non-empty, though Text
  // still lists it.
  for (const auto& [name, count] : others) {
    if (count != 0) return false;
  }
  return true;
}

std::string OutstandingReport::Text() const {
  std::string text = std::to_string(blocks) + " blocks (" + std::to_string(blockBytes) +
                     " bytes), " + std::to_string(descriptors) + " descriptors, " +
                     std::to_string(references) + " references, " + std::to_string(strings) +
                     " strings, " + std::to_string(suites) + " suite acquisitions";
  for (const auto& [name, count] : suitesByName) {
    text += "; " + name + ": " + std::to_string(count);
  }
  for (const auto& [name, count] : others) {
    text += "; " + name + ": " + std::to_string(count);
  }
  return text;
}

// --- Misbehaviour ------------------------------------------------------------

void HostDiagnostics::ReportMisbehaviour(std::string where, std::string text) {
  Misbehaviour misbehaviour;
  misbehaviour.where = std::move(where);
  misbehaviour.text = std::move(text);
  misbehaviour.callIndex = callCount_;
  // The innermost call in progress is at the back; outside any plug-in call the field stays empty.
  if (!selectors_.empty()) misbehaviour.during = selectors_.back();
  misbehaviours_.push_back(std::move(misbehaviour));
}

std::string HostDiagnostics::MisbehaviourSummary() const {
  if (misbehaviours_.empty()) return "";
  const Misbehaviour& first = misbehaviours_.front();
  std::string text;
  if (!first.during.empty()) text = "during \"" + first.during + "\": ";
  text += first.where + ": " + first.text;
  // The first record is already in the line, so three records give "(and 2 more)".
  if (misbehaviours_.size() > 1) {
    text += " (and " + std::to_string(misbehaviours_.size() - 1) + " more)";
  }
  return text;
}

// --- Call log ----------------------------------------------------------------

void HostDiagnostics::AddLogRecord(CallRecord record) {
  // Calls are counted separately from logging, so indices keep advancing while the log is off.
  if (logEnabled_) log_.push_back(std::move(record));
}

std::optional<Result> HostDiagnostics::InjectedFault(std::string_view suite, std::string_view entry,
                                                     uint64_t index) {
  std::optional<Result> injected;
  for (const EntryFault& fault : entryFaults_) {
    // No break here: when several faults name the same entry, the one added last wins.
    if (fault.suite == suite && fault.entry == entry) injected = fault.code;
  }
  for (auto it = callFaults_.begin(); it != callFaults_.end(); ++it) {
    // Uses <= because a call that cannot fail may pass the fault's index by. With 4 calls counted,
    // FailCall(1) stores 5; if call 5 cannot fail, call 6 takes it. It overrides an entry fault,
    // and one call uses up at most one such fault.
    if (it->first <= index) {
      injected = it->second;
      callFaults_.erase(it);
      break;
    }
  }
  return injected;
}

// --- Faults ------------------------------------------------------------------

void HostDiagnostics::RefuseSuite(std::string name, Result code, bool leaveValue) {
  // A second refusal of the same name replaces the first.
  refusals_[std::move(name)] = SuiteRefusal{code, leaveValue};
}

const SuiteRefusal* HostDiagnostics::FindRefusal(std::string_view suite) const {
  auto refusal = refusals_.find(suite);
  // The pointer leads into the map, so it is valid only until ClearFaults.
  return refusal == refusals_.end() ? nullptr : &refusal->second;
}

void HostDiagnostics::FailAllocation(uint64_t k, Result code) {
  if (k == 0) throw std::invalid_argument("allocations are counted from 1");
  // After 3 allocations, FailAllocation(2) stores 5, the second one from now.
  allocationFaults_.emplace_back(allocationCount_ + k, code);
}

std::optional<Result> HostDiagnostics::CountAllocation() {
  const uint64_t index = ++allocationCount_;
  for (auto it = allocationFaults_.begin(); it != allocationFaults_.end(); ++it) {
    // Equality is enough here, since each index passes through this check exactly once.
    if (it->first == index) {
      const Result code = it->second;
      allocationFaults_.erase(it);
      return code;
    }
  }
  return std::nullopt;
}

void HostDiagnostics::FailCall(uint64_t k, Result code) {
  if (k == 0) throw std::invalid_argument("calls are counted from 1");
  callFaults_.emplace_back(callCount_ + k, code);
}

void HostDiagnostics::FailEntry(std::string suite, std::string entry, Result code) {
  entryFaults_.push_back(EntryFault{std::move(suite), std::move(entry), code});
}

void HostDiagnostics::ClearFaults() {
  // The counters are left running, so faults set later still count from the present.
  refusals_.clear();
  allocationFaults_.clear();
  callFaults_.clear();
  entryFaults_.clear();
}

// --- What other parts hold -----------------------------------------------------

size_t HostDiagnostics::AddOutstandingSource(std::string name, std::function<size_t()> count) {
  // Ids only grow and are not reused, so the map's key order is the order of adding.
  const size_t id = nextSourceId_++;
  outstandingSources_.emplace(id, std::make_pair(std::move(name), std::move(count)));
  return id;
}

void HostDiagnostics::RemoveOutstandingSource(size_t id) { outstandingSources_.erase(id); }

std::vector<std::pair<std::string, size_t>> HostDiagnostics::OtherCounts() const {
  std::vector<std::pair<std::string, size_t>> counts;
  for (const auto& [id, source] : outstandingSources_) {
    // Runs the callback now, so what it captures must live until its source is removed. It must
    // not add or remove sources while this loop walks the map.
    counts.emplace_back(source.first, source.second());
  }
  return counts;
}

}  // namespace tervane::host
