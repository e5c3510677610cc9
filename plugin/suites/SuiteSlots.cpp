/*
 * Keeps the host's suite pointers in untyped slots and hands them out as typed views. A view reads
 * its slot anew at each call, so it follows acquisition and release and is null whenever the slot
 * is.
 */
#include "plugin/suites/SuiteSlots.h"

namespace tervane {

const void* gSuiteSlots[kSuiteSlotCount];
BasicSuite* gBasicSuite;

namespace {
// The cast is unchecked: T must be the suite that the table row of this index acquires, since a
// slot does not record its type.
template <typename T>
const T* Slot(SuiteSlot index) {
  return static_cast<const T*>(gSuiteSlots[index]);
}
}  // namespace

const ActionDescriptorSuite* DescriptorSuite() {
  return Slot<ActionDescriptorSuite>(kDescriptorSlot);
}
const ActionReferenceSuite* ReferenceSuite() { return Slot<ActionReferenceSuite>(kReferenceSlot); }
const ActionControlSuite* ControlSuite() { return Slot<ActionControlSuite>(kControlSlot); }
const UIHooksSuite* HooksSuite() { return Slot<UIHooksSuite>(kHooksSlot); }
const ADMBasicSuite* AdmBasic() { return Slot<ADMBasicSuite>(kAdmBasicSlot); }
const ADMDialogSuite* AdmDialog() { return Slot<ADMDialogSuite>(kAdmDialogSlot); }
const ADMItemSuite* AdmItem() { return Slot<ADMItemSuite>(kAdmItemSlot); }
const ADMListSuite* AdmList() { return Slot<ADMListSuite>(kAdmListSlot); }
const ADMEntrySuite* AdmEntry() { return Slot<ADMEntrySuite>(kAdmEntrySlot); }
const ADMNotifierSuite* AdmNotifier() { return Slot<ADMNotifierSuite>(kAdmNotifierSlot); }
const ADMTrackerSuite* AdmTracker() { return Slot<ADMTrackerSuite>(kAdmTrackerSlot); }
const ADMDrawerSuite* AdmDrawer() { return Slot<ADMDrawerSuite>(kAdmDrawerSlot); }
const ZStringSuite* StringSuiteSlot() { return Slot<ZStringSuite>(kStringSlot); }

// Relies on the dialog-manager slots standing together in SuiteSlot, basic first and drawer last;
// the string slot after them does not count.
bool DialogManagerAcquired() {
  for (int16_t slot = kAdmBasicSlot; slot <= kAdmDrawerSlot; ++slot) {
    if (gSuiteSlots[slot] == nullptr) return false;
  }
  return true;
}

}  // namespace tervane
