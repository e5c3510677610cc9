// Real pixels for a document: one image held in memory by libvips, never
// changed once made. Image Size makes a new raster from the previous one's
// pixels, so the history keeps the old raster and undo gives it back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vips/vips8>

#include "host/core/Raster.h"

namespace tervane::host {

// Most pixels an image may have, whether opened from a file or made by Image
// Size: 500 megapixels, about 1.5 GB for 8-bit RGB and 5 GB for 16-bit CMYK
// with alpha. A file whose header claims more is refused before decoding.
inline constexpr int64_t kMaxImagePixels = 500'000'000;

class VipsRaster final : public Raster {
 public:
  // A raster holding a copy of `image`'s pixels, computed now, in memory of
  // its own: later changes to `image` (drawing on it) do not reach it, and
  // no file or pipeline stays behind it. Metadata is not kept; files carry
  // theirs separately. `hasAlpha` says that the last band is alpha.
  // Throws std::invalid_argument for a coded image, a band format other than
  // 8-bit unsigned, 16-bit signed or unsigned or 32-bit float, no bands,
  // alpha without a colour band, or a size outside 1 to kMaxDimension a side
  // or above kMaxImagePixels; std::runtime_error when computing the pixels
  // fails (a damaged file behind `image`, out of memory).
  static std::shared_ptr<const VipsRaster> FromImage(const vips::VImage& image, bool hasAlpha);

  int64_t Width() const override { return image_.width(); }
  int64_t Height() const override { return image_.height(); }
  int Bands() const { return image_.bands(); }
  VipsBandFormat Format() const { return image_.format(); }
  VipsInterpretation Interpretation() const { return image_.interpretation(); }
  bool HasAlpha() const { return hasAlpha_; }
  // Bits per band: 8, 16 or 32.
  int Depth() const;

  // One band of one pixel, as a number. Throws std::out_of_range outside the
  // image.
  double Sample(int64_t x, int64_t y, int band) const;
  // Every pixel, rows top to bottom, bands interleaved, no padding.
  std::span<const uint8_t> Bytes() const;

  // The image, in memory; operations on it make new images and leave the
  // raster as it is (drawing on it in place is not allowed).
  const vips::VImage& Image() const { return image_; }

  // Bicubic, centre-aligned. An axis that shrinks goes through our own
  // cubic reduction (CubicReduce.h: the kernel widened by the shrink factor,
  // as libvips's reduce has it, in premultiplied alpha when there is alpha);
  // an axis that grows goes through OpenCV's
  // cubic resize, straight from this raster's memory into the new one's.
  // When one axis shrinks and the other grows, the shrink comes first.
  // Throws std::runtime_error for a size outside 1 to kMaxDimension a side or
  // above kMaxImagePixels, or when the resample fails (out of memory).
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override;
  std::shared_ptr<const VipsRaster> Resample(int64_t width, int64_t height) const;

 private:
  struct Token {};

 public:
  // For make_shared only; use FromImage.
  VipsRaster(Token, vips::VImage memoryImage, bool hasAlpha)
      : image_(std::move(memoryImage)), hasAlpha_(hasAlpha) {}

 private:
  vips::VImage image_;
  bool hasAlpha_;
};

}  // namespace tervane::host
