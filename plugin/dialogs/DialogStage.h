// The dialog stage of the command: the resize dialog, run modally between
// reading the parameters and resizing.
#pragma once

#include "plugin/dialogs/ResizeDialog.h"
#include "plugin/schedule/Outcome.h"

namespace tervane {

// Runs the resize dialog on the owner's document; `dialog` holds it while it
// runs and is null again afterwards, however the stage ends. Done when OK
// ended it (its values are then stored in the owner's parameters); Cancelled
// for Cancel, for Escape pressed at any time, or another item; a failure
// with -148 when the dialog object cannot be allocated, with -30900 when a
// dialog-manager suite is not acquired (nothing is shown), and with 'Parm'
// when the dialog manager could not show it.
Outcome RunDialog(const DialogOwner& owner, ResizeDialog*& dialog);

}  // namespace tervane
