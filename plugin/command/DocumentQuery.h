// The command's traffic with the host's document model: reading the target
// document's properties, and playing one Image Size.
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

// One bicubic Image Size: width and height in 1/72 inch at `resolution` ppi,
// passed unrounded. Its code is the first failing call's, or the play's.
Outcome PlayImageSize(double width, double height, double resolution);

}  // namespace tervane
