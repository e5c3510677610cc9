#include "host/pixels/CubicResample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <type_traits>

#include "host/pixels/VipsMemory.h"

namespace tervane::host {
namespace {

struct Family {
  double b;
  double c;
};

Family FamilyOf(Interpolation interpolation) {
  switch (interpolation) {
    case Interpolation::kSharp:
      return {0.0, 0.75};
    case Interpolation::kMitchell:
      return {1.0 / 3.0, 1.0 / 3.0};
    case Interpolation::kCatmullRom:
    case Interpolation::kSpline:
      break;
  }
  return {0.0, 0.5};
}

struct Named {
  Interpolation interpolation;
  std::string_view name;
};

constexpr std::array<Named, 4> kNames{{{Interpolation::kSpline, "spline"},
                                       {Interpolation::kCatmullRom, "catmull-rom"},
                                       {Interpolation::kSharp, "sharp"},
                                       {Interpolation::kMitchell, "mitchell"}}};

// The cubic B-spline.
double BSpline(double x) {
  x = std::abs(x);
  if (x < 1.0) return (4.0 - 6.0 * x * x + 3.0 * x * x * x) / 6.0;
  if (x < 2.0) return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
  return 0.0;
}

// The cardinal cubic spline, the spline through a single pixel of one
// among zeros: the B-spline's inverse filter turns that pixel into the
// coefficients sqrt(3) z^|k| (z = sqrt(3) - 2, its pole), so the value at
// `d` is the sum of the four coefficients whose B-splines reach it. It is
// one at 0 and zero at every other whole pixel; those are set exactly, so
// that a pixel the grid lands on comes back as it was.
double CardinalSpline(double d) {
  d = std::abs(d);
  if (d >= kSplineRadius) return 0.0;
  if (d == std::floor(d)) return d == 0.0 ? 1.0 : 0.0;
  // sqrt(3) z^k for k = 0 to kSplineRadius + 1.
  static const std::array<double, kSplineRadius + 2> kCoefficients = [] {
    std::array<double, kSplineRadius + 2> coefficients{};
    const double pole = std::sqrt(3.0) - 2.0;
    double power = std::sqrt(3.0);
    for (double& coefficient : coefficients) {
      coefficient = power;
      power *= pole;
    }
    return coefficients;
  }();
  const auto nearest = static_cast<int>(std::floor(d));
  double sum = 0.0;
  for (int k = nearest - 1; k <= nearest + 2; ++k)
    sum += kCoefficients[static_cast<size_t>(std::abs(k))] * BSpline(d - k);
  return sum;
}

// Where position `at` of the endless image lies in an image of `size`
// pixels mirrored about its edges (..., 1, 0 | 0, 1, ..., n - 1 | n - 1, ...).
int64_t Mirrored(int64_t at, int64_t size) {
  const int64_t period = 2 * size;
  int64_t in = at % period;
  if (in < 0) in += period;
  return in < size ? in : period - 1 - in;
}

// The float weights of one output pixel, made to add up to exactly one in
// order: the last weight becomes one minus the sum of the others, which is
// exact while that sum lies between 1/2 and 2 (it does where the last tap is
// at the kernel's edge); otherwise a weight takes the shortfall and is then
// nudged, one unit in the last place at a time, the largest first. One above
// one (a mirrored edge pixel may get that) has units too coarse to land the
// sum on one, so when its nudges step over one the next largest takes over.
void MakeSumExactlyOne(float* weights, int count) {
  auto sum = [&]() {
    float total = 0.0f;
    for (int t = 0; t < count; ++t) total += weights[t];
    return total;
  };
  float others = 0.0f;
  for (int t = 0; t + 1 < count; ++t) others += weights[t];
  if (others >= 0.5f && others <= 2.0f) weights[count - 1] = 1.0f - others;
  std::vector<int> order(static_cast<size_t>(count));
  for (int t = 0; t < count; ++t) order[static_cast<size_t>(t)] = t;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return std::abs(weights[a]) > std::abs(weights[b]); });
  for (int index : order) {
    const float before = weights[index];
    float total = sum();
    if (total == 1.0f) return;
    // The shortfall added first, then the last units.
    weights[index] += 1.0f - total;
    total = sum();
    const bool low = total < 1.0f;
    for (int tries = 0; tries < 64 && total != 1.0f && (total < 1.0f) == low; ++tries) {
      weights[index] = std::nextafter(weights[index], low ? 4.0f : -4.0f);
      total = sum();
    }
    if (total == 1.0f) return;
    weights[index] = before;
  }
}

}  // namespace

std::string_view InterpolationName(Interpolation interpolation) {
  for (const Named& named : kNames) {
    if (named.interpolation == interpolation) return named.name;
  }
  return kNames.front().name;
}

std::optional<Interpolation> InterpolationNamed(std::string_view name) {
  for (const Named& named : kNames) {
    if (named.name == name) return named.interpolation;
  }
  return std::nullopt;
}

std::vector<Interpolation> AllInterpolations() {
  std::vector<Interpolation> all;
  for (const Named& named : kNames) all.push_back(named.interpolation);
  return all;
}

int KernelRadius(Interpolation interpolation) {
  return interpolation == Interpolation::kSpline ? kSplineRadius : 2;
}

double CubicWeight(Interpolation interpolation, double d) {
  if (interpolation == Interpolation::kSpline) return CardinalSpline(d);
  const auto [b, c] = FamilyOf(interpolation);
  d = std::abs(d);
  if (d < 1.0) {
    return (((12.0 - 9.0 * b - 6.0 * c) * d + (-18.0 + 12.0 * b + 6.0 * c)) * d * d +
            (6.0 - 2.0 * b)) /
           6.0;
  }
  if (d < 2.0) {
    return ((((-b - 6.0 * c) * d + (6.0 * b + 30.0 * c)) * d + (-12.0 * b - 48.0 * c)) * d +
            (8.0 * b + 24.0 * c)) /
           6.0;
  }
  return 0.0;
}

AxisTaps MakeAxisTaps(Interpolation interpolation, int64_t from, int64_t to) {
  AxisTaps taps;
  taps.first.resize(static_cast<size_t>(to));
  if (from == to) {
    taps.count = 1;
    for (int64_t i = 0; i < to; ++i) taps.first[static_cast<size_t>(i)] = i;
    taps.weights.assign(static_cast<size_t>(to), 1.0f);
    return taps;
  }
  const double factor = static_cast<double>(from) / static_cast<double>(to);
  // Shrinking, the kernel is widened by the factor, so that it averages
  // every input pixel it passes over; growing, it keeps its own width.
  const double scale = std::max(1.0, factor);
  const double support = KernelRadius(interpolation) * scale;
  // The taps with a weight lie strictly inside (at - support, at + support).
  const int reach = std::max(1, static_cast<int>(std::ceil(2.0 * support - 1e-9)));
  // The spline's weights beyond the edges go to the pixels they mirror, in
  // a window of `count` pixels inside the image (the whole image, if it is
  // smaller than the kernel).
  const bool mirror = interpolation == Interpolation::kSpline;
  taps.count = mirror ? static_cast<int>(std::min<int64_t>(reach, from)) : reach;
  taps.weights.resize(static_cast<size_t>(to) * static_cast<size_t>(taps.count));
  std::vector<double> raw(static_cast<size_t>(reach));
  std::vector<double> folded(static_cast<size_t>(taps.count));
  for (int64_t i = 0; i < to; ++i) {
    const double at = (static_cast<double>(i) + 0.5) * factor - 0.5;
    const int64_t first = static_cast<int64_t>(std::floor(at - support)) + 1;
    double sum = 0;
    for (int t = 0; t < reach; ++t) {
      raw[static_cast<size_t>(t)] =
          CubicWeight(interpolation, (static_cast<double>(first + t) - at) / scale);
      sum += raw[static_cast<size_t>(t)];
    }
    const double* weight = raw.data();
    int64_t start = first;
    if (mirror) {
      start = std::clamp<int64_t>(first, 0, from - taps.count);
      std::fill(folded.begin(), folded.end(), 0.0);
      for (int t = 0; t < reach; ++t) {
        const int64_t slot = Mirrored(first + t, from) - start;
        if (slot < 0 || slot >= taps.count)
          throw std::logic_error("a mirrored tap left its window");
        folded[static_cast<size_t>(slot)] += raw[static_cast<size_t>(t)];
      }
      weight = folded.data();
    }
    taps.first[static_cast<size_t>(i)] = start;
    float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(taps.count)];
    for (int t = 0; t < taps.count; ++t)
      weights[t] = static_cast<float>(weight[static_cast<size_t>(t)] / sum);
    MakeSumExactlyOne(weights, taps.count);
  }
  return taps;
}

namespace {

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

// One output row across: `row` holds an input row (already resampled down)
// in floats, with the edge pixels repeated into the padding before and after
// it. A fixed band count lets the compiler keep each band's sum in a register.
template <typename T, int kBands>
void AcrossFixed(const float* row, const AxisTaps& taps, T* out, int64_t width, int, float gain) {
  const int count = taps.count;
  for (int64_t i = 0; i < width; ++i) {
    const float* source = row + taps.first[static_cast<size_t>(i)] * kBands;
    const float* weights = &taps.weights[static_cast<size_t>(i) * static_cast<size_t>(count)];
    float sum[size_t{kBands}] = {};
    for (int t = 0; t < count; ++t) {
      for (int b = 0; b < kBands; ++b) sum[b] += weights[t] * source[t * kBands + b];
    }
    for (int b = 0; b < kBands; ++b) out[i * kBands + b] = Store<T>(sum[b] * gain);
  }
}

template <typename T>
void AcrossAny(const float* row, const AxisTaps& taps, T* out, int64_t width, int bands,
               float gain) {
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
    for (int b = 0; b < bands; ++b)
      out[i * bands + b] = Store<T>(sum[static_cast<size_t>(b)] * gain);
  }
}

// Three or four bands as one vector of four floats (a fourth band of zeros
// for three), so that each tap is one multiply and add for the whole pixel.
using Pixel4 = float __attribute__((vector_size(16)));
using Int4 = int __attribute__((vector_size(16)));

// One output pixel's sum times `gain`, stored.
template <typename T, int kBands>
__attribute__((always_inline)) inline void StorePixel(Pixel4 sum, float gain, T* out) {
  sum *= gain;
  if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>) {
    // Unsigned: clamp and round all four lanes at once.
    constexpr float kMax = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
    const Pixel4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Pixel4 top = {kMax, kMax, kMax, kMax};
    sum = sum < zero ? zero : sum;
    sum = sum > top ? top : sum;
    const Int4 rounded = __builtin_convertvector(sum + 0.5f, Int4);
    for (int b = 0; b < kBands; ++b) out[b] = static_cast<T>(rounded[b]);
  } else {
    for (int b = 0; b < kBands; ++b) out[b] = Store<T>(sum[b]);
  }
}

// `kCount` taps per pixel when it is not zero (an enlargement's four, or the
// spline's 18), so that the loop over them unrolls; `taps.count` otherwise.
// Four output pixels are summed side by side: each pixel's taps are still
// added in their order, but the four chains of multiply-adds overlap instead
// of each waiting for the one before.
template <typename T, int kBands, int kCount>
__attribute__((always_inline)) inline void AcrossPixels(const Pixel4* row, const AxisTaps& taps,
                                                        T* out, int64_t width, float gain) {
  constexpr int kLanes = 4;
  const int count = kCount != 0 ? kCount : taps.count;
  const auto stride = static_cast<size_t>(count);
  int64_t i = 0;
  for (; i + kLanes <= width; i += kLanes) {
    const Pixel4* source[kLanes];
    const float* weights[kLanes];
    Pixel4 sum[kLanes];
    for (int lane = 0; lane < kLanes; ++lane) {
      const auto at = static_cast<size_t>(i + lane);
      source[lane] = row + taps.first[at];
      weights[lane] = &taps.weights[at * stride];
      sum[lane] = Pixel4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    for (int t = 0; t < count; ++t) {
      for (int lane = 0; lane < kLanes; ++lane) sum[lane] += weights[lane][t] * source[lane][t];
    }
    for (int lane = 0; lane < kLanes; ++lane)
      StorePixel<T, kBands>(sum[lane], gain, out + (i + lane) * kBands);
  }
  for (; i < width; ++i) {
    const Pixel4* source = row + taps.first[static_cast<size_t>(i)];
    const float* weights = &taps.weights[static_cast<size_t>(i) * stride];
    Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int t = 0; t < count; ++t) sum += weights[t] * source[t];
    StorePixel<T, kBands>(sum, gain, out + i * kBands);
  }
}

template <typename T, int kBands>
__attribute__((always_inline)) inline void AcrossPixelsAnyCount(const Pixel4* row,
                                                                const AxisTaps& taps, T* out,
                                                                int64_t width, float gain) {
  if (taps.count == 4)
    AcrossPixels<T, kBands, 4>(row, taps, out, width, gain);
  else if (taps.count == 2 * kSplineRadius)
    AcrossPixels<T, kBands, 2 * kSplineRadius>(row, taps, out, width, gain);
  else
    AcrossPixels<T, kBands, 0>(row, taps, out, width, gain);
}

template <typename T>
using AcrossFunction = void (*)(const float*, const AxisTaps&, T*, int64_t, int, float);

template <typename T>
AcrossFunction<T> AcrossFor(int bands) {
  switch (bands) {
    case 1:
      return AcrossFixed<T, 1>;
    case 2:
      return AcrossFixed<T, 2>;
    case 3:
      return AcrossFixed<T, 3>;
    case 4:
      return AcrossFixed<T, 4>;
    case 5:
      return AcrossFixed<T, 5>;
    default:
      return AcrossAny<T>;
  }
}

// What every stripe of output rows needs.
template <typename Out>
struct Job {
  AxisTaps vertical;
  AxisTaps horizontal;  // `first` counted from the start of the padded row
  int64_t fromWidth = 0;
  int64_t fromHeight = 0;
  int64_t width = 0;
  int bands = 0;
  bool across = false;   // the width changes
  bool byPixel = false;  // three or four bands, resampled across as Pixel4
  float gain = 1.0f;
  int64_t padBefore = 0;
  int64_t padAfter = 0;
  AcrossFunction<Out> resampleAcross = nullptr;
};

// The vertical pass adds each tap's row into a stretch of the row this long,
// so that the stretch stays in the first-level cache across the taps.
constexpr size_t kChunk = 2048;

// Down first, then across, one output row at a time: the vertical pass runs
// along whole input rows (contiguous, so it vectorises) and the horizontal
// one along the output row, with no intermediate image. Growing or shrinking,
// the work per output value is the same either way round (four taps down
// over the input's width, four across over the output's). Inlined into each
// instruction-set variant below, so that the compiler vectorises it for that
// variant.
template <typename In, typename Out>
__attribute__((always_inline)) inline void RowsBody(const Job<Out>& job, const RowWindow& in,
                                                    const RowWindow& out, int64_t start,
                                                    int64_t end) {
  const int bands = job.bands;
  const size_t rowValues = static_cast<size_t>(job.fromWidth) * static_cast<size_t>(bands);
  const size_t paddedPixels = static_cast<size_t>(job.padBefore + job.fromWidth + job.padAfter);
  // Each thread's rows, kept from band to band: a band of a chain is a few
  // rows, and fresh rows of this size would be mapped and faulted anew.
  thread_local std::vector<float> buffer;
  thread_local std::vector<Pixel4> wide;
  buffer.resize(job.byPixel ? rowValues : paddedPixels * static_cast<size_t>(bands));
  wide.resize(job.byPixel ? paddedPixels : 0);
  float* row = buffer.data() + (job.byPixel ? 0 : job.padBefore * bands);
  const AxisTaps& vertical = job.vertical;
  for (int64_t y = start; y < end; ++y) {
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
        const In* source = reinterpret_cast<const In*>(in.Row(at));
        for (size_t k = from; k < to; ++k) row[k] += w * static_cast<float>(source[k]);
      }
    }

    Out* target = reinterpret_cast<Out*>(out.Row(y));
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
        AcrossPixelsAnyCount<Out, 3>(wide.data(), job.horizontal, target, job.width, job.gain);
      else
        AcrossPixelsAnyCount<Out, 4>(wide.data(), job.horizontal, target, job.width, job.gain);
    } else if (job.across) {
      for (int64_t p = 1; p <= job.padBefore; ++p) std::copy(row, row + bands, row - p * bands);
      float* last = row + (fromWidth - 1) * bands;
      for (int64_t p = 1; p <= job.padAfter; ++p) std::copy(last, last + bands, last + p * bands);
      job.resampleAcross(buffer.data(), job.horizontal, target, job.width, bands, job.gain);
    } else {
      for (size_t k = 0; k < rowValues; ++k) target[k] = Store<Out>(row[k] * job.gain);
    }
  }
}

template <typename In, typename Out>
void Rows(const Job<Out>& job, const RowWindow& in, const RowWindow& out, int64_t start,
          int64_t end) {
  RowsBody<In, Out>(job, in, out, start, end);
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same with 256-bit vectors, on processors that have them.
template <typename In, typename Out>
__attribute__((target("avx2,fma"))) void RowsAvx2(const Job<Out>& job, const RowWindow& in,
                                                  const RowWindow& out, int64_t start,
                                                  int64_t end) {
  RowsBody<In, Out>(job, in, out, start, end);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}
#endif

}  // namespace

// A step's job for one pair of formats, behind the type-free CubicStep.
struct StepRows {
  virtual ~StepRows() = default;
  virtual void Run(const RowWindow& in, const RowWindow& out, int64_t start, int64_t end,
                   int stripes) const = 0;
  virtual const AxisTaps& Vertical() const = 0;
};

namespace {

template <typename In, typename Out>
class TypedStepRows final : public StepRows {
 public:
  TypedStepRows(int64_t fromWidth, int64_t fromHeight, int64_t width, int64_t height, int bands,
                Interpolation interpolation, float gain) {
    job_.fromWidth = fromWidth;
    job_.fromHeight = fromHeight;
    job_.width = width;
    job_.bands = bands;
    job_.gain = gain;
    job_.across = job_.width != job_.fromWidth;
    job_.byPixel = job_.across && (job_.bands == 3 || job_.bands == 4);
    job_.vertical = MakeAxisTaps(interpolation, job_.fromHeight, height);
    if (job_.across) {
      // The horizontal taps reach beyond the row near its ends; the row buffer
      // holds copies of the edge pixels there, so that every pixel's taps are
      // consecutive.
      job_.horizontal = MakeAxisTaps(interpolation, job_.fromWidth, job_.width);
      job_.padBefore = std::max<int64_t>(0, -job_.horizontal.first.front());
      job_.padAfter = std::max<int64_t>(
          0, job_.horizontal.first.back() + job_.horizontal.count - job_.fromWidth);
      for (int64_t& first : job_.horizontal.first) first += job_.padBefore;
    }
    job_.resampleAcross = AcrossFor<Out>(job_.bands);
    rows_ = Rows<In, Out>;
#if defined(__GNUC__) && defined(__x86_64__)
    if (HasAvx2()) rows_ = RowsAvx2<In, Out>;
#endif
  }

  void Run(const RowWindow& in, const RowWindow& out, int64_t start, int64_t end,
           int stripes) const override {
    if (stripes <= 1 || end - start <= 1) {
      rows_(job_, in, out, start, end);
      return;
    }
    cv::parallel_for_(
        cv::Range(static_cast<int>(start), static_cast<int>(end)),
        [&](const cv::Range& range) { rows_(job_, in, out, range.start, range.end); },
        static_cast<double>(stripes));
  }

  const AxisTaps& Vertical() const override { return job_.vertical; }

 private:
  Job<Out> job_;
  void (*rows_)(const Job<Out>&, const RowWindow&, const RowWindow&, int64_t, int64_t) = nullptr;
};

template <typename In, typename Out>
std::shared_ptr<const StepRows> MakeStepRows(int64_t fromWidth, int64_t fromHeight, int64_t width,
                                             int64_t height, int bands, Interpolation interpolation,
                                             float gain) {
  return std::make_shared<TypedStepRows<In, Out>>(fromWidth, fromHeight, width, height, bands,
                                                  interpolation, gain);
}

}  // namespace

CubicStep::CubicStep(int64_t fromWidth, int64_t fromHeight, int64_t width, int64_t height,
                     int bands, VipsBandFormat from, VipsBandFormat to, Interpolation interpolation,
                     float gain)
    : fromHeight_(fromHeight) {
  if (bands < 1) throw std::invalid_argument("the source and the target have different bands");
  if (from == VIPS_FORMAT_UCHAR && to == VIPS_FORMAT_UCHAR)
    rows_ = MakeStepRows<uint8_t, uint8_t>(fromWidth, fromHeight, width, height, bands,
                                           interpolation, gain);
  else if (from == VIPS_FORMAT_UCHAR && to == VIPS_FORMAT_USHORT)
    rows_ = MakeStepRows<uint8_t, uint16_t>(fromWidth, fromHeight, width, height, bands,
                                            interpolation, gain);
  else if (from == VIPS_FORMAT_USHORT && to == VIPS_FORMAT_USHORT)
    rows_ = MakeStepRows<uint16_t, uint16_t>(fromWidth, fromHeight, width, height, bands,
                                             interpolation, gain);
  else if (from == VIPS_FORMAT_SHORT && to == VIPS_FORMAT_SHORT)
    rows_ = MakeStepRows<int16_t, int16_t>(fromWidth, fromHeight, width, height, bands,
                                           interpolation, gain);
  else if (from == VIPS_FORMAT_FLOAT && to == VIPS_FORMAT_FLOAT)
    rows_ = MakeStepRows<float, float>(fromWidth, fromHeight, width, height, bands, interpolation,
                                       gain);
  else
    throw std::invalid_argument(std::string("no resampling from ") +
                                vips_enum_nick(VIPS_TYPE_BAND_FORMAT, from) + " to " +
                                vips_enum_nick(VIPS_TYPE_BAND_FORMAT, to));
}

std::pair<int64_t, int64_t> CubicStep::InputRows(int64_t start, int64_t end) const {
  const AxisTaps& taps = rows_->Vertical();
  const int64_t first = taps.first[static_cast<size_t>(start)];
  const int64_t last = taps.first[static_cast<size_t>(end - 1)] + taps.count - 1;
  return {std::clamp<int64_t>(first, 0, fromHeight_ - 1),
          std::clamp<int64_t>(last, 0, fromHeight_ - 1) + 1};
}

void CubicStep::Run(const RowWindow& in, const RowWindow& out, int64_t start, int64_t end,
                    int stripes) const {
  rows_->Run(in, out, start, end, stripes);
}

void CubicResample(const vips::VImage& source, vips::VImage& target, Interpolation interpolation,
                   float gain) {
  VipsImage* in = source.get_image();
  VipsImage* out = target.get_image();
  if (in->Bands != out->Bands || in->Bands < 1)
    throw std::invalid_argument("the source and the target have different bands");
  if (in->Coding != VIPS_CODING_NONE || out->Coding != VIPS_CODING_NONE)
    throw std::invalid_argument("a coded image has no bands");
  const CubicStep step(in->Xsize, in->Ysize, out->Xsize, out->Ysize, in->Bands, source.format(),
                       target.format(), interpolation, gain);
  RowWindow inRows;
  // Read only: the window type serves targets too.
  inRows.base = static_cast<uint8_t*>(const_cast<void*>(vips_image_get_data(in)));
  if (inRows.base == nullptr) throw vips::VError();
  inRows.stride = LineBytes(in);
  inRows.rows = in->Ysize;
  RowWindow outRows;
  outRows.base = ImageAddress(out, 0, 0);
  if (outRows.base == nullptr) throw std::invalid_argument("the target has no memory of its own");
  outRows.stride = LineBytes(out);
  outRows.rows = out->Ysize;
  // A few stripes per thread, so that an uneven split still finishes together.
  const int threads = std::max(1, cv::getNumThreads());
  step.Run(inRows, outRows, 0, out->Ysize,
           static_cast<int>(std::min<int64_t>(out->Ysize, threads * 8)));
}

}  // namespace tervane::host
