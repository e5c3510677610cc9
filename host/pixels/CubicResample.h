// The host's resampler: a separable, centre-aligned cubic, widened by the
// shrink factor on an axis that shrinks and of its own width on one that
// grows, computed over two images' own memory with OpenCV's threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>
#include <vips/vips8>

namespace tervane::host {

// The cubics a user can choose, all of the two-parameter family of Mitchell
// and Netravali (B, C):
//   kCatmullRom  B = 0, C = 1/2: interpolates, and its response never rises
//                above one, so repeating it softens but never amplifies; the
//                default, since a resize in steps repeats it
//   kSharp       B = 0, C = 3/4 (a = -0.75, OpenCV's and many editors'
//                bicubic): crisper in one step, but its response rises above
//                one and repeated steps grow halos and ringing
//   kMitchell    B = C = 1/3: smoother, no visible ringing in one step, but
//                it does not interpolate and repeated steps blur
enum class Interpolation { kCatmullRom, kSharp, kMitchell };

inline constexpr Interpolation kDefaultInterpolation = Interpolation::kCatmullRom;

// "catmull-rom", "sharp" and "mitchell": the names a user types.
std::string_view InterpolationName(Interpolation interpolation);
std::optional<Interpolation> InterpolationNamed(std::string_view name);
std::vector<Interpolation> AllInterpolations();

// The kernel's weight at distance `d` (in input pixels for an enlargement,
// in output pixels for a reduction); zero from 2 on.
double CubicWeight(Interpolation interpolation, double d);

// Every output pixel's taps along one axis resampled from `from` to `to`
// pixels: `count` consecutive input positions from `first[i]` (before the
// image's start or past its end where the kernel reaches beyond it; the edge
// pixels stand in there), with their weights. Output pixel i sits at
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
