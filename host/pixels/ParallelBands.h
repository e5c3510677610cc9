// Work cut into bands that are made on every thread and written in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <vips/vips8>

namespace tervane::host {

// The threads the host may use: the CPUs the process may run on, and no
// more than OpenCV's thread setting.
int UsableThreads();

// Runs make(i) for every i below `count` on up to `threads` threads and
// put(i, bytes) on the calling thread in the order of i, as soon as band i
// is made. At most `ahead` made bands wait to be put, so memory stays
// bounded. The first exception thrown by make or put stops the work and is
// rethrown here.
void MakeInOrder(size_t count, int threads, size_t ahead,
                 const std::function<std::vector<uint8_t>(size_t)>& make,
                 const std::function<void(size_t, const std::vector<uint8_t>&)>& put);

class StepChain;

// A chain's rows for the threads of an encoder, each taking its band in turn:
// a thread asking for rows waits until the rows before them have been read,
// so the chain is pulled in order while the bands are compressed apart. The
// last rows read are kept, for a band that starts with its predecessor's
// last row (a PNG band filters against the row above it). A failure is every
// waiting thread's.
class SequentialRows {
 public:
  explicit SequentialRows(std::unique_ptr<StepChain> chain);
  ~SequentialRows();
  // Rows [top, top + count) into `out`; throws the chain's failure.
  void Read(int64_t top, int64_t count, uint8_t* out, size_t stride);

 private:
  std::unique_ptr<StepChain> chain_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int64_t next_ = 0;
  std::exception_ptr failure_;
  std::vector<uint8_t> tail_;  // rows [next_ - tailRows_, next_)
  int64_t tailRows_ = 0;
};

// The pixels an encoder writes: `image` itself, or, when `eightFromSixteen`,
// `image`'s 16-bit values (257 times the 8-bit ones, unrounded) rounded to
// nearest as 8-bit samples, as VipsRaster::Image rounds them.
// With `stream`, the rows come from it in order and `image` only describes
// them (its size, bands, format and interpretation).
struct RowSource {
  vips::VImage image;
  bool eightFromSixteen = false;
  std::shared_ptr<SequentialRows> stream;

  VipsBandFormat Format() const { return eightFromSixteen ? VIPS_FORMAT_UCHAR : image.format(); }
};

// Rows `top` to `top + count - 1` of a source, on the calling thread: read
// in place from an image in memory, computed where the image is a pipeline,
// rounded here where the source asks for it. Each thread reads through rows
// of its own. Throws std::runtime_error when computing them fails.
class ImageRows {
 public:
  ImageRows(const RowSource& source, uint32_t top, uint32_t count);
  ~ImageRows();
  ImageRows(const ImageRows&) = delete;
  ImageRows& operator=(const ImageRows&) = delete;
  // The bytes of row `y` of the image, which must be one of these rows.
  const uint8_t* Row(uint32_t y) const;

  // Makes `image` ready to be read on many threads at once; call it once,
  // before the first ImageRows.
  static void Prepare(const RowSource& source);

 private:
  VipsRegion* region_ = nullptr;
  uint32_t top_;
  size_t rowBytes_ = 0;
  std::vector<uint8_t> pulled_;  // the rows as a stream gave them
  size_t pulledRowBytes_ = 0;
  std::vector<uint8_t> rounded_;  // the rows as 8-bit samples, when rounded here
};

// The source's pixels in an image in memory of their own, computed and
// rounded on every thread, with `like`'s header (resolution,
// interpretation): for the encoders of libvips, which would otherwise
// compute a pipeline's pixels as they go, on fewer threads.
vips::VImage SourceInMemory(const RowSource& source, const vips::VImage& like);

// Writes all of `size` bytes at the descriptor's position; throws
// std::runtime_error with the system's reason when it cannot.
void WriteFully(int fd, const void* data, size_t size);

}  // namespace tervane::host
