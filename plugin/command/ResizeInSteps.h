// The step-wise resize: every intermediate size of the plan, then once more
// exactly at the goal, each as one Image Size.
#pragma once

#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// The plan's outcome when it is not Done (nothing is played then); otherwise
// the first step that fails, or the final step's. The steps already played
// stay in the run's history state.
Outcome ResizeInSteps(const DocumentInfo& document, const ResizeParameters& parameters);

}  // namespace tervane
