// The fault sweep. Each representative run is made once to learn its host
// calls, then once more for every call that answers a code, with that call
// failing with a code no part of the system gives a meaning to. Whatever call
// fails, the run must not crash or loop, must leave nothing behind but what
// the host itself refused to take back, must leave the document as it was
// unless it succeeded, and must end with the code the system defines for that
// call: the injected code where it is passed on, the outcome of a run without
// that value where the code is dropped. A failure reported as success is a
// defect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/core/Host.h"
#include "plugin/scripting/Terms.h"
#include "tests/reliability/ReliabilitySession.h"

namespace tervane::test {
namespace {

using host::CallRecord;
using host::Descriptor;
using host::suitename::kBasic;
using host::suitename::kControl;
using host::suitename::kDescriptor;
using host::suitename::kReference;
using host::suitename::kString;
using host::suitename::kUIHooks;

// No part of the system gives this code a meaning, and it fits the 16-bit
// answers of the action suites.
constexpr Result kInjected = -23456;

enum class Operation { PlayAction, DoItWithDialog, DoIt, About, Reload, Unload };

struct RunKind {
  const char* name;
  Operation operation;
  bool reloadFirst;
  bool document;      // a 1000 × 500 document at 72 ppi
  bool playedBefore;  // a played action before the run
  Descriptor input;   // of "Do It"
  const char* script = nullptr;
  Result result = 0;  // of the run without a fault
};

// What the run's failing call makes of it.
enum class Expect {
  PassedOn,    // the injected code is the run's result
  Memory,      // an allocation: -148
  SuiteError,  // a suite of the table refused: -30900
  Ignored,     // a release whose answer is ignored: the run as without fault, the object kept
  Dropped,     // a code dropped by rule: the run as without fault
  WithoutKey,  // a value read that failed: the run as if the descriptor lacked the key
};

enum class Leftover { None, Block, Suite, Descriptor, Reference, String };

struct Fault {
  uint64_t offset = 0;  // from the start of the run
  std::string suite;
  std::string entry;
  std::string call;  // for messages: "descriptor.GetUnitFloat 'Wdth'"
  Expect expect = Expect::PassedOn;
  FourCC key = 0;
  // WithoutKey: the gets the reader makes of the key ('Rslt' takes two, its
  // type and then its value), each a call the run without the key does not make.
  uint64_t gets = 0;
  Leftover leftover = Leftover::None;
};

struct Outcome {
  Result result = 0;
  uint64_t start = 0;  // the session's call count when the run began
  uint64_t calls = 0;
  std::vector<CallRecord> log;  // the run's calls, by index
  std::optional<CallRecord> injected;
  bool documentUnchanged = true;
  int64_t width = 0;
  int64_t height = 0;
  double resolution = 0;
  size_t newHistoryStates = 0;
  size_t newRecordings = 0;
  host::OutstandingReport afterRun;
  host::OutstandingReport afterUnload;
  std::string misbehaviours;
};

Descriptor PercentPerStep() {
  Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPixels, 2000)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 72)
      .PutInteger(terms::kPercentPerStep, 25)
      .PutBoolean(terms::kConstrain, true);
  return d;
}

Descriptor StepCount() {
  Descriptor d;
  d.PutUnitFloat(code::kWidth, code::kUnitPercent, 50)
      .PutUnitFloat(code::kHeight, code::kUnitPercent, 40)
      .PutUnitFloat(code::kResolution, code::kUnitResolution, 144)
      .PutInteger(terms::kStepCount, 3)
      .PutBoolean(terms::kFitImage, true);
  return d;
}

Result Perform(host::Host& host, const RunKind& kind, const Descriptor& input) {
  switch (kind.operation) {
    case Operation::PlayAction:
      return host.Actions().PlayRecording(host::RecordedAction{terms::kEvent, input});
    case Operation::DoItWithDialog:
      return host.Actions().DoIt(play::kDisplay, &input);
    case Operation::DoIt:
      return host.Actions().DoIt(play::kSilent, &input);
    case Operation::About:
      return host.Lifecycle().About();
    case Operation::Reload:
      return host.Lifecycle().Reload();
    case Operation::Unload:
      return host.Lifecycle().Unload();
  }
  return 0;
}

bool IsDoIt(const RunKind& kind) {
  return kind.operation == Operation::PlayAction || kind.operation == Operation::DoItWithDialog ||
         kind.operation == Operation::DoIt;
}

// One run in a session of its own, failing the call `failAt` from its start.
Outcome Execute(const RunKind& kind, const Descriptor& input, std::optional<uint64_t> failAt) {
  ReliabilitySession session;
  host::Host& host = session.Host();
  if (kind.reloadFirst && host.Lifecycle().Reload() != 0) ADD_FAILURE() << "Reload";
  host::Document* document = kind.document ? &session.Open(1000, 500, 72) : nullptr;
  if (kind.playedBefore && host.Actions().PlayRecording({terms::kEvent, PercentPerStep()}) != 0) {
    ADD_FAILURE() << "the run before";
  }
  if (kind.script != nullptr) session.QueueScript(kind.script);

  const host::DocumentState before =
      document != nullptr ? document->State() : host::DocumentState{};
  const size_t historyBefore = document != nullptr ? document->HistoryStates().size() : 0;
  const size_t recordingsBefore = host.Actions().Recordings().size();
  host.Diagnostics().EnableLog(true);
  host.Diagnostics().ClearLog();

  Outcome outcome;
  outcome.start = host.Diagnostics().CallCount();
  if (failAt) host.Diagnostics().FailCall(*failAt, kInjected);
  outcome.result = Perform(host, kind, input);
  outcome.calls = host.Diagnostics().CallCount() - outcome.start;
  outcome.log = host.Diagnostics().Log();
  std::sort(outcome.log.begin(), outcome.log.end(),
            [](const CallRecord& a, const CallRecord& b) { return a.index < b.index; });
  for (const CallRecord& record : outcome.log) {
    if (record.injected) outcome.injected = record;
  }
  host.Diagnostics().EnableLog(false);

  if (document != nullptr) {
    outcome.documentUnchanged = document->State() == before;
    outcome.width = document->Width();
    outcome.height = document->Height();
    outcome.resolution = document->Resolution();
    outcome.newHistoryStates = document->HistoryStates().size() - historyBefore;
  }
  outcome.newRecordings = host.Actions().Recordings().size() - recordingsBefore;
  outcome.afterRun = host.Outstanding();

  host.Diagnostics().ClearFaults();
  host.Lifecycle().Unload();
  outcome.afterUnload = host.Outstanding();
  outcome.misbehaviours = MisbehaviourText(host);
  // A block whose release was refused is no longer the plug-in's.
  host.ReclaimBlocks();
  return outcome;
}

bool Is(const CallRecord& r, const char* suite, const char* entry) {
  return r.suite == suite && r.entry == entry;
}

// The key of a descriptor call, from its logged arguments ("key='Wdth'").
FourCC KeyOf(const CallRecord& r) {
  const size_t at = r.arguments.find("key='");
  if (at == std::string::npos || at + 9 > r.arguments.size()) return 0;
  FourCC key = 0;
  for (size_t i = 0; i < 4; ++i) {
    key = (key << 8) | static_cast<unsigned char>(r.arguments[at + 5 + i]);
  }
  return key;
}

// What each call of the run without a fault stands for, by the rules of the
// stage it belongs to: the prelude of "Do It" and the history suspension, the
// document query (from Get to the reference's Free), reading the parameters
// (every get after that), the Image Size steps (puts followed by a Play) and
// writing the parameters (the puts after the last Play).
std::vector<Fault> Classify(const Outcome& reference, bool dialogShown) {
  const std::vector<CallRecord>& log = reference.log;
  std::optional<uint64_t> get;
  std::optional<uint64_t> queryEnd;
  for (const CallRecord& r : log) {
    if (!get && Is(r, kControl, "Get")) get = r.index;
    if (get && !queryEnd && r.index > *get && Is(r, kReference, "Free")) queryEnd = r.index;
  }
  const auto isRead = [&](const CallRecord& r) {
    return r.suite == kDescriptor && (r.entry == "HasKey" || r.entry.rfind("Get", 0) == 0) &&
           queryEnd && r.index > *queryEnd;
  };
  const auto isPut = [](const CallRecord& r) {
    return r.suite == kDescriptor && r.entry.rfind("Put", 0) == 0;
  };
  // A put made for an Image Size step is followed by a Play before the next Make.
  const auto inStep = [&](size_t i) {
    for (size_t j = i + 1; j < log.size(); ++j) {
      if (Is(log[j], kControl, "Play")) return true;
      if (Is(log[j], kDescriptor, "Make")) return false;
    }
    return false;
  };
  uint64_t lastCodePut = 0;  // the last integer or boolean put of the parameters written
  for (size_t i = 0; i < log.size(); ++i) {
    if (isPut(log[i]) && !inStep(i) && log[i].entry != "PutUnitFloat") {
      lastCodePut = log[i].index;
    }
  }

  std::vector<Fault> faults;
  for (size_t i = 0; i < log.size(); ++i) {
    const CallRecord& r = log[i];
    // IsEqual answers a comparison, not a code: there is nothing for it to fail with.
    if (!r.canFail || Is(r, kBasic, "IsEqual")) continue;
    Fault f;
    f.offset = r.index - reference.start;
    f.suite = r.suite;
    f.entry = r.entry;
    f.call = r.suite + "." + r.entry;
    if (const FourCC key = KeyOf(r); key != 0) {
      f.call += " '" + host::FourCCString(key).substr(1, 4) + "'";
    }
    if (Is(r, kBasic, "AllocateBlock")) {
      f.expect = Expect::Memory;
    } else if (Is(r, kBasic, "AcquireSuite")) {
      // Only the action services are needed; a refused dialog-manager or
      // string suite is left out and "Reload" goes on.
      const bool optional =
          r.arguments.find("name=\"ADM ") != std::string::npos ||
          r.arguments.find(std::string("name=\"") + suite::kZString) != std::string::npos;
      f.expect = optional ? Expect::Dropped : Expect::SuiteError;
    } else if (Is(r, kBasic, "FreeBlock")) {
      f.expect = Expect::Ignored;
      f.leftover = Leftover::Block;
    } else if (Is(r, kBasic, "ReleaseSuite")) {
      f.expect = Expect::Ignored;
      f.leftover = Leftover::Suite;
    } else if (Is(r, kDescriptor, "Free")) {
      f.expect = Expect::Ignored;
      f.leftover = Leftover::Descriptor;
    } else if (Is(r, kReference, "Free")) {
      f.expect = Expect::Ignored;
      f.leftover = Leftover::Reference;
    } else if (Is(r, kString, "Release")) {
      f.expect = Expect::Ignored;
      f.leftover = Leftover::String;
    } else if (isRead(r)) {
      // The last read decides the code: the query for 'kqFI' (which, when
      // it fails, finds the key absent) or its get. A shown dialog replaces it.
      f.key = KeyOf(r);
      f.expect = f.key == terms::kFitImage && !dialogShown ? Expect::PassedOn : Expect::WithoutKey;
      for (const CallRecord& other : log) {
        if (isRead(other) && other.entry != "HasKey" && KeyOf(other) == f.key) ++f.gets;
      }
    } else if (isPut(r)) {
      // The codes of the unit-float puts of the parameters, and of every put
      // before the last one, are dropped; an Image Size's puts pass theirs on.
      f.expect = inStep(i) || r.index == lastCodePut ? Expect::PassedOn : Expect::Dropped;
    } else if (Is(r, kUIHooks, "GetPluginValue") || Is(r, kReference, "Make") ||
               Is(r, kReference, "PutEnumerated") || Is(r, kControl, "SuspendHistory") ||
               Is(r, kControl, "Get") || Is(r, kControl, "Play") || Is(r, kDescriptor, "Make") ||
               (r.suite == kDescriptor && get && r.index > *get && queryEnd &&
                r.index < *queryEnd)) {
      f.expect = Expect::PassedOn;
    } else {
      ADD_FAILURE() << "no rule for " << f.call << " at call " << f.offset;
      continue;
    }
    faults.push_back(f);
  }
  return faults;
}

size_t Count(const host::OutstandingReport& report, Leftover kind) {
  switch (kind) {
    case Leftover::Block:
      return report.blocks;
    case Leftover::Suite:
      return static_cast<size_t>(report.suites);
    case Leftover::Descriptor:
      return report.descriptors;
    case Leftover::Reference:
      return report.references;
    case Leftover::String:
      return report.strings;
    case Leftover::None:
      break;
  }
  return 0;
}

size_t Others(const host::OutstandingReport& report) {
  size_t count = 0;
  for (const auto& [name, n] : report.others) count += n;
  return count;
}

// What every run must satisfy, faulted or not.
void CheckInvariants(const RunKind& kind, const Outcome& o, Leftover leftover) {
  EXPECT_TRUE(o.misbehaviours.empty()) << o.misbehaviours;
  // A failure is never reported as success, and only a success changes the
  // document: all its steps in one history state, its parameters recorded.
  if (o.result != 0 || !IsDoIt(kind)) {
    EXPECT_TRUE(o.documentUnchanged);
    EXPECT_EQ(o.newHistoryStates, 0u);
    EXPECT_EQ(o.newRecordings, 0u);
  } else {
    EXPECT_EQ(o.newHistoryStates, 1u);
    EXPECT_EQ(o.newRecordings, 1u);
  }
  // Nothing is left but what the host refused to take back: the descriptor
  // handed over is the host's once the run is over.
  for (Leftover k : {Leftover::Descriptor, Leftover::Reference, Leftover::String}) {
    EXPECT_EQ(Count(o.afterRun, k), k == leftover ? 1u : 0u) << o.afterRun.Text();
  }
  EXPECT_EQ(Others(o.afterRun), 0u) << o.afterRun.Text();
  for (Leftover k : {Leftover::Block, Leftover::Suite, Leftover::Descriptor, Leftover::Reference,
                     Leftover::String}) {
    EXPECT_EQ(Count(o.afterUnload, k), k == leftover ? 1u : 0u) << o.afterUnload.Text();
  }
  EXPECT_EQ(Others(o.afterUnload), 0u) << o.afterUnload.Text();
}

TEST(FaultSweep, EveryFailingHostCallEndsTheRunWithItsDefinedOutcome) {
  const char* okScript = "choose 4 percent\ntype 3 150\nok";
  const char* cancelScript = "type 3 1500\ncancel";
  const char* resetScript = "type 3 1500\nmodifier down\ncancel\nmodifier up\ntype 3 1200\nok";
  const RunKind kinds[] = {
      {"played action, percent per step", Operation::PlayAction, true, true, false,
       PercentPerStep()},
      {"played action, step count", Operation::PlayAction, true, true, false, StepCount()},
      {"dialog ending in OK", Operation::DoItWithDialog, true, true, false, PercentPerStep(),
       okScript},
      {"dialog ending in Cancel", Operation::DoItWithDialog, true, true, false, PercentPerStep(),
       cancelScript, result::kUserCanceled},
      {"dialog ending in OK after Reset", Operation::DoItWithDialog, true, true, false,
       PercentPerStep(), resetScript},
      {"About", Operation::About, true, false, false, {}},
      // Without the dialog manager there is no box to show.
      {"About before Reload",
       Operation::About,
       false,
       false,
       false,
       {},
       nullptr,
       result::kSuiteError},
      {"Reload", Operation::Reload, false, false, false, {}},
      {"Unload", Operation::Unload, true, true, true, {}},
      {"Do It before Reload", Operation::DoIt, false, true, false, PercentPerStep(), nullptr,
       result::kSuiteError},
  };

  size_t runs = 0;
  size_t injected = 0;
  size_t kindsSwept = 0;
  // The string suite's calls among those failed: its acquisition and the
  // release of the plug-in's name.
  size_t stringAcquisitions = 0;
  size_t nameReleases = 0;
  for (const RunKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Outcome reference = Execute(kind, kind.input, std::nullopt);
    ++runs;
    ASSERT_EQ(reference.result, kind.result);
    CheckInvariants(kind, reference, Leftover::None);
    const std::vector<Fault> faults =
        Classify(reference, kind.operation == Operation::DoItWithDialog);
    ASSERT_FALSE(faults.empty());

    std::map<FourCC, Outcome> withoutKey;
    for (const Fault& f : faults) {
      SCOPED_TRACE("call " + std::to_string(f.offset) + " of " + std::to_string(reference.calls) +
                   ", " + f.call);
      const Outcome* like = &reference;
      if (f.expect == Expect::WithoutKey) {
        auto found = withoutKey.find(f.key);
        if (found == withoutKey.end()) {
          Descriptor input = kind.input;
          input.Remove(f.key);
          found = withoutKey.emplace(f.key, Execute(kind, input, std::nullopt)).first;
          ++runs;
          CheckInvariants(kind, found->second, Leftover::None);
        }
        like = &found->second;
      }

      const Outcome o = Execute(kind, kind.input, f.offset);
      ++runs;
      ++injected;
      if (f.suite == kString && f.entry == "Release") ++nameReleases;
      if (f.entry == "AcquireSuite" && f.expect == Expect::Dropped &&
          o.injected->arguments.find(suite::kZString) != std::string::npos) {
        ++stringAcquisitions;
      }
      ASSERT_TRUE(o.injected.has_value()) << "the fault fell on no call";
      EXPECT_EQ(o.injected->suite, f.suite);
      EXPECT_EQ(o.injected->entry, f.entry);

      switch (f.expect) {
        case Expect::PassedOn:
          EXPECT_EQ(o.result, kInjected);
          break;
        case Expect::Memory:
          EXPECT_EQ(o.result, result::kMemoryError);
          break;
        case Expect::SuiteError:
          EXPECT_EQ(o.result, result::kSuiteError);
          break;
        case Expect::Ignored:
        case Expect::Dropped:
        case Expect::WithoutKey:
          EXPECT_EQ(o.result, like->result);
          EXPECT_EQ(o.width, like->width);
          EXPECT_EQ(o.height, like->height);
          EXPECT_EQ(o.resolution, like->resolution);
          break;
      }
      CheckInvariants(kind, o, f.leftover);
      // Bounded: never more calls than the run it must equal, and the failing
      // call (for a key read, the gets of that key).
      EXPECT_LE(o.calls, (f.expect == Expect::PassedOn || f.expect == Expect::Memory ||
                                  f.expect == Expect::SuiteError
                              ? reference.calls
                              : like->calls) +
                             std::max<uint64_t>(f.gets, 1));
    }
    ++kindsSwept;
    std::printf("fault sweep: %-34s %3llu host calls, %3zu failures injected\n", kind.name,
                static_cast<unsigned long long>(reference.calls), faults.size());
  }
  std::printf("fault sweep: %zu kinds of run, %zu runs, %zu failures injected\n", kindsSwept, runs,
              injected);
  EXPECT_EQ(stringAcquisitions, 1u);  // the one "Reload" swept
  EXPECT_GE(nameReleases, 5u);        // one in every "Do It" swept
  ::testing::Test::RecordProperty("runs", static_cast<int>(runs));
  ::testing::Test::RecordProperty("failuresInjected", static_cast<int>(injected));
}

}  // namespace
}  // namespace tervane::test
