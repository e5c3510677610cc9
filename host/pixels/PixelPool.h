// The pixel buffers of rasters that have been freed, kept for the next
// raster: a resize in steps frees one image per step and needs a new one of
// about the same size, and memory already touched is written four to six
// times faster than new memory, whose every page faults on first touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vips/vips8>

namespace tervane::host {

// A memory image of the given size, bands, format and interpretation whose
// pixels are not yet written, in a buffer from the pool when one fits (a new
// one otherwise). When the image is freed its buffer goes back to the pool.
// Thread-safe. Throws std::bad_alloc when no memory is left.
vips::VImage NewPooledImage(int64_t width, int64_t height, int bands, VipsBandFormat format,
                            VipsInterpretation interpretation);

struct PixelPoolCounts {
  int64_t reused = 0;     // buffers handed out again
  int64_t allocated = 0;  // new buffers
  int64_t idle = 0;       // buffers in the pool now
  size_t idleBytes = 0;   // their capacity
};
PixelPoolCounts PixelPoolState();

// Returns every idle buffer to the system.
void ReleaseIdlePixelBuffers();

}  // namespace tervane::host
