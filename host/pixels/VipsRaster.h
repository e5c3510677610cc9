// Real pixels for a document: one image held in memory by libvips, never
// changed once made. Image Size makes a new raster from the previous one's
// pixels, so the history keeps the old raster and undo gives it back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vips/vips8>

#include "host/core/Raster.h"
#include "host/pixels/CubicResample.h"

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
  PixelLayout Layout() const override;
  int Bands() const { return image_.bands(); }
  // The document's band format: the file's, whatever the raster holds in
  // memory between the steps of a resize.
  VipsBandFormat Format() const { return format_; }
  VipsInterpretation Interpretation() const { return image_.interpretation(); }
  bool HasAlpha() const { return hasAlpha_; }
  // Bits per band of the document: 8, 16 or 32.
  int Depth() const;

  // What the raster holds in memory. A resampled 8-bit document is held at
  // 16 bits (each value 257 times the 8-bit one, unrounded to within 1/257 of
  // a level), so that a resize in many steps rounds once, when it is saved,
  // not at every step; 16-bit and float documents are held as they are.
  VipsBandFormat WorkingFormat() const { return image_.format(); }

  // One band of one pixel, as a number on the document's scale (a value held
  // at 16 bits for an 8-bit document comes unrounded, 0 to 255). Throws
  // std::out_of_range outside the image.
  double Sample(int64_t x, int64_t y, int band) const;
  // Every pixel as held in memory (WorkingFormat), rows top to bottom, bands
  // interleaved, no padding.
  std::span<const uint8_t> Bytes() const;

  // The pixels at the document's depth, each value rounded to nearest once
  // here: what a file stores. An image whose pixels are computed as they are
  // read (only when the raster holds more than the document's depth);
  // operations on it make new images and leave the raster as it is.
  vips::VImage Image() const;
  // The pixels as held in memory (see WorkingFormat).
  const vips::VImage& WorkingImage() const { return image_; }

  // The cubic this raster's resamples use, and the same pixels resampled with
  // another (it is carried on to every raster resampled from it).
  Interpolation Kernel() const { return interpolation_; }
  std::shared_ptr<const VipsRaster> WithKernel(Interpolation interpolation) const;

  // Bicubic, centre-aligned, both axes in one pass of the host's own
  // separable cubic (CubicResample.h: widened by the shrink factor on an axis
  // that shrinks), straight from this raster's memory into the new one's, in
  // premultiplied alpha when there is alpha. Throws std::runtime_error for a
  // size outside 1 to kMaxDimension a side or above kMaxImagePixels, or when
  // the resample fails (out of memory).
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override;
  std::shared_ptr<const VipsRaster> Resample(int64_t width, int64_t height) const;

 private:
  struct Token {};

 public:
  // For make_shared only; use FromImage.
  VipsRaster(Token, vips::VImage memoryImage, bool hasAlpha, VipsBandFormat format,
             Interpolation interpolation)
      : image_(std::move(memoryImage)),
        hasAlpha_(hasAlpha),
        format_(format),
        interpolation_(interpolation) {}

 private:
  // How many times a value held in memory is the document's: 257 for an
  // 8-bit document held at 16 bits, 1 otherwise.
  double Scale() const;

  vips::VImage image_;
  bool hasAlpha_;
  VipsBandFormat format_;
  Interpolation interpolation_;
};

}  // namespace tervane::host
