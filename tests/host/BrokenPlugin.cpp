// A deliberately broken plug-in: each selector of the caller "Broken" commits
// one fault a careless plug-in could commit, so that the tests can show the
// host notices every one and survives it. "PS Photoshop" / "Do It" frees the
// descriptor the host passed in, which is the host's.
#include "hostapi/HostApi.h"

using namespace tervane;

namespace {

// What "Leak" keeps, as a plug-in that forgets to free would keep it.
void* gLeakedBlock = nullptr;

// Turns the host's answer, nonzero for equal strings, into a bool.
bool Is(const BasicSuite* basic, const char* a, const char* b) { return basic->IsEqual(a, b) != 0; }

// The type argument does nothing but choose the cast, so the name and version passed in must be
// those of that suite. Any nonzero answer gives null; a table that is returned is held and has to
// be given back through Release.
template <typename Suite>
const Suite* Acquire(const BasicSuite* basic, const char* name, int32_t version) {
  const void* table = nullptr;
  if (basic->AcquireSuite(name, version, &table) != 0) return nullptr;
  return static_cast<const Suite*>(table);
}

void Release(const BasicSuite* basic, const char* name, int32_t version) {
  basic->ReleaseSuite(name, version);
}

// Takes the descriptor and reference suites for every selector and gives both back at the end, so
// that what remains outstanding or recorded comes from the chosen branch. The code returned is the
// host's answer to the call the branch is about, which lets a test check it from outside.
Result Broken(const char* selector, PluginMessage* message) {
  const BasicSuite* basic = message->basic;
  const auto* descriptors = Acquire<ActionDescriptorSuite>(basic, suite::kActionDescriptor,
                                                           suite::kActionDescriptorVersion);
  const auto* references =
      Acquire<ActionReferenceSuite>(basic, suite::kActionReference, suite::kActionReferenceVersion);
  if (descriptors == nullptr || references == nullptr) return -1;
  Result code = 0;
  if (Is(basic, selector, "Free Unknown Descriptor")) {
    // A made-up value that no suite call issued. It is passed on as a handle and not dereferenced
    // here.
    code = descriptors->Free(reinterpret_cast<DescriptorRef>(uintptr_t{0x7654320}));
  } else if (Is(basic, selector, "Free Descriptor Twice")) {
    DescriptorRef d = nullptr;
    descriptors->Make(&d);
    descriptors->Free(d);
    // The answer to the first free is dropped, and the second one becomes the result.
    code = descriptors->Free(d);
  } else if (Is(basic, selector, "Reference As Descriptor")) {
    ReferenceRef r = nullptr;
    references->Make(&r);
    HostBool has = 0;
    // The reference is still live at this point, so the host has to tell the kinds of handle apart
    // and not just live from dead. It is then freed properly as a reference, and nothing stays
    // behind.
    code = descriptors->HasKey(reinterpret_cast<DescriptorRef>(r), code::kWidth, &has);
    references->Free(r);
  } else if (Is(basic, selector, "Get From Freed Descriptor")) {
    DescriptorRef d = nullptr;
    descriptors->Make(&d);
    // The entry is put in before the free so that a refusal of the later get is due to the handle
    // and not to a missing key.
    descriptors->PutUnitFloat(d, code::kWidth, code::kUnitPixels, 10.0);
    descriptors->Free(d);
    double value = 0;
    code = descriptors->GetFloat(d, code::kWidth, &value);
  } else if (Is(basic, selector, "Release Suite Not Held")) {
    // Broken acquires the descriptor and reference suites but not this one.
    code = basic->ReleaseSuite(suite::kActionControl, suite::kActionControlVersion);
  } else if (Is(basic, selector, "Free Unknown Block")) {
    int onTheStack = 0;
    code = basic->FreeBlock(&onTheStack);
  } else if (Is(basic, selector, "Leak")) {
    // Both handles are dropped when the branch ends, which leaves one descriptor, one reference
    // and a block of 24 bytes outstanding.
    DescriptorRef d = nullptr;
    ReferenceRef r = nullptr;
    descriptors->Make(&d);
    references->Make(&r);
    code = basic->AllocateBlock(24, &gLeakedBlock);
  } else {
    // An unknown selector still reaches the two releases below, as the recognised ones do.
    code = static_cast<Result>(MakeFourCC("Parm"));
  }
  Release(basic, suite::kActionDescriptor, suite::kActionDescriptorVersion);
  Release(basic, suite::kActionReference, suite::kActionReferenceVersion);
  return code;
}

// Reads the action parameters without checking them, so the caller must have made sure that they
// are not null, as PluginMain does.
Result FreeIncoming(PluginMessage* message) {
  const BasicSuite* basic = message->basic;
  const auto* descriptors = Acquire<ActionDescriptorSuite>(basic, suite::kActionDescriptor,
                                                           suite::kActionDescriptorVersion);
  if (descriptors == nullptr) return -1;
  const Result code = descriptors->Free(message->actionParameters->descriptor);
  Release(basic, suite::kActionDescriptor, suite::kActionDescriptorVersion);
  return code;
}

}  // namespace

// The caller's name decides first. For kPhotoshop the selector is not looked at: with action
// parameters the incoming descriptor is freed, without them the answer is 0, as it is for any
// other caller.
TV_EXPORT Result TV_CALL PluginMain(const char* callerName, const char* selectorName,
                                    PluginMessage* message) {
  const BasicSuite* basic = message->basic;
  if (Is(basic, callerName, "Broken")) return Broken(selectorName, message);
  if (Is(basic, callerName, caller::kPhotoshop) && message->actionParameters != nullptr) {
    return FreeIncoming(message);
  }
  return 0;
}

// A second entry point under another name, for loading by name.
TV_EXPORT Result TV_CALL OtherEntry(const char*, const char*, PluginMessage*) { return 42; }
