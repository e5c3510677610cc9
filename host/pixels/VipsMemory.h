// Byte sizes and addresses in libvips's memory images and regions, in size_t.
// libvips keeps sides, bands and positions in int and its address macros mix
// them with its unsigned element size; here each value is converted once,
// where it is known not to be negative.
#pragma once

#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tervane::host {

// A side, a band count or an offset from libvips, which it never makes
// negative for an image it has built.
inline size_t VipsCount(int64_t value) {
  if (value < 0) throw std::out_of_range("a negative size or position in an image");
  return static_cast<size_t>(value);
}

inline size_t PixelBytes(const VipsImage* image) {
  return static_cast<size_t>(vips_format_sizeof_unsafe(image->BandFmt)) * VipsCount(image->Bands);
}

inline size_t LineBytes(const VipsImage* image) {
  return PixelBytes(image) * VipsCount(image->Xsize);
}

inline size_t ImageBytes(const VipsImage* image) {
  return LineBytes(image) * VipsCount(image->Ysize);
}

// The pixel at (x, y) of an image held in memory; x and y inside the image.
inline VipsPel* ImageAddress(const VipsImage* image, int64_t x, int64_t y) {
  return image->data + VipsCount(y) * LineBytes(image) + VipsCount(x) * PixelBytes(image);
}

// The pixel at (x, y) of a prepared region; the point inside its valid area.
inline VipsPel* RegionAddress(const VipsRegion* region, int x, int y) {
  return region->data + VipsCount(int64_t{y} - region->valid.top) * VipsCount(region->bpl) +
         VipsCount(int64_t{x} - region->valid.left) * PixelBytes(region->im);
}

}  // namespace tervane::host
