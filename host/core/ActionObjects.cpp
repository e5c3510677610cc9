/*
 * Keeps account of what the plug-in holds of the host's and does the work behind the suite entries
 * that create, read, change and free it. Memory blocks are tracked by address with their sizes;
 * descriptors, references and counted strings live in registries that own them and give out
 * handles. An entry first looks its handle up, and a bad one is reported to the diagnostics and
 * answered with an error code, never dereferenced. Owners and release counts decide what the
 * plug-in may do with an object and what Count lists as outstanding.
 */
#include "host/core/ActionObjects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tervane::host {

namespace {
// Fresh blocks and freed blocks get these patterns, so that a plug-in that
// relies on zeroed memory, or reads a block after freeing it, shows it.
constexpr unsigned char kFreshByte = 0xCD;
constexpr unsigned char kFreedByte = 0xDD;
}  // namespace

// --- Memory blocks -----------------------------------------------------------

Result ActionObjects::AllocateBlock(size_t size, void** block) {
  if (block == nullptr) {
    diagnostics_.ReportMisbehaviour("basic.AllocateBlock", "null block address");
    return hostcode::kBadParameter;
  }
  // An injected fault is answered before any memory is taken, so the caller's pointer stays
  // unwritten and there is nothing to undo. The null check comes first, so a call without an
  // address is not counted as an allocation.
  if (const std::optional<Result> fault = diagnostics_.CountAllocation()) return *fault;
  // malloc(0) may return null, which would look like running out of memory. An empty block
  // therefore gets one real byte and an address of its own, while its recorded size stays 0.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) return hostcode::kOutOfMemory;
  std::memset(memory, kFreshByte, size == 0 ? 1 : size);
  blocks_.emplace(memory, size);
  blockBytes_ += size;
  *block = memory;
  return result::kNoError;
}

Result ActionObjects::FreeBlock(void* block) {
  // Like free, freeing null does nothing and is not misbehaviour.
  if (block == nullptr) return result::kNoError;
  // Only the address is compared, so a foreign or already freed pointer is reported without its
  // memory being touched.
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    diagnostics_.ReportMisbehaviour("basic.FreeBlock",
                                    "frees " + HandleText(reinterpret_cast<uintptr_t>(block)) +
                                        ", which is not a live block of this host");
    return hostcode::kUnknownHandle;
  }
  // The pattern has to be written while the memory is still ours, and the size read before the
  // erase below invalidates the iterator.
  std::memset(block, kFreedByte, it->second == 0 ? 1 : it->second);
  blockBytes_ -= it->second;
  blocks_.erase(it);
  std::free(block);
  return result::kNoError;
}

// Reports nothing and writes no freed pattern. The map holds dangling addresses until it is
// cleared, so nothing may look a block up in between.
void ActionObjects::FreeAllBlocks() {
  for (auto& [block, size] : blocks_) std::free(block);
  blocks_.clear();
  blockBytes_ = 0;
}

void ActionObjects::Count(OutstandingReport& report) const {
  report.blocks = blocks_.size();
  report.blockBytes = blockBytes_;
  // Only objects owned by the plug-in count. One marked Host or Handed is left out until
  // GiveToPlugin changes its owner, whereas every live string counts, since strings are only made
  // for the plug-in.
  report.descriptors =
      descriptors_.CountIf([](const LiveDescriptor& d) { return d.owner == Owner::Plugin; });
  report.references =
      references_.CountIf([](const LiveReference& r) { return r.owner == Owner::Plugin; });
  report.strings = strings_.Count();
}

// --- Handles -----------------------------------------------------------------

DescriptorRef ActionObjects::NewDescriptor(Descriptor value, Owner owner) {
  auto live = std::make_unique<LiveDescriptor>();
  live->value = std::move(value);
  live->owner = owner;
  // The registry takes ownership of the object; the caller gets only a handle, which stops
  // resolving once the object is removed.
  return ToHandle<DescriptorRef>(descriptors_.Add(std::move(live)));
}

const LiveDescriptor* ActionObjects::FindDescriptor(DescriptorRef handle) const {
  return descriptors_.Find(FromHandle(handle));
}

std::optional<Descriptor> ActionObjects::TakeDescriptor(DescriptorRef handle) {
  // Remove hands ownership back, so the value can be moved out before the emptied object is
  // destroyed on return. A second take of the same handle gives nullopt.
  std::unique_ptr<LiveDescriptor> live = descriptors_.Remove(FromHandle(handle));
  if (live == nullptr) return std::nullopt;
  return std::move(live->value);
}

void ActionObjects::GiveToPlugin(DescriptorRef handle) {
  // A handle that is no longer live is passed over without a report.
  if (LiveDescriptor* live = descriptors_.Find(FromHandle(handle))) live->owner = Owner::Plugin;
}

ReferenceRef ActionObjects::NewReference(Reference value, Owner owner) {
  auto live = std::make_unique<LiveReference>();
  live->value = std::move(value);
  live->owner = owner;
  return ToHandle<ReferenceRef>(references_.Add(std::move(live)));
}

const LiveReference* ActionObjects::FindReference(ReferenceRef handle) const {
  return references_.Find(FromHandle(handle));
}

std::optional<Reference> ActionObjects::TakeReference(ReferenceRef handle) {
  std::unique_ptr<LiveReference> live = references_.Remove(FromHandle(handle));
  if (live == nullptr) return std::nullopt;
  return std::move(live->value);
}

std::string ActionObjects::DescriptorProblem(DescriptorRef handle) const {
  return descriptors_.Problem(FromHandle(handle));
}

// The pointer returned still belongs to the registry and is good only until the object is removed,
// so callers use it within the call and do not keep it.
LiveDescriptor* ActionObjects::CheckDescriptor(std::string_view where, DescriptorRef handle) {
  LiveDescriptor* live = descriptors_.Find(FromHandle(handle));
  if (live == nullptr) {
    diagnostics_.ReportMisbehaviour(std::string(where), descriptors_.Problem(FromHandle(handle)));
  }
  return live;
}

LiveReference* ActionObjects::CheckReference(std::string_view where, ReferenceRef handle) {
  LiveReference* live = references_.Find(FromHandle(handle));
  if (live == nullptr) {
    diagnostics_.ReportMisbehaviour(std::string(where), references_.Problem(FromHandle(handle)));
  }
  return live;
}

// --- Descriptor and reference suites -------------------------------------------

Result ActionObjects::DescriptorMake(DescriptorRef* descriptor) {
  if (descriptor == nullptr) {
    diagnostics_.ReportMisbehaviour("descriptor.Make", "null address");
    return hostcode::kBadParameter;
  }
  *descriptor = NewDescriptor({}, Owner::Plugin);
  return result::kNoError;
}

Result ActionObjects::DescriptorFree(DescriptorRef descriptor) {
  LiveDescriptor* live = CheckDescriptor("descriptor.Free", descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  // The descriptor "Do It" hands in is the plug-in's to free (the action
  // system checks that it then replaces it).
  if (live->owner == Owner::Host) {
    diagnostics_.ReportMisbehaviour(
        "descriptor.Free",
        "frees descriptor " + HandleText(FromHandle(descriptor)) + ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  descriptors_.Remove(FromHandle(descriptor));
  return result::kNoError;
}

// The flag is written only on success; an absent key is a normal answer of 0, not an error.
Result ActionObjects::DescriptorHasKey(DescriptorRef descriptor, FourCC key, HostBool* hasKey) {
  LiveDescriptor* live = CheckDescriptor("descriptor.HasKey", descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (hasKey == nullptr) {
    diagnostics_.ReportMisbehaviour("descriptor.HasKey", "null flag address");
    return hostcode::kBadParameter;
  }
  *hasKey = live->value.HasKey(key) ? 1 : 0;
  return result::kNoError;
}

// Shared by the typed put entries: `entry` completes the suite name in a report, and the value
// arrives already wrapped in its type.
Result ActionObjects::DescriptorPut(const char* entry, DescriptorRef descriptor, FourCC key,
                                    EntryValue value) {
  LiveDescriptor* live = CheckDescriptor(std::string("descriptor.") + entry, descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  // Stricter than DescriptorFree: a Handed descriptor may be freed but not changed, so anything
  // not owned by the plug-in is refused.
  if (live->owner != Owner::Plugin) {
    // The descriptor the host passed in is the plug-in's to read, not to change.
    diagnostics_.ReportMisbehaviour(
        std::string("descriptor.") + entry,
        "changes descriptor " + HandleText(FromHandle(descriptor)) + ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  live->value.Put(key, std::move(value));
  return result::kNoError;
}

// Shared by the typed getters. `store` runs only when the key exists with exactly the type asked
// for, so on any error the caller's output is untouched, and `store` may rely on the type when it
// unpacks the value.
Result ActionObjects::DescriptorGet(const char* entry, DescriptorRef descriptor, FourCC key,
                                    EntryType type,
                                    const std::function<void(const EntryValue&)>& store) {
  LiveDescriptor* live = CheckDescriptor(std::string("descriptor.") + entry, descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  const DescriptorEntry* found = live->value.Find(key);
  // A missing key or another type is an ordinary answer that a plug-in may probe for, so it gets a
  // code but no misbehaviour report.
  if (found == nullptr) return hostcode::kNoSuchKey;
  // As strict as the kit's strictest reading: no getter converts, so a
  // plain-float get of a unit float is refused like any other type.
  if (found->Type() != type) return hostcode::kWrongType;
  store(found->value);
  return result::kNoError;
}

Result ActionObjects::DescriptorGetType(DescriptorRef descriptor, FourCC key, FourCC* type) {
  LiveDescriptor* live = CheckDescriptor("descriptor.GetType", descriptor);
  if (live == nullptr) return hostcode::kUnknownHandle;
  if (type == nullptr) {
    diagnostics_.ReportMisbehaviour("descriptor.GetType", "null type address");
    return hostcode::kBadParameter;
  }
  const DescriptorEntry* found = live->value.Find(key);
  if (found == nullptr) return hostcode::kNoSuchKey;
  // Each entry type needs its case here: without one the call would return kNoError and leave the
  // caller's type unwritten.
  switch (found->Type()) {
    case EntryType::Integer:
      *type = code::kTypeLong;
      break;
    case EntryType::Float:
      *type = code::kTypeDouble;
      break;
    case EntryType::UnitFloat:
      *type = code::kTypeUnitFloat;
      break;
    case EntryType::Boolean:
      *type = code::kTypeBoolean;
      break;
    case EntryType::Enumerated:
      *type = code::kTypeEnumerated;
      break;
  }
  return result::kNoError;
}

// --- Counted strings -----------------------------------------------------------

StringRef ActionObjects::NewString(std::string text, uint64_t run) {
  // A new string starts with one owner, so a single release removes it unless the plug-in adds
  // references.
  auto live = std::make_unique<LiveString>();
  live->text = std::move(text);
  live->run = run;
  return ToHandle<StringRef>(strings_.Add(std::move(live)));
}

const LiveString* ActionObjects::FindString(StringRef handle) const {
  return strings_.Find(FromHandle(handle));
}

void ActionObjects::EndOfRun(uint64_t run, bool stringSuiteOffered) {
  // Handles are gathered first and removed after the walk, so the registry does not change while
  // ForEach is going through it.
  std::vector<uintptr_t> taken;
  strings_.ForEach([&](uintptr_t token, const LiveString& live) {
    // More requests than releases means the host refused one, so the plug-in is not blamed: asked
    // once and refused gives 1 > 0 and is skipped. With an extra reference and one release done, 1
    // > 1 is false and the string is reported. This relies on NoteReleaseRequest being called for
    // each release asked for.
    if (live.run != run || live.requests > live.released) return;
    if (!stringSuiteOffered) {
      taken.push_back(token);
      return;
    }
    // The string is reported but not removed, so Count still lists it as outstanding.
    diagnostics_.ReportMisbehaviour(
        "uihooks.GetPluginValue",
        "the plug-in's name, string " + HandleText(token) + " \"" + live.text +
            "\", is not released by the end of the call that got it: it is the caller's to "
            "release through the string suite");
  });
  for (uintptr_t token : taken) strings_.Remove(token);
}

void ActionObjects::NoteFreeRequest(DescriptorRef handle) noexcept {
  // Only sets a mark; the descriptor stays live and its owner unchanged. A dead handle is ignored
  // here because reporting it is left to DescriptorFree.
  if (LiveDescriptor* live = descriptors_.Find(FromHandle(handle))) live->freeRequested = true;
}

void ActionObjects::NoteReleaseRequest(StringRef handle) noexcept {
  // Kept apart from `released`, which grows only when StringRelease really runs; EndOfRun compares
  // the two.
  if (LiveString* live = strings_.Find(FromHandle(handle))) ++live->requests;
}

Result ActionObjects::StringAddRef(StringRef string) {
  LiveString* live = strings_.Find(FromHandle(string));
  if (live == nullptr) {
    diagnostics_.ReportMisbehaviour("string.AddRef", strings_.Problem(FromHandle(string)));
    return hostcode::kUnknownHandle;
  }
  ++live->owners;
  return result::kNoError;
}

Result ActionObjects::StringRelease(StringRef string) {
  LiveString* live = strings_.Find(FromHandle(string));
  if (live == nullptr) {
    // Released more often than it was held, or never one of this host's.
    diagnostics_.ReportMisbehaviour("string.Release", strings_.Problem(FromHandle(string)));
    return hostcode::kUnknownHandle;
  }
  // Counted before the owners are tested, because Remove destroys the object `live` points to.
  // With two owners the first release leaves the string live, the second removes it, and a third
  // finds no live string and is reported.
  ++live->released;
  if (--live->owners == 0) strings_.Remove(FromHandle(string));
  return result::kNoError;
}

Result ActionObjects::ReferenceMake(ReferenceRef* reference) {
  if (reference == nullptr) {
    diagnostics_.ReportMisbehaviour("reference.Make", "null address");
    return hostcode::kBadParameter;
  }
  *reference = NewReference({}, Owner::Plugin);
  return result::kNoError;
}

Result ActionObjects::ReferenceFree(ReferenceRef reference) {
  LiveReference* live = CheckReference("reference.Free", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  // Unlike DescriptorFree, this accepts nothing but the plug-in's own references; Handed is
  // refused as well as Host.
  if (live->owner != Owner::Plugin) {
    diagnostics_.ReportMisbehaviour(
        "reference.Free",
        "frees reference " + HandleText(FromHandle(reference)) + ", which belongs to the host");
    return hostcode::kNotOwner;
  }
  references_.Remove(FromHandle(reference));
  return result::kNoError;
}

Result ActionObjects::ReferencePutEnumerated(ReferenceRef reference, FourCC desiredClass,
                                             FourCC type, FourCC value) {
  LiveReference* live = CheckReference("reference.PutEnumerated", reference);
  if (live == nullptr) return hostcode::kUnknownHandle;
  // Changes the live reference in place, so the plug-in goes on using the same handle.
  live->value.PutEnumerated(desiredClass, type, value);
  return result::kNoError;
}

}  // namespace tervane::host
