// The plug-in's own dialog vocabulary: its dialog resources, the event mask its
// tracker needs and the key that turns Cancel into Reset. The hosts take the
// dialogs from the plug-in's resources; tests name them from here.
#pragma once

#include <cstdint>

#include "hostapi/DialogSuites.h"

namespace tervane::dialog {

// Dialog resources.
inline constexpr int32_t kResizeDialogId = 16000;
inline constexpr int32_t kAboutDialogId = 16001;

// Event-mask bits the resize dialog adds so that key events reach its tracker.
inline constexpr uint32_t kKeyEventMask = 0x80800080u;

// Held down, the Alt key turns the resize dialog's Cancel into Reset.
inline constexpr uint32_t kResetModifier = kAltKeyModifier;

}  // namespace tervane::dialog
