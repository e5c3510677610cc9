// The interpolating cubic spline: a finite kernel that stands for the
// B-spline's recursive inverse filter, checked against that filter, at the
// pixels the grid lands on, and at the edges over many steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/pixels/CubicResample.h"
#include "host/pixels/VipsMemory.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"

namespace tervane::host {
namespace {

// `rows` rows of noise, `width` wide, in [0, 255], as floats.
vips::VImage Noise(int width, int rows, double seedShift) {
  StartVips();
  vips::VImage noise =
      vips::VImage::gaussnoise(width, rows, vips::VImage::option()->set("sigma", 70.0)) + 128.0;
  noise = (noise.rot180() * 0.5 + noise * 0.5 + seedShift).cast(VIPS_FORMAT_FLOAT);
  return ((noise < 0.0).ifthenelse(0.0, noise) > 255.0).ifthenelse(255.0, noise).copy_memory();
}

std::vector<double> Row(const vips::VImage& image, int y) {
  std::vector<double> row(static_cast<size_t>(image.width()));
  for (int x = 0; x < image.width(); ++x) {
    row[static_cast<size_t>(x)] =
        *reinterpret_cast<const float*>(ImageAddress(image.get_image(), x, y));
  }
  return row;
}

double BSpline(double x) {
  x = std::abs(x);
  if (x < 1.0) return 2.0 / 3.0 - x * x + x * x * x / 2.0;
  if (x < 2.0) return (2.0 - x) * (2.0 - x) * (2.0 - x) / 6.0;
  return 0.0;
}

// The spline through `samples` the textbook way, in double: the samples
// mirrored about the edges far enough out that the recursion's start no
// longer shows, the causal and anticausal recursions of the B-spline's
// inverse filter over the whole of it, and the B-splines summed at each
// output position of a centre-aligned grid of `to` pixels.
std::vector<double> RecursiveSpline(const std::vector<double>& samples, int64_t to) {
  const auto n = static_cast<int64_t>(samples.size());
  const int64_t margin = 64;  // |z|^64 is below 1e-36
  std::vector<double> c(static_cast<size_t>(n + 2 * margin));
  for (int64_t k = 0; k < static_cast<int64_t>(c.size()); ++k) {
    int64_t at = (k - margin) % (2 * n);
    if (at < 0) at += 2 * n;
    c[static_cast<size_t>(k)] = samples[static_cast<size_t>(at < n ? at : 2 * n - 1 - at)];
  }
  const double z = std::sqrt(3.0) - 2.0;
  for (size_t k = 1; k < c.size(); ++k) c[k] += z * c[k - 1];
  c.back() *= z / (z * z - 1.0);
  for (size_t k = c.size() - 1; k-- > 0;) c[k] = z * (c[k + 1] - c[k]);
  for (double& value : c) value *= 6.0;
  std::vector<double> out(static_cast<size_t>(to));
  for (int64_t i = 0; i < to; ++i) {
    const double at =
        (static_cast<double>(i) + 0.5) * static_cast<double>(n) / static_cast<double>(to) - 0.5;
    const auto base = static_cast<int64_t>(std::floor(at));
    double sum = 0.0;
    for (int64_t k = base - 1; k <= base + 2; ++k)
      sum += c[static_cast<size_t>(k + margin)] * BSpline(at - static_cast<double>(k));
    out[static_cast<size_t>(i)] = sum;
  }
  return out;
}

struct Growth {
  int from;
  int to;
};

// Every output pixel, the edges included, is the recursive filter's spline
// to within what the kernel leaves out beyond kSplineRadius (9.3e-6 of the
// range at worst) and float rounding: the finite kernel and the recursion
// see the same mirrored image.
TEST(PixelsSpline, EnlargingMatchesTheRecursiveFilter) {
  double worst = 0.0;
  for (Growth growth : {Growth{60, 151}, Growth{97, 107}, Growth{40, 400}, Growth{7, 30}}) {
    const vips::VImage noise = Noise(growth.from, 4, 0.0);
    auto out = VipsRaster::FromImage(noise, false)
                   ->WithKernel(Interpolation::kSpline)
                   ->Resample(growth.to, 4);
    for (int y = 0; y < 4; ++y) {
      const std::vector<double> expected = RecursiveSpline(Row(noise, y), growth.to);
      for (int64_t x = 0; x < growth.to; ++x) {
        const double difference = std::abs(out->Sample(x, y, 0) - expected[size_t(x)]);
        worst = std::max(worst, difference);
        ASSERT_LE(difference, 255.0 * 9.3e-6 + 255.0 * 2e-6)
            << growth.from << " to " << growth.to << " at " << x << ", " << y;
      }
    }
  }
  RecordProperty("worst_difference_of_255", std::to_string(worst));
}

// The spline interpolates: enlarged 3x, every third output pixel sits on an
// input pixel and is that pixel exactly, at the edges too, at every depth.
TEST(PixelsSpline, PixelsTheGridLandsOnComeBackExactly) {
  const vips::VImage noise = Noise(41, 5, 0.0);
  for (VipsBandFormat format : {VIPS_FORMAT_FLOAT, VIPS_FORMAT_USHORT, VIPS_FORMAT_UCHAR}) {
    vips::VImage image = (format == VIPS_FORMAT_USHORT ? noise * 257.0 : noise);
    image = (format == VIPS_FORMAT_FLOAT ? image : image.rint()).cast(format).copy_memory();
    auto raster = VipsRaster::FromImage(image, false)->WithKernel(Interpolation::kSpline);
    auto out = raster->Resample(123, 15);
    for (int64_t y = 0; y < 5; ++y) {
      for (int64_t x = 0; x < 41; ++x) {
        ASSERT_EQ(out->Sample(3 * x + 1, 3 * y + 1, 0), raster->Sample(x, y, 0))
            << vips_enum_nick(VIPS_TYPE_BAND_FORMAT, format) << " at " << x << ", " << y;
      }
    }
  }
}

// Beyond the edges the image goes on mirrored, so an image resampled alone
// is the right half of the image joined to its mirror picture resampled to
// twice the size, where the left edge is no edge at all. That holds step
// after step: 40 steps of 2 % up and down again leave the left edge as the
// middle of the joined image (float rounding apart), and the noise's spread
// has not grown.
TEST(PixelsSpline, EdgesAreTheMirroredImageOverManySteps) {
  const vips::VImage noise = Noise(80, 3, 0.0);
  const vips::VImage joined = vips::VImage::arrayjoin({noise.fliphor(), noise}).copy_memory();
  auto alone = VipsRaster::FromImage(noise, false)->WithKernel(Interpolation::kSpline);
  auto twice = VipsRaster::FromImage(joined, false)->WithKernel(Interpolation::kSpline);
  std::vector<int64_t> widths;
  for (int64_t w = 80; widths.size() < 20;) widths.push_back(w = w * 102 / 100);
  const std::vector<int64_t> up = widths;
  widths.insert(widths.end(), up.rbegin() + 1, up.rend());
  widths.push_back(80);
  for (int64_t w : widths) {
    alone = alone->Resample(w, 3);
    twice = twice->Resample(2 * w, 3);
  }
  double worst = 0.0;
  for (int64_t y = 0; y < 3; ++y) {
    for (int64_t x = 0; x < 80; ++x)
      worst = std::max(worst, std::abs(alone->Sample(x, y, 0) - twice->Sample(80 + x, y, 0)));
  }
  EXPECT_LT(worst, 1e-3) << "the edge is not the mirrored image";
  const vips::VImage result = alone->Image();
  EXPECT_LE(result.deviate(), noise.deviate());
  EXPECT_GT(result.deviate(), 0.5 * noise.deviate()) << "softened away";
}

}  // namespace
}  // namespace tervane::host
