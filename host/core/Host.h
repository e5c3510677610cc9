// One session of the substitute host: the loaded plug-in, the suites it is
// offered, its memory blocks, descriptors and references, the documents with
// their history, and the actions it recorded.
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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/core/Descriptor.h"
#include "host/core/Document.h"
#include "host/core/HandleRegistry.h"
#include "host/core/HostCodes.h"
#include "host/core/MemoryBudget.h"
#include "host/core/PluginIdentity.h"
#include "host/core/PluginModule.h"
#include "host/core/Recording.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

// Short suite names of the call log, misbehaviour records and faults.
namespace suitename {
inline constexpr const char kBasic[] = "basic";
inline constexpr const char kDescriptor[] = "descriptor";
inline constexpr const char kReference[] = "reference";
inline constexpr const char kControl[] = "control";
inline constexpr const char kUIHooks[] = "uihooks";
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

// One Image Size as the host received it.
struct ImageSizeRecord {
  std::optional<UnitFloatValue> width;   // 'Wdth' as received, when present
  std::optional<UnitFloatValue> height;  // 'Hght'
  std::optional<double> resolution;      // 'Rslt', when present
  bool constrainProportions = false;
  int32_t playOption = 0;
  int64_t pixelWidth = 0;  // the counts worked out; 0 when they could not be
  int64_t pixelHeight = 0;
  Result answer = 0;
  // Why the memory budget does not take it, in words: the reason it was
  // refused, or, for a budget that only notes (a dry run's), the reason it
  // would have been.
  std::string overBudget;
};

enum class Owner { Plugin, Host };

// What the plug-in still holds.
struct OutstandingReport {
  size_t blocks = 0;
  size_t blockBytes = 0;
  size_t descriptors = 0;  // those that belong to the plug-in
  size_t references = 0;
  int64_t suites = 0;  // acquisitions not yet released, all suites together
  std::vector<std::pair<std::string, int64_t>> suitesByName;  // "name v2", non-zero only
  std::vector<std::pair<std::string, size_t>> others;         // the other parts' counts

  bool Empty() const;
  std::string Text() const;
};

// The start of one suite call: its index, and the code a fault makes it answer.
struct SuiteCall {
  uint64_t index = 0;
  std::optional<Result> injected;
};

// A live descriptor or reference behind a handle.
struct LiveDescriptor {
  Descriptor value;
  Owner owner = Owner::Plugin;
};
struct LiveReference {
  Reference value;
  Owner owner = Owner::Plugin;
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The host whose suites answer: the one running a call of the plug-in, else
  // the one made current last (a new host makes itself current).
  static Host* Current();
  void MakeCurrent();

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
  bool PluginLoaded() const { return entry_ != nullptr; }
  // The host's handle for the plug-in, passed in every message.
  PluginRef PluginHandle() const { return pluginRef_; }
  void SetPluginIdentity(PluginIdentity identity);
  const PluginIdentity& Identity() const { return identity_; }

  // --- Calls of the entry point ---------------------------------------------
  // Calls the plug-in with a message record of this host. Throws
  // std::logic_error without a plug-in.
  Result Call(const char* caller, const char* selector, ActionParameters* parameters = nullptr);
  Result Reload();
  Result Unload();
  Result Startup();
  Result Shutdown();
  Result About();
  // "Do It" with a copy of `descriptor` (none when null). After a 0, the
  // descriptor the plug-in left in the action parameters is recorded; the host
  // takes whatever the plug-in left there and frees it.
  Result DoIt(int32_t playOption, const Descriptor* descriptor = nullptr);
  Result LastResult() const { return lastResult_; }
  const std::vector<PluginCall>& Calls() const { return calls_; }
  // Where the plug-in is in its life. While it holds no acquisition of a
  // suite (before "Reload", after "Unload", or after releasing it), every call
  // it makes to that suite's entries is recorded as misbehaviour; the basic
  // suite, which comes with every message, is always its to call.
  PluginPhase Phase() const { return phase_; }
  // The record option the plug-in left after the last "Do It".
  int32_t LastRecordOption() const { return lastRecordOption_; }

  // --- Suites ---------------------------------------------------------------
  // Offers a table under (name, version); the action suites are registered by
  // the host itself. Registering the same pair again replaces the table.
  void RegisterSuite(std::string name, int32_t version, const void* table);
  const void* FindSuite(std::string_view name, int32_t version) const;
  // Acquisitions minus releases of one suite.
  int64_t AcquiredCount(std::string_view name, int32_t version) const;
  BasicSuite* Basic() const;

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
  // Every suite entry, the other parts' too, starts with BeginCall and ends
  // by adding its record (SuiteCall.h does both). An entry that answers
  // nothing passes canFail false: no fault applies to it.
  SuiteCall BeginCall(std::string_view suite, std::string_view entry, bool canFail);
  void AddLogRecord(CallRecord record);
  uint64_t CallCount() const { return callCount_; }

  // --- Faults ---------------------------------------------------------------
  // AcquireSuite refuses every version of the named suite with `code`; with
  // leaveValue it still writes the table into the slot (and counts that as
  // an acquisition, since the plug-in may release it).
  void RefuseSuite(std::string name, Result code = hostcode::kSuiteNotFound,
                   bool leaveValue = false);
  // The k-th AllocateBlock from now (1: the next) answers `code` and gives no block.
  void FailAllocation(uint64_t k, Result code = hostcode::kOutOfMemory);
  // The k-th suite call from now (1: the next) answers `code` instead of
  // running. Calls of entries that answer nothing are counted but cannot fail:
  // the fault then goes to the first call after them that can.
  void FailCall(uint64_t k, Result code);
  // Every call of suite.entry answers `code`. Codes of the 16-bit suites are
  // cut to 16 bits.
  void FailEntry(std::string suite, std::string entry, Result code);
  void ClearFaults();

  // --- What the plug-in holds -----------------------------------------------
  OutstandingReport Outstanding() const;
  // Frees every block still held, for a session that has counted what the
  // plug-in left behind and will not call it again (a block whose release the
  // host refused on purpose, for one).
  void ReclaimBlocks() { FreeAllBlocks(); }
  // Another part's count (dialogs still open, for example); the id removes it.
  size_t AddOutstandingSource(std::string name, std::function<size_t()> count);
  void RemoveOutstandingSource(size_t id);

  // --- Descriptors and references behind handles ----------------------------
  DescriptorRef NewDescriptor(Descriptor value = {}, Owner owner = Owner::Host);
  // The live object, or null (nothing is reported).
  const LiveDescriptor* FindDescriptor(DescriptorRef handle) const;
  // Takes the descriptor out of the registry, whoever owns it; nullopt when
  // the handle is not live.
  std::optional<Descriptor> TakeDescriptor(DescriptorRef handle);
  ReferenceRef NewReference(Reference value = {}, Owner owner = Owner::Host);
  const LiveReference* FindReference(ReferenceRef handle) const;
  std::optional<Reference> TakeReference(ReferenceRef handle);

  // --- Documents ------------------------------------------------------------
  // A new document of geometry only; it becomes the target. Throws
  // std::invalid_argument for a size or resolution no document can have.
  Document& OpenDocument(const DocumentDescription& description);
  // A new document over a given raster; it becomes the target.
  Document& OpenDocument(std::shared_ptr<const Raster> raster, double resolution,
                         FourCC mode = code::kModeRGB, int32_t depth = 8,
                         std::string name = "Untitled");
  Document* TargetDocument() const { return target_; }
  // Null: no target document.
  void SetTargetDocument(Document* document);
  void CloseDocument(Document& document);
  const std::vector<std::unique_ptr<Document>>& Documents() const { return documents_; }

  // The target document's properties as the action system answers them:
  // 'Wdth' and 'Hght' in 1/72 inch, 'Rslt', 'Md  ', 'Dpth'. nullopt without one.
  std::optional<Descriptor> DocumentProperties() const;
  // Plays an event of the host: 'ImgS' on the target document, or the
  // plug-in's own event (Identity().event), which runs its "Do It".
  Result PlayEvent(FourCC event, const Descriptor* descriptor, int32_t playOption);
  // Every Image Size received, refused ones too.
  const std::vector<ImageSizeRecord>& ImageSizeLog() const { return imageSizeLog_; }
  // Called with each record as it is added (a progress display, for example).
  void SetImageSizeObserver(std::function<void(const ImageSizeRecord&)> observer) {
    imageSizeObserver_ = std::move(observer);
  }

  // The memory the documents may hold; none (the default) limits nothing
  // but the pixel counts. An Image Size whose raster would not fit in it is
  // refused with hostcode::kOutOfMemory before a pixel moves, its record
  // saying why; with `refuse` false it is done all the same and the record
  // says why it would not have been (a dry run on geometry, which reports
  // the limits in an order of its own).
  void SetMemoryBudget(std::optional<MemoryBudget> budget, bool refuse = true) {
    memoryBudget_ = budget;
    refuseOverBudget_ = refuse;
  }

  // Undo and redo on the target document; false when there is nothing to do.
  bool Undo();
  bool Redo();
  std::vector<HistoryState> HistoryStates() const;

  // --- Recorded actions -----------------------------------------------------
  const std::vector<RecordedAction>& Recordings() const { return recordings_; }
  const RecordedAction* LastRecording() const;
  void ClearRecordings() { recordings_.clear(); }
  // Plays a recorded action: "Do It" with play option 2 and a copy of its
  // descriptor for the plug-in's event; other events as PlayEvent.
  Result PlayRecording(const RecordedAction& action);

  // The string UI hooks entry 8 gives for the plug-in (Identity().name),
  // which names the history state of SuspendHistory. The host owns it.
  StringRef UIHooksValue() const {
    return reinterpret_cast<StringRef>(const_cast<std::string*>(&identity_.name));
  }

  // --- The work of the suite entries ----------------------------------------
  // The entries (SuiteTables.cpp) call these after counting and logging the
  // call; each checks its handles and pointers, reports misbehaviour and
  // answers a code.
  Result AcquireSuiteWork(const char* name, int32_t version, const void** suite);
  Result ReleaseSuiteWork(const char* name, int32_t version);
  int32_t IsEqualWork(const char* a, const char* b);
  Result AllocateBlockWork(size_t size, void** block);
  Result FreeBlockWork(void* block);

  Result DescriptorMake(DescriptorRef* descriptor);
  Result DescriptorFree(DescriptorRef descriptor);
  Result DescriptorHasKey(DescriptorRef descriptor, FourCC key, HostBool* hasKey);
  Result DescriptorPut(const char* entry, DescriptorRef descriptor, FourCC key, EntryValue value);
  Result DescriptorGet(const char* entry, DescriptorRef descriptor, FourCC key, EntryType type,
                       const std::function<void(const EntryValue&)>& store);

  Result ReferenceMake(ReferenceRef* reference);
  Result ReferenceFree(ReferenceRef reference);
  Result ReferencePutEnumerated(ReferenceRef reference, FourCC desiredClass, FourCC type,
                                FourCC value);

  Result ControlPlay(DescriptorRef* result, FourCC event, DescriptorRef descriptor,
                     int32_t playOption);
  Result ControlGet(DescriptorRef* result, ReferenceRef reference);
  Result ControlSuspendHistory(ReferenceRef reference, SuspendedProc procedure, void* data,
                               StringRef name);
  Result UIHooksGetPluginValue(PluginRef plugin, StringRef* name);

 private:
  struct SuiteOffer {
    const void* table = nullptr;
    int64_t acquired = 0;
  };
  struct Refusal {
    Result code = 0;
    bool leaveValue = false;
  };
  struct EntryFault {
    std::string suite;
    std::string entry;
    Result code = 0;
  };

  // The lifecycle check of one suite call made by the plug-in.
  void CheckSuiteHeld(std::string_view suite, std::string_view entry);
  std::string OrderProblem(const char* caller, const char* selector) const;

  LiveDescriptor* CheckDescriptor(std::string_view where, DescriptorRef handle);
  LiveReference* CheckReference(std::string_view where, ReferenceRef handle);
  std::string HandleProblem(uintptr_t token, const std::string& kind) const;
  Result ImageSize(const Descriptor& descriptor, int32_t playOption);
  // Why an Image Size of `document` to `width` x `height` does not fit in the
  // budget, or nullopt.
  std::optional<std::string> BudgetRefusal(const Document& document, int64_t width,
                                           int64_t height) const;
  void FreeAllBlocks();

  Host* previous_ = nullptr;

  std::unique_ptr<PluginModule> module_;
  std::filesystem::path modulePath_;
  PluginEntry entry_ = nullptr;
  PluginRef pluginRef_ = nullptr;
  PluginIdentity identity_;  // its name behind UIHooksValue()

  Result lastResult_ = 0;
  int32_t lastRecordOption_ = 0;
  std::vector<PluginCall> calls_;

  PluginPhase phase_ = PluginPhase::Loaded;
  // The plug-in's calls in progress (a played event can nest one), with the
  // suites already reported as used without being held in the outermost.
  std::vector<std::string> selectors_;
  std::vector<std::string> reportedUnheld_;

  std::map<std::pair<std::string, int32_t>, SuiteOffer, std::less<>> suites_;
  std::map<std::string, Refusal, std::less<>> refusals_;

  std::unordered_map<void*, size_t> blocks_;
  size_t blockBytes_ = 0;
  uint64_t allocationCount_ = 0;
  std::vector<std::pair<uint64_t, Result>> allocationFaults_;  // absolute allocation index

  HandleRegistry<LiveDescriptor> descriptors_{"descriptor"};
  HandleRegistry<LiveReference> references_{"reference"};

  std::vector<Misbehaviour> misbehaviours_;

  bool logEnabled_ = false;
  std::vector<CallRecord> log_;
  uint64_t callCount_ = 0;
  std::vector<std::pair<uint64_t, Result>> callFaults_;  // absolute call index
  std::vector<EntryFault> entryFaults_;

  std::map<size_t, std::pair<std::string, std::function<size_t()>>> outstandingSources_;
  size_t nextSourceId_ = 1;

  std::vector<std::unique_ptr<Document>> documents_;
  Document* target_ = nullptr;
  std::vector<ImageSizeRecord> imageSizeLog_;
  std::function<void(const ImageSizeRecord&)> imageSizeObserver_;
  std::optional<MemoryBudget> memoryBudget_;
  bool refuseOverBudget_ = true;

  std::vector<RecordedAction> recordings_;
};

}  // namespace tervane::host
