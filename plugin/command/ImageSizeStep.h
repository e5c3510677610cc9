// One step of the resize: the editor's own Image Size, played through the
// action system.
#pragma once

#include "plugin/schedule/Outcome.h"

namespace tervane {

// One bicubic Image Size: width and height in 1/72 inch at `resolution` ppi,
// passed unrounded. Its code is the first failing call's, or the play's.
Outcome PlayImageSize(double width, double height, double resolution);

}  // namespace tervane
