// The pixels of one state of a document. A raster never changes once made:
// Image Size makes a new one, and the history keeps the old one, so undo and
// redo only swap pointers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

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
  // Resamples are steps of a chain pulled in bands of this many rows, on
  // this many threads, with a kernel reaching this many pixels; 0: each
  // resample is computed whole.
  int64_t streamBatchRows = 0;
  int64_t streamThreads = 0;
  int64_t kernelRadius = 0;
  bool Streams() const { return streamBatchRows > 0; }
  // The most bytes a streamed step from `fromWidth` x `fromHeight` to
  // `width` x `height` holds while it is pulled: the input rows its kernel
  // reads for a band of output rows, in a ring, and each thread's rows of
  // floats.
  int64_t StepBytes(int64_t fromWidth, int64_t fromHeight, int64_t width, int64_t height) const {
    const int64_t scale = std::max<int64_t>(1, (fromHeight + height - 1) / height);
    const int64_t taps = 2 * kernelRadius * scale + 1;
    const int64_t rows =
        std::min(fromHeight, taps + ((streamBatchRows - 1) * fromHeight + height - 1) / height + 2);
    int64_t bytes = rows * fromWidth * bands * (premultiplied ? 4 : bytesPerSample);
    bytes += streamThreads * (fromWidth + 16) * (bands * 4 + 16);
    if (premultiplied) {
      bytes += streamBatchRows * (fromWidth * bands * bytesPerSample + width * bands * 4);
    }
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
  // The bytes the raster holds now: its pixels, or for a step whose pixels
  // are pulled when they are needed, the rows it keeps while they are and
  // what the rasters it is computed from hold (it keeps them alive).
  virtual int64_t HeldBytes() const { return Layout().HeldBytes(Width(), Height()); }
  // Computes the pixels of a pending step now and keeps them; throws
  // std::runtime_error naming the step that failed, and leaves the raster
  // pending.
  virtual void Materialise() const {}
  // A new raster of the given size, resampled bicubically from this one with
  // the pixel grids' centres aligned. Throws std::runtime_error on failure
  // (out of memory, for example).
  virtual std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const = 0;
  // The same as the host's Image Size `number` (counted from 1), which a
  // failure found later, when the pixels are computed, names.
  virtual std::shared_ptr<const Raster> ResampleStep(int64_t width, int64_t height,
                                                     int64_t number) const {
    (void)number;
    return ResampleBicubic(width, height);
  }
};

// Sizes only, no pixels: for the host contract, tests and dry runs. It may
// stand for the layout of the pixels it replaces, and then for a streamed
// step's rows too: a resample of a layout that streams keeps its source, as
// the pixels' chain would.
class GeometryRaster final : public Raster, public std::enable_shared_from_this<GeometryRaster> {
 public:
  GeometryRaster(int64_t width, int64_t height, PixelLayout layout = {},
                 std::shared_ptr<const GeometryRaster> parent = nullptr)
      : width_(width),
        height_(height),
        layout_(layout),
        parent_(std::move(parent)),
        held_(parent_ == nullptr
                  ? layout_.HeldBytes(width_, height_)
                  : parent_->held_ + parent_->layout_.StepBytes(parent_->width_, parent_->height_,
                                                                width_, height_)) {}
  int64_t Width() const override { return width_; }
  int64_t Height() const override { return height_; }
  PixelLayout Layout() const override { return layout_; }
  int64_t HeldBytes() const override { return held_; }
  std::shared_ptr<const Raster> ResampleBicubic(int64_t width, int64_t height) const override {
    return std::make_shared<GeometryRaster>(
        width, height, layout_.Resampled(),
        layout_.Streams() ? shared_from_this() : std::shared_ptr<const GeometryRaster>());
  }

 private:
  int64_t width_;
  int64_t height_;
  PixelLayout layout_;
  std::shared_ptr<const GeometryRaster> parent_;
  int64_t held_;
};

}  // namespace tervane::host
