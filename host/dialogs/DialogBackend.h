// How a dialog meets its user: where its inputs come from and how it is
// painted. The manager keeps the model and talks to the plug-in; a backend
// only delivers inputs through the manager's User* operations, answers the
// drawer's metrics and may mirror the model into real controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostapi/DialogSuites.h"

namespace tervane::host {

class Dialog;
class DialogItem;
class DialogManager;
struct DialogRun;

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  // The modal loop. Called once the init procedure has accepted the dialog
  // and the first paint is done; delivers inputs until dialog.ended is set
  // or there is no more input. A dialog that has not ended when this returns
  // is ended with its cancel item by the manager, which says so in the run.
  virtual void RunModal(DialogManager& manager, Dialog& dialog, DialogRun& run) = 0;

  // Drawer metrics of the dialog's font.
  virtual int32_t TextWidth(const Dialog& dialog, std::string_view text) = 0;
  virtual DialogFontInfo FontInfo(const Dialog& dialog) = 0;

  // Mirroring hooks. The model is already up to date when they are called.
  virtual void DialogBuilt(Dialog& /*dialog*/) {}
  virtual void ItemChanged(Dialog& /*dialog*/, DialogItem& /*item*/) {}
  virtual void TextDrawn(Dialog& /*dialog*/, std::string_view /*text*/, const DialogRect& /*rect*/,
                         int32_t /*justify*/) {}
  virtual void DialogDestroyed(Dialog& /*dialog*/) {}
};

}  // namespace tervane::host
