// The entries of the host's own suites: each counts and logs its call through
// RunEntry and leaves the work to the current host.
#include "host/core/SuiteTables.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "host/core/Host.h"
#include "host/core/SuiteCall.h"

namespace tervane::host {

// The overload set turns one argument into its log text, and the static type alone picks the form.
// An entry wraps a FourCC in Code to land here and have it written by FourCCString instead of by
// whatever overload its plain type would match.
std::string ArgText(Code value) { return FourCCString(value.value); }
std::string ArgText(int32_t value) { return std::to_string(value); }
std::string ArgText(uint32_t value) { return std::to_string(value); }
std::string ArgText(int64_t value) { return std::to_string(value); }
std::string ArgText(uint64_t value) { return std::to_string(value); }
std::string ArgText(double value) { return ExactText(value); }
std::string ArgText(float value) { return ExactText(static_cast<double>(value)); }
// Data pointers do not end up here, although a pointer converts to bool: the language ranks the
// conversion to const void* higher. A function pointer has no such conversion and would be logged
// as true, so an entry that takes one must cast it first.
std::string ArgText(bool value) { return value ? "true" : "false"; }
// Reads the text up to its terminator, so a non-null argument must be a terminated string. Null is
// written without quotes, which keeps it apart from the text "null"; quotes inside the text are
// not escaped.
std::string ArgText(const char* text) {
  if (text == nullptr) return "null";
  return std::string("\"") + text + "\"";
}
// Takes the other data pointers, output arguments among them. Only the address is used and the
// target is never read, so the text can be made whether or not the target has been written.
std::string ArgText(const void* pointer) {
  if (pointer == nullptr) return "null";
  return HandleText(reinterpret_cast<uintptr_t>(pointer));
}

namespace {

// The 16-bit suites answer this when the host itself fails.
constexpr HostCode16 kFailure16 = static_cast<HostCode16>(hostcode::kHostFailure);

// --- Basic suite -------------------------------------------------------------

Result TV_CALL AcquireSuite(const char* name, int32_t version, const void** suite) noexcept {
  // The pattern of every entry: the template argument is the answer type, then come the names for
  // the log, the answer of a failing host, a lambda that makes the argument text and a lambda that
  // does the work. Both lambdas capture the parameters by reference, so neither may be kept beyond
  // this call. The entry is noexcept, so an exception that got past RunEntry would end the process
  // instead of reaching the plug-in.
  return RunEntry<Result>(
      suitename::kBasic, "AcquireSuite", hostcode::kHostFailure,
      [&] { return Args("name", name, "version", version, "suite", suite); },
      [&](Host& host) { return host.Lifecycle().AcquireSuite(name, version, suite); });
}

// No suite pointer is passed: the name and version are all the host gets to tell which acquisition
// is handed back, so they have to be the ones given to AcquireSuite.
Result TV_CALL ReleaseSuite(const char* name, int32_t version) noexcept {
  return RunEntry<Result>(
      suitename::kBasic, "ReleaseSuite", hostcode::kHostFailure,
      [&] { return Args("name", name, "version", version); },
      [&](Host& host) { return host.Lifecycle().ReleaseSuite(name, version); });
}

// The answer is a truth value and not a result code, so the fallback is an ordinary answer too: a
// caller cannot tell a failing host from two different strings.
int32_t TV_CALL IsEqual(const char* a, const char* b) noexcept {
  // A failing host answers "not equal".
  return RunEntry<int32_t>(
      suitename::kBasic, "IsEqual", 0, [&] { return Args("a", a, "b", b); },
      [&](Host& host) { return host.Lifecycle().IsEqual(a, b); });
}

Result TV_CALL AllocateBlock(size_t size, void** block) noexcept {
  // The cast names one overload of ArgText. On some platforms size_t is a type distinct from both
  // uint32_t and uint64_t, and the plain call would then be ambiguous.
  return RunEntry<Result>(
      suitename::kBasic, "AllocateBlock", hostcode::kHostFailure,
      [&] { return Args("size", static_cast<uint64_t>(size), "block", block); },
      [&](Host& host) { return host.Objects().AllocateBlock(size, block); });
}

// Goes to the same Objects() as AllocateBlock, so the host sees both ends of a block's life.
Result TV_CALL FreeBlock(void* block) noexcept {
  return RunEntry<Result>(
      suitename::kBasic, "FreeBlock", hostcode::kHostFailure, [&] { return Args("block", block); },
      [&](Host& host) { return host.Objects().FreeBlock(block); });
}

// The plug-in's message record holds a non-const pointer; the table is never
// written.
BasicSuite gBasicSuite = {AcquireSuite, ReleaseSuite, IsEqual, AllocateBlock, FreeBlock};

// --- Descriptor suite --------------------------------------------------------

HostCode16 TV_CALL DescriptorMake(DescriptorRef* descriptor) noexcept {
  // The argument is the place for the new handle and not a handle itself, so the log shows it
  // under "address".
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "Make", kFailure16, [&] { return Args("address", descriptor); },
      [&](Host& host) { return host.Objects().DescriptorMake(descriptor); });
}

// Works in two steps. The request is noted outside RunEntry, because a fault that refuses the call
// skips the work lambda, and only then is the free itself tried. Moving the note into the lambda
// would lose the refused requests. Without a current host there is nothing to note it on, and the
// call goes straight to RunEntry.
HostCode16 TV_CALL DescriptorFree(DescriptorRef descriptor) noexcept {
  // Asked for even when a fault refuses it (ActionObjects::NoteFreeRequest).
  if (Host* host = Host::Current()) host->Objects().NoteFreeRequest(descriptor);
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "Free", kFailure16, [&] { return Args("d", descriptor); },
      [&](Host& host) { return host.Objects().DescriptorFree(descriptor); });
}

HostCode16 TV_CALL DescriptorHasKey(DescriptorRef descriptor, FourCC key,
                                    HostBool* hasKey) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "HasKey", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "flag", hasKey); },
      [&](Host& host) { return host.Objects().DescriptorHasKey(descriptor, key, hasKey); });
}

// The Put entries share DescriptorPut and differ in the EntryValue they build. The alternative
// chosen here is the type the entry is held under, and the matching Get entry asks for that type
// by its EntryType. The entry name is given twice, to RunEntry for the call and to DescriptorPut
// for the work, and the two should stay equal.
HostCode16 TV_CALL DescriptorPutInteger(DescriptorRef descriptor, FourCC key,
                                        int32_t value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "PutInteger", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorPut("PutInteger", descriptor, key, EntryValue{value});
      });
}

// Unit and number travel as one UnitFloatValue, so DescriptorGetUnitFloat can hand both back from
// a single entry. The value is not converted to another unit here.
HostCode16 TV_CALL DescriptorPutUnitFloat(DescriptorRef descriptor, FourCC key, FourCC unit,
                                          double value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "PutUnitFloat", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "unit", Code{unit}, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorPut("PutUnitFloat", descriptor, key,
                                            EntryValue{UnitFloatValue{unit, value}});
      });
}

HostCode16 TV_CALL DescriptorPutBoolean(DescriptorRef descriptor, FourCC key,
                                        HostBool value) noexcept {
  // The cast logs the number the plug-in passed, not its truth value: a 2 shows up in the log as
  // 2, although it is stored as true.
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "PutBoolean", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "value", static_cast<int32_t>(value)); },
      [&](Host& host) {
        // The comparison yields a real bool, which selects the Boolean alternative of EntryValue;
        // the raw HostBool could select a numeric one. Any non-zero value counts as true, so a 2
        // put here is read back by DescriptorGetBoolean as 1.
        return host.Objects().DescriptorPut("PutBoolean", descriptor, key, EntryValue{value != 0});
      });
}

HostCode16 TV_CALL DescriptorPutEnumerated(DescriptorRef descriptor, FourCC key, FourCC type,
                                           FourCC value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "PutEnumerated", kFailure16,
      [&] {
        return Args("d", descriptor, "key", Code{key}, "type", Code{type}, "value", Code{value});
      },
      [&](Host& host) {
        // The enumeration type is kept beside the value, since DescriptorGetEnumerated has to
        // return both.
        return host.Objects().DescriptorPut("PutEnumerated", descriptor, key,
                                            EntryValue{EnumeratedValue{type, value}});
      });
}

// The Get entries share DescriptorGet, which receives the wanted EntryType and a callback that
// copies the found entry out. The EntryType and the alternative named in std::get must agree,
// because std::get throws on any other alternative; change one only together with the other.
HostCode16 TV_CALL DescriptorGetInteger(DescriptorRef descriptor, FourCC key,
                                        int32_t* value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetInteger", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorGet("GetInteger", descriptor, key, EntryType::Integer,
                                            [&](const EntryValue& entry) {
                                              // A null output is tolerated: nothing is written,
                                              // and the entry still answers with the code
                                              // DescriptorGet returns.
                                              if (value != nullptr)
                                                *value = std::get<int32_t>(entry);
                                            });
      });
}

// Names no expected type, unlike the Get entries for values, so a plug-in can ask this first and
// then choose the Get entry that fits.
HostCode16 TV_CALL DescriptorGetType(DescriptorRef descriptor, FourCC key, FourCC* type) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetType", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "type", type); },
      [&](Host& host) { return host.Objects().DescriptorGetType(descriptor, key, type); });
}

HostCode16 TV_CALL DescriptorGetFloat(DescriptorRef descriptor, FourCC key,
                                      double* value) noexcept {
  // Plain floats only: a unit float is refused as another type, as the
  // strictest host does (the host's own reads, Descriptor::GetFloat, still
  // take both).
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetFloat", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorGet("GetFloat", descriptor, key, EntryType::Float,
                                            [&](const EntryValue& entry) {
                                              if (value != nullptr)
                                                *value = std::get<double>(entry);
                                            });
      });
}

// Reads back both halves of what DescriptorPutUnitFloat stored. The unit is handed over as it was
// put, and the caller has to interpret the number by it.
HostCode16 TV_CALL DescriptorGetUnitFloat(DescriptorRef descriptor, FourCC key, FourCC* unit,
                                          double* value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetUnitFloat", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "unit", unit, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorGet(
            "GetUnitFloat", descriptor, key, EntryType::UnitFloat, [&](const EntryValue& entry) {
              const auto& unitFloat = std::get<UnitFloatValue>(entry);
              // Each output is tested on its own, so a caller interested in one half can pass null
              // for the other.
              if (unit != nullptr) *unit = unitFloat.unit;
              if (value != nullptr) *value = unitFloat.value;
            });
      });
}

HostCode16 TV_CALL DescriptorGetBoolean(DescriptorRef descriptor, FourCC key,
                                        HostBool* value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetBoolean", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorGet("GetBoolean", descriptor, key, EntryType::Boolean,
                                            [&](const EntryValue& entry) {
                                              // Writes exactly 1 or 0, whatever non-zero number
                                              // was put.
                                              if (value != nullptr)
                                                *value = std::get<bool>(entry) ? 1 : 0;
                                            });
      });
}

// The counterpart of DescriptorPutEnumerated. As with the unit float, either output may be null
// and the other is still written.
HostCode16 TV_CALL DescriptorGetEnumerated(DescriptorRef descriptor, FourCC key, FourCC* type,
                                           FourCC* value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kDescriptor, "GetEnumerated", kFailure16,
      [&] { return Args("d", descriptor, "key", Code{key}, "type", type, "value", value); },
      [&](Host& host) {
        return host.Objects().DescriptorGet(
            "GetEnumerated", descriptor, key, EntryType::Enumerated, [&](const EntryValue& entry) {
              const auto& enumerated = std::get<EnumeratedValue>(entry);
              if (type != nullptr) *type = enumerated.type;
              if (value != nullptr) *value = enumerated.value;
            });
      });
}

// The table is filled by a lambda that runs once, so the finished object can be const. Entries are
// assigned by member name, which keeps them right wherever they sit in the struct. Slots not named
// here keep the empty value from the braces and get no reporting stub, unlike those of
// gStringSuite.
const ActionDescriptorSuite gDescriptorSuite = [] {
  ActionDescriptorSuite suite{};
  suite.Make = DescriptorMake;
  suite.Free = DescriptorFree;
  suite.GetType = DescriptorGetType;
  suite.HasKey = DescriptorHasKey;
  suite.PutInteger = DescriptorPutInteger;
  suite.PutUnitFloat = DescriptorPutUnitFloat;
  suite.PutBoolean = DescriptorPutBoolean;
  suite.PutEnumerated = DescriptorPutEnumerated;
  suite.GetInteger = DescriptorGetInteger;
  suite.GetFloat = DescriptorGetFloat;
  suite.GetUnitFloat = DescriptorGetUnitFloat;
  suite.GetBoolean = DescriptorGetBoolean;
  suite.GetEnumerated = DescriptorGetEnumerated;
  return suite;
}();

// --- Reference suite ---------------------------------------------------------

HostCode16 TV_CALL ReferenceMake(ReferenceRef* reference) noexcept {
  return RunEntry<HostCode16>(
      suitename::kReference, "Make", kFailure16, [&] { return Args("address", reference); },
      [&](Host& host) { return host.Objects().ReferenceMake(reference); });
}

// Nothing is noted ahead of RunEntry, in contrast to DescriptorFree, so a call refused there does
// not reach the host's objects at all.
HostCode16 TV_CALL ReferenceFree(ReferenceRef reference) noexcept {
  return RunEntry<HostCode16>(
      suitename::kReference, "Free", kFailure16, [&] { return Args("r", reference); },
      [&](Host& host) { return host.Objects().ReferenceFree(reference); });
}

// Takes no key, unlike the descriptor entry of the same name; the suite name is what separates the
// two in the log.
HostCode16 TV_CALL ReferencePutEnumerated(ReferenceRef reference, FourCC desiredClass, FourCC type,
                                          FourCC value) noexcept {
  return RunEntry<HostCode16>(
      suitename::kReference, "PutEnumerated", kFailure16,
      [&] {
        // The three codes are wrapped one by one, since each must pick the FourCC text by its own
        // type.
        return Args("r", reference, "class", Code{desiredClass}, "type", Code{type}, "value",
                    Code{value});
      },
      [&](Host& host) {
        return host.Objects().ReferencePutEnumerated(reference, desiredClass, type, value);
      });
}

const ActionReferenceSuite gReferenceSuite = [] {
  ActionReferenceSuite suite{};
  suite.Make = ReferenceMake;
  suite.Free = ReferenceFree;
  suite.PutEnumerated = ReferencePutEnumerated;
  return suite;
}();

// --- Action control suite ----------------------------------------------------

HostCode16 TV_CALL ControlPlay(DescriptorRef* result, FourCC event, DescriptorRef descriptor,
                               int32_t playOption) noexcept {
  // Playing and getting go to Actions(), whereas making and freeing the handles they use goes to
  // Objects(). The entry judges neither the handles nor the play option; it passes them on as they
  // came.
  return RunEntry<HostCode16>(
      suitename::kControl, "Play", kFailure16,
      [&] {
        return Args("result", result, "event", Code{event}, "d", descriptor, "playOption",
                    playOption);
      },
      [&](Host& host) {
        return host.Actions().ControlPlay(result, event, descriptor, playOption);
      });
}

HostCode16 TV_CALL ControlGet(DescriptorRef* result, ReferenceRef reference) noexcept {
  return RunEntry<HostCode16>(
      suitename::kControl, "Get", kFailure16,
      [&] { return Args("result", result, "r", reference); },
      [&](Host& host) { return host.Actions().ControlGet(result, reference); });
}

HostCode16 TV_CALL ControlSuspendHistory(ReferenceRef reference, SuspendedProc procedure,
                                         void* data, StringRef name) noexcept {
  return RunEntry<HostCode16>(
      suitename::kControl, "SuspendHistory", kFailure16,
      [&] {
        // A function pointer does not convert to const void* by itself, only to bool, so without
        // the cast the log would say "true" instead of the address. The data pointer belongs to
        // the plug-in and is logged by address without being read.
        return Args("r", reference, "procedure", reinterpret_cast<const void*>(procedure), "data",
                    data, "name", name);
      },
      [&](Host& host) {
        return host.Actions().ControlSuspendHistory(reference, procedure, data, name);
      });
}

const ActionControlSuite gControlSuite = [] {
  ActionControlSuite suite{};
  suite.Play = ControlPlay;
  suite.Get = ControlGet;
  suite.SuspendHistory = ControlSuspendHistory;
  return suite;
}();

// --- UI hooks suite ----------------------------------------------------------

Result TV_CALL UIHooksGetPluginValue(PluginRef plugin, StringRef* value) noexcept {
  // This suite answers with Result, as the basic and string suites do, so the failure code is used
  // at full width and not as kFailure16.
  return RunEntry<Result>(
      suitename::kUIHooks, "GetPluginValue", hostcode::kHostFailure,
      [&] { return Args("plugin", plugin, "value", value); },
      [&](Host& host) { return host.Lifecycle().GetPluginValue(plugin, value); });
}

const UIHooksSuite gUIHooksSuite = [] {
  UIHooksSuite suite{};
  suite.GetPluginValue = UIHooksGetPluginValue;
  return suite;
}();

// --- String suite ------------------------------------------------------------

Result TV_CALL StringAddRef(StringRef string) noexcept {
  return RunEntry<Result>(
      suitename::kString, "AddRef", hostcode::kHostFailure, [&] { return Args("s", string); },
      [&](Host& host) { return host.Objects().StringAddRef(string); });
}

// Same order as in DescriptorFree: first the note on the current host, then the call that may be
// refused. The note records that the plug-in asked; whether the release took place is told by the
// returned code.
Result TV_CALL StringRelease(StringRef string) noexcept {
  // Asked for even when a fault refuses it (ActionObjects::NoteReleaseRequest).
  if (Host* host = Host::Current()) host->Objects().NoteReleaseRequest(string);
  return RunEntry<Result>(
      suitename::kString, "Release", hostcode::kHostFailure, [&] { return Args("s", string); },
      [&](Host& host) { return host.Objects().StringRelease(string); });
}

// The editor's names of the entries the host does not implement, by position.
constexpr const char* kStringEntryNames[] = {"MakeFromUnicode",
                                             "MakeFromCString",
                                             "MakeFromPascalString",
                                             "MakeRomanizationOfInteger",
                                             "MakeRomanizationOfFixed",
                                             "MakeRomanizationOfDouble",
                                             "GetEmpty",
                                             "Copy",
                                             "Replace",
                                             "TrimEllipsis",
                                             "TrimSpaces",
                                             "RemoveAccelerators",
                                             "AddRef",
                                             "Release",
                                             "IsAllWhiteSpace",
                                             "IsEmpty",
                                             "WillReplace",
                                             "LengthAsUnicodeCString",
                                             "AsUnicodeCString",
                                             "LengthAsCString",
                                             "AsCString",
                                             "LengthAsPascalString",
                                             "AsPascalString"};
// Ties the number of names to the number of slots, so a missing name cannot make a stub read past
// the array. It checks the count only: two swapped names would still compile and give misleading
// findings.
static_assert(std::size(kStringEntryNames) == sizeof(ZStringSuite) / sizeof(ReservedEntry));

// An entry of the table the host does not implement: the call is a finding
// and answers 0 (whatever its real signature, cdecl lets the caller clean up).
template <int Position>
int32_t TV_CALL StringStray() noexcept {
  // The caller passes nothing that tells which slot it used, so each position gets a function of
  // its own. Positions count from 1 and the array from 0: position 8 reads index 7 and is reported
  // as "#8 (Copy)". The arguments are unknown, hence the empty argument text.
  return RunEntry<int32_t>(
      suitename::kString, kStringEntryNames[Position - 1], 0, [] { return std::string(); },
      [](Host& host) {
        host.Diagnostics().ReportMisbehaviour(
            std::string(suitename::kString) + "." + kStringEntryNames[Position - 1],
            std::string("stray call: ") + suite::kZString + " #" + std::to_string(Position) + " (" +
                kStringEntryNames[Position - 1] + "), an entry this host does not implement");
        return 0;
      });
}

// Expands the indices 0 to 22 into stubs for the positions 1 to 23, lays them over the whole table
// and then puts the two real entries in place.
template <size_t... Index>
ZStringSuite MakeStringSuite(std::index_sequence<Index...>) {
  ZStringSuite suite{};
  ReservedEntry entries[] = {
      reinterpret_cast<ReservedEntry>(&StringStray<static_cast<int>(Index) + 1>)...};
  // The copy below writes the whole table from this array, so both must have the same size; the
  // check also fails if the struct gains a member that is not one slot wide.
  static_assert(sizeof entries == sizeof suite);
  // The slots have different function types, so the stubs are copied as bytes instead of being
  // assigned member by member.
  std::memcpy(&suite, entries, sizeof suite);
  // Must come after the copy, which would otherwise replace both entries with the stubs of
  // positions 13 and 14.
  suite.AddRef = StringAddRef;
  suite.Release = StringRelease;
  return suite;
}

// The number of stubs is derived from the size of the struct, so a longer table gets its stubs
// without a change here; the names array must then grow with it.
const ZStringSuite gStringSuite =
    MakeStringSuite(std::make_index_sequence<sizeof(ZStringSuite) / sizeof(ReservedEntry)>{});

// These two tables need an address to be acquired and nothing more, so they get no entries and no
// stubs.
const ActionListSuite gActionListSuite{};
const HandleSuite gHandleSuite{};

}  // namespace

// The accessors return the address of one static table each, the same on every call, so a caller
// must neither free nor copy it to keep it. This one is non-const because the message record asks
// for a non-const pointer.
BasicSuite* BasicSuiteTable() { return &gBasicSuite; }
const ActionDescriptorSuite* DescriptorSuiteTable() { return &gDescriptorSuite; }
const ActionReferenceSuite* ReferenceSuiteTable() { return &gReferenceSuite; }
const ActionControlSuite* ControlSuiteTable() { return &gControlSuite; }
const UIHooksSuite* UIHooksSuiteTable() { return &gUIHooksSuite; }
const ZStringSuite* StringSuiteTable() { return &gStringSuite; }
const ActionListSuite* ActionListSuiteTable() { return &gActionListSuite; }
const HandleSuite* HandleSuiteTable() { return &gHandleSuite; }

}  // namespace tervane::host
