// The host's action services: action control, descriptors, references, the UI
// hooks, and the two suites that are acquired but never called. Each suite is
// a table of function pointers in entry order; entries the plug-in does not use
// are reserved slots, so that every used entry sits at its fixed position.
//
// The action control, descriptor and reference suites answer 16-bit codes
// (0 success; widen with WidenResult); the UI hooks answer 32-bit codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FourCC.h"
#include "Handles.h"
#include "Platform.h"
#include "Results.h"
#include "SuiteLayout.h"

namespace tervane {

using HostCode16 = int16_t;

// The procedure run with the document's history suspended; its answer is the
// run's result code.
using SuspendedProc = Result(TV_CALL*)(void* data);

// Action control suite, version 2.
//  1 Play(result address, event, descriptor, play option): runs the event with
//    the descriptor (owned by the caller, not changed). On 0, *result is a new
//    descriptor (or null) that the caller frees.
//  2 Get(result address, reference): on 0, *result is a new descriptor of the
//    referenced object's properties, freed by the caller; no such object: an
//    error code and *result null.
//  7 SuspendHistory(reference, procedure, data, name): runs procedure(data)
//    once before returning, on the calling thread; the referenced document's
//    changes form one history state, named by `name`, the string the UI hooks
//    gave; the caller still owns it afterwards. Answers the host's own code (a
//    refused reference: non-zero without calling the procedure).
struct ActionControlSuite {
  HostCode16(TV_CALL* Play)(DescriptorRef* result, FourCC event, DescriptorRef descriptor,
                            int32_t playOption);
  HostCode16(TV_CALL* Get)(DescriptorRef* result, ReferenceRef reference);
  ReservedEntry reserved3;
  ReservedEntry reserved4;
  ReservedEntry reserved5;
  ReservedEntry reserved6;
  HostCode16(TV_CALL* SuspendHistory)(ReferenceRef reference, SuspendedProc procedure, void* data,
                                      StringRef name);
};
static_assert(offsetof(ActionControlSuite, Play) == SuiteEntryOffset(1));
static_assert(offsetof(ActionControlSuite, Get) == SuiteEntryOffset(2));
static_assert(offsetof(ActionControlSuite, SuspendHistory) == SuiteEntryOffset(7));

// Action descriptor suite, version 2. A descriptor is a keyed collection of
// typed entries owned by whoever made it (Make) or received it from a Get or
// Play; Free releases it. Puts replace an entry of the same key. Gets answer
// an error code for a missing key or an entry of another type and then leave
// the outputs alone: GetFloat is for plain floats ('doub') and GetUnitFloat
// for unit floats ('UntF'), and neither is promised to convert the other, so
// a reader of a key that may hold either asks GetType first.
//  1 Make(address)            2 Free(descriptor)
//  3 GetType(d, key, type address): the stored type, 'doub', 'UntF', 'long',
//    'bool' or 'enum'; an error code for a missing key
//  5 HasKey(d, key, flag address): flag set to 1 when present
// 10 PutInteger(d, key, value)   12 PutUnitFloat(d, key, unit, value)
// 14 PutBoolean(d, key, value)   18 PutEnumerated(d, key, type, value)
// 23 GetInteger(d, key, address) 24 GetFloat(d, key, address)
// 25 GetUnitFloat(d, key, unit address, value address)
// 28 GetBoolean(d, key, address) 32 GetEnumerated(d, key, type address, value address)
struct ActionDescriptorSuite {
  HostCode16(TV_CALL* Make)(DescriptorRef* descriptor);
  HostCode16(TV_CALL* Free)(DescriptorRef descriptor);
  HostCode16(TV_CALL* GetType)(DescriptorRef descriptor, FourCC key, FourCC* type);
  ReservedEntry reserved4;
  HostCode16(TV_CALL* HasKey)(DescriptorRef descriptor, FourCC key, HostBool* hasKey);
  ReservedEntry reserved6;
  ReservedEntry reserved7;
  ReservedEntry reserved8;
  ReservedEntry reserved9;
  HostCode16(TV_CALL* PutInteger)(DescriptorRef descriptor, FourCC key, int32_t value);
  ReservedEntry reserved11;
  HostCode16(TV_CALL* PutUnitFloat)(DescriptorRef descriptor, FourCC key, FourCC unit,
                                    double value);
  ReservedEntry reserved13;
  HostCode16(TV_CALL* PutBoolean)(DescriptorRef descriptor, FourCC key, HostBool value);
  ReservedEntry reserved15;
  ReservedEntry reserved16;
  ReservedEntry reserved17;
  HostCode16(TV_CALL* PutEnumerated)(DescriptorRef descriptor, FourCC key, FourCC type,
                                     FourCC value);
  ReservedEntry reserved19;
  ReservedEntry reserved20;
  ReservedEntry reserved21;
  ReservedEntry reserved22;
  HostCode16(TV_CALL* GetInteger)(DescriptorRef descriptor, FourCC key, int32_t* value);
  HostCode16(TV_CALL* GetFloat)(DescriptorRef descriptor, FourCC key, double* value);
  HostCode16(TV_CALL* GetUnitFloat)(DescriptorRef descriptor, FourCC key, FourCC* unit,
                                    double* value);
  ReservedEntry reserved26;
  ReservedEntry reserved27;
  HostCode16(TV_CALL* GetBoolean)(DescriptorRef descriptor, FourCC key, HostBool* value);
  ReservedEntry reserved29;
  ReservedEntry reserved30;
  ReservedEntry reserved31;
  HostCode16(TV_CALL* GetEnumerated)(DescriptorRef descriptor, FourCC key, FourCC* type,
                                     FourCC* value);
};
static_assert(offsetof(ActionDescriptorSuite, Make) == SuiteEntryOffset(1));
static_assert(offsetof(ActionDescriptorSuite, Free) == SuiteEntryOffset(2));
static_assert(offsetof(ActionDescriptorSuite, GetType) == SuiteEntryOffset(3));
static_assert(offsetof(ActionDescriptorSuite, HasKey) == SuiteEntryOffset(5));
static_assert(offsetof(ActionDescriptorSuite, PutInteger) == SuiteEntryOffset(10));
static_assert(offsetof(ActionDescriptorSuite, PutUnitFloat) == SuiteEntryOffset(12));
static_assert(offsetof(ActionDescriptorSuite, PutBoolean) == SuiteEntryOffset(14));
static_assert(offsetof(ActionDescriptorSuite, PutEnumerated) == SuiteEntryOffset(18));
static_assert(offsetof(ActionDescriptorSuite, GetInteger) == SuiteEntryOffset(23));
static_assert(offsetof(ActionDescriptorSuite, GetFloat) == SuiteEntryOffset(24));
static_assert(offsetof(ActionDescriptorSuite, GetUnitFloat) == SuiteEntryOffset(25));
static_assert(offsetof(ActionDescriptorSuite, GetBoolean) == SuiteEntryOffset(28));
static_assert(offsetof(ActionDescriptorSuite, GetEnumerated) == SuiteEntryOffset(32));

// Action reference suite, version 2. A reference names an object of the
// host's model by its elements; the maker frees it.
//  1 Make(address)   2 Free(reference)
//  9 PutEnumerated(reference, class, type, value): with 'Dcmn', 'Ordn', 'Trgt'
//    the reference names the target (active) document.
struct ActionReferenceSuite {
  HostCode16(TV_CALL* Make)(ReferenceRef* reference);
  HostCode16(TV_CALL* Free)(ReferenceRef reference);
  ReservedEntry reserved3;
  ReservedEntry reserved4;
  ReservedEntry reserved5;
  ReservedEntry reserved6;
  ReservedEntry reserved7;
  ReservedEntry reserved8;
  HostCode16(TV_CALL* PutEnumerated)(ReferenceRef reference, FourCC desiredClass, FourCC type,
                                     FourCC value);
};
static_assert(offsetof(ActionReferenceSuite, Make) == SuiteEntryOffset(1));
static_assert(offsetof(ActionReferenceSuite, Free) == SuiteEntryOffset(2));
static_assert(offsetof(ActionReferenceSuite, PutEnumerated) == SuiteEntryOffset(9));

// UI hooks suite, version 1.
//  8 GetPluginValue(plug-in reference, name address): 0 and *name filled with
//    the plug-in's name as a new reference-counted string with one owner, the
//    caller. The plug-in hands it to SuspendHistory and releases it through
//    the string suite (StringSuite.h) right after, or on any way out before.
struct UIHooksSuite {
  ReservedEntry reserved1;
  ReservedEntry reserved2;
  ReservedEntry reserved3;
  ReservedEntry reserved4;
  ReservedEntry reserved5;
  ReservedEntry reserved6;
  ReservedEntry reserved7;
  Result(TV_CALL* GetPluginValue)(PluginRef plugin, StringRef* name);
};
static_assert(offsetof(UIHooksSuite, GetPluginValue) == SuiteEntryOffset(8));

// Acquired and released with the others; the plug-in calls none of their
// entries, so the table is opaque to it.
struct ActionListSuite {
  ReservedEntry reserved1;
};
struct HandleSuite {
  ReservedEntry reserved1;
};

}  // namespace tervane
