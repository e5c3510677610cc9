// Result codes of the editor's contract: signed 32-bit, 0 for success. A
// plug-in's own codes are its own; any other host code is passed on unchanged.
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
}  // namespace result

// The action control, descriptor and reference suites answer 16-bit codes;
// every caller widens them here, keeping the sign.
constexpr Result WidenResult(int16_t code) { return static_cast<Result>(code); }

}  // namespace tervane
