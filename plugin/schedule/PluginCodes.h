// The plug-in's own result codes, beside those of the editor's contract
// (hostapi/Results.h): the editor knows none of them. The hosts and the front
// ends name them from here, as they name the command's keys from
// plugin/scripting/Terms.h.
#pragma once

#include "hostapi/FourCC.h"
#include "hostapi/Results.h"

namespace tervane::result {

// An exception other than a thrown result code.
inline constexpr Result kUnexpectedException = static_cast<Result>(MakeFourCC("fbar"));
// The dialog init procedure found no dialog object.
inline constexpr Result kDialogParameterError = static_cast<Result>(MakeFourCC("PARM"));
// The step schedule cannot end or would send a size that is not finite.
inline constexpr Result kScheduleError = static_cast<Result>(MakeFourCC("Schd"));

}  // namespace tervane::result
