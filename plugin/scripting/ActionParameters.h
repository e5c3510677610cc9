// The command's parameters as an action descriptor: read from the descriptor
// a played action or script passes in, written into a new one for the host to
// record after a successful run. Both work over the descriptor suite they are
// given; without it, or without an action parameters record, they change
// nothing and succeed.
#pragma once

#include "hostapi/ActionSuites.h"
#include "hostapi/Message.h"
#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// Overwrites the fields of `parameters` whose keys the descriptor holds, and
// always both flags (false when absent). Failing gets are silent; the code of
// the last call decides: the get of 'kqFI', or the query for it.
Outcome ReadParameters(const ActionDescriptorSuite* descriptors,
                       const ActionParameters* actionParameters, ResizeParameters& parameters);

// Hands the host a new descriptor of `parameters` (values rounded to whole
// numbers) in place of the one it was handed, which it frees first, and
// clears the record option. The code of the last step or flag
// put decides; the new descriptor is handed over whatever the codes.
Outcome WriteParameters(const ActionDescriptorSuite* descriptors,
                        ActionParameters* actionParameters, const ResizeParameters& parameters);

}  // namespace tervane
