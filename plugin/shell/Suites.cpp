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
    {suite::kZString, suite::kZStringVersion, &gSuiteSlots[kStringSlot]},
};

Result AcquireSuites(BasicSuite* basic, SuiteEntry* table, int16_t count) {
  for (int16_t row = 0; row < count; ++row) *table[row].destination = nullptr;
  if (basic == nullptr) return result::kSuiteError;
  const auto acquire = [&](int16_t row) {
    return basic->AcquireSuite(table[row].name, static_cast<int32_t>(table[row].version),
                               table[row].destination) == 0;
  };
  // The action services, in order; the host's own code is not kept: any
  // refusal is a suite error, and the rows after it stay null.
  const int16_t needed = count < kNeededSuiteCount ? count : kNeededSuiteCount;
  for (int16_t row = 0; row < needed; ++row) {
    if (!acquire(row)) return result::kSuiteError;
  }
  // The rest only serve the dialogs and the release of the plug-in's name,
  // which an editor without them runs without; each is tried whatever the
  // others answer, and a refused one's slot is null whatever the host left.
  for (int16_t row = needed; row < count; ++row) {
    if (!acquire(row)) *table[row].destination = nullptr;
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
