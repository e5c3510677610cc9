// The About box: a plain host dialog run modally on dialog resource 16001.
#pragma once

#include "hostapi/Handles.h"

namespace tervane {

// Shows the box until the user closes it. Throws -148 when the dialog object
// cannot be allocated.
void AboutBox(PluginRef pluginRef);

}  // namespace tervane
