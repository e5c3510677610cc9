// The editor's string suite, "AS ZString Suite" version 1: its reference-
// counted strings, of which the plug-in meets one, its name from the UI hooks.
// The table has 23 entries; the plug-in calls only AddRef and Release, the
// others are reserved slots at the editor's positions.
#pragma once

#include <cstddef>

#include "Handles.h"
#include "Platform.h"
#include "Results.h"
#include "SuiteLayout.h"

namespace tervane {

// 13 AddRef(string): one more owner of the string; 0 on success.
// 14 Release(string): one owner fewer; the string goes with its last owner.
//    0 on success. The caller must not use the string once it has released
//    its last hold on it.
// Other positions, for a host that names a stray call: 1 MakeFromUnicode,
// 2 MakeFromCString, 3 MakeFromPascalString, 4 MakeRomanizationOfInteger,
// 5 MakeRomanizationOfFixed, 6 MakeRomanizationOfDouble, 7 GetEmpty, 8 Copy,
// 9 Replace, 10 TrimEllipsis, 11 TrimSpaces, 12 RemoveAccelerators,
// 15 IsAllWhiteSpace, 16 IsEmpty, 17 WillReplace, 18 LengthAsUnicodeCString,
// 19 AsUnicodeCString, 20 LengthAsCString, 21 AsCString,
// 22 LengthAsPascalString, 23 AsPascalString.
struct ZStringSuite {
  ReservedEntry reserved1to12[12];
  Result(TV_CALL* AddRef)(StringRef string);
  Result(TV_CALL* Release)(StringRef string);
  ReservedEntry reserved15to23[9];
};
static_assert(offsetof(ZStringSuite, AddRef) == SuiteEntryOffset(13));
static_assert(offsetof(ZStringSuite, Release) == SuiteEntryOffset(14));
static_assert(sizeof(ZStringSuite) == SuiteEntryOffset(24), "23 entries");

}  // namespace tervane
