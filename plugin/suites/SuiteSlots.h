// The process-wide slots that hold the host's suites between calls: the
// basic suite of the call in progress, and one slot per suite of the shell's
// suite table, filled on "Reload" and cleared on "Unload". The layers that
// call the host read their suites here; a slot is null while its suite is
// not acquired.
#pragma once

#include <cstdint>

#include "hostapi/ActionSuites.h"
#include "hostapi/BasicSuite.h"
#include "hostapi/DialogSuites.h"
#include "hostapi/StringSuite.h"

namespace tervane {

// One slot per row of the suite table, in acquisition order. The action
// services (descriptor to UI hooks) are needed for every run; the dialog
// manager and the string suite an editor may lack, and their slots stay null
// then.
enum SuiteSlot : int16_t {
  kDescriptorSlot,
  kListSlot,
  kReferenceSlot,
  kControlSlot,
  kHandleSlot,
  kHooksSlot,
  kAdmBasicSlot,
  kAdmDialogSlot,
  kAdmItemSlot,
  kAdmListSlot,
  kAdmEntrySlot,
  kAdmNotifierSlot,
  kAdmTrackerSlot,
  kAdmDrawerSlot,
  kStringSlot,
  kSuiteSlotCount,
};

// Zero when the module is loaded; written only by the suite table's
// acquisition and release.
extern const void* gSuiteSlots[kSuiteSlotCount];

// The basic suite of the call in progress (stored at the start of every call).
extern BasicSuite* gBasicSuite;

// Typed views of the slots the plug-in calls through. The action list and
// handle suites are acquired and released, never called, so they have none.
const ActionDescriptorSuite* DescriptorSuite();
const ActionReferenceSuite* ReferenceSuite();
const ActionControlSuite* ControlSuite();
const UIHooksSuite* HooksSuite();
const ADMBasicSuite* AdmBasic();
const ADMDialogSuite* AdmDialog();
const ADMItemSuite* AdmItem();
const ADMListSuite* AdmList();
const ADMEntrySuite* AdmEntry();
const ADMNotifierSuite* AdmNotifier();
const ADMTrackerSuite* AdmTracker();
const ADMDrawerSuite* AdmDrawer();
const ZStringSuite* StringSuiteSlot();

// Whether every dialog-manager suite is at hand: without one of them no
// dialog can be shown.
bool DialogManagerAcquired();

}  // namespace tervane
