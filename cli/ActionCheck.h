// The values of a recorded action file checked as the command line checks
// its own options, before anything is loaded or played: a file is data from
// outside, and the plug-in would take some values it cannot mean (a negative
// percent per step as one step, an unknown unit as pixels).
#pragma once

#include <filesystem>
#include <vector>

#include "host/core/Recording.h"

namespace tervane::cli {

// The largest resolution a run may ask for, in pixels per inch: more than
// any file format states faithfully is no resolution anyone means.
inline constexpr double kMaxResolution = 1'000'000.0;

// Throws CommandError (file) naming the action, the key and the value for:
// 'Wdth' or 'Hght' not a unit float in '#Pxl' or '#Prc', or not above zero;
// 'Rslt' not a unit float in '#Rsl' above zero and at most kMaxResolution;
// 'kqS%' not an integer 1 to 100; 'kqS#' not an integer 1 to 1,000,000.
// Actions of other events are left to the plug-in that plays them.
void CheckActionValues(const std::vector<host::RecordedAction>& actions,
                       const std::filesystem::path& file);

}  // namespace tervane::cli
