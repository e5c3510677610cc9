// The values the resize command takes, and the command's descriptor built
// from them exactly as a script builds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/Descriptor.h"
#include "hostapi/FourCC.h"

namespace tervane::cli {

// A target width or height: pixels ('#Pxl') or percent of the image's own
// size ('#Prc').
struct SizeArgument {
  double value = 0.0;
  FourCC unit = code::kUnitPixels;
};

// "1200" is 1200 pixels, "250%" is 250 percent; "33.5%" too, as a percentage
// need not be whole. Anything else (signs, exponents, other units, zero, a
// fractional pixel count) gives nullopt and a reason in `why`.
std::optional<SizeArgument> ParseSize(std::string_view text, std::string& why);

// A positive decimal number such as "300" or "118.11"; nullopt otherwise.
std::optional<double> ParsePositiveNumber(std::string_view text);

inline constexpr int32_t kDefaultPercentPerStep = 10;
// The ranges the resize dialog accepts.
inline constexpr int32_t kMaxPercentPerStep = 100;
inline constexpr int32_t kMaxSteps = 30000;
// The most Image Size steps one run may play at all, and the default of
// --max-steps: as many as the dialog allows, its 30000 steps and the last
// one onto the exact target.
inline constexpr int64_t kMaxRunSteps = 1'000'000;
inline constexpr int64_t kDefaultMaxSteps = kMaxSteps + 1;

struct ResizeOptions {
  std::optional<SizeArgument> width;
  std::optional<SizeArgument> height;
  std::optional<double> resolution;  // pixels per inch; the image's own when absent
  std::optional<int32_t> percentPerStep;
  std::optional<int32_t> steps;
  bool constrainProportions = true;
  bool fitImage = false;
};

// Throws CommandError (usage) when neither size is given, when Constrain
// Proportions is on and both sizes are given without Fit Image, or when both
// step options are given.
void CheckResizeOptions(const ResizeOptions& options);

// 'Wdth' and 'Hght' as unit floats in '#Pxl' or '#Prc' when given, 'Rslt' in
// '#Rsl', 'kqS%' or 'kqS#', and 'kqCP' / 'kqFI' only when set, in the order
// the plug-in records them; without Constrain Proportions (and without Fit
// Image) a dimension not given is sent as 100 percent, so that it keeps the
// image's own size. Checks the options first.
host::Descriptor BuildResizeDescriptor(const ResizeOptions& options, double imageResolution);

}  // namespace tervane::cli
