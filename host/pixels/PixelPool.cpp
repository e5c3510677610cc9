#include "host/pixels/PixelPool.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tervane::host {
namespace {

// Idle buffers kept at most: a resize in steps frees one per step and takes
// one per step, so two cover the step after next.
constexpr size_t kMaxIdle = 2;

struct Buffer {
  void* data = nullptr;
  size_t capacity = 0;
};

#if defined(__unix__)
size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Address space only: no page is backed by memory until it is written, so a
// buffer's room to grow costs nothing until it is used.
Buffer Map(size_t bytes) {
  const size_t page = PageSize();
  const size_t wanted = (bytes + page - 1) / page * page;
  // Room for the step after next of a chain that grows (10 % a side is 1.46
  // times the pixels in two steps), within reason for huge images.
  size_t room = std::min(wanted, size_t{1} << 31);
  for (size_t capacity : {wanted + room, wanted}) {
    void* data = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data != MAP_FAILED) return {data, capacity};
  }
  throw std::bad_alloc();
}

void Unmap(const Buffer& buffer) { munmap(buffer.data, buffer.capacity); }
#else
Buffer Map(size_t bytes) {
  void* data = std::malloc(std::max<size_t>(bytes, 1));
  if (data == nullptr) throw std::bad_alloc();
  return {data, bytes};
}

void Unmap(const Buffer& buffer) { std::free(buffer.data); }
#endif

class Pool {
 public:
  Buffer Take(size_t bytes) {
    std::vector<Buffer> tooSmall;
    {
      std::lock_guard lock(mutex_);
      auto best = idle_.end();
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->capacity >= bytes && (best == idle_.end() || it->capacity < best->capacity))
          best = it;
      }
      if (best != idle_.end()) {
        Buffer buffer = *best;
        idle_.erase(best);
        ++counts_.reused;
        return buffer;
      }
      // None fits: what is idle is smaller than what a growing chain will
      // ask for next, so it goes back before new memory is touched.
      tooSmall.swap(idle_);
      ++counts_.allocated;
    }
    for (const Buffer& buffer : tooSmall) Unmap(buffer);
    return Map(bytes);
  }

  void Give(Buffer buffer) {
    Buffer dropped;
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(buffer);
      if (idle_.size() <= kMaxIdle) return;
      auto smallest = std::min_element(
          idle_.begin(), idle_.end(),
          [](const Buffer& a, const Buffer& b) { return a.capacity < b.capacity; });
      dropped = *smallest;
      idle_.erase(smallest);
    }
    Unmap(dropped);
  }

  PixelPoolCounts Counts() {
    std::lock_guard lock(mutex_);
    PixelPoolCounts counts = counts_;
    counts.idle = static_cast<int64_t>(idle_.size());
    for (const Buffer& buffer : idle_) counts.idleBytes += buffer.capacity;
    return counts;
  }

  void Release() {
    std::vector<Buffer> idle;
    {
      std::lock_guard lock(mutex_);
      idle.swap(idle_);
    }
    for (const Buffer& buffer : idle) Unmap(buffer);
  }

 private:
  std::mutex mutex_;
  std::vector<Buffer> idle_;
  PixelPoolCounts counts_;
};

Pool& SharedPool() {
  // Never destroyed: images may be freed while the program exits.
  static Pool* pool = new Pool;
  return *pool;
}

void GiveBack(VipsImage*, gpointer data) {
  auto* buffer = static_cast<Buffer*>(data);
  SharedPool().Give(*buffer);
  delete buffer;
}

}  // namespace

vips::VImage NewPooledImage(int64_t width, int64_t height, int bands, VipsBandFormat format,
                            VipsInterpretation interpretation) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                       static_cast<size_t>(bands) * vips_format_sizeof(format);
  auto* buffer = new Buffer(SharedPool().Take(bytes));
  VipsImage* raw = vips_image_new_from_memory(buffer->data, bytes, static_cast<int>(width),
                                              static_cast<int>(height), bands, format);
  if (raw == nullptr) {
    SharedPool().Give(*buffer);
    delete buffer;
    throw vips::VError();
  }
  g_signal_connect(raw, "postclose", G_CALLBACK(GiveBack), buffer);
  raw->Type = interpretation;
  return vips::VImage(raw);
}

PixelPoolCounts PixelPoolState() { return SharedPool().Counts(); }

void ReleaseIdlePixelBuffers() { SharedPool().Release(); }

}  // namespace tervane::host
