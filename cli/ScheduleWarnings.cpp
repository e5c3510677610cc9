#include "cli/ScheduleWarnings.h"

#include <algorithm>

namespace tervane::cli {

int64_t StepsWithoutVisibleLoss(host::Interpolation interpolation) {
  switch (interpolation) {
    case host::Interpolation::kSharp:
      return 15;
    case host::Interpolation::kMitchell:
      return 13;
    case host::Interpolation::kCatmullRom:
      break;
  }
  return 40;
}

std::vector<std::string> ScheduleWarnings(const std::vector<host::ImageSizeRecord>& steps,
                                          int64_t widthBefore, int64_t heightBefore,
                                          host::Interpolation interpolation) {
  std::vector<std::string> warnings;
  if (steps.empty()) return warnings;
  struct Side {
    const char* name;
    int64_t before;
    int64_t host::ImageSizeRecord::*size;
  };
  for (const Side& side : {Side{"width", widthBefore, &host::ImageSizeRecord::pixelWidth},
                           Side{"height", heightBefore, &host::ImageSizeRecord::pixelHeight}}) {
    const int64_t after = steps.back().*side.size;
    auto lowest = std::min_element(steps.begin(), steps.end(), [&](const auto& a, const auto& b) {
      return a.*side.size < b.*side.size;
    });
    const int64_t least = (*lowest).*side.size;
    if (least > 0 && least < std::min(side.before, after)) {
      warnings.push_back("the " + std::string(side.name) + " goes down to " +
                         std::to_string(least) + " pixels in step " +
                         std::to_string(lowest - steps.begin() + 1) + " of " +
                         std::to_string(steps.size()) + ", on the way from " +
                         std::to_string(side.before) + " to " + std::to_string(after) +
                         " pixels: the schedule shrinks that side and enlarges it again, "
                         "which softens it");
    }
  }
  const int64_t most = StepsWithoutVisibleLoss(interpolation);
  const auto count = static_cast<int64_t>(steps.size());
  if (count > most) {
    warnings.push_back(std::to_string(count) + " steps: beyond about " + std::to_string(most) +
                       " steps of the " + std::string(host::InterpolationName(interpolation)) +
                       " cubic a photo visibly loses detail; fewer, larger steps keep more of it");
  }
  return warnings;
}

}  // namespace tervane::cli
