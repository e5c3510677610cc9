// The session: module, calls, suite registry, memory blocks, handles,
// misbehaviour, the call log and faults. The action system (documents, Image
// Size, history, recording) is in ActionSystem.cpp.
#include "host/core/Host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "host/core/SuiteTables.h"

namespace tervane::host {

namespace {
thread_local Host* gCurrent = nullptr;

// The check word of every message; the plug-in does not read it.
constexpr int32_t kMessageCheckWord = static_cast<int32_t>(MakeFourCC("tvCk"));

// Fresh blocks and freed blocks get these patterns, so that a plug-in that
// relies on zeroed memory, or reads a block after freeing it, shows it.
constexpr unsigned char kFreshByte = 0xCD;
constexpr unsigned char kFreedByte = 0xDD;

std::string SuiteKey(std::string_view name, int32_t version) {
  return std::string(name) + " v" + std::to_string(version);
}

// Makes a host current for the length of one call of the plug-in.
class CurrentScope {
 public:
  explicit CurrentScope(Host* host) : previous_(gCurrent) { gCurrent = host; }
  ~CurrentScope() { gCurrent = previous_; }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  Host* previous_;
};
}  // namespace

uintptr_t NewHandleToken() {
  // Multiples of 16 from 0x10000: they look like aligned addresses but are
  // none, and stay within 32 bits for a very long session.
  static std::atomic<uintptr_t> next{0x10000};
  return next.fetch_add(16);
}

std::string HandleText(uintptr_t token) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(token));
  return text;
}

bool OutstandingReport::Empty() const {
  if (blocks != 0 || descriptors != 0 || references != 0 || suites != 0) return false;
  for (const auto& [name, count] : others) {
    if (count != 0) return false;
  }
  return true;
}

std::string OutstandingReport::Text() const {
  std::string text = std::to_string(blocks) + " blocks (" + std::to_string(blockBytes) +
                     " bytes), " + std::to_string(descriptors) + " descriptors, " +
                     std::to_string(references) + " references, " + std::to_string(suites) +
                     " suite acquisitions";
  for (const auto& [name, count] : suitesByName) {
    text += "; " + name + ": " + std::to_string(count);
  }
  for (const auto& [name, count] : others) {
    text += "; " + name + ": " + std::to_string(count);
  }
  return text;
}

// --- Session -----------------------------------------------------------------

Host::Host() : previous_(gCurrent), pluginRef_(ToHandle<PluginRef>(NewHandleToken())) {
  gCurrent = this;
  RegisterSuite(suite::kActionDescriptor, suite::kActionDescriptorVersion, DescriptorSuiteTable());
  RegisterSuite(suite::kActionList, suite::kActionListVersion, ActionListSuiteTable());
  RegisterSuite(suite::kActionReference, suite::kActionReferenceVersion, ReferenceSuiteTable());
  RegisterSuite(suite::kActionControl, suite::kActionControlVersion, ControlSuiteTable());
  RegisterSuite(suite::kHandle, suite::kHandleVersion, HandleSuiteTable());
  RegisterSuite(suite::kUIHooks, suite::kUIHooksVersion, UIHooksSuiteTable());
}

Host::~Host() {
  UnloadPlugin();
  if (modulePath_.empty()) FreeAllBlocks();
  if (gCurrent == this) gCurrent = previous_;
}

Host* Host::Current() { return gCurrent; }

void Host::MakeCurrent() { gCurrent = this; }

void Host::LoadPlugin(const std::filesystem::path& path, const std::string& entryName) {
  UnloadPlugin();
  module_ = std::make_unique<PluginModule>(path, entryName);
  modulePath_ = path;
  identity_ = PluginIdentity{0, 0, path.stem().string()};
  entry_ = module_->Entry();
  phase_ = PluginPhase::Loaded;
}

void Host::SetPluginIdentity(PluginIdentity identity) { identity_ = std::move(identity); }

void Host::UseEntryPoint(PluginEntry entry) {
  UnloadPlugin();
  entry_ = entry;
  phase_ = PluginPhase::Loaded;
}

void Host::UnloadPlugin() {
  entry_ = nullptr;
  if (module_ == nullptr) return;
  module_.reset();
  // While the system keeps the module (and so its globals) alive, the blocks
  // the plug-in still holds may be reached from there: they stay.
  if (!PluginModule::StillLoaded(modulePath_)) FreeAllBlocks();
}

void Host::FreeAllBlocks() {
  for (auto& [block, size] : blocks_) std::free(block);
  blocks_.clear();
  blockBytes_ = 0;
}

Result Host::Call(const char* caller, const char* selector, ActionParameters* parameters) {
  if (entry_ == nullptr) throw std::logic_error("no plug-in is loaded");
  PluginMessage message{};
  message.checkWord = kMessageCheckWord;
  message.pluginRef = pluginRef_;
  message.globals = nullptr;
  message.basic = BasicSuiteTable();
  message.actionParameters = parameters;

  PluginCall call;
  call.caller = caller != nullptr ? caller : "";
  call.selector = selector != nullptr ? selector : "";
  call.outOfOrder = OrderProblem(caller, selector);
  const size_t misbehavioursBefore = misbehaviours_.size();
  // A suite used without being held is reported once per outermost call.
  if (selectors_.empty()) reportedUnheld_.clear();
  Result answer;
  {
    CurrentScope scope(this);
    selectors_.push_back(call.selector);
    // Popped however the call ends.
    struct Pop {
      std::vector<std::string>& selectors;
      ~Pop() { selectors.pop_back(); }
    } pop{selectors_};
    answer = entry_(caller, selector, &message);
  }

  if (call.caller == caller::kAccess && call.selector == selector::kReload) {
    phase_ = PluginPhase::Reloaded;
  } else if (call.caller == caller::kAccess && call.selector == selector::kUnload) {
    phase_ = PluginPhase::Unloaded;
  }
  lastResult_ = answer;
  call.result = answer;
  if (misbehaviours_.size() > misbehavioursBefore) {
    call.misbehaviourCount = misbehaviours_.size() - misbehavioursBefore;
    call.firstMisbehaviour = misbehaviours_[misbehavioursBefore];
  }
  calls_.push_back(std::move(call));
  return answer;
}

std::string Host::OrderProblem(const char* caller, const char* selector) const {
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
  if (!selectors_.empty()) return "";
  if (phase_ == PluginPhase::Loaded) return "\"" + selectorText + "\" before \"Reload\"";
  if (phase_ == PluginPhase::Unloaded) return "\"" + selectorText + "\" after \"Unload\"";
  return "";
}

Result Host::Reload() { return Call(caller::kAccess, selector::kReload); }
Result Host::Unload() { return Call(caller::kAccess, selector::kUnload); }
Result Host::Startup() { return Call(caller::kInterface, selector::kStartup); }
Result Host::Shutdown() { return Call(caller::kInterface, selector::kShutdown); }
Result Host::About() { return Call(caller::kInterface, selector::kAbout); }

Result Host::DoIt(int32_t playOption, const Descriptor* descriptor) {
  const DescriptorRef incoming =
      descriptor != nullptr ? NewDescriptor(*descriptor, Owner::Host) : nullptr;
  ActionParameters parameters{playOption, 0, incoming};
  Result answer;
  try {
    answer = Call(caller::kPhotoshop, selector::kDoIt, &parameters);
  } catch (...) {
    if (incoming != nullptr) TakeDescriptor(incoming);
    throw;
  }
  lastRecordOption_ = parameters.recordInfo;

  const DescriptorRef left = parameters.descriptor;
  if (left != nullptr && left != incoming) {
    // Whatever the plug-in left there is the host's now.
    std::optional<Descriptor> taken = TakeDescriptor(left);
    if (!taken) {
      ReportMisbehaviour(
          "Do It", "left " + descriptors_.Problem(FromHandle(left)) + " in the action parameters");
    } else if (answer == result::kNoError) {
      recordings_.push_back(RecordedAction{identity_.event, std::move(*taken)});
    }
  } else if (left != nullptr && answer == result::kNoError) {
    if (const LiveDescriptor* same = FindDescriptor(left)) {
      recordings_.push_back(RecordedAction{identity_.event, same->value});
    }
  }
  if (incoming != nullptr) TakeDescriptor(incoming);
  return answer;
}

// --- Suites ------------------------------------------------------------------

void Host::RegisterSuite(std::string name, int32_t version, const void* table) {
  if (table == nullptr) throw std::invalid_argument("a suite needs a table: " + name);
  SuiteOffer& offer = suites_[std::make_pair(std::move(name), version)];
  offer.table = table;
}

const void* Host::FindSuite(std::string_view name, int32_t version) const {
  auto it = suites_.find(std::make_pair(std::string(name), version));
  return it == suites_.end() ? nullptr : it->second.table;
}

int64_t Host::AcquiredCount(std::string_view name, int32_t version) const {
  auto it = suites_.find(std::make_pair(std::string(name), version));
  return it == suites_.end() ? 0 : it->second.acquired;
}

BasicSuite* Host::Basic() const { return BasicSuiteTable(); }

Result Host::AcquireSuiteWork(const char* name, int32_t version, const void** suite) {
  if (name == nullptr || suite == nullptr) {
    ReportMisbehaviour("basic.AcquireSuite", "null name or suite address");
    return hostcode::kBadParameter;
  }
  auto offer = suites_.find(std::make_pair(std::string(name), version));
  if (auto refusal = refusals_.find(std::string_view(name)); refusal != refusals_.end()) {
    if (refusal->second.leaveValue && offer != suites_.end()) {
      *suite = offer->second.table;
      ++offer->second.acquired;
    }
    return refusal->second.code;
  }
  if (offer == suites_.end()) return hostcode::kSuiteNotFound;
  *suite = offer->second.table;
  ++offer->second.acquired;
  return result::kNoError;
}

Result Host::ReleaseSuiteWork(const char* name, int32_t version) {
  if (name == nullptr) {
    ReportMisbehaviour("basic.ReleaseSuite", "null name");
    return hostcode::kBadParameter;
  }
  auto offer = suites_.find(std::make_pair(std::string(name), version));
  if (offer == suites_.end() || offer->second.acquired <= 0) {
    ReportMisbehaviour("basic.ReleaseSuite",
                       "releases " + SuiteKey(name, version) + ", which it does not hold");
    return hostcode::kBadParameter;
  }
  --offer->second.acquired;
  return result::kNoError;
}

int32_t Host::IsEqualWork(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    ReportMisbehaviour("basic.IsEqual", "null string");
    return 0;
  }
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

Result Host::AllocateBlockWork(size_t size, void** block) {
  if (block == nullptr) {
    ReportMisbehaviour("basic.AllocateBlock", "null block address");
    return hostcode::kBadParameter;
  }
  const uint64_t index = ++allocationCount_;
  for (auto it = allocationFaults_.begin(); it != allocationFaults_.end(); ++it) {
    if (it->first == index) {
      const Result code = it->second;
      allocationFaults_.erase(it);
      return code;
    }
  }
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) return hostcode::kOutOfMemory;
  std::memset(memory, kFreshByte, size == 0 ? 1 : size);
  blocks_.emplace(memory, size);
  blockBytes_ += size;
  *block = memory;
  return result::kNoError;
}

Result Host::FreeBlockWork(void* block) {
  if (block == nullptr) return result::kNoError;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    ReportMisbehaviour("basic.FreeBlock", "frees " +
                                              HandleText(reinterpret_cast<uintptr_t>(block)) +
                                              ", which is not a live block of this host");
    return hostcode::kUnknownHandle;
  }
  std::memset(block, kFreedByte, it->second == 0 ? 1 : it->second);
  blockBytes_ -= it->second;
  blocks_.erase(it);
  std::free(block);
  return result::kNoError;
}

// --- Misbehaviour, log and faults ---------------------------------------------

void Host::ReportMisbehaviour(std::string where, std::string text) {
  Misbehaviour misbehaviour;
  misbehaviour.where = std::move(where);
  misbehaviour.text = std::move(text);
  misbehaviour.callIndex = callCount_;
  if (!selectors_.empty()) misbehaviour.during = selectors_.back();
  misbehaviours_.push_back(std::move(misbehaviour));
}

std::string Host::MisbehaviourSummary() const {
  if (misbehaviours_.empty()) return "";
  const Misbehaviour& first = misbehaviours_.front();
  std::string text;
  if (!first.during.empty()) text = "during \"" + first.during + "\": ";
  text += first.where + ": " + first.text;
  if (misbehaviours_.size() > 1) {
    text += " (and " + std::to_string(misbehaviours_.size() - 1) + " more)";
  }
  return text;
}

void Host::CheckSuiteHeld(std::string_view suite, std::string_view entry) {
  // The host's own suites log under short names; the other parts' suites
  // under the names they are offered by.
  static const std::map<std::string, std::string, std::less<>> kOfferedNames = {
      {suitename::kDescriptor, suite::kActionDescriptor},
      {suitename::kReference, suite::kActionReference},
      {suitename::kControl, suite::kActionControl},
      {suitename::kUIHooks, suite::kUIHooks},
  };
  auto offered = kOfferedNames.find(suite);
  const std::string name = offered != kOfferedNames.end() ? offered->second : std::string(suite);
  bool offeredAtAll = false;
  int64_t held = 0;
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
  ReportMisbehaviour(std::string(suite) + "." + std::string(entry), std::move(text));
}

SuiteCall Host::BeginCall(std::string_view suite, std::string_view entry, bool canFail) {
  SuiteCall call;
  call.index = ++callCount_;
  // Only the plug-in's calls are checked: tests call the tables directly too.
  if (!selectors_.empty() && suite != suitename::kBasic) CheckSuiteHeld(suite, entry);
  if (!canFail) return call;
  for (const EntryFault& fault : entryFaults_) {
    if (fault.suite == suite && fault.entry == entry) call.injected = fault.code;
  }
  for (auto it = callFaults_.begin(); it != callFaults_.end(); ++it) {
    if (it->first <= call.index) {
      call.injected = it->second;
      callFaults_.erase(it);
      break;
    }
  }
  return call;
}

void Host::AddLogRecord(CallRecord record) {
  if (logEnabled_) log_.push_back(std::move(record));
}

void Host::RefuseSuite(std::string name, Result code, bool leaveValue) {
  refusals_[std::move(name)] = Refusal{code, leaveValue};
}

void Host::FailAllocation(uint64_t k, Result code) {
  if (k == 0) throw std::invalid_argument("allocations are counted from 1");
  allocationFaults_.emplace_back(allocationCount_ + k, code);
}

void Host::FailCall(uint64_t k, Result code) {
  if (k == 0) throw std::invalid_argument("calls are counted from 1");
  callFaults_.emplace_back(callCount_ + k, code);
}

void Host::FailEntry(std::string suite, std::string entry, Result code) {
  entryFaults_.push_back(EntryFault{std::move(suite), std::move(entry), code});
}

void Host::ClearFaults() {
  refusals_.clear();
  allocationFaults_.clear();
  callFaults_.clear();
  entryFaults_.clear();
}

// --- Outstanding -------------------------------------------------------------

OutstandingReport Host::Outstanding() const {
  OutstandingReport report;
  report.blocks = blocks_.size();
  report.blockBytes = blockBytes_;
  report.descriptors =
      descriptors_.CountIf([](const LiveDescriptor& d) { return d.owner == Owner::Plugin; });
  report.references =
      references_.CountIf([](const LiveReference& r) { return r.owner == Owner::Plugin; });
  for (const auto& [key, offer] : suites_) {
    if (offer.acquired == 0) continue;
    report.suites += offer.acquired;
    report.suitesByName.emplace_back(SuiteKey(key.first, key.second), offer.acquired);
  }
  for (const auto& [id, source] : outstandingSources_) {
    report.others.emplace_back(source.first, source.second());
  }
  return report;
}

size_t Host::AddOutstandingSource(std::string name, std::function<size_t()> count) {
  const size_t id = nextSourceId_++;
  outstandingSources_.emplace(id, std::make_pair(std::move(name), std::move(count)));
  return id;
}

void Host::RemoveOutstandingSource(size_t id) { outstandingSources_.erase(id); }

// --- Handles -----------------------------------------------------------------

DescriptorRef Host::NewDescriptor(Descriptor value, Owner owner) {
  auto live = std::make_unique<LiveDescriptor>();
  live->value = std::move(value);
  live->owner = owner;
  return ToHandle<DescriptorRef>(descriptors_.Add(std::move(live)));
}

const LiveDescriptor* Host::FindDescriptor(DescriptorRef handle) const {
  return descriptors_.Find(FromHandle(handle));
}

std::optional<Descriptor> Host::TakeDescriptor(DescriptorRef handle) {
  std::unique_ptr<LiveDescriptor> live = descriptors_.Remove(FromHandle(handle));
  if (live == nullptr) return std::nullopt;
  return std::move(live->value);
}

ReferenceRef Host::NewReference(Reference value, Owner owner) {
  auto live = std::make_unique<LiveReference>();
  live->value = std::move(value);
  live->owner = owner;
  return ToHandle<ReferenceRef>(references_.Add(std::move(live)));
}

const LiveReference* Host::FindReference(ReferenceRef handle) const {
  return references_.Find(FromHandle(handle));
}

std::optional<Reference> Host::TakeReference(ReferenceRef handle) {
  std::unique_ptr<LiveReference> live = references_.Remove(FromHandle(handle));
  if (live == nullptr) return std::nullopt;
  return std::move(live->value);
}

std::string Host::HandleProblem(uintptr_t token, const std::string& kind) const {
  // A handle of the other kind is the likeliest mix-up: say so.
  if (kind == descriptors_.Kind()) {
    if (references_.State(token) == HandleState::Live) {
      return HandleText(token) + " is a reference, not a descriptor";
    }
    return descriptors_.Problem(token);
  }
  if (descriptors_.State(token) == HandleState::Live) {
    return HandleText(token) + " is a descriptor, not a reference";
  }
  return references_.Problem(token);
}

LiveDescriptor* Host::CheckDescriptor(std::string_view where, DescriptorRef handle) {
  LiveDescriptor* live = descriptors_.Find(FromHandle(handle));
  if (live == nullptr) {
    ReportMisbehaviour(std::string(where), HandleProblem(FromHandle(handle), descriptors_.Kind()));
  }
  return live;
}

LiveReference* Host::CheckReference(std::string_view where, ReferenceRef handle) {
  LiveReference* live = references_.Find(FromHandle(handle));
  if (live == nullptr) {
    ReportMisbehaviour(std::string(where), HandleProblem(FromHandle(handle), references_.Kind()));
  }
  return live;
}

// --- Descriptor and reference suites -------------------------------------------

Result Host::DescriptorMake(DescriptorRef* descriptor) {
  if (descriptor == nullptr) {
    ReportMisbehaviour("descriptor.Make", "null address");
    return hostcode::kBadParameter;
  }
  *descriptor = NewDescriptor({}, Owner::Plugin);
  return result::kNoError;
}

Result Host::DescriptorFree(DescriptorRef descriptor) {
  LiveDescriptor* live = CheckDescriptor("descriptor.Free", descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (live->owner != Owner::Plugin) {
    ReportMisbehaviour("descriptor.Free", "frees descriptor " + HandleText(FromHandle(descriptor)) +
                                              ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  descriptors_.Remove(FromHandle(descriptor));
  return result::kNoError;
}

Result Host::DescriptorHasKey(DescriptorRef descriptor, FourCC key, HostBool* hasKey) {
  LiveDescriptor* live = CheckDescriptor("descriptor.HasKey", descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (hasKey == nullptr) {
    ReportMisbehaviour("descriptor.HasKey", "null flag address");
    return hostcode::kBadParameter;
  }
  *hasKey = live->value.HasKey(key) ? 1 : 0;
  return result::kNoError;
}

Result Host::DescriptorPut(const char* entry, DescriptorRef descriptor, FourCC key,
                           EntryValue value) {
  LiveDescriptor* live = CheckDescriptor(std::string("descriptor.") + entry, descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (live->owner != Owner::Plugin) {
    // The descriptor the host passed in is the plug-in's to read, not to change.
    ReportMisbehaviour(
        std::string("descriptor.") + entry,
        "changes descriptor " + HandleText(FromHandle(descriptor)) + ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  live->value.Put(key, std::move(value));
  return result::kNoError;
}

Result Host::DescriptorGet(const char* entry, DescriptorRef descriptor, FourCC key, EntryType type,
                           const std::function<void(const EntryValue&)>& store) {
  LiveDescriptor* live = CheckDescriptor(std::string("descriptor.") + entry, descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  const DescriptorEntry* found = live->value.Find(key);
  if (found == nullptr) return hostcode::kNoSuchKey;
  const bool matches =
      found->Type() == type || (type == EntryType::Float && found->Type() == EntryType::UnitFloat);
  if (!matches) return hostcode::kWrongType;
  store(found->value);
  return result::kNoError;
}

Result Host::ReferenceMake(ReferenceRef* reference) {
  if (reference == nullptr) {
    ReportMisbehaviour("reference.Make", "null address");
    return hostcode::kBadParameter;
  }
  *reference = NewReference({}, Owner::Plugin);
  return result::kNoError;
}

Result Host::ReferenceFree(ReferenceRef reference) {
  LiveReference* live = CheckReference("reference.Free", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (live->owner != Owner::Plugin) {
    ReportMisbehaviour("reference.Free", "frees reference " + HandleText(FromHandle(reference)) +
                                             ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  references_.Remove(FromHandle(reference));
  return result::kNoError;
}

Result Host::ReferencePutEnumerated(ReferenceRef reference, FourCC desiredClass, FourCC type,
                                    FourCC value) {
  LiveReference* live = CheckReference("reference.PutEnumerated", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  live->value.PutEnumerated(desiredClass, type, value);
  return result::kNoError;
}

Result Host::UIHooksGetPluginValue(PluginRef plugin, StringRef* value) {
  if (plugin != pluginRef_) {
    ReportMisbehaviour("uihooks.GetPluginValue",
                       "unknown plug-in reference " + HandleText(FromHandle(plugin)));
    return hostcode::kUnknownHandle;
  }
  if (value == nullptr) {
    ReportMisbehaviour("uihooks.GetPluginValue", "null value address");
    return hostcode::kBadParameter;
  }
  *value = UIHooksValue();
  return result::kNoError;
}

}  // namespace tervane::host
