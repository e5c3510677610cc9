// The host's anti-aliased reduction: a separable, centre-aligned cubic
// (Catmull-Rom) whose kernel is widened by the shrink factor, computed over
// an image's own memory with OpenCV's threads.
#pragma once

#include <cstdint>
#include <vips/vips8>

namespace tervane::host {

// `source` reduced to `width` x `height`, each no larger than the source's
// own side (an axis of the same size is copied through). Output pixel i sits
// at (i + 0.5) * from / to - 0.5 on the input; its taps reach 2 * from / to
// input pixels each way, the edge pixels repeated beyond the image, and its
// weights add up to one. Integer formats are rounded to nearest and clamped.
// `source` must be a memory image of 8-bit unsigned, 16-bit signed or
// unsigned, or float bands; the result is a new memory image of the same
// format, bands and interpretation, with no metadata.
vips::VImage CubicReduce(const vips::VImage& source, int64_t width, int64_t height);

}  // namespace tervane::host
