// The host's resampler: a separable, centre-aligned cubic, widened by the
// shrink factor on an axis that shrinks and of its own width on one that
// grows, computed over two images' own memory with OpenCV's threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <vips/vips8>

namespace tervane::host {

// The cubics a user can choose: the interpolating cubic spline, and three of
// the two-parameter family of Mitchell and Netravali (B, C):
//   kSpline      the cubic B-spline through the pixels: its coefficients are
//                the pixels under the B-spline's inverse filter (pole
//                sqrt(3) - 2), folded with the B-spline into one kernel, the
//                cardinal cubic spline, cut off at kSplineRadius pixels where
//                what it leaves out is below one 16-bit level; interpolates,
//                its response never rises above one and stays near one far
//                further into the fine detail than a cubic of four taps does,
//                so steps lose little; the default
//   kCatmullRom  B = 0, C = 1/2: interpolates, and its response never rises
//                above one, so repeating it softens but never amplifies
//   kSharp       B = 0, C = 3/4 (a = -0.75, OpenCV's and many editors'
//                bicubic): crisper in one step, but its response rises above
//                one and repeated steps grow halos and ringing
//   kMitchell    B = C = 1/3: smoother, no visible ringing in one step, but
//                it does not interpolate and repeated steps blur
enum class Interpolation { kSpline, kCatmullRom, kSharp, kMitchell };

inline constexpr Interpolation kDefaultInterpolation = Interpolation::kSpline;

// How far the spline's kernel reaches, in pixels: beyond it the cardinal
// spline's weights are below 3.7e-6 and all of them together below 9.3e-6 of
// the value range (0.61 of a 16-bit level where every pixel of the tail is at
// the other end of the range), so a 16-bit result could not show them.
inline constexpr int kSplineRadius = 9;

// "spline", "catmull-rom", "sharp" and "mitchell": the names a user types.
std::string_view InterpolationName(Interpolation interpolation);
std::optional<Interpolation> InterpolationNamed(std::string_view name);
std::vector<Interpolation> AllInterpolations();

// The kernel's weight at distance `d` (in input pixels for an enlargement,
// in output pixels for a reduction); zero from `KernelRadius` on.
double CubicWeight(Interpolation interpolation, double d);
// 2 for the cubics of four taps, kSplineRadius for the spline.
int KernelRadius(Interpolation interpolation);

// Every output pixel's taps along one axis resampled from `from` to `to`
// pixels: `count` consecutive input positions from `first[i]`, with their
// weights. The cubics of four taps reach before the image's start or past
// its end, and the edge pixels stand in there. The spline's taps all lie in
// the image: beyond it the image goes on mirrored about its edge (the edge
// pixel repeated, then the ones before it), and the weights that fall there
// are added to the pixels they mirror. Resampling the image is then exactly
// resampling that endless mirrored image, whose every step is the same
// spline again, so the edges neither drift nor grow over many steps. Output pixel i sits at
// (i + 0.5) * from / to - 0.5 on the input. The weights of each output pixel
// add up to exactly one in float, in the order the resampler adds them. An
// axis that keeps its size has one tap of weight one per pixel, whatever the
// kernel: it is copied through.
struct AxisTaps {
  int count = 1;
  std::vector<int64_t> first;
  std::vector<float> weights;  // `count` per output pixel
};
AxisTaps MakeAxisTaps(Interpolation interpolation, int64_t from, int64_t to);

// Rows held in memory: row r at base + ((r - origin) % rows) * stride, so
// that a window of an image's rows can be kept in a ring of `rows` rows (an
// image's whole memory is the window of all of them).
struct RowWindow {
  uint8_t* base = nullptr;
  size_t stride = 0;
  int64_t rows = 1;
  int64_t origin = 0;
  uint8_t* Row(int64_t r) const { return base + static_cast<size_t>((r - origin) % rows) * stride; }
};

struct StepRows;

// One resample prepared for rows: its weight tables (MakeAxisTaps, whatever
// the kernel) and the loops that compute output rows from input rows. The
// same arithmetic for a whole image and for a band of rows, so a step
// computed in bands gives the very bits of the step computed whole.
class CubicStep {
 public:
  // Formats as CubicResample takes them; throws std::invalid_argument for others.
  CubicStep(int64_t fromWidth, int64_t fromHeight, int64_t width, int64_t height, int bands,
            VipsBandFormat from, VipsBandFormat to, Interpolation interpolation, float gain);
  // The input rows [first, end) that output rows [start, stop) read (the
  // taps beyond the image clamped to its edge rows).
  std::pair<int64_t, int64_t> InputRows(int64_t start, int64_t stop) const;
  // Output rows [start, stop) into `out` from `in`, which must hold every
  // input row InputRows names; on OpenCV's threads in up to `stripes` parts.
  void Run(const RowWindow& in, const RowWindow& out, int64_t start, int64_t stop,
           int stripes) const;

 private:
  int64_t fromHeight_;
  std::shared_ptr<const StepRows> rows_;
};

// `source` resampled into `target`, a memory image of the size wanted with
// `source`'s bands, whose every value is written: each value is the cubic's
// weighted sum times `gain` (257 takes 8-bit values to 16-bit ones), rounded
// to nearest and clamped for an integer target. Formats: 8-bit unsigned,
// 16-bit signed or unsigned or float to the same; 8-bit to 16-bit unsigned.
// Both must be memory images. Throws std::invalid_argument for other formats
// or band counts that differ.
void CubicResample(const vips::VImage& source, vips::VImage& target, Interpolation interpolation,
                   float gain = 1.0f);

}  // namespace tervane::host
