#include "host/pixels/CubicReduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace tervane::host {
namespace {

// Catmull-Rom (a = -0.5) at distance d, in units of the widened kernel.
double Cubic(double d) {
  d = std::abs(d);
  if (d < 1.0) return (1.5 * d - 2.5) * d * d + 1.0;
  if (d < 2.0) return ((-0.5 * d + 2.5) * d - 4.0) * d + 2.0;
  return 0.0;
}

// Every output pixel's taps along one axis: `count` consecutive input
// positions from `first[i]`, with their weights. For a shrink by f the kernel
// reaches 2 f each way, so ceil(4 f) consecutive positions hold every tap
// with a weight.
struct Taps {
  int count = 1;
  std::vector<int64_t> first;
  std::vector<float> weights;
};

Taps MakeTaps(int64_t from, int64_t to) {
  Taps taps;
  const double factor = static_cast<double>(from) / static_cast<double>(to);
  const double support = 2.0 * factor;
  taps.count = std::max(1, static_cast<int>(std::ceil(2.0 * support - 1e-9)));
  taps.first.resize(static_cast<size_t>(to));
  taps.weights.resize(static_cast<size_t>(to) * static_cast<size_t>(taps.count));
  std::vector<double> raw(static_cast<size_t>(taps.count));
  for (int64_t i = 0; i < to; ++i) {
    const double at = (static_cast<double>(i) + 0.5) * factor - 0.5;
    const int64_t first = static_cast<int64_t>(std::floor(at - support)) + 1;
    double sum = 0;
    for (int t = 0; t < taps.count; ++t) {
      raw[static_cast<size_t>(t)] = Cubic((static_cast<double>(first + t) - at) / factor);
      sum += raw[static_cast<size_t>(t)];
    }
    taps.first[static_cast<size_t>(i)] = first;
    float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(taps.count)];
    for (int t = 0; t < taps.count; ++t)
      weights[t] = static_cast<float>(raw[static_cast<size_t>(t)] / sum);
  }
  return taps;
}

template <typename T>
T Store(float value);

template <>
uint8_t Store<uint8_t>(float value) {
  return static_cast<uint8_t>(static_cast<int>(std::clamp(value, 0.0f, 255.0f) + 0.5f));
}

template <>
uint16_t Store<uint16_t>(float value) {
  return static_cast<uint16_t>(static_cast<int>(std::clamp(value, 0.0f, 65535.0f) + 0.5f));
}

template <>
int16_t Store<int16_t>(float value) {
  const float clamped = std::clamp(value, -32768.0f, 32767.0f);
  const int rounded =
      clamped >= 0 ? static_cast<int>(clamped + 0.5f) : -static_cast<int>(0.5f - clamped);
  return static_cast<int16_t>(rounded);
}

template <>
float Store<float>(float value) {
  return value;
}

// One output row across: `row` holds an input row (already reduced down) in
// floats, with the edge pixels repeated into the padding before and after it.
// A fixed band count lets the compiler keep each band's sum in a register.
template <typename T, int kBands>
void ReduceAcrossFixed(const float* row, const Taps& taps, T* out, int64_t width, int) {
  const int count = taps.count;
  for (int64_t i = 0; i < width; ++i) {
    const float* source = row + taps.first[static_cast<size_t>(i)] * kBands;
    const float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(count)];
    float sum[kBands] = {};
    for (int t = 0; t < count; ++t) {
      for (int b = 0; b < kBands; ++b) sum[b] += weights[t] * source[t * kBands + b];
    }
    for (int b = 0; b < kBands; ++b) out[i * kBands + b] = Store<T>(sum[b]);
  }
}

template <typename T>
void ReduceAcrossAny(const float* row, const Taps& taps, T* out, int64_t width, int bands) {
  const int count = taps.count;
  std::vector<float> sum(static_cast<size_t>(bands));
  for (int64_t i = 0; i < width; ++i) {
    const float* source = row + taps.first[static_cast<size_t>(i)] * bands;
    const float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(count)];
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (int t = 0; t < count; ++t) {
      for (int b = 0; b < bands; ++b)
        sum[static_cast<size_t>(b)] += weights[t] * source[t * bands + b];
    }
    for (int b = 0; b < bands; ++b) out[i * bands + b] = Store<T>(sum[static_cast<size_t>(b)]);
  }
}

// Three or four bands as one vector of four floats (a fourth band of zeros
// for three), so that each tap is one multiply and add for the whole pixel.
using Pixel4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

template <typename T, int kBands>
void ReduceAcrossPixels(const Pixel4* row, const Taps& taps, T* out, int64_t width) {
  const int count = taps.count;
  for (int64_t i = 0; i < width; ++i) {
    const Pixel4* source = row + taps.first[static_cast<size_t>(i)];
    const float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(count)];
    Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int t = 0; t < count; ++t) sum += weights[t] * source[t];
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
      // Unsigned: clamp and round all four lanes at once.
      constexpr float kMax = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
      const Pixel4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
      const Pixel4 top = {kMax, kMax, kMax, kMax};
      sum = sum < zero ? zero : sum;
      sum = sum > top ? top : sum;
      const Int4 rounded = __builtin_convertvector(sum + 0.5f, Int4);
      for (int b = 0; b < kBands; ++b) out[i * kBands + b] = static_cast<T>(rounded[b]);
    } else {
      for (int b = 0; b < kBands; ++b) out[i * kBands + b] = Store<T>(sum[b]);
    }
  }
}

template <typename T>
using AcrossFunction = void (*)(const float*, const Taps&, T*, int64_t, int);

template <typename T>
AcrossFunction<T> AcrossFor(int bands) {
  switch (bands) {
    case 1:
      return ReduceAcrossFixed<T, 1>;
    case 2:
      return ReduceAcrossFixed<T, 2>;
    case 3:
      return ReduceAcrossFixed<T, 3>;
    case 4:
      return ReduceAcrossFixed<T, 4>;
    case 5:
      return ReduceAcrossFixed<T, 5>;
    default:
      return ReduceAcrossAny<T>;
  }
}

// What every stripe of output rows needs.
template <typename T>
struct Job {
  Taps vertical;
  Taps horizontal;  // `first` counted from the start of the padded row
  int64_t fromWidth = 0;
  int64_t fromHeight = 0;
  int64_t width = 0;
  int bands = 0;
  bool across = false;
  bool down = false;
  bool byPixel = false;  // three or four bands, reduced across as Pixel4
  int64_t padBefore = 0;
  int64_t padAfter = 0;
  const uint8_t* inBase = nullptr;
  size_t inStride = 0;
  uint8_t* outBase = nullptr;
  size_t outStride = 0;
  AcrossFunction<T> reduceAcross = nullptr;
};

// The vertical pass adds each tap's row into a stretch of the row this long,
// so that the stretch stays in the first-level cache across the taps.
constexpr size_t kChunk = 2048;

// Down first, then across, one output row at a time: the vertical pass runs
// along whole rows (contiguous, so it vectorises) and the horizontal one
// works on the fewer output rows, with no intermediate image. Inlined into
// each instruction-set variant below, so that the compiler vectorises it for
// that variant.
template <typename T>
__attribute__((always_inline)) inline void ReduceRowsBody(const Job<T>& job, int64_t start,
                                                          int64_t end) {
  const int bands = job.bands;
  const size_t rowValues = static_cast<size_t>(job.fromWidth) * static_cast<size_t>(bands);
  const size_t paddedPixels = static_cast<size_t>(job.padBefore + job.fromWidth + job.padAfter);
  std::vector<float> buffer(job.byPixel ? rowValues : paddedPixels * static_cast<size_t>(bands));
  std::vector<Pixel4> wide(job.byPixel ? paddedPixels : 0);
  float* row = buffer.data() + (job.byPixel ? 0 : job.padBefore * bands);
  const Taps& vertical = job.vertical;
  for (int64_t y = start; y < end; ++y) {
    if (job.down) {
      const float* weights =
          &vertical.weights[static_cast<size_t>(y) * static_cast<size_t>(vertical.count)];
      const int64_t first = vertical.first[static_cast<size_t>(y)];
      for (size_t from = 0; from < rowValues; from += kChunk) {
        const size_t to = std::min(rowValues, from + kChunk);
        std::fill(row + from, row + to, 0.0f);
        for (int t = 0; t < vertical.count; ++t) {
          const float w = weights[t];
          if (w == 0.0f) continue;
          const int64_t at = std::clamp<int64_t>(first + t, 0, job.fromHeight - 1);
          const T* source =
              reinterpret_cast<const T*>(job.inBase + static_cast<size_t>(at) * job.inStride);
          for (size_t k = from; k < to; ++k) row[k] += w * static_cast<float>(source[k]);
        }
      }
    } else {
      const T* source =
          reinterpret_cast<const T*>(job.inBase + static_cast<size_t>(y) * job.inStride);
      for (size_t k = 0; k < rowValues; ++k) row[k] = static_cast<float>(source[k]);
    }

    T* target = reinterpret_cast<T*>(job.outBase + static_cast<size_t>(y) * job.outStride);
    const int64_t fromWidth = job.fromWidth;
    if (job.byPixel) {
      Pixel4* pixels = wide.data() + job.padBefore;
      for (int64_t x = 0; x < fromWidth; ++x) {
        const float* value = row + x * bands;
        pixels[x] = Pixel4{value[0], value[1], value[2], bands == 4 ? value[3] : 0.0f};
      }
      for (int64_t p = 1; p <= job.padBefore; ++p) pixels[-p] = pixels[0];
      for (int64_t p = 1; p <= job.padAfter; ++p) pixels[fromWidth - 1 + p] = pixels[fromWidth - 1];
      if (bands == 3)
        ReduceAcrossPixels<T, 3>(wide.data(), job.horizontal, target, job.width);
      else
        ReduceAcrossPixels<T, 4>(wide.data(), job.horizontal, target, job.width);
    } else if (job.across) {
      for (int64_t p = 1; p <= job.padBefore; ++p) std::copy(row, row + bands, row - p * bands);
      float* last = row + (fromWidth - 1) * bands;
      for (int64_t p = 1; p <= job.padAfter; ++p) std::copy(last, last + bands, last + p * bands);
      job.reduceAcross(buffer.data(), job.horizontal, target, job.width, bands);
    } else {
      for (size_t k = 0; k < rowValues; ++k) target[k] = Store<T>(row[k]);
    }
  }
}

template <typename T>
void ReduceRows(const Job<T>& job, int64_t start, int64_t end) {
  ReduceRowsBody(job, start, end);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same with 256-bit vectors, on processors that have them.
template <typename T>
__attribute__((target("avx2"))) void ReduceRowsAvx2(const Job<T>& job, int64_t start, int64_t end) {
  ReduceRowsBody(job, start, end);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <typename T>
void ReduceTyped(VipsImage* in, VipsImage* out, int64_t width, int64_t height) {
  Job<T> job;
  job.fromWidth = in->Xsize;
  job.fromHeight = in->Ysize;
  job.width = width;
  job.bands = in->Bands;
  job.across = width < job.fromWidth;
  job.down = height < job.fromHeight;
  job.byPixel = job.across && (job.bands == 3 || job.bands == 4);
  if (job.down) job.vertical = MakeTaps(job.fromHeight, height);
  if (job.across) {
    // The horizontal taps reach beyond the row near its ends; the row buffer
    // holds copies of the edge pixels there, so that every pixel's taps are
    // consecutive.
    job.horizontal = MakeTaps(job.fromWidth, width);
    job.padBefore = std::max<int64_t>(0, -job.horizontal.first.front());
    job.padAfter =
        std::max<int64_t>(0, job.horizontal.first.back() + job.horizontal.count - job.fromWidth);
    for (int64_t& first : job.horizontal.first) first += job.padBefore;
  }
  job.inBase = reinterpret_cast<const uint8_t*>(vips_image_get_data(in));
  if (job.inBase == nullptr) throw vips::VError();
  job.inStride = VIPS_IMAGE_SIZEOF_LINE(in);
  job.outBase = VIPS_IMAGE_ADDR(out, 0, 0);
  job.outStride = VIPS_IMAGE_SIZEOF_LINE(out);
  job.reduceAcross = AcrossFor<T>(job.bands);

  void (*rows)(const Job<T>&, int64_t, int64_t) = ReduceRows<T>;
#if defined(__GNUC__) && defined(__x86_64__)
  if (HasAvx2()) rows = ReduceRowsAvx2<T>;
#endif
  // A few stripes per thread, so that an uneven split still finishes together.
  const int threads = std::max(1, cv::getNumThreads());
  const double stripes = static_cast<double>(std::min<int64_t>(height, threads * 8));
  cv::parallel_for_(
      cv::Range(0, static_cast<int>(height)),
      [&](const cv::Range& range) { rows(job, range.start, range.end); }, stripes);
}

}  // namespace

vips::VImage CubicReduce(const vips::VImage& source, int64_t width, int64_t height) {
  if (width < 1 || height < 1 || width > source.width() || height > source.height())
    throw std::invalid_argument("a reduction cannot grow an axis");
  VipsImage* in = source.get_image();
  VipsImage* raw = vips_image_new_memory();
  vips::VImage out(raw);
  vips_image_init_fields(raw, static_cast<int>(width), static_cast<int>(height), source.bands(),
                         source.format(), VIPS_CODING_NONE, source.interpretation(), source.xres(),
                         source.yres());
  if (vips_image_write_prepare(raw) != 0) throw vips::VError();
  switch (source.format()) {
    case VIPS_FORMAT_UCHAR:
      ReduceTyped<uint8_t>(in, raw, width, height);
      break;
    case VIPS_FORMAT_USHORT:
      ReduceTyped<uint16_t>(in, raw, width, height);
      break;
    case VIPS_FORMAT_SHORT:
      ReduceTyped<int16_t>(in, raw, width, height);
      break;
    case VIPS_FORMAT_FLOAT:
      ReduceTyped<float>(in, raw, width, height);
      break;
    default:
      throw std::invalid_argument("no reduction for this band format");
  }
  return out;
}

}  // namespace tervane::host
