/*
 * Connects the host's dialog callbacks to virtual methods. The object travels as user data: the
 * init procedure finds it there, stores the dialog reference and calls Init, which installs the
 * remaining procedures. `isModal` settles ownership: a modal object belongs to its creator, while
 * a modeless one is deleted when the host destroys its dialog.
 */
#include "plugin/dialogs/HostDialog.h"

#include "plugin/dialogs/Adm.h"
#include "plugin/schedule/PluginCodes.h"

namespace tervane {

namespace {
HostDialog* ObjectOf(DialogRef dialog) {
  return static_cast<HostDialog*>(adm::GetUserData(dialog));
}
}  // namespace

Result HostDialog::Init() {
  // Works because DialogInitProc has stored `dialogRef` before calling Init; with a null reference
  // these four calls would do nothing. An override that skips this base version gets no callbacks.
  adm::SetDrawProc(dialogRef, &HostDialog::DialogDrawProc);
  adm::SetTrackProc(dialogRef, &HostDialog::DialogTrackProc);
  adm::SetNotifyProc(dialogRef, &HostDialog::DialogNotifyProc);
  adm::SetDestroyProc(dialogRef, &HostDialog::DialogDestroyProc);
  return result::kNoError;
}

void HostDialog::Draw(DrawerRef drawer) { adm::DefaultDraw(dialogRef, drawer); }

bool HostDialog::Track(TrackerRef tracker) { return adm::DefaultTrack(dialogRef, tracker); }

void HostDialog::Notify(NotifierRef notifier) { adm::DefaultNotify(dialogRef, notifier); }

void HostDialog::Destroy() {}

HostDialog::~HostDialog() {
  if (dialogRef == nullptr || isModal != 0) return;
  // A modeless dialog outlives its object: detach it before it goes.
  adm::SetUserData(dialogRef, nullptr);
  // With the destroy procedure gone, the Destroy below cannot come back through DialogDestroyProc
  // and delete this object again.
  adm::SetDrawProc(dialogRef, nullptr);
  adm::SetNotifyProc(dialogRef, nullptr);
  adm::SetDestroyProc(dialogRef, nullptr);
  adm::Destroy(dialogRef);
  dialogRef = nullptr;
}

DialogRef HostDialog::Create(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                             int32_t options) {
  // The init procedure may already have stored the same reference while the host was creating the
  // dialog.
  dialogRef =
      adm::Create(pluginRef, name, dialogId, style, &HostDialog::DialogInitProc, this, options);
  return dialogRef;
}

int32_t HostDialog::Modal(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                          int32_t options) {
  // Set before the host runs the dialog, so that the destroy procedure only
  // detaches the object.
  isModal = 1;
  return adm::Modal(pluginRef, name, dialogId, style, &HostDialog::DialogInitProc, this, options);
}

ItemRef HostDialog::GetItem(int32_t itemId) const { return adm::GetItem(dialogRef, itemId); }

Result TV_CALL HostDialog::DialogInitProc(DialogRef dialog) {
  HostDialog* object = ObjectOf(dialog);
  // A nonzero result refuses the dialog, since without an object no callback could be served.
  if (object == nullptr) return result::kDialogParameterError;
  object->dialogRef = dialog;
  return object->Init();
}

void TV_CALL HostDialog::DialogDrawProc(DialogRef dialog, DrawerRef drawer) {
  if (HostDialog* object = ObjectOf(dialog)) object->Draw(drawer);
}

DialogBool TV_CALL HostDialog::DialogTrackProc(DialogRef dialog, TrackerRef tracker) {
  HostDialog* object = ObjectOf(dialog);
  // Groups as (object && Track) ? 1 : 0, so a missing object reports the event as not handled.
  return object != nullptr && object->Track(tracker) ? 1 : 0;
}

void TV_CALL HostDialog::DialogNotifyProc(DialogRef dialog, NotifierRef notifier) {
  if (HostDialog* object = ObjectOf(dialog)) object->Notify(notifier);
}

void TV_CALL HostDialog::DialogDestroyProc(DialogRef dialog) {
  HostDialog* object = ObjectOf(dialog);
  if (object == nullptr) return;
  // Runs while `dialogRef` is still set, so an override can still reach the dialog's items.
  object->Destroy();
  // The host is destroying the dialog: forget it first, so that the
  // destructor of a modeless object does not destroy it a second time.
  object->dialogRef = nullptr;
  // Nothing may touch the object after this line.
  if (object->isModal == 0) delete object;
}

}  // namespace tervane
