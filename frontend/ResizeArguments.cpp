/*
 * Turns option text into checked numbers, and a set of options into the descriptor the plug-in
 * reads. The parsers answer nullopt for text they refuse, so a refusal can't be mistaken for a
 * value. ResizeOptionsProblem looks only at which options are combined, never at their values, and
 * BuildResizeDescriptor checks neither. Values therefore have to be parsed first, then the
 * combination checked, and the descriptor built last.
 */
#include "frontend/ResizeArguments.h"

#include <charconv>
#include <cmath>

#include "plugin/scripting/Terms.h"

namespace tervane::frontend {
namespace {

// Digits with at most one decimal point inside them: no sign, exponent,
// "inf" or "nan", which from_chars would take.
bool IsPlainDecimal(std::string_view text) {
  if (text.empty()) return false;
  bool point = false;
  bool digit = false;
  // A point needs a character on both sides, so "33.5" passes while ".5", "5." and "1.2.3" are
  // refused.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point && i > 0 && i + 1 < text.size()) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

std::optional<double> ParseDecimal(std::string_view text) {
  if (!IsPlainDecimal(text)) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Several hundred digits pass the shape check but overflow a double; from_chars then reports an
  // error and the text is refused instead of becoming infinity.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<double> ParsePositiveNumber(std::string_view text) {
  const std::optional<double> value = ParseDecimal(text);
  if (!value || *value <= 0.0) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseWholeNumber(std::string_view text, int32_t lowest, int32_t highest) {
  if (text.empty()) return std::nullopt;
  // Checked before from_chars, which would take a leading minus: "-5" is refused even when
  // `lowest` is negative.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read in 64 bits so that 2147483648 is compared with `highest` as itself; once inside two
  // int32_t bounds, the final cast loses nothing.
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits for 64 bits is out of range too.
  if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::optional<SizeArgument> ParseSize(std::string_view text, std::string& why) {
  // "250%" leaves "250" to parse; a lone "%" leaves empty text, which ParseDecimal refuses.
  const bool percent = !text.empty() && text.back() == '%';
  const std::string_view number = percent ? text.substr(0, text.size() - 1) : text;
  const std::optional<double> value = ParseDecimal(number);
  if (!value) {
    why = "\"" + std::string(text) + "\" is neither a number of pixels (N) nor a percentage (N%)";
    return std::nullopt;
  }
  if (*value <= 0.0) {
    why = "\"" + std::string(text) + "\" is not above zero";
    return std::nullopt;
  }
  // The value is tested, not its spelling: "1200.0" passes and "1200.5" does not.
  if (!percent && std::floor(*value) != *value) {
    why = "\"" + std::string(text) + "\" is not a whole number of pixels";
    return std::nullopt;
  }
  return SizeArgument{*value, percent ? code::kUnitPercent : code::kUnitPixels};
}

bool ResizeOptions::AnyGiven() const {
  // Presence counts, not the value: a percentPerStep of 10 is given although it equals the
  // default. Constrain Proportions starts on, so turning it off is the difference.
  return width || height || resolution || percentPerStep || steps || !constrainProportions ||
         fitImage;
}

std::optional<std::string> ResizeOptionsProblem(const ResizeOptions& options,
                                                Completeness completeness) {
  // Comes before the kAsGiven return because BuildResizeDescriptor writes only the step count when
  // both are set, which would drop the percentage silently.
  if (options.percentPerStep && options.steps) {
    return "give either --percent-per-step or --steps, not both";
  }
  if (completeness == Completeness::kAsGiven) return std::nullopt;
  if (!options.width && !options.height) {
    return "give the target size with --width or --height (or both, with --no-constrain or "
           "--fit)";
  }
  if (options.constrainProportions && !options.fitImage && options.width && options.height) {
    return "with Constrain Proportions on, give only one of --width and --height (or add "
           "--no-constrain or --fit)";
  }
  return std::nullopt;
}

host::Descriptor BuildResizeDescriptor(const ResizeOptions& options, double imageResolution,
                                       MissingSide missing) {
  // With --no-constrain and a width of 1200 pixels, kOwnSize yields 1200 '#Pxl' for the width and
  // 100 '#Prc' for the height. With Constrain Proportions or Fit Image on, the missing side stays
  // out.
  const bool ownSizeForMissing =
      missing == MissingSide::kOwnSize && !options.constrainProportions && !options.fitImage;
  const SizeArgument ownSize{100.0, code::kUnitPercent};
  host::Descriptor descriptor;
  if (options.width || ownSizeForMissing) {
    const SizeArgument width = options.width.value_or(ownSize);
    descriptor.PutUnitFloat(code::kWidth, width.unit, width.value);
  }
  if (options.height || ownSizeForMissing) {
    const SizeArgument height = options.height.value_or(ownSize);
    descriptor.PutUnitFloat(code::kHeight, height.unit, height.value);
  }
  descriptor.PutUnitFloat(code::kResolution, code::kUnitResolution,
                          options.resolution.value_or(imageResolution));
  if (options.steps) {
    descriptor.PutInteger(terms::kStepCount, *options.steps);
  } else {
    descriptor.PutInteger(terms::kPercentPerStep,
                          options.percentPerStep.value_or(kDefaultPercentPerStep));
  }
  if (options.constrainProportions) descriptor.PutBoolean(terms::kConstrain, true);
  if (options.fitImage) descriptor.PutBoolean(terms::kFitImage, true);
  return descriptor;
}

}  // namespace tervane::frontend
