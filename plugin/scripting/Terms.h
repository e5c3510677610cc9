// The plug-in's own scripting vocabulary: the class and event under which the
// command is recorded, and the keys of its descriptor beside the host's
// 'Wdth', 'Hght' and 'Rslt'. The terminology resource declares the same codes
// to the host's scripting dictionary; a host learns them from there, and a
// front end that builds the command's descriptor itself may take them here.
#pragma once

#include "hostapi/FourCC.h"

namespace tervane::terms {

inline constexpr FourCC kClass = MakeFourCC("qoVr");
inline constexpr FourCC kEvent = MakeFourCC("tzWb");

// Percent per step, or number of steps: a descriptor holds one of the two.
inline constexpr FourCC kPercentPerStep = MakeFourCC("kqS%");
inline constexpr FourCC kStepCount = MakeFourCC("kqS#");
// Recorded only when set.
inline constexpr FourCC kConstrain = MakeFourCC("kqCP");
inline constexpr FourCC kFitImage = MakeFourCC("kqFI");

}  // namespace tervane::terms
