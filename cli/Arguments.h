// What the command line adds to the resize options that it parses as
// tervane-host.exe does (frontend/ResizeArguments.h): its step limits and the
// check of a whole request.
#pragma once

#include <cstdint>

#include "frontend/ResizeArguments.h"

namespace tervane::cli {

// The most Image Size steps one run may play at all, and the default of
// --max-steps: as many as the dialog allows, its 30000 steps and the last
// one onto the exact target.
inline constexpr int64_t kMaxRunSteps = 1'000'000;
inline constexpr int64_t kDefaultMaxSteps = frontend::kMaxSteps + 1;

// Throws CommandError (usage) when neither size is given, when Constrain
// Proportions is on and both sizes are given without Fit Image, or when both
// step options are given.
void CheckResizeOptions(const frontend::ResizeOptions& options);

}  // namespace tervane::cli
