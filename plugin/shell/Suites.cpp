#include "plugin/shell/Suites.h"

namespace tervane {

namespace {
// One slot per row of the table, zero when the module is loaded.
const void* gSlots[kSuiteCount];

enum SlotIndex {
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
};
}  // namespace

BasicSuite* gBasicSuite;

SuiteEntry gSuiteTable[kSuiteCount] = {
    {suite::kActionDescriptor, suite::kActionDescriptorVersion, &gSlots[kDescriptorSlot]},
    {suite::kActionList, suite::kActionListVersion, &gSlots[kListSlot]},
    {suite::kActionReference, suite::kActionReferenceVersion, &gSlots[kReferenceSlot]},
    {suite::kActionControl, suite::kActionControlVersion, &gSlots[kControlSlot]},
    {suite::kHandle, suite::kHandleVersion, &gSlots[kHandleSlot]},
    {suite::kUIHooks, suite::kUIHooksVersion, &gSlots[kHooksSlot]},
    {suite::kADMBasic, suite::kADMBasicVersion, &gSlots[kAdmBasicSlot]},
    {suite::kADMDialog, suite::kADMDialogVersion, &gSlots[kAdmDialogSlot]},
    {suite::kADMItem, suite::kADMItemVersion, &gSlots[kAdmItemSlot]},
    {suite::kADMList, suite::kADMListVersion, &gSlots[kAdmListSlot]},
    {suite::kADMEntry, suite::kADMEntryVersion, &gSlots[kAdmEntrySlot]},
    {suite::kADMNotifier, suite::kADMNotifierVersion, &gSlots[kAdmNotifierSlot]},
    {suite::kADMTracker, suite::kADMTrackerVersion, &gSlots[kAdmTrackerSlot]},
    {suite::kADMDrawer, suite::kADMDrawerVersion, &gSlots[kAdmDrawerSlot]},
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

template <typename T>
static const T* Slot(SlotIndex index) {
  return static_cast<const T*>(gSlots[index]);
}

const ActionDescriptorSuite* DescriptorSuite() { return Slot<ActionDescriptorSuite>(kDescriptorSlot); }
const ActionListSuite* ListSuite() { return Slot<ActionListSuite>(kListSlot); }
const ActionReferenceSuite* ReferenceSuite() { return Slot<ActionReferenceSuite>(kReferenceSlot); }
const ActionControlSuite* ControlSuite() { return Slot<ActionControlSuite>(kControlSlot); }
const HandleSuite* HandleSuiteSlot() { return Slot<HandleSuite>(kHandleSlot); }
const UIHooksSuite* HooksSuite() { return Slot<UIHooksSuite>(kHooksSlot); }
const ADMBasicSuite* AdmBasic() { return Slot<ADMBasicSuite>(kAdmBasicSlot); }
const ADMDialogSuite* AdmDialog() { return Slot<ADMDialogSuite>(kAdmDialogSlot); }
const ADMItemSuite* AdmItem() { return Slot<ADMItemSuite>(kAdmItemSlot); }
const ADMListSuite* AdmList() { return Slot<ADMListSuite>(kAdmListSlot); }
const ADMEntrySuite* AdmEntry() { return Slot<ADMEntrySuite>(kAdmEntrySlot); }
const ADMNotifierSuite* AdmNotifier() { return Slot<ADMNotifierSuite>(kAdmNotifierSlot); }
const ADMTrackerSuite* AdmTracker() { return Slot<ADMTrackerSuite>(kAdmTrackerSlot); }
const ADMDrawerSuite* AdmDrawer() { return Slot<ADMDrawerSuite>(kAdmDrawerSlot); }

}  // namespace tervane
