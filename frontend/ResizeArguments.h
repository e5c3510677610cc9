// The resize command's options as both front ends take them, and the
// command's descriptor built from them exactly as a script builds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/Descriptor.h"
#include "hostapi/FourCC.h"

namespace tervane::frontend {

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

// A whole number from `lowest` to `highest` written in plain digits;
// nullopt otherwise.
std::optional<int32_t> ParseWholeNumber(std::string_view text, int32_t lowest, int32_t highest);

inline constexpr int32_t kDefaultPercentPerStep = 10;
// The ranges the resize dialog accepts.
inline constexpr int32_t kMaxPercentPerStep = 100;
inline constexpr int32_t kMaxSteps = 30000;

struct ResizeOptions {
  std::optional<SizeArgument> width;
  std::optional<SizeArgument> height;
  std::optional<double> resolution;  // pixels per inch; the image's own when absent
  std::optional<int32_t> percentPerStep;
  std::optional<int32_t> steps;
  bool constrainProportions = true;
  bool fitImage = false;

  // Whether any option differs from a request with none given.
  bool AnyGiven() const;
};

// How much of a request the front end insists on. tervane asks for a request
// the plug-in can carry out (a size, and at most one size while Constrain
// Proportions is on without Fit Image); tervane-host.exe drives the plug-in
// and passes on whatever it is given, so that the plug-in's own answer to an
// incomplete request can be seen.
enum class Completeness { kWholeRequest, kAsGiven };

// The first problem with the options, in the words of the option names; none
// when they can be sent. Both step options at once is always a problem.
std::optional<std::string> ResizeOptionsProblem(const ResizeOptions& options,
                                                Completeness completeness);

// Without Constrain Proportions (and without Fit Image) the plug-in gives a
// side not given the value of the one given. tervane sends that side as 100
// percent, since the image's own size is what its user means; tervane-host.exe
// leaves it out, as a script may.
enum class MissingSide { kOwnSize, kLeftOut };

// 'Wdth' and 'Hght' as unit floats in '#Pxl' or '#Prc' when given (or as the
// own size, above), 'Rslt' in '#Rsl' (`imageResolution` unless given),
// 'kqS%' (10 unless given) or 'kqS#', and 'kqCP' / 'kqFI' only when set, in
// the order the plug-in records them. The options are not checked here.
host::Descriptor BuildResizeDescriptor(const ResizeOptions& options, double imageResolution,
                                       MissingSide missing);

}  // namespace tervane::frontend
