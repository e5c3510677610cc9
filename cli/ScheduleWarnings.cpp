/*
 * Examines a planned schedule, one width and height for each step, and words each harm it finds as
 * a sentence. Each side is first judged on its own against its sizes before and after the run, and
 * gets at most one sentence: a dip is looked for first, then an overshoot, then a late jump, which
 * is measured against the steps of the other side. The number of steps is then held against the
 * limit of the kernel. Only sizes are read, never pixels.
 */
#include "cli/ScheduleWarnings.h"

#include <algorithm>

namespace tervane::cli {
namespace {

// How much a side changes from `a` to `b` pixels, as a factor of at least 1.
double Ratio(int64_t a, int64_t b) {
  // A size that is not positive counts as no change, which also keeps the division away from zero.
  if (a <= 0 || b <= 0) return 1.0;
  const double r = static_cast<double>(a) / static_cast<double>(b);
  // Shrinking and enlarging weigh the same: 200 to 50 and 50 to 200 both give 4.
  return r >= 1.0 ? r : 1.0 / r;
}

// The largest change of one side in one Image Size.
double LargestStep(const std::vector<host::ImageSizeRecord>& steps, int64_t before, bool width) {
  double largest = 1.0;
  // The first step is measured from the size before the run: 100 followed by steps of 110 and 132
  // gives 1.1 and 1.2, so 1.2 is returned.
  int64_t previous = before;
  for (const host::ImageSizeRecord& step : steps) {
    const int64_t now = width ? step.pixelWidth : step.pixelHeight;
    largest = std::max(largest, Ratio(now, previous));
    previous = now;
  }
  return largest;
}

// "the spline" reads as a spline of cubics, the others as cubics.
std::string KernelText(host::Interpolation interpolation) {
  if (interpolation == host::Interpolation::kSpline) return "cubic spline";
  return std::string(host::InterpolationName(interpolation)) + " cubic";
}

}  // namespace

int64_t StepsWithoutVisibleLoss(host::Interpolation interpolation) {
  switch (interpolation) {
    case host::Interpolation::kSharp:
      return 2;
    case host::Interpolation::kMitchell:
      return 2;
    case host::Interpolation::kCatmullRom:
      return 13;
    case host::Interpolation::kSpline:
      break;
  }
  // kSpline leaves the switch to arrive here, and so would a kernel without a case of its own.
  return 37;
}

std::vector<std::string> ScheduleWarnings(const std::vector<host::ImageSizeRecord>& steps,
                                          int64_t widthBefore, int64_t heightBefore,
                                          host::Interpolation interpolation) {
  std::vector<std::string> warnings;
  // The code below takes the last, smallest and largest step, which an empty schedule does not
  // have.
  if (steps.empty()) return warnings;
  // The pointer to member lets one loop body serve both width and height.
  struct Side {
    const char* name;
    int64_t before;
    int64_t host::ImageSizeRecord::*size;
  };
  for (const Side& side : {Side{"width", widthBefore, &host::ImageSizeRecord::pixelWidth},
                           Side{"height", heightBefore, &host::ImageSizeRecord::pixelHeight}}) {
    const int64_t after = steps.back().*side.size;
    // Among equal sizes min_element picks the first, so the sentence names the step where the low
    // point is first reached; max_element below does the same for the high point.
    auto lowest = std::min_element(steps.begin(), steps.end(), [&](const auto& a, const auto& b) {
      return a.*side.size < b.*side.size;
    });
    const int64_t least = (*lowest).*side.size;
    // From 300 by way of 200 to 400, least is 200, below both ends, and step 1 of 2 is named. A
    // steady change never gets here, as its smallest step is no lower than the smaller end.
    if (least > 0 && least < std::min(side.before, after)) {
      warnings.push_back("the " + std::string(side.name) + " goes down to " +
                         std::to_string(least) + " pixels in step " +
                         std::to_string(lowest - steps.begin() + 1) + " of " +
                         std::to_string(steps.size()) + ", on the way from " +
                         std::to_string(side.before) + " to " + std::to_string(after) +
                         " pixels: the schedule shrinks that side and enlarges it again, "
                         "which softens it");
      continue;
    }
    auto highest = std::max_element(steps.begin(), steps.end(), [&](const auto& a, const auto& b) {
      return a.*side.size < b.*side.size;
    });
    const int64_t most = (*highest).*side.size;
    if (most > std::max(side.before, after)) {
      warnings.push_back("the " + std::string(side.name) + " goes up to " + std::to_string(most) +
                         " pixels in step " + std::to_string(highest - steps.begin() + 1) + " of " +
                         std::to_string(steps.size()) + ", on the way from " +
                         std::to_string(side.before) + " to " + std::to_string(after) +
                         " pixels: the schedule enlarges that side and shrinks it again");
      continue;
    }
    // The plug-in's steps follow the width; without Constrain Proportions the
    // other side gets the rest of its change in the last step.
    const int64_t previous = steps.size() == 1 ? side.before : steps[steps.size() - 2].*side.size;
    const bool isWidth = side.size == &host::ImageSizeRecord::pixelWidth;
    const double jump = Ratio(after, previous);
    // For 300 x 200 to 300 x 50 in one step, the height jumps by 4 while the width's largest step
    // is 1, so the height is reported. For 300 x 200 to 330 x 220 both factors are 1.1, and 1.1
    // does not exceed 1.01 * 1.1. The margin of one percent keeps small differences from rounding
    // to whole pixels quiet.
    if (jump > 1.01 &&
        jump > 1.01 * LargestStep(steps, isWidth ? heightBefore : widthBefore, !isWidth)) {
      warnings.push_back("the " + std::string(side.name) + " changes from " +
                         std::to_string(previous) + " to " + std::to_string(after) +
                         " pixels in one Image Size, the last: the plug-in's steps follow the "
                         "other side, and a new aspect ratio is reached only at the end");
    }
  }
  const int64_t most = StepsWithoutVisibleLoss(interpolation);
  const auto count = static_cast<int64_t>(steps.size());
  // The limit itself still passes: 13 Catmull-Rom steps give no warning, 14 do.
  if (count > most) {
    warnings.push_back(std::to_string(count) + " steps: beyond about " + std::to_string(most) +
                       " steps of the " + KernelText(interpolation) +
                       " a photo visibly loses detail; fewer, larger steps keep more of it");
  }
  return warnings;
}

}  // namespace tervane::cli
