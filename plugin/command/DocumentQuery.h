// The command's view of the host's document model: the reference to the
// target document, and its properties.
#pragma once

#include "plugin/command/Action.h"
#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// Makes `target` a reference to the host's target document:
// 'Dcmn' / 'Ordn' / 'Trgt'.
void MakeTargetReference(action::Calls& calls, action::Reference& target);

// Reads the target document's width, height, resolution, mode and depth into
// `document`. The first failing host call ends the query with its code; the
// fields after it keep what they held.
Outcome QueryDocument(DocumentInfo& document);

}  // namespace tervane
