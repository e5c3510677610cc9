// The pixels of one state of a document. A raster never changes once made:
// Image Size makes a new one, and the history keeps the old one, so undo and
// redo only swap pointers.
#pragma once

#include <cstdint>
#include <memory>

namespace tervane::host {

// Largest width or height, in pixels, that a document may have.
inline constexpr int64_t kMaxDimension = 300000;

// How a raster holds its pixels in memory, for the memory budget: what it
// holds and what a resample of it takes. All zero for a raster that holds no
// pixels and stands for none.
struct PixelLayout {
  int64_t bands = 0;
  int64_t bytesPerSample = 0;           // as this raster holds them
  int64_t resampledBytesPerSample = 0;  // as a resample of it holds them
  // Resampled in premultiplied 32-bit float (alpha): the source and the
  // result are held in float beside the result while the step runs.
  bool premultiplied = false;

  int64_t HeldBytes(int64_t width, int64_t height) const {
    return width * height * bands * bytesPerSample;
  }
  // The most bytes a resample from `fromWidth` x `fromHeight` to `width` x
  // `height` takes beside the source's own, its result included.
  int64_t ResampleBytes(int64_t fromWidth, int64_t fromHeight, int64_t width,
                        int64_t height) const {
    int64_t bytes = width * height * bands * resampledBytesPerSample;
    if (premultiplied) bytes += (fromWidth * fromHeight + width * height) * bands * 4;
    return bytes;
  }
  // The layout of a raster resampled from one of this layout.
  PixelLayout Resampled() const {
    PixelLayout next = *this;
    next.bytesPerSample = resampledBytesPerSample;
    return next;
  }
};

class Raster {
 public:
  virtual ~Raster() = default;
  virtual int64_t Width() const = 0;
  virtual int64_t Height() const = 0;
  // How the pixels are held; a raster of sizes only may stand for a layout
  // (a dry run's copy of a document), so that the budget counts what the
  // real pixels would take.
  virtual PixelLayout Layout() const { return {}; }
  // A new raster of the given size, resampled bicubically from this one with
  // the pixel grids' centres aligned. Throws std::runtime_error on failure
  // (out of memory, for example).
  virtual std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const = 0;
};

// Sizes only, no pixels: for the host contract, tests and dry runs. It may
// stand for the layout of the pixels it replaces.
class GeometryRaster final : public Raster {
 public:
  GeometryRaster(int64_t width, int64_t height, PixelLayout layout = {})
      : width_(width), height_(height), layout_(layout) {}
  int64_t Width() const override { return width_; }
  int64_t Height() const override { return height_; }
  PixelLayout Layout() const override { return layout_; }
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override {
    return std::make_shared<GeometryRaster>(width, height, layout_.Resampled());
  }

 private:
  int64_t width_;
  int64_t height_;
  PixelLayout layout_;
};

}  // namespace tervane::host
