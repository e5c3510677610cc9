// What the plug-in holds of the host's: memory blocks, and the descriptors
// and references behind the handles it is given. Every handle it passes in is
// looked up among the live objects of its kind first; an unknown, freed or
// foreign one is reported as misbehaviour and answered with an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/core/Descriptor.h"
#include "host/core/HandleRegistry.h"
#include "host/core/HostDiagnostics.h"
#include "hostapi/HostApi.h"

namespace tervane::host {

// Handed: the descriptor "Do It" hands in, which the plug-in may read, and
// frees when it replaces it, but does not change.
enum class Owner { Plugin, Host, Handed };

// A live descriptor or reference behind a handle.
struct LiveDescriptor {
  Descriptor value;
  Owner owner = Owner::Plugin;
  // The plug-in asked to free it, whether or not the host took it back.
  bool freeRequested = false;
};
struct LiveReference {
  Reference value;
  Owner owner = Owner::Plugin;
};
// A counted string the host handed the plug-in (its name, from the UI hooks).
struct LiveString {
  std::string text;
  int64_t owners = 1;
  uint64_t run = 0;      // the plug-in call it was handed out in
  int64_t requests = 0;  // releases asked for, refused ones too
  int64_t released = 0;  // releases the host made
};

class ActionObjects {
 public:
  explicit ActionObjects(HostDiagnostics& diagnostics) : diagnostics_(diagnostics) {}
  ~ActionObjects() = default;
  ActionObjects(const ActionObjects&) = delete;
  ActionObjects& operator=(const ActionObjects&) = delete;

  // --- Memory blocks --------------------------------------------------------
  Result AllocateBlock(size_t size, void** block);
  Result FreeBlock(void* block);
  // Frees every block still held.
  void FreeAllBlocks();

  // --- Descriptors and references -------------------------------------------
  DescriptorRef NewDescriptor(Descriptor value = {}, Owner owner = Owner::Host);
  // The live object, or null (nothing is reported).
  const LiveDescriptor* FindDescriptor(DescriptorRef handle) const;
  // Takes the descriptor out of the registry, whoever owns it; nullopt when
  // the handle is not live.
  std::optional<Descriptor> TakeDescriptor(DescriptorRef handle);
  // A descriptor of the host's (the one "Do It" handed in) that is left with
  // the plug-in: it counts as the plug-in's from now on.
  void GiveToPlugin(DescriptorRef handle);
  ReferenceRef NewReference(Reference value = {}, Owner owner = Owner::Host);
  const LiveReference* FindReference(ReferenceRef handle) const;
  std::optional<Reference> TakeReference(ReferenceRef handle);
  // What is wrong with a descriptor handle, for a message.
  std::string DescriptorProblem(DescriptorRef handle) const;

  // The live object behind a handle the plug-in passed to `where`, or null
  // with the misbehaviour reported.
  LiveDescriptor* CheckDescriptor(std::string_view where, DescriptorRef handle);
  LiveReference* CheckReference(std::string_view where, ReferenceRef handle);

  // --- Counted strings --------------------------------------------------------
  // A new string with one owner, the plug-in, handed out in plug-in call `run`.
  StringRef NewString(std::string text, uint64_t run);
  const LiveString* FindString(StringRef handle) const;
  // The end of plug-in call `run`: a string handed out in it that the
  // plug-in still holds without having asked to release it is a finding, and
  // stays outstanding. A host that does not offer the string suite leaves
  // the plug-in no way to release it: then the host takes it back.
  void EndOfRun(uint64_t run, bool stringSuiteOffered);

  // Notes, before a fault may refuse the call, that the plug-in asked to free
  // a descriptor or release a string: a plug-in that asked has done its part
  // even when the host did not take the object back.
  void NoteFreeRequest(DescriptorRef handle) noexcept;
  void NoteReleaseRequest(StringRef handle) noexcept;

  // Blocks, and the plug-in's own descriptors, references and strings, into
  // the report.
  void Count(OutstandingReport& report) const;

  // --- The work of the descriptor and reference suites' entries ----------------
  Result DescriptorMake(DescriptorRef* descriptor);
  Result DescriptorFree(DescriptorRef descriptor);
  Result DescriptorHasKey(DescriptorRef descriptor, FourCC key, HostBool* hasKey);
  Result DescriptorPut(const char* entry, DescriptorRef descriptor, FourCC key, EntryValue value);
  Result DescriptorGetType(DescriptorRef descriptor, FourCC key, FourCC* type);
  Result DescriptorGet(const char* entry, DescriptorRef descriptor, FourCC key, EntryType type,
                       const std::function<void(const EntryValue&)>& store);
  Result StringAddRef(StringRef string);
  Result StringRelease(StringRef string);
  Result ReferenceMake(ReferenceRef* reference);
  Result ReferenceFree(ReferenceRef reference);
  Result ReferencePutEnumerated(ReferenceRef reference, FourCC desiredClass, FourCC type,
                                FourCC value);

 private:
  HostDiagnostics& diagnostics_;
  std::unordered_map<void*, size_t> blocks_;
  size_t blockBytes_ = 0;
  HandleRegistry<LiveDescriptor> descriptors_{HandleKind::Descriptor};
  HandleRegistry<LiveReference> references_{HandleKind::Reference};
  HandleRegistry<LiveString> strings_{HandleKind::String};
};

}  // namespace tervane::host
