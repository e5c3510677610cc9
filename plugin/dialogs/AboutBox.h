// The About box: a plain host dialog run modally on dialog resource 16001.
#pragma once

#include "hostapi/Handles.h"
#include "hostapi/Results.h"

namespace tervane {

// Shows the box until the user closes it: 0. Without the whole dialog
// manager -30900, with nothing shown or allocated. Throws -148 when the
// dialog object cannot be allocated.
Result AboutBox(PluginRef pluginRef);

}  // namespace tervane
