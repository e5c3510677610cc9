#include "plugin/shell/Suites.h"

namespace tervane {

SuiteEntry gSuiteTable[kSuiteCount] = {
    {suite::kActionDescriptor, suite::kActionDescriptorVersion, &gSuiteSlots[kDescriptorSlot]},
    {suite::kActionList, suite::kActionListVersion, &gSuiteSlots[kListSlot]},
    {suite::kActionReference, suite::kActionReferenceVersion, &gSuiteSlots[kReferenceSlot]},
    {suite::kActionControl, suite::kActionControlVersion, &gSuiteSlots[kControlSlot]},
    {suite::kHandle, suite::kHandleVersion, &gSuiteSlots[kHandleSlot]},
    {suite::kUIHooks, suite::kUIHooksVersion, &gSuiteSlots[kHooksSlot]},
    {suite::kADMBasic, suite::kADMBasicVersion, &gSuiteSlots[kAdmBasicSlot]},
    {suite::kADMDialog, suite::kADMDialogVersion, &gSuiteSlots[kAdmDialogSlot]},
    {suite::kADMItem, suite::kADMItemVersion, &gSuiteSlots[kAdmItemSlot]},
    {suite::kADMList, suite::kADMListVersion, &gSuiteSlots[kAdmListSlot]},
    {suite::kADMEntry, suite::kADMEntryVersion, &gSuiteSlots[kAdmEntrySlot]},
    {suite::kADMNotifier, suite::kADMNotifierVersion, &gSuiteSlots[kAdmNotifierSlot]},
    {suite::kADMTracker, suite::kADMTrackerVersion, &gSuiteSlots[kAdmTrackerSlot]},
    {suite::kADMDrawer, suite::kADMDrawerVersion, &gSuiteSlots[kAdmDrawerSlot]},
};

Result AcquireSuites(BasicSuite* basic, SuiteEntry* table, int16_t count) {
  for (int16_t row = 0; row < count; ++row) *table[row].destination = nullptr;
  if (basic == nullptr) return result::kSuiteError;
  for (int16_t row = 0; row < count; ++row) {
    // The host's own code is not kept: any refusal is a suite error.
    if (basic->AcquireSuite(table[row].name, static_cast<int32_t>(table[row].version),
                            table[row].destination) != 0) {
      return result::kSuiteError;
    }
  }
  return result::kNoError;
}

void ReleaseSuites(BasicSuite* basic, SuiteEntry* table, int16_t count) {
  if (basic == nullptr || count <= 0) return;
  for (int16_t row = 0; row < count; ++row) {
    if (*table[row].destination == nullptr) continue;
    basic->ReleaseSuite(table[row].name, static_cast<int32_t>(table[row].version));
    *table[row].destination = nullptr;
  }
}

}  // namespace tervane
