// What the command line says before a resize whose schedule will hurt the
// picture: worked out from the schedule of the run on the document's
// geometry, before any pixel moves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/Host.h"
#include "host/pixels/CubicResample.h"

namespace tervane::cli {

// The most steps of each kernel that leave every picture of bench/quality
// within 1 dB of one step of the same kernel (its loss by step count on the
// 4x reduce-and-enlarge test of three photos and the chart, where the loss
// first reaches 1 dB): spline 37, catmull-rom 13, sharp 2, mitchell 2. Beyond
// them the crops show it: softer edges, or halos that grow.
int64_t StepsWithoutVisibleLoss(host::Interpolation interpolation);

// One sentence per harm, without the program's name:
// - a side that goes below both its size before the run and its size after
//   it (the schedule shrinks it and puts it back, which softens that axis),
//   or above both;
// - a side that changes in one Image Size, the last, by more than any step
//   of the other side (the plug-in's steps follow the width, and without
//   Constrain Proportions the height gets the rest of its change at the end:
//   300 x 200 to 300 x 50 is one step from 200 to 50);
// - more steps than StepsWithoutVisibleLoss.
std::vector<std::string> ScheduleWarnings(const std::vector<host::ImageSizeRecord>& steps,
                                          int64_t widthBefore, int64_t heightBefore,
                                          host::Interpolation interpolation);

}  // namespace tervane::cli
