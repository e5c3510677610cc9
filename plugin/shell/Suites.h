// The host suites the plug-in acquires on "Reload" and releases on "Unload",
// and the process-wide slots that hold them between calls.
#pragma once

#include <cstdint>

#include "hostapi/ActionSuites.h"
#include "hostapi/BasicSuite.h"
#include "hostapi/DialogSuites.h"

namespace tervane {

struct SuiteEntry {
  const char* name;
  int16_t version;
  const void** destination;
};

inline constexpr int16_t kSuiteCount = 14;

// The suite table, in acquisition order.
extern SuiteEntry gSuiteTable[kSuiteCount];

// The basic suite of the call in progress (stored at the start of every call).
extern BasicSuite* gBasicSuite;

// Fills the slot of every row, in order, until the host refuses one.
// 0 when every row was acquired; -30900 after a refusal (or without a basic
// suite). Rows before the refused one stay acquired, rows after it null.
Result AcquireSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

// Releases every row whose slot is set and clears its slot.
void ReleaseSuites(BasicSuite* basic, SuiteEntry* table, int16_t count);

// Typed views of the slots; null while the suite is not acquired.
const ActionDescriptorSuite* DescriptorSuite();
const ActionListSuite* ListSuite();
const ActionReferenceSuite* ReferenceSuite();
const ActionControlSuite* ControlSuite();
const HandleSuite* HandleSuiteSlot();
const UIHooksSuite* HooksSuite();
const ADMBasicSuite* AdmBasic();
const ADMDialogSuite* AdmDialog();
const ADMItemSuite* AdmItem();
const ADMListSuite* AdmList();
const ADMEntrySuite* AdmEntry();
const ADMNotifierSuite* AdmNotifier();
const ADMTrackerSuite* AdmTracker();
const ADMDrawerSuite* AdmDrawer();

}  // namespace tervane
