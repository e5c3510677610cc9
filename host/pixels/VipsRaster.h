// Real pixels for a document: one image held in memory by libvips, never
// changed once made. Image Size makes a new raster from the previous one's
// pixels, so the history keeps the old raster and undo gives it back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vips/vips8>

#include "host/core/Raster.h"
#include "host/pixels/CubicResample.h"

namespace tervane::host {

// Most pixels an image may have, whether opened from a file or made by Image
// Size: 500 megapixels, about 1.5 GB for 8-bit RGB and 5 GB for 16-bit CMYK
// with alpha. A file whose header claims more is refused before decoding.
inline constexpr int64_t kMaxImagePixels = 500'000'000;

class StepChain;

class VipsRaster final : public Raster, public std::enable_shared_from_this<VipsRaster> {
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

  int64_t Width() const override { return width_; }
  int64_t Height() const override { return height_; }
  PixelLayout Layout() const override;
  int64_t HeldBytes() const override;
  void Materialise() const override;
  int Bands() const { return bands_; }
  // The document's band format: the file's, whatever the raster holds in
  // memory between the steps of a resize.
  VipsBandFormat Format() const { return format_; }
  VipsInterpretation Interpretation() const { return interpretation_; }
  bool HasAlpha() const { return hasAlpha_; }
  // Bits per band of the document: 8, 16 or 32.
  int Depth() const;

  // What the raster holds in memory. A resampled 8-bit document is held at
  // 16 bits (each value 257 times the 8-bit one, unrounded to within 1/257 of
  // a level), so that a resize in many steps rounds once, when it is saved,
  // not at every step; 16-bit and float documents are held as they are.
  VipsBandFormat WorkingFormat() const { return workingFormat_; }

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
  const vips::VImage& WorkingImage() const;

  // A raster made by Image Size is a step of a chain, its pixels computed
  // when something needs them: read whole (the pixel accessors above compute
  // and keep them), or pulled in bands by a writer (Stream), which keeps
  // nothing but the chain's rings. Pending: not computed yet.
  bool Pending() const;
  // The chain of steps from the nearest raster whose pixels are in memory to
  // this one, read in bands; null when this raster's pixels are in memory.
  std::unique_ptr<StepChain> Stream() const;

  // The cubic this raster's resamples use, and the same pixels resampled with
  // another (it is carried on to every raster resampled from it).
  Interpolation Kernel() const { return interpolation_; }
  std::shared_ptr<const VipsRaster> WithKernel(Interpolation interpolation) const;

  // Bicubic, centre-aligned, both axes in one pass of the host's own
  // separable cubic (CubicResample.h: widened by the shrink factor on an axis
  // that shrinks), straight from this raster's memory into the new one's, in
  // premultiplied alpha when there is alpha. Throws std::runtime_error for a
  // size outside 1 to kMaxDimension a side or above kMaxImagePixels. The
  // result is pending: it is computed in bands when it is read (a float
  // image with alpha is computed at once), and a failure then names the
  // step's `number` (StepFailure).
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override;
  std::shared_ptr<const Raster> ResampleStep(int64_t width, int64_t height,
                                             int64_t number) const override;
  std::shared_ptr<const VipsRaster> Resample(int64_t width, int64_t height,
                                             int64_t number = 0) const;

 private:
  struct Token {};

 public:
  // For make_shared only; use FromImage.
  VipsRaster(Token, vips::VImage memoryImage, bool hasAlpha, VipsBandFormat format,
             Interpolation interpolation);
  // A pending step from `parent`.
  VipsRaster(Token, std::shared_ptr<const VipsRaster> parent, int64_t width, int64_t height,
             int64_t number, Interpolation interpolation);

 private:
  // How many times a value held in memory is the document's: 257 for an
  // 8-bit document held at 16 bits, 1 otherwise.
  double Scale() const;

  int64_t width_;
  int64_t height_;
  int bands_;
  VipsInterpretation interpretation_;
  VipsBandFormat workingFormat_;
  bool hasAlpha_;
  VipsBandFormat format_;
  Interpolation interpolation_;
  int64_t number_ = 0;  // the Image Size that made it, 0 for none
  // Until the pixels are computed, the raster they are resampled from
  // (itself pending, or in memory) and the kernel it resamples with.
  mutable std::recursive_mutex mutex_;
  mutable vips::VImage image_;  // empty while pending
  mutable std::shared_ptr<const VipsRaster> parent_;
  Interpolation stepKernel_ = kDefaultInterpolation;
  int64_t chainBytes_ = 0;  // while pending: the step's rows and its parent's
};

}  // namespace tervane::host
