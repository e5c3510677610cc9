// Result codes: signed 32-bit, 0 for success. Host codes that the system does
// not name here are passed on unchanged.
#pragma once

#include <cstdint>

#include "FourCC.h"

namespace tervane {

using Result = int32_t;

namespace result {
inline constexpr Result kNoError = 0;
// Caller and selector not handled; the suspended procedure started without its
// data; neither a target width nor a target height given.
inline constexpr Result kParameterError = static_cast<Result>(MakeFourCC("Parm"));
// An allocation failed.
inline constexpr Result kMemoryError = -148;
// The host refused a suite of the suite table.
inline constexpr Result kSuiteError = -30900;
// The user cancelled, or the requested size is the current one.
inline constexpr Result kUserCanceled = -128;
// An exception other than a thrown result code.
inline constexpr Result kUnexpectedException = static_cast<Result>(MakeFourCC("fbar"));
// The dialog init procedure found no dialog object.
inline constexpr Result kDialogParameterError = static_cast<Result>(MakeFourCC("PARM"));
// The step schedule cannot end or would send a size that is not finite.
inline constexpr Result kScheduleError = static_cast<Result>(MakeFourCC("Schd"));
}  // namespace result

// The action control, descriptor and reference suites answer 16-bit codes;
// every caller widens them here, keeping the sign.
constexpr Result WidenResult(int16_t code) { return static_cast<Result>(code); }

}  // namespace tervane
