// A chain of Image Size steps computed in bands of rows: the rows are pulled
// from the last step, each step pulls what its kernel needs from the one
// before, and keeps only those rows, in a ring. Each step's arithmetic is
// CubicStep's, the same as computing the step whole, so the bits are those of
// computing every step whole in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>
#include <vips/vips8>

#include "host/core/Raster.h"
#include "host/pixels/CubicResample.h"

namespace tervane::host {

// A step that failed while its pixels were pulled; the message names the
// step ("Image Size 3 (to 4400 x 3300 pixels) failed: out of memory").
class StepFailure : public std::runtime_error {
 public:
  StepFailure(int64_t step, const std::string& message)
      : std::runtime_error(message), step_(step) {}
  int64_t Step() const { return step_; }

 private:
  int64_t step_;
};

// One step of a chain: the size it makes, the kernel it resamples with, and
// its number among the host's Image Size calls (0 when it has none).
struct ChainStep {
  int64_t width = 0;
  int64_t height = 0;
  Interpolation interpolation = kDefaultInterpolation;
  int64_t number = 0;
};

// The format a resampled image is held in: 8-bit values go to 16 bits, so
// that a chain of steps rounds once, when it is saved.
VipsBandFormat HeldFormat(VipsBandFormat format);

// The rows of output a step computes at once: enough to share out over the
// threads, few enough that the rings stay small.
int64_t ChainBatchRows();

// `layout` with the chain's streaming: its batch, threads and the reach of
// `kernelRadius` (KernelRadius). A float image with alpha is resampled whole
// (premultiplying it needs its largest alpha), so its layout does not stream.
PixelLayout Streamed(PixelLayout layout, bool floatWithAlpha, int kernelRadius);

class StepChain {
 public:
  // `source` is an image in memory (kept alive by the chain); `hasAlpha`
  // resamples in premultiplied alpha, as a whole step does. Float images with
  // alpha are not taken (their premultiplication needs the whole image's
  // largest alpha): std::invalid_argument.
  StepChain(vips::VImage source, bool hasAlpha, std::vector<ChainStep> steps);
  ~StepChain();
  StepChain(const StepChain&) = delete;
  StepChain& operator=(const StepChain&) = delete;

  int64_t Width() const;
  int64_t Height() const;
  int Bands() const;
  VipsBandFormat Format() const;  // as the last step holds it

  // Rows [top, top + count) of the last step into `out` (`stride` bytes a
  // row). Rows come in order: `top` is the row after the last one read, or
  // 0, which starts again from the first. Throws StepFailure naming the step
  // that failed; after a failure the chain starts again from row 0.
  void Read(int64_t top, int64_t count, uint8_t* out, size_t stride);
  // The next row Read takes without starting again.
  int64_t Next() const;

  // The bytes the chain's rings and row buffers take while it is read (the
  // source's not included).
  int64_t HeldBytes() const;

  struct Stage;  // one step's rows and ring (StepChain.cpp)

 private:
  vips::VImage source_;
  bool hasAlpha_;
  std::vector<ChainStep> steps_;
  std::vector<std::unique_ptr<Stage>> stages_;
  int64_t next_ = 0;

  void Start();
};

// For tests: the step with this number fails with "injected failure" when its
// rows are first pulled; 0 fails none.
void FailChainStepForTesting(int64_t number);

}  // namespace tervane::host
