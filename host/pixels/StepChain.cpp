/*
 * Resamples an image through a list of steps a few rows at a time, driven from the last step. Read
 * asks the last stage for rows; Produce computes them in batches and first calls Fill, which calls
 * Produce on the stage before, down to stage 0, which reads the source. Each stage counts absolute
 * rows, filled on its input side and produced on its output side, so work only moves forward and
 * going back to row 0 means rebuilding the stages in Start. With alpha, a stage premultiplies into
 * float rows, resamples those and unpremultiplies the result.
 */
#include "host/pixels/StepChain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <opencv2/core.hpp>
#include <string>
#include <utility>

#include "host/pixels/ParallelBands.h"
#include "host/pixels/VipsMemory.h"

namespace tervane::host {

namespace {

// Compared with a step's number in Produce; atomic, so it may be set from another thread than the
// one reading rows.
std::atomic<int64_t> failingStep{0};

size_t SampleBytes(VipsBandFormat format) {
  return static_cast<size_t>(vips_format_sizeof(format));
}

// The largest alpha of an integer format: what premultiplying scales by, as
// a whole step has it.
double MaxAlpha(VipsBandFormat format) {
  switch (format) {
    case VIPS_FORMAT_UCHAR:
      return 255.0;
    case VIPS_FORMAT_USHORT:
      return 65535.0;
    default:
      return 32767.0;
  }
}

std::string VipsText() {
  // The text is copied before the clear because the buffer belongs to libvips; without the clear,
  // the next failure would repeat this message in front of its own.
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// `image`'s pixels copied row by row into `rows` of `target` from `top` on.
void CopyOut(const vips::VImage& image, const RowWindow& target, int64_t top) {
  size_t size = 0;
  // This runs the whole lazy libvips pipeline behind `image` now, so the memory it reads may be
  // reused once CopyOut returns. The buffer is newly allocated and is released with g_free below.
  void* data = vips_image_write_to_memory(image.get_image(), &size);
  if (data == nullptr) throw std::runtime_error(VipsText());
  const size_t rowBytes = size / static_cast<size_t>(image.height());
  // Row by row, since `target` may be a ring whose consecutive rows are not adjacent in memory.
  for (int64_t y = 0; y < image.height(); ++y) {
    std::memcpy(target.Row(top + y),
                static_cast<const uint8_t*>(data) + static_cast<size_t>(y) * rowBytes, rowBytes);
  }
  g_free(data);
}

// Contiguous rows as a libvips image over their memory, for the point
// operations of a step with alpha, which are libvips's own as in a whole step.
vips::VImage Wrap(const uint8_t* rows, int64_t width, int64_t count, int bands,
                  VipsBandFormat format) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(count) *
                       static_cast<size_t>(bands) * SampleBytes(format);
  // libvips does not copy `rows`: they must stay alive and unchanged until the image has been
  // evaluated.
  VipsImage* image = vips_image_new_from_memory(rows, bytes, static_cast<int>(width),
                                                static_cast<int>(count), bands, format);
  if (image == nullptr) throw std::runtime_error(VipsText());
  // VImage takes over the reference, so the image is released with the wrapper.
  return vips::VImage(image);
}

StepFailure Failure(const ChainStep& step, const std::string& cause) {
  const std::string size =
      " (to " + std::to_string(step.width) + " x " + std::to_string(step.height) + " pixels)";
  const std::string name =
      step.number != 0 ? "Image Size " + std::to_string(step.number) : std::string("Image Size");
  return StepFailure(step.number, name + size + " failed: " + cause);
}

}  // namespace

VipsBandFormat HeldFormat(VipsBandFormat format) {
  // Only 8-bit input changes format, so in a chain that starts from 8 bits the first step widens
  // and the later ones stay at 16.
  return format == VIPS_FORMAT_UCHAR ? VIPS_FORMAT_USHORT : format;
}

// Eight rows a thread, kept within 16 to 32: one thread gives 16, three give 24, four or more give
// 32.
int64_t ChainBatchRows() { return std::clamp<int64_t>(8 * UsableThreads(), 16, 32); }

void FailChainStepForTesting(int64_t number) { failingStep = number; }

PixelLayout Streamed(PixelLayout layout, bool floatWithAlpha, int kernelRadius) {
  if (floatWithAlpha) return layout;
  layout.streamBatchRows = ChainBatchRows();
  layout.streamThreads = UsableThreads();
  layout.kernelRadius = kernelRadius;
  return layout;
}

// The state of one step between pulls. Row counters are absolute, while the ring holds just the
// newest input rows, so a row that has been overwritten can only be had again by starting the
// whole chain over.
struct StepChain::Stage {
  ChainStep step;
  int64_t fromWidth = 0;
  int64_t fromHeight = 0;
  int bands = 0;
  VipsBandFormat inFormat = VIPS_FORMAT_UCHAR;  // what the step before makes
  VipsBandFormat outFormat = VIPS_FORMAT_UCHAR;
  // Scale from the input format to the held one; with alpha it is applied after unpremultiplying
  // instead of in the kernel.
  float gain = 1.0f;
  bool alpha = false;
  double maxAlpha = 0.0;
  std::unique_ptr<CubicStep> cubic;
  bool fromSource = false;  // stage 0, reading the source image's memory
  RowWindow in;             // the source's rows, or the ring
  std::vector<uint8_t> ring;
  std::vector<uint8_t> staging;  // alpha: rows before premultiplying
  std::vector<uint8_t> scratch;  // alpha: float rows before unpremultiplying
  int64_t filled = 0;            // input rows pulled into the ring
  int64_t produced = 0;          // output rows made
  bool started = false;
};

// Both checks come before Start, and an empty list has to be refused because Width, Height and
// Format all take the last element.
StepChain::StepChain(vips::VImage source, bool hasAlpha, std::vector<ChainStep> steps)
    : source_(std::move(source)), hasAlpha_(hasAlpha), steps_(std::move(steps)) {
  if (steps_.empty()) throw std::invalid_argument("a chain needs a step");
  if (hasAlpha_ && source_.format() == VIPS_FORMAT_FLOAT)
    throw std::invalid_argument("float images with alpha are resampled whole");
  Start();
}

// Defined here, where Stage is complete, since destroying the unique_ptrs needs its full
// definition.
StepChain::~StepChain() = default;

int64_t StepChain::Width() const { return steps_.back().width; }
int64_t StepChain::Height() const { return steps_.back().height; }
int StepChain::Bands() const { return source_.bands(); }
VipsBandFormat StepChain::Format() const { return stages_.back()->outFormat; }
int64_t StepChain::Next() const { return next_; }

// Builds fresh stages from the source forward, each taking its input size and format from the step
// before. No rows are computed and no ring is allocated yet; Fill does that at the first pull.
void StepChain::Start() {
  stages_.clear();
  next_ = 0;
  const int64_t batch = ChainBatchRows();
  int64_t fromWidth = source_.width();
  int64_t fromHeight = source_.height();
  VipsBandFormat format = source_.format();
  for (size_t k = 0; k < steps_.size(); ++k) {
    auto stage = std::make_unique<Stage>();
    stage->step = steps_[k];
    stage->fromWidth = fromWidth;
    stage->fromHeight = fromHeight;
    stage->bands = source_.bands();
    stage->inFormat = format;
    stage->outFormat = HeldFormat(format);
    // 257 maps the full 8-bit range onto the full 16-bit one: 255 * 257 = 65535. A later step
    // finds its input already at 16 bits and gets 1.
    stage->gain = stage->outFormat == format ? 1.0f : 257.0f;
    stage->alpha = hasAlpha_;
    stage->maxAlpha = MaxAlpha(format);
    const VipsBandFormat cubicIn = stage->alpha ? VIPS_FORMAT_FLOAT : format;
    const VipsBandFormat cubicOut = stage->alpha ? VIPS_FORMAT_FLOAT : stage->outFormat;
    stage->cubic = std::make_unique<CubicStep>(
        fromWidth, fromHeight, stage->step.width, stage->step.height, stage->bands, cubicIn,
        cubicOut, stage->step.interpolation, stage->alpha ? 1.0f : stage->gain);
    stage->fromSource = k == 0;
    const size_t inRowBytes =
        static_cast<size_t>(fromWidth) * static_cast<size_t>(stage->bands) * SampleBytes(cubicIn);
    if (stage->fromSource && !stage->alpha) {
      VipsImage* image = source_.get_image();
      // The const_cast only fits the pointer to RowWindow; Fill returns at once for this stage, so
      // nothing is written through it.
      stage->in.base = static_cast<uint8_t*>(const_cast<void*>(vips_image_get_data(image)));
      if (stage->in.base == nullptr) throw std::runtime_error(VipsText());
      stage->in.stride = LineBytes(image);
      stage->in.rows = fromHeight;
    } else {
      // The most input rows a batch of output rows reads, wherever it starts.
      int64_t window = 1;
      // Every start row is tried, not just multiples of the batch, because a caller's row counts
      // can make a batch begin anywhere. A smaller ring would let the end of a batch's input
      // overwrite its beginning.
      for (int64_t y = 0; y < stage->step.height; ++y) {
        const auto [first, end] =
            stage->cubic->InputRows(y, std::min(stage->step.height, y + batch));
        window = std::max(window, end - first);
      }
      stage->in.stride = inRowBytes;
      stage->in.rows = window;
    }
    if (stage->alpha) {
      // Both buffers hold one batch of rows, which is why Fill and Produce never handle more than
      // that at once.
      stage->staging.resize(static_cast<size_t>(batch) * static_cast<size_t>(fromWidth) *
                            static_cast<size_t>(stage->bands) * SampleBytes(format));
      stage->scratch.resize(static_cast<size_t>(batch) * static_cast<size_t>(stage->step.width) *
                            static_cast<size_t>(stage->bands) * sizeof(float));
    }
    fromWidth = stage->step.width;
    fromHeight = stage->step.height;
    format = stage->outFormat;
    stages_.push_back(std::move(stage));
  }
}

int64_t StepChain::HeldBytes() const {
  int64_t bytes = 0;
  const int64_t threads = UsableThreads();
  for (const std::unique_ptr<Stage>& stage : stages_) {
    bytes += static_cast<int64_t>(stage->ring.capacity() + stage->staging.capacity() +
                                  stage->scratch.capacity());
    // A ring not yet allocated is counted at the size it will get, so the answer is the same
    // before and during reading.
    if (!(stage->fromSource && !stage->alpha) && stage->ring.capacity() == 0)
      bytes += static_cast<int64_t>(stage->in.stride) * stage->in.rows;
    // Each thread's rows of floats, down and then across.
    bytes += threads * (stage->fromWidth + 16) * (stage->bands * 4 + 16);
  }
  return bytes;
}

// Rows of stage `k`'s output up to `end` into `target`; the stages before
// it are pulled as its kernel needs their rows.
static void Produce(std::vector<std::unique_ptr<StepChain::Stage>>& stages,
                    const vips::VImage& source, size_t k, int64_t end, const RowWindow& target);

// Makes stage `k`'s input rows available up to `last` (exclusive). It and Produce call each other
// with a falling `k`, which ends at stage 0 because that one reads the source.
static void Fill(std::vector<std::unique_ptr<StepChain::Stage>>& stages, const vips::VImage& source,
                 size_t k, int64_t last) {
  StepChain::Stage& stage = *stages[k];
  if (stage.fromSource && !stage.alpha) return;
  // Allocated inside Produce's try block, so running out of memory here is reported under this
  // step's number.
  if (stage.ring.empty()) {
    stage.ring.resize(stage.in.stride * static_cast<size_t>(stage.in.rows));
    stage.in.base = stage.ring.data();
  }
  if (!stage.alpha) {
    // The previous step writes straight into this ring. It stops exactly at `last`; rows beyond it
    // would overwrite ones the current batch still reads.
    Produce(stages, source, k - 1, last, stage.in);
    stage.filled = last;
    return;
  }
  // Premultiplied as they arrive, by libvips as a whole step premultiplies.
  const int64_t batch = ChainBatchRows();
  const size_t rawRow = static_cast<size_t>(stage.fromWidth) * static_cast<size_t>(stage.bands) *
                        SampleBytes(stage.inFormat);
  while (stage.filled < last) {
    // Limited to what staging holds: with a batch of 16, 40 missing rows arrive as 16, 16 and 8.
    const int64_t count = std::min(batch, last - stage.filled);
    const uint8_t* raw = nullptr;
    if (stage.fromSource) {
      raw = ImageAddress(source.get_image(), 0, stage.filled);
    } else {
      // The window begins at row `filled`, so the previous stage can keep using its absolute row
      // numbers on a buffer that starts there.
      RowWindow staging{stage.staging.data(), rawRow, std::numeric_limits<int64_t>::max(),
                        stage.filled};
      Produce(stages, source, k - 1, stage.filled + count, staging);
      raw = stage.staging.data();
    }
    vips::VImage rows = Wrap(raw, stage.fromWidth, count, stage.bands, stage.inFormat);
    CopyOut(rows.premultiply(vips::VImage::option()->set("max_alpha", stage.maxAlpha)), stage.in,
            stage.filled);
    stage.filled += count;
  }
}

// Advances stage `k` until `end` rows exist, writing the new ones to `target`. Rows made earlier
// are not made again, so `target` has to be the place where the caller wants exactly the rows from
// `produced` on.
static void Produce(std::vector<std::unique_ptr<StepChain::Stage>>& stages,
                    const vips::VImage& source, size_t k, int64_t end, const RowWindow& target) {
  StepChain::Stage& stage = *stages[k];
  const int64_t batch = ChainBatchRows();
  const int threads = UsableThreads();
  while (stage.produced < end) {
    const int64_t start = stage.produced;
    const int64_t stop = std::min(end, start + batch);
    try {
      // Input must be complete before the kernel runs; `second` is the end of the input rows this
      // batch reads.
      Fill(stages, source, k, stage.cubic->InputRows(start, stop).second);
      if (!stage.started) {
        stage.started = true;
        if (stage.step.number != 0 && stage.step.number == failingStep)
          throw std::runtime_error("injected failure");
      }
      // No more stripes than rows: 5 rows on 8 threads make 5 stripes.
      const int stripes = static_cast<int>(std::min<int64_t>(stop - start, threads));
      if (!stage.alpha) {
        stage.cubic->Run(stage.in, target, start, stop, stripes);
      } else {
        const size_t floatRow = static_cast<size_t>(stage.step.width) *
                                static_cast<size_t>(stage.bands) * sizeof(float);
        RowWindow scratch{stage.scratch.data(), floatRow, std::numeric_limits<int64_t>::max(),
                          start};
        stage.cubic->Run(stage.in, scratch, start, stop, stripes);
        vips::VImage image =
            Wrap(stage.scratch.data(), stage.step.width, stop - start, stage.bands,
                 VIPS_FORMAT_FLOAT)
                .unpremultiply(vips::VImage::option()->set("max_alpha", stage.maxAlpha));
        // The colours are still on the input's scale here, as maxAlpha is the input format's;
        // widening earlier would not match it.
        if (stage.gain != 1.0f) image = image * static_cast<double>(stage.gain);
        // A cast truncates; round first so that a value stays where it was.
        if (stage.outFormat != VIPS_FORMAT_FLOAT) image = image.rint();
        // The libvips cast clips to the format's range, so 65600 is held as 65535. CopyOut
        // evaluates the image before the next batch overwrites scratch.
        CopyOut(image.cast(stage.outFormat), target, start);
      }
    } catch (const StepFailure&) {
      // An earlier stage's failure passes through the handlers of every later one. As StepFailure
      // is itself a std::exception, the last handler would otherwise wrap it again under the wrong
      // step.
      throw;
    } catch (const std::bad_alloc&) {
      throw Failure(stage.step, "out of memory");
    } catch (const vips::VError&) {
      throw Failure(stage.step, VipsText());
    } catch (const cv::Exception& error) {
      throw Failure(stage.step, error.what());
    } catch (const std::exception& error) {
      throw Failure(stage.step, error.what());
    }
    // Counted only once the batch is complete.
    stage.produced = stop;
  }
}

void StepChain::Read(int64_t top, int64_t count, uint8_t* out, size_t stride) {
  if (top != next_) {
    if (top != 0) throw std::logic_error("a chain's rows are read in order");
    Start();
  }
  if (count <= 0) return;
  // With 100 rows, top 90 and count 11 end at 101 and are refused before any work is done.
  if (top + count > Height()) throw std::out_of_range("rows past the chain's last");
  try {
    RowWindow target{out, stride, std::numeric_limits<int64_t>::max(), top};
    Produce(stages_, source_, stages_.size() - 1, top + count, target);
  } catch (const std::bad_alloc&) {
    // After a failure the counters and rings no longer match next_, so everything is rebuilt.
    // Produce turns a step's own bad_alloc into a StepFailure; one arriving here belongs to no
    // step, hence number 0.
    Start();
    throw StepFailure(0, "out of memory for the rows of the Image Size steps");
  } catch (...) {
    Start();
    throw;
  }
  next_ = top + count;
  // Read to the end: the rings are given back.
  if (next_ == Height()) {
    // Fresh stages have empty rings but still answer Format and HeldBytes.
    stages_.clear();
    Start();
    // Start has set next_ to 0; putting it back at the end lets Next report that all was read, and
    // a Read from 0 then restarts as usual.
    next_ = Height();
  }
}

}  // namespace tervane::host
