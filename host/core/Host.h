// One session of the substitute host: the loaded plug-in, the suites it is
// offered, its memory blocks, descriptors and references, the documents with
// their history, and the actions it recorded.
//
// A Host is a thin facade over its parts, each of which owns its state:
//   PluginLifecycle   the module, the calls of its entry point and their
//                     order, the suites offered and acquired, the identity
//   HostDiagnostics   misbehaviour, the call log, injected faults, the counts
//                     other parts add to what is outstanding
//   ActionObjects     memory blocks, descriptors and references behind handles
//   ActionSystem      documents, Image Size, the history suspension, events
//                     and recorded actions
// The members below forward to them; the parts are also reachable directly.
//
// Suite entries are plain noexcept functions (SuiteTables.h, SuiteCall.h) that
// reach the host through Host::Current(); every handle they receive is looked
// up among the live objects of its kind first, so a plug-in that passes an
// unknown, freed or foreign handle gets an error code and a misbehaviour
// record, never a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/ActionObjects.h"
#include "host/core/ActionSystem.h"
#include "host/core/Descriptor.h"
#include "host/core/Document.h"
#include "host/core/HostCodes.h"
#include "host/core/HostDiagnostics.h"
#include "host/core/MemoryBudget.h"
#include "host/core/PluginIdentity.h"
#include "host/core/PluginLifecycle.h"
#include "host/core/PluginModule.h"
#include "host/core/Recording.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host whose suites answer: the one running a call of the plug-in, else
  // the one made current last (a new host makes itself current).
  static Host* Current() { return CurrentHost(); }
  void MakeCurrent() { SetCurrentHost(this); }

  // --- The parts --------------------------------------------------------------
  PluginLifecycle& Lifecycle() { return lifecycle_; }
  const PluginLifecycle& Lifecycle() const { return lifecycle_; }
  HostDiagnostics& Diagnostics() { return diagnostics_; }
  const HostDiagnostics& Diagnostics() const { return diagnostics_; }
  ActionObjects& Objects() { return objects_; }
  const ActionObjects& Objects() const { return objects_; }
  ActionSystem& Actions() { return actions_; }
  const ActionSystem& Actions() const { return actions_; }

  // --- The plug-in module -------------------------------------------------
  // Throws std::runtime_error when the module cannot be loaded or lacks the
  // entry point. The plug-in's identity is then the module's name and no
  // event, until SetPluginIdentity gives what its scan found.
  void LoadPlugin(const std::filesystem::path& path, const std::string& entryName = "PluginMain");
  // An entry point of this process instead of a module's (host tests).
  void UseEntryPoint(PluginEntry entry);
  // Closes the module. Blocks the plug-in still holds are kept while the
  // system keeps the module's globals alive.
  void UnloadPlugin();
  bool PluginLoaded() const { return lifecycle_.PluginLoaded(); }
  // The host's handle for the plug-in, passed in every message.
  PluginRef PluginHandle() const { return lifecycle_.PluginHandle(); }
  void SetPluginIdentity(PluginIdentity identity) {
    lifecycle_.SetPluginIdentity(std::move(identity));
  }
  const PluginIdentity& Identity() const { return lifecycle_.Identity(); }

  // --- Calls of the entry point ---------------------------------------------
  // Calls the plug-in with a message record of this host. Throws
  // std::logic_error without a plug-in.
  Result Call(const char* caller, const char* selector, ActionParameters* parameters = nullptr) {
    return lifecycle_.Call(caller, selector, parameters);
  }
  Result Reload() { return Call(caller::kAccess, selector::kReload); }
  Result Unload() { return Call(caller::kAccess, selector::kUnload); }
  Result Startup() { return Call(caller::kInterface, selector::kStartup); }
  Result Shutdown() { return Call(caller::kInterface, selector::kShutdown); }
  Result About() { return Call(caller::kInterface, selector::kAbout); }
  // "Do It" with a copy of `descriptor` (none when null). After a 0, the
  // descriptor the plug-in left in the action parameters is recorded; the host
  // takes whatever the plug-in left there and frees it.
  Result DoIt(int32_t playOption, const Descriptor* descriptor = nullptr) {
    return actions_.DoIt(playOption, descriptor);
  }
  Result LastResult() const { return lifecycle_.LastResult(); }
  const std::vector<PluginCall>& Calls() const { return lifecycle_.Calls(); }
  // Where the plug-in is in its life. While it holds no acquisition of a
  // suite (before "Reload", after "Unload", or after releasing it), every call
  // it makes to that suite's entries is recorded as misbehaviour; the basic
  // suite, which comes with every message, is always its to call.
  PluginPhase Phase() const { return lifecycle_.Phase(); }
  // The record option the plug-in left after the last "Do It".
  int32_t LastRecordOption() const { return actions_.LastRecordOption(); }

  // --- Suites ---------------------------------------------------------------
  // Offers a table under (name, version); the action suites are registered by
  // the host itself. Registering the same pair again replaces the table.
  void RegisterSuite(std::string name, int32_t version, const void* table) {
    lifecycle_.RegisterSuite(std::move(name), version, table);
  }
  // An editor without the named suite: every version of it is refused, for
  // the whole session (PluginLifecycle::WithholdSuite).
  void WithholdSuite(std::string name) { lifecycle_.WithholdSuite(std::move(name)); }
  const void* FindSuite(std::string_view name, int32_t version) const {
    return lifecycle_.FindSuite(name, version);
  }
  // Acquisitions minus releases of one suite.
  int64_t AcquiredCount(std::string_view name, int32_t version) const {
    return lifecycle_.AcquiredCount(name, version);
  }
  BasicSuite* Basic() const;

  // --- Misbehaviour ---------------------------------------------------------
  void ReportMisbehaviour(std::string where, std::string text) {
    diagnostics_.ReportMisbehaviour(std::move(where), std::move(text));
  }
  const std::vector<Misbehaviour>& Misbehaviours() const { return diagnostics_.Misbehaviours(); }
  void ClearMisbehaviours() { diagnostics_.ClearMisbehaviours(); }
  // The first misbehaviour of the session as one line (HostDiagnostics).
  std::string MisbehaviourSummary() const { return diagnostics_.MisbehaviourSummary(); }

  // --- Call log -------------------------------------------------------------
  void EnableLog(bool enabled) { diagnostics_.EnableLog(enabled); }
  bool LogEnabled() const { return diagnostics_.LogEnabled(); }
  const std::vector<CallRecord>& Log() const { return diagnostics_.Log(); }
  void ClearLog() { diagnostics_.ClearLog(); }
  // Every suite entry, the other parts' too, starts with BeginCall and ends
  // by adding its record (SuiteCall.h does both). An entry that answers
  // nothing passes canFail false: no fault applies to it.
  SuiteCall BeginCall(std::string_view suite, std::string_view entry, bool canFail) {
    return lifecycle_.BeginCall(suite, entry, canFail);
  }
  void AddLogRecord(CallRecord record) { diagnostics_.AddLogRecord(std::move(record)); }
  uint64_t CallCount() const { return diagnostics_.CallCount(); }

  // --- Faults (HostDiagnostics) ---------------------------------------------
  void RefuseSuite(std::string name, Result code = hostcode::kSuiteNotFound,
                   bool leaveValue = false) {
    diagnostics_.RefuseSuite(std::move(name), code, leaveValue);
  }
  void FailAllocation(uint64_t k, Result code = hostcode::kOutOfMemory) {
    diagnostics_.FailAllocation(k, code);
  }
  void FailCall(uint64_t k, Result code) { diagnostics_.FailCall(k, code); }
  void FailEntry(std::string suite, std::string entry, Result code) {
    diagnostics_.FailEntry(std::move(suite), std::move(entry), code);
  }
  void ClearFaults() { diagnostics_.ClearFaults(); }

  // --- What the plug-in holds -----------------------------------------------
  OutstandingReport Outstanding() const;
  // Frees every block still held, for a session that has counted what the
  // plug-in left behind and will not call it again (a block whose release the
  // host refused on purpose, for one).
  void ReclaimBlocks() { objects_.FreeAllBlocks(); }
  // Another part's count (dialogs still open, for example); the id removes it.
  size_t AddOutstandingSource(std::string name, std::function<size_t()> count) {
    return diagnostics_.AddOutstandingSource(std::move(name), std::move(count));
  }
  void RemoveOutstandingSource(size_t id) { diagnostics_.RemoveOutstandingSource(id); }

  // --- Descriptors and references behind handles (ActionObjects) ------------
  DescriptorRef NewDescriptor(Descriptor value = {}, Owner owner = Owner::Host) {
    return objects_.NewDescriptor(std::move(value), owner);
  }
  const LiveDescriptor* FindDescriptor(DescriptorRef handle) const {
    return objects_.FindDescriptor(handle);
  }
  std::optional<Descriptor> TakeDescriptor(DescriptorRef handle) {
    return objects_.TakeDescriptor(handle);
  }
  ReferenceRef NewReference(Reference value = {}, Owner owner = Owner::Host) {
    return objects_.NewReference(std::move(value), owner);
  }
  const LiveReference* FindReference(ReferenceRef handle) const {
    return objects_.FindReference(handle);
  }
  std::optional<Reference> TakeReference(ReferenceRef handle) {
    return objects_.TakeReference(handle);
  }

  // --- Documents (ActionSystem) ---------------------------------------------
  // A new document of geometry only; it becomes the target. Throws
  // std::invalid_argument for a size or resolution no document can have.
  Document& OpenDocument(const DocumentDescription& description) {
    return actions_.OpenDocument(description);
  }
  // A new document over a given raster; it becomes the target.
  Document& OpenDocument(std::shared_ptr<const Raster> raster, double resolution,
                         FourCC mode = code::kModeRGB, int32_t depth = 8,
                         std::string name = "Untitled") {
    return actions_.OpenDocument(std::move(raster), resolution, mode, depth, std::move(name));
  }
  Document* TargetDocument() const { return actions_.TargetDocument(); }
  // Null: no target document.
  void SetTargetDocument(Document* document) { actions_.SetTargetDocument(document); }
  void CloseDocument(Document& document) { actions_.CloseDocument(document); }
  const std::vector<std::unique_ptr<Document>>& Documents() const { return actions_.Documents(); }

  // The target document's properties as the action system answers them:
  // 'Wdth' and 'Hght' in 1/72 inch, 'Rslt', 'Md  ', 'Dpth'. nullopt without one.
  std::optional<Descriptor> DocumentProperties() const { return actions_.DocumentProperties(); }
  // Plays an event of the host: 'ImgS' on the target document, or the
  // plug-in's own event (Identity().event), which runs its "Do It".
  Result PlayEvent(FourCC event, const Descriptor* descriptor, int32_t playOption) {
    return actions_.PlayEvent(event, descriptor, playOption);
  }
  // Every Image Size received, refused ones too.
  const std::vector<ImageSizeRecord>& ImageSizeLog() const { return actions_.ImageSizeLog(); }
  // Called with each record as it is added (a progress display, for example).
  void SetImageSizeObserver(std::function<void(const ImageSizeRecord&)> observer) {
    actions_.SetImageSizeObserver(std::move(observer));
  }

  // The memory the documents may hold; none (the default) limits nothing
  // but the pixel counts. An Image Size whose raster would not fit in it is
  // refused with hostcode::kOutOfMemory before a pixel moves, its record
  // saying why; with `refuse` false it is done all the same and the record
  // says why it would not have been (a dry run on geometry, which reports
  // the limits in an order of its own).
  void SetMemoryBudget(std::optional<MemoryBudget> budget, bool refuse = true) {
    actions_.SetMemoryBudget(budget, refuse);
  }

  // Undo and redo on the target document; false when there is nothing to do.
  bool Undo() { return actions_.Undo(); }
  bool Redo() { return actions_.Redo(); }
  std::vector<HistoryState> HistoryStates() const { return actions_.HistoryStates(); }

  // --- Recorded actions (ActionSystem) --------------------------------------
  const std::vector<RecordedAction>& Recordings() const { return actions_.Recordings(); }
  const RecordedAction* LastRecording() const { return actions_.LastRecording(); }
  void ClearRecordings() { actions_.ClearRecordings(); }
  // Plays a recorded action: "Do It" with play option 2 and a copy of its
  // descriptor for the plug-in's event; other events as PlayEvent.
  Result PlayRecording(const RecordedAction& action) { return actions_.PlayRecording(action); }

  // The counted strings the UI hooks handed out (the plug-in's name, which
  // names the history state of SuspendHistory) and the plug-in still holds.
  const LiveString* FindString(StringRef handle) const { return objects_.FindString(handle); }

 private:
  Host* previous_ = nullptr;
  HostDiagnostics diagnostics_;
  PluginLifecycle lifecycle_{*this, diagnostics_};
  ActionObjects objects_{diagnostics_};
  ActionSystem actions_{lifecycle_, objects_, diagnostics_};
};

}  // namespace tervane::host
