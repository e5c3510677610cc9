// The About box: a plain host dialog run modally on dialog resource 16001.
#pragma once

#include "hostapi/Results.h"

namespace tervane {

class StepResizePlugin;

// Shows the box until the user closes it and answers the plug-in's result
// code unchanged. Throws -148 (and stores it as the result) when the dialog
// object cannot be allocated.
Result AboutBox(StepResizePlugin& plugin);

}  // namespace tervane
