// The pixels of one state of a document. A raster never changes once made:
// Image Size makes a new one, and the history keeps the old one, so undo and
// redo only swap pointers.
#pragma once

#include <cstdint>
#include <memory>

namespace tervane::host {

// Largest width or height, in pixels, that a document may have.
inline constexpr int64_t kMaxDimension = 300000;

class Raster {
 public:
  virtual ~Raster() = default;
  virtual int64_t Width() const = 0;
  virtual int64_t Height() const = 0;
  // A new raster of the given size, resampled bicubically from this one with
  // the pixel grids' centres aligned. Throws std::runtime_error on failure
  // (out of memory, for example).
  virtual std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const = 0;
};

// Sizes only, no pixels: for the host contract, tests and dry runs.
class GeometryRaster final : public Raster {
 public:
  GeometryRaster(int64_t width, int64_t height) : width_(width), height_(height) {}
  int64_t Width() const override { return width_; }
  int64_t Height() const override { return height_; }
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override {
    return std::make_shared<GeometryRaster>(width, height);
  }

 private:
  int64_t width_;
  int64_t height_;
};

}  // namespace tervane::host
