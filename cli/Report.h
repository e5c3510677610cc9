// What the command line prints after a run: the schedule of Image Size steps
// as the host received them, the history state, the recorded action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/Host.h"

namespace tervane::cli {

struct ImageGeometry {
  int64_t width = 0;  // pixels
  int64_t height = 0;
  double resolution = 72.0;  // pixels per inch
};

// "1000 x 500 pixels at 300 ppi"
std::string GeometryText(const ImageGeometry& geometry);

// A heading with the number of steps and the sizes before and after, then one
// line per Image Size: its number, the pixel counts the host made, the width
// and height the plug-in sent (in 1/72 inch at the resolution, to a hundredth
// of a pixel, unless another unit is named), and the resolution.
std::string ScheduleText(const std::vector<host::ImageSizeRecord>& steps,
                         const ImageGeometry& before, const ImageGeometry& after);

}  // namespace tervane::cli
