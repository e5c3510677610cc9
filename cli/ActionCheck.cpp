/*
 * Vets the resize values of a recorded action file and stops at the first bad one by throwing a
 * CommandError with the file exit code. Each entry of a matching action is tested by key for type,
 * unit and range; the error message joins the file, the action's position, the key, the offending
 * value as text and the reason.
 */
#include "cli/ActionCheck.h"

#include <cmath>
#include <string>

#include "cli/Arguments.h"
#include "cli/CommandError.h"
#include "plugin/scripting/Terms.h"

namespace tervane::cli {
namespace {

// Each std::get must name the type its case stands for, since a mismatch throws
// std::bad_variant_access. A type without a case gives an empty string.
std::string ValueText(const host::DescriptorEntry& entry) {
  switch (entry.Type()) {
    case host::EntryType::Integer:
      return std::to_string(std::get<int32_t>(entry.value));
    case host::EntryType::Float:
      return host::ExactText(std::get<double>(entry.value));
    case host::EntryType::UnitFloat: {
      const auto& unitFloat = std::get<host::UnitFloatValue>(entry.value);
      return host::ExactText(unitFloat.value) + " " + host::FourCCString(unitFloat.unit);
    }
    case host::EntryType::Boolean:
      return std::get<bool>(entry.value) ? "true" : "false";
    case host::EntryType::Enumerated:
      return host::FourCCString(std::get<host::EnumeratedValue>(entry.value).value);
  }
  return "";
}

}  // namespace

void CheckActionValues(const std::vector<host::RecordedAction>& actions,
                       const std::filesystem::path& file) {
  for (size_t i = 0; i < actions.size(); ++i) {
    const host::RecordedAction& action = actions[i];
    // Actions of other events pass unchecked, even if they use the same keys.
    if (action.event != terms::kEvent) continue;
    for (const host::DescriptorEntry& entry : action.descriptor.Entries()) {
      std::string why;
      // Null when the entry holds another type, so every branch below tests the pointer before
      // reading through it.
      const auto* unitFloat = std::get_if<host::UnitFloatValue>(&entry.value);
      const auto* integer = std::get_if<int32_t>(&entry.value);
      if (entry.key == code::kWidth || entry.key == code::kHeight) {
        if (unitFloat == nullptr) {
          why = "must be a unit float in '#Pxl' or '#Prc'";
        } else if (unitFloat->unit != code::kUnitPixels && unitFloat->unit != code::kUnitPercent) {
          why = "has a unit other than '#Pxl' (pixels) or '#Prc' (percent)";
        } else if (!std::isfinite(unitFloat->value) || unitFloat->value <= 0) {
          why = "must be above zero";
        }
      } else if (entry.key == code::kResolution) {
        if (unitFloat == nullptr || unitFloat->unit != code::kUnitResolution) {
          why = "must be a unit float in '#Rsl' (pixels per inch)";
        } else if (!std::isfinite(unitFloat->value) || unitFloat->value <= 0 ||
                   unitFloat->value > kMaxResolution) {
          why = "must be above zero and at most " + host::ExactText(kMaxResolution);
        }
      } else if (entry.key == terms::kPercentPerStep) {
        // A float entry fails here even if its value is whole, such as 10.0.
        if (integer == nullptr || *integer < 1 || *integer > frontend::kMaxPercentPerStep) {
          why = "must be a whole number of percent from 1 to " +
                std::to_string(frontend::kMaxPercentPerStep);
        }
      } else if (entry.key == terms::kStepCount) {
        if (integer == nullptr || *integer < 1 || *integer > kMaxRunSteps) {
          why = "must be a whole number of steps from 1 to " + std::to_string(kMaxRunSteps);
        }
      }
      // Keys without a branch above end here too, and a missing key is not reported.
      if (why.empty()) continue;
      // The number counts every action from 1, skipped ones included: a bad second action of three
      // gives "action 2: ".
      std::string where = actions.size() > 1 ? "action " + std::to_string(i + 1) + ": " : "";
      throw CommandError(exitcode::kFile, "the action file \"" + file.string() + "\": " + where +
                                              host::FourCCString(entry.key) + " " +
                                              ValueText(entry) + " " + why);
    }
  }
}

}  // namespace tervane::cli
