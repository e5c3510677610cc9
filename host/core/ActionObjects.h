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

enum class Owner { Plugin, Host };

// A live descriptor or reference behind a handle.
struct LiveDescriptor {
  Descriptor value;
  Owner owner = Owner::Plugin;
};
struct LiveReference {
  Reference value;
  Owner owner = Owner::Plugin;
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
  ReferenceRef NewReference(Reference value = {}, Owner owner = Owner::Host);
  const LiveReference* FindReference(ReferenceRef handle) const;
  std::optional<Reference> TakeReference(ReferenceRef handle);
  // What is wrong with a descriptor handle, for a message.
  std::string DescriptorProblem(DescriptorRef handle) const;

  // The live object behind a handle the plug-in passed to `where`, or null
  // with the misbehaviour reported.
  LiveDescriptor* CheckDescriptor(std::string_view where, DescriptorRef handle);
  LiveReference* CheckReference(std::string_view where, ReferenceRef handle);

  // Blocks, and the plug-in's own descriptors and references, into the report.
  void Count(OutstandingReport& report) const;

  // --- The work of the descriptor and reference suites' entries ----------------
  Result DescriptorMake(DescriptorRef* descriptor);
  Result DescriptorFree(DescriptorRef descriptor);
  Result DescriptorHasKey(DescriptorRef descriptor, FourCC key, HostBool* hasKey);
  Result DescriptorPut(const char* entry, DescriptorRef descriptor, FourCC key, EntryValue value);
  Result DescriptorGetType(DescriptorRef descriptor, FourCC key, FourCC* type);
  Result DescriptorGet(const char* entry, DescriptorRef descriptor, FourCC key, EntryType type,
                       const std::function<void(const EntryValue&)>& store);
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
};

}  // namespace tervane::host
