/*
 * Spreads image work over threads in bands while keeping results in row order. MakeInOrder lets
 * workers claim band numbers under a mutex and hands the finished bytes to the calling thread;
 * SequentialRows instead makes threads take turns at one chain. ImageRows gives a band's rows from
 * such a stream or from a libvips region, and SourceInMemory uses it to fill a whole image.
 * Failures on worker threads are held as exception pointers and rethrown to the caller after the
 * work has stopped.
 */
#include "host/pixels/ParallelBands.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/pixels/StepChain.h"
#include "host/pixels/VipsMemory.h"

namespace tervane::host {

int UsableThreads() {
  int cpus = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the affinity cannot be read, the count stays at one CPU.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = std::max(1, CPU_COUNT(&set));
  return std::max(1, std::min(cpus, cv::getNumThreads()));
}

void MakeInOrder(size_t count, int threads, size_t ahead,
                 const std::function<std::vector<uint8_t>(size_t)>& make,
                 const std::function<void(size_t, const std::vector<uint8_t>&)>& put) {
  if (count == 0) return;
  threads = std::max(1, std::min<int>(threads, static_cast<int>(count)));
  // A window of at least one band per thread lets each worker hold a band at the same time.
  ahead = std::max<size_t>(ahead, static_cast<size_t>(threads));
  if (threads == 1) {
    for (size_t i = 0; i < count; ++i) put(i, make(i));
    return;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<std::vector<uint8_t>>> made(count);
  size_t next = 0;     // the next band to make
  size_t written = 0;  // bands put so far
  std::exception_ptr failure;

  auto work = [&] {
    for (;;) {
      size_t band = 0;
      {
        std::unique_lock lock(mutex);
        // With 10 bands written and ahead at 4, bands up to 13 may be started. The band the writer
        // needs next is inside the window, so the two sides cannot block each other.
        changed.wait(lock, [&] { return failure || next >= count || next < written + ahead; });
        if (failure || next >= count) return;
        band = next++;
      }
      try {
        // Made without the lock, so that bands are computed side by side; just the handover is
        // guarded.
        std::vector<uint8_t> bytes = make(band);
        std::lock_guard lock(mutex);
        made[band] = std::move(bytes);
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
      }
      // Workers and the writer wait on the same condition variable for different things, so waking
      // a single thread could wake the wrong one.
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) workers.emplace_back(work);
  } catch (...) {
    // A thread the system would not start (a low address-space limit): the
    // ones started stop, and the failure is the caller's, not an abort.
    {
      std::lock_guard lock(mutex);
      failure = std::current_exception();
    }
    changed.notify_all();
    // Destroying a joinable std::thread ends the program, so the started ones are joined before
    // the exception leaves.
    for (std::thread& worker : workers) worker.join();
    throw;
  }

  try {
    while (written < count) {
      std::vector<uint8_t> bytes;
      {
        std::unique_lock lock(mutex);
        // Waits for this very band; later ones may be made already and stay in their slots. A
        // failure comes first, so no further band is put after it is seen.
        changed.wait(lock, [&] { return failure || made[written].has_value(); });
        if (failure) break;
        bytes = std::move(*made[written]);
        made[written].reset();
      }
      // Put runs unlocked, so slow output does not hold up the workers. The band still counts
      // against the window until written moves on.
      put(written, bytes);
      {
        std::lock_guard lock(mutex);
        ++written;
      }
      changed.notify_all();
    }
  } catch (...) {
    std::lock_guard lock(mutex);
    // A failure set here also stops the workers: each sees it before claiming another band.
    if (!failure) failure = std::current_exception();
  }
  changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

SequentialRows::SequentialRows(std::unique_ptr<StepChain> chain) : chain_(std::move(chain)) {}

SequentialRows::~SequentialRows() = default;

void SequentialRows::Read(int64_t top, int64_t count, uint8_t* out, size_t stride) {
  constexpr int64_t kKept = 2;
  std::unique_lock lock(mutex_);
  // A request must start within the kept rows or right at next_, and reach past next_. With next_
  // at 64 and two rows kept, rows 63 to 127 may go, while a request from row 127 waits. The
  // requests together must leave no gap, or the later ones keep waiting.
  turn_.wait(lock, [&] {
    return failure_ || (top <= next_ && top >= next_ - tailRows_ && top + count > next_) ||
           (top == 0 && next_ == 0);
  });
  if (failure_) std::rethrow_exception(failure_);
  try {
    // The kept rows first, then the chain's next ones.
    const int64_t kept = next_ - top;
    for (int64_t y = 0; y < kept; ++y) {
      std::memcpy(out + static_cast<size_t>(y) * stride,
                  tail_.data() + static_cast<size_t>(tailRows_ - kept + y) * stride, stride);
    }
    // The lock is held throughout, so one thread at a time pulls the chain.
    chain_->Read(next_, count - kept, out + static_cast<size_t>(kept) * stride, stride);
  } catch (...) {
    // Stored for good: waiting threads and later calls rethrow it instead of reading on from a
    // broken position.
    failure_ = std::current_exception();
    turn_.notify_all();
    throw;
  }
  next_ = top + count;
  tailRows_ = std::min(kKept, count);
  // The tail is laid out with this call's stride and read with the next call's, so calls must use
  // the same stride.
  tail_.assign(out + static_cast<size_t>(count - tailRows_) * stride,
               out + static_cast<size_t>(count) * stride);
  turn_.notify_all();
}

ImageRows::ImageRows(const RowSource& source, uint32_t top, uint32_t count) : top_(top) {
  const vips::VImage& image = source.image;
  const size_t samples = static_cast<size_t>(image.width()) * static_cast<size_t>(image.bands());
  const uint8_t* held = nullptr;
  size_t heldRowBytes = 0;
  if (source.stream) {
    pulledRowBytes_ = samples * static_cast<size_t>(vips_format_sizeof(image.format()));
    pulled_.resize(pulledRowBytes_ * count);
    source.stream->Read(top, count, pulled_.data(), pulledRowBytes_);
    held = pulled_.data();
    heldRowBytes = pulledRowBytes_;
  } else {
    region_ = vips_region_new(image.get_image());
    if (region_ == nullptr) throw std::runtime_error("out of memory for the image's rows");
    VipsRect rows{0, static_cast<int>(top), image.width(), static_cast<int>(count)};
    if (vips_region_prepare(region_, &rows) != 0) {
      std::string why = vips_error_buffer();
      vips_error_clear();
      // The destructor does not run when a constructor throws, so the region is released here.
      g_object_unref(region_);
      throw std::runtime_error("cannot compute the image's rows: " + why.substr(0, why.find('\n')));
    }
  }
  if (!source.eightFromSixteen) return;
  rowBytes_ = samples;
  rounded_.resize(samples * count);
  for (uint32_t y = 0; y < count; ++y) {
    // Pulled rows count from zero at top, while the region is addressed by the image's own row
    // numbers.
    const auto* in = reinterpret_cast<const uint16_t*>(
        held != nullptr ? held + size_t{y} * heldRowBytes
                        : RegionAddress(region_, 0, static_cast<int>(top + y)));
    uint8_t* out = rounded_.data() + size_t{y} * samples;
    // v / 257 rounded to nearest; no 16-bit value falls on a half.
    for (size_t i = 0; i < samples; ++i) out[i] = static_cast<uint8_t>((in[i] + 128u) / 257u);
  }
  pulled_.clear();
  pulled_.shrink_to_fit();
}

ImageRows::~ImageRows() {
  if (region_ != nullptr) g_object_unref(region_);
}

const uint8_t* ImageRows::Row(uint32_t y) const {
  // Rounded rows take precedence, as the pulled bytes have been dropped by then. The row number is
  // not checked.
  if (!rounded_.empty()) return rounded_.data() + size_t{y - top_} * rowBytes_;
  if (region_ == nullptr) return pulled_.data() + size_t{y - top_} * pulledRowBytes_;
  return reinterpret_cast<const uint8_t*>(RegionAddress(region_, 0, static_cast<int>(y)));
}

void ImageRows::Prepare(const RowSource& source) {
  if (source.stream) return;
  if (vips_image_pio_input(source.image.get_image()) != 0) {
    std::string why = vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error("cannot read the image: " + why.substr(0, why.find('\n')));
  }
}

vips::VImage SourceInMemory(const RowSource& source, const vips::VImage& like) {
  ImageRows::Prepare(source);
  VipsImage* raw = vips_image_new_memory();
  // Takes over the reference, so the image is released if a later step throws.
  vips::VImage out(raw);
  // The size and bands come from like, so they must match the source's for the row copies below to
  // fit.
  vips_image_init_fields(raw, like.width(), like.height(), like.bands(), source.Format(),
                         VIPS_CODING_NONE, like.interpretation(), like.xres(), like.yres());
  if (vips_image_write_prepare(raw) != 0) {
    vips_error_clear();
    throw std::runtime_error("out of memory for the image to save");
  }
  const auto height = static_cast<uint32_t>(like.height());
  const size_t rowBytes = LineBytes(raw);
  constexpr uint32_t kRows = 64;
  // Rounds up: 130 rows make 3 bands, the last of 2 rows.
  const uint32_t bands = (height + kRows - 1) / kRows;
  if (source.stream) {
    // In order: the chain computes each band on every thread itself.
    for (uint32_t top = 0; top < height; top += kRows) {
      const uint32_t count = std::min(kRows, height - top);
      ImageRows rows(source, top, count);
      for (uint32_t y = top; y < top + count; ++y) {
        std::memcpy(ImageAddress(raw, 0, y), rows.Row(y), rowBytes);
      }
    }
    return out;
  }
  std::exception_ptr failure;
  std::mutex mutex;
  // Bands cover separate rows of the output, so copying needs no lock.
  cv::parallel_for_(cv::Range(0, static_cast<int>(bands)), [&](const cv::Range& range) {
    try {
      for (int band = range.start; band < range.end; ++band) {
        const uint32_t top = static_cast<uint32_t>(band) * kRows;
        const uint32_t count = std::min(kRows, height - top);
        ImageRows rows(source, top, count);
        for (uint32_t y = top; y < top + count; ++y) {
          std::memcpy(ImageAddress(raw, 0, y), rows.Row(y), rowBytes);
        }
      }
    } catch (...) {
      std::lock_guard lock(mutex);
      // Keeps the first failure inside the loop body; the calling thread rethrows it once the
      // parallel loop has returned.
      if (!failure) failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  return out;
}

void WriteFully(int fd, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    // Interrupted before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("write error: ") + std::strerror(errno));
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    at += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace tervane::host
