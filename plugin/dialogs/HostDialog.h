// One dialog of the host's dialog manager wrapped in an object. The object is
// the dialog's user data; the callback procedures read it back and turn every
// callback into a virtual call on it.
#pragma once

#include <cstdint>

#include "hostapi/DialogSuites.h"
#include "hostapi/Handles.h"
#include "hostapi/Results.h"

namespace tervane {

// The dialog manager identifies a dialog by a unique name: the plug-in's own.
inline constexpr char kResizeDialogName[] = "TervaneImageSize.Resize";
inline constexpr char kAboutBoxName[] = "TervaneImageSize.About";

class HostDialog {
 public:
  HostDialog() = default;
  HostDialog(const HostDialog&) = delete;
  HostDialog& operator=(const HostDialog&) = delete;

  // Installs the draw, track, notify and destroy procedures; 0 lets the
  // dialog open.
  virtual Result Init();
  // The dialog manager's defaults.
  virtual void Draw(DrawerRef drawer);
  virtual bool Track(TrackerRef tracker);
  virtual void Notify(NotifierRef notifier);
  virtual void Destroy();
  // Destroys a modeless dialog that still exists; a modal one is gone by the
  // time its creator deletes the object.
  virtual ~HostDialog();
  // A modeless dialog; the object then lives until the host destroys it.
  virtual DialogRef Create(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                           int32_t options);
  // Runs the dialog modally and answers the ID of the item that ended it. The
  // object outlives the run and belongs to its creator.
  virtual int32_t Modal(PluginRef pluginRef, const char* name, int32_t dialogId, int32_t style,
                        int32_t options);

  ItemRef GetItem(int32_t itemId) const;

  // The procedures handed to the host. Each finds the object through the
  // dialog's user data.
  static Result TV_CALL DialogInitProc(DialogRef dialog);
  static void TV_CALL DialogDrawProc(DialogRef dialog, DrawerRef drawer);
  static DialogBool TV_CALL DialogTrackProc(DialogRef dialog, TrackerRef tracker);
  static void TV_CALL DialogNotifyProc(DialogRef dialog, NotifierRef notifier);
  static void TV_CALL DialogDestroyProc(DialogRef dialog);

  DialogRef dialogRef{};
  int32_t isModal{};
};

}  // namespace tervane
