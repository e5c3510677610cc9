// The values the resize command takes, parsed as tervane-host.exe parses them
// (frontend/ResizeArguments.h), and the command's descriptor.
#pragma once

#include <cstdint>

#include "frontend/ResizeArguments.h"
#include "host/core/Descriptor.h"

namespace tervane::cli {

using frontend::kDefaultPercentPerStep;
using frontend::kMaxPercentPerStep;
using frontend::kMaxSteps;
using frontend::ParsePositiveNumber;
using frontend::ParseSize;
using frontend::ResizeOptions;
using frontend::SizeArgument;

// The most Image Size steps one run may play at all, and the default of
// --max-steps: as many as the dialog allows, its 30000 steps and the last
// one onto the exact target.
inline constexpr int64_t kMaxRunSteps = 1'000'000;
inline constexpr int64_t kDefaultMaxSteps = kMaxSteps + 1;

// Throws CommandError (usage) when neither size is given, when Constrain
// Proportions is on and both sizes are given without Fit Image, or when both
// step options are given.
void CheckResizeOptions(const ResizeOptions& options);

// The descriptor a script would send for the options, a side not given kept
// at the image's own size without Constrain Proportions
// (frontend::BuildResizeDescriptor). Checks the options first.
host::Descriptor BuildResizeDescriptor(const ResizeOptions& options, double imageResolution);

}  // namespace tervane::cli
