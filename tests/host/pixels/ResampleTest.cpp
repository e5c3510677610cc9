// Image Size on real pixels: sizes, alignment, formats and bands, alpha, and
// rasters that never change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/pixels/PixelPool.h"
#include "host/pixels/VipsMemory.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"

namespace tervane::host {
namespace {

vips::VImage Ramp(int width, int height, bool horizontal) {
  StartVips();
  return vips::VImage::xyz(width, height).extract_band(horizontal ? 0 : 1).cast(VIPS_FORMAT_FLOAT);
}

// Where output pixel i sits on the input when the grids' centres align.
double SourcePosition(int64_t i, int64_t from, int64_t to) {
  return (static_cast<double>(i) + 0.5) * static_cast<double>(from) / static_cast<double>(to) - 0.5;
}

// Output pixels far enough from the edges that the kernel sees only the image.
bool Interior(int64_t i, int64_t from, int64_t to) {
  double scale = std::max(1.0, static_cast<double>(from) / static_cast<double>(to));
  double margin = 3.0 * scale + 3.0;
  double at = SourcePosition(i, from, to);
  return at >= margin && at <= static_cast<double>(from - 1) - margin;
}

struct RampCase {
  const char* name;
  bool horizontal;
  int from;
  int to;
};

class RampTest : public ::testing::TestWithParam<RampCase> {};

// A linear ramp stays the same ramp: bicubic kernels reproduce a straight
// line, so any offset is a misalignment of the grids (half a pixel, for a
// resampler that aligns corners or shifts its output).
TEST_P(RampTest, StaysARamp) {
  const RampCase& c = GetParam();
  int across = 9;
  auto raster = VipsRaster::FromImage(
      Ramp(c.horizontal ? c.from : across, c.horizontal ? across : c.from, c.horizontal), false);
  auto out = raster->Resample(c.horizontal ? c.to : across, c.horizontal ? across : c.to);
  ASSERT_EQ(out->Width(), c.horizontal ? c.to : across);
  ASSERT_EQ(out->Height(), c.horizontal ? across : c.to);

  // Centre-aligned, the grid is symmetric about the image's centre and so is
  // the kernels' ripple about the line (OpenCV's cubic and libvips's widened
  // one do not reproduce a line exactly): over the interior, the errors
  // cancel. A shift of the grid shows as their mean.
  double scale = std::max(1.0, double(c.from) / double(c.to));
  double sum = 0;
  double worst = 0;
  int checked = 0;
  for (int64_t i = 0; i < c.to; ++i) {
    if (!Interior(i, c.from, c.to)) continue;
    double expected = SourcePosition(i, c.from, c.to);
    for (int64_t j : {int64_t{0}, int64_t{across / 2}, int64_t{across - 1}}) {
      double error = (c.horizontal ? out->Sample(i, j, 0) : out->Sample(j, i, 0)) - expected;
      sum += error;
      worst = std::max(worst, std::abs(error));
      ++checked;
    }
  }
  ASSERT_GT(checked, c.to / 2);
  double mean = sum / checked;
  EXPECT_LE(std::abs(mean), 0.001 * scale) << "the grid is shifted";
  EXPECT_LE(worst, 0.06 * scale) << "the ramp is bent";
}

INSTANTIATE_TEST_SUITE_P(PixelsResample, RampTest,
                         ::testing::Values(RampCase{"GrowAcross", true, 200, 263},
                                           RampCase{"ShrinkAcross", true, 200, 137},
                                           RampCase{"GrowDown", false, 200, 263},
                                           RampCase{"ShrinkDown", false, 200, 137},
                                           RampCase{"TenPercentUp", true, 100, 110},
                                           RampCase{"TenPercentDown", true, 110, 100},
                                           RampCase{"ShrinkBeyondOneReduce", true, 6000, 37}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each axis by its own engine in one step: the plane x + 2y stays that plane,
// within the kernels' ripple (0.05 of a pixel each way).
TEST(PixelsResample, GrowingAndShrinkingAxesTogetherKeepAPlane) {
  StartVips();
  vips::VImage xy = vips::VImage::xyz(120, 90).cast(VIPS_FORMAT_FLOAT);
  auto raster = VipsRaster::FromImage(xy.extract_band(0) + xy.extract_band(1) * 2.0, false);
  for (auto [width, height] : {std::pair<int64_t, int64_t>{151, 70}, {77, 113}}) {
    auto out = raster->Resample(width, height);
    ASSERT_EQ(out->Width(), width);
    ASSERT_EQ(out->Height(), height);
    for (int64_t y = 0; y < height; ++y) {
      if (!Interior(y, 90, height)) continue;
      for (int64_t x = 0; x < width; ++x) {
        if (!Interior(x, 120, width)) continue;
        double expected = SourcePosition(x, 120, width) + 2.0 * SourcePosition(y, 90, height);
        ASSERT_NEAR(out->Sample(x, y, 0), expected, 0.2)
            << width << " x " << height << " at " << x << ", " << y;
      }
    }
  }
}

struct KernelCase {
  const char* name;
  bool horizontal;
  int from;
  int to;
};

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

// The Catmull-Rom reduction is libvips's cubic reduce (Catmull-Rom widened by
// the shrink factor, centre-aligned, the edge pixels repeated), checked on
// noise, where a different kernel, width or offset shows at once. libvips
// places its kernel on a 1/64-pixel grid and its 8-bit reduction down strays
// from its float one by up to 2 levels, so the reference is its float
// reduction, at factors whose positions fall on that grid; an 8-bit result is
// that clamped, held to within 1/257 of a level, and rounded to nearest at the
// document's depth.
TEST_P(KernelTest, ReductionMatchesLibvipsCubicReduce) {
  const KernelCase& c = GetParam();
  StartVips();
  const int across = 37;
  const int width = c.horizontal ? c.from : across;
  const int height = c.horizontal ? across : c.from;
  vips::VImage noise =
      (vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 60.0)) + 128.0)
          .cast(VIPS_FORMAT_UCHAR);
  vips::VImage bytes =
      vips::VImage::bandjoin({noise, noise.rot180(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
          .copy_memory();
  const double factor = double(c.from) / double(c.to);
  auto reduce = [&](const vips::VImage& image) {
    vips::VOption* options =
        vips::VImage::option()->set("kernel", VIPS_KERNEL_CUBIC)->set("gap", 0.0);
    return (c.horizontal ? image.reduceh(factor, options) : image.reducev(factor, options))
        .cast(VIPS_FORMAT_DOUBLE)
        .copy_memory();
  };
  vips::VImage exact = reduce(bytes.cast(VIPS_FORMAT_FLOAT));
  vips::VImage clamped = reduce(bytes.cast(VIPS_FORMAT_FLOAT));
  clamped = ((clamped < 0.0).ifthenelse(0.0, clamped) > 255.0).ifthenelse(255.0, clamped);
  clamped = clamped.copy_memory();
  vips::VImage rounded = clamped.rint().copy_memory();

  struct Check {
    VipsBandFormat format;
    const vips::VImage& expected;
    double worst;
    double mean;
  };
  // Float pixels come out as libvips's float reduction; 8-bit ones are held
  // unrounded (to within 1/257 of a level) and are that rounded once when
  // taken at the document's depth.
  for (const Check& check : {Check{VIPS_FORMAT_FLOAT, exact, 1e-3, 1e-4},
                             Check{VIPS_FORMAT_UCHAR, clamped, 0.5 / 257 + 1e-3, 1e-3},
                             Check{VIPS_FORMAT_UCHAR, rounded, 1.0, 0.01}}) {
    auto out = VipsRaster::FromImage(bytes.cast(check.format), false)
                   ->WithKernel(Interpolation::kCatmullRom)
                   ->Resample(c.horizontal ? c.to : across, c.horizontal ? across : c.to);
    ASSERT_EQ(out->Width(), check.expected.width());
    ASSERT_EQ(out->Height(), check.expected.height());
    const bool atDepth = &check.expected == &rounded;
    vips::VImage stored = out->Image().cast(VIPS_FORMAT_DOUBLE).copy_memory();
    const VipsImage* reference = check.expected.get_image();
    double worst = 0;
    double sum = 0;
    int64_t count = 0;
    for (int64_t y = 0; y < out->Height(); ++y) {
      for (int64_t x = 0; x < out->Width(); ++x) {
        const auto* pixel = reinterpret_cast<const double*>(ImageAddress(reference, x, y));
        const auto* saved = reinterpret_cast<const double*>(ImageAddress(stored.get_image(), x, y));
        for (int b = 0; b < 3; ++b) {
          double value = atDepth ? saved[b] : out->Sample(x, y, b);
          double difference = std::abs(value - pixel[b]);
          worst = std::max(worst, difference);
          sum += difference;
          ++count;
        }
      }
    }
    const char* name = vips_enum_nick(VIPS_TYPE_BAND_FORMAT, check.format);
    EXPECT_LE(worst, check.worst) << name << (atDepth ? " at its depth" : " held");
    EXPECT_LT(sum / double(count), check.mean) << name << (atDepth ? " at its depth" : " held");
  }
}

INSTANTIATE_TEST_SUITE_P(PixelsResample, KernelTest,
                         ::testing::Values(KernelCase{"EightNinthsAcross", true, 288, 256},
                                           KernelCase{"EightNinthsDown", false, 288, 256},
                                           KernelCase{"HalfAcross", true, 300, 150},
                                           KernelCase{"HalfDown", false, 300, 150}),
                         [](const auto& test) { return std::string(test.param.name); });

struct FormatCase {
  VipsBandFormat format;
  int bands;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// Every band format and band count goes through both engines: the size comes
// out exact, the format and bands stay, and every band keeps its own values
// (band b is 16 b + 3 x + y, so a band that slips or mixes shows).
TEST_P(FormatTest, KeepsFormatBandsAndValues) {
  const FormatCase& c = GetParam();
  StartVips();
  const int width = 40;
  const int height = 30;
  vips::VImage xy = vips::VImage::xyz(width, height).cast(VIPS_FORMAT_FLOAT);
  vips::VImage base = xy.extract_band(0) * 3.0 + xy.extract_band(1);
  std::vector<vips::VImage> bands;
  for (int b = 0; b < c.bands; ++b) bands.push_back(base + 16.0 * b);
  vips::VImage image = vips::VImage::bandjoin(bands).cast(c.format);
  auto raster = VipsRaster::FromImage(image, false);

  // The kernels' ripple on slopes of 3 and 1, and for integers a rounding
  // after each axis.
  double tolerance = c.format == VIPS_FORMAT_FLOAT ? 0.3 : 1.5;
  for (auto [w, h] :
       {std::pair<int64_t, int64_t>{53, 30}, {40, 21}, {57, 19}, {23, 41}, {40, 30}}) {
    auto out = raster->Resample(w, h);
    ASSERT_EQ(out->Width(), w);
    ASSERT_EQ(out->Height(), h);
    ASSERT_EQ(out->Bands(), c.bands);
    ASSERT_EQ(out->Format(), c.format);
    for (int64_t y = 0; y < h; ++y) {
      if (!Interior(y, height, h)) continue;
      for (int64_t x = 0; x < w; ++x) {
        if (!Interior(x, width, w)) continue;
        for (int b = 0; b < c.bands; ++b) {
          double expected =
              3.0 * SourcePosition(x, width, w) + SourcePosition(y, height, h) + 16.0 * b;
          ASSERT_NEAR(out->Sample(x, y, b), expected, tolerance)
              << w << " x " << h << " at " << x << ", " << y << " band " << b;
        }
      }
    }
  }
}

std::vector<FormatCase> AllFormats() {
  std::vector<FormatCase> cases;
  for (VipsBandFormat format : {VIPS_FORMAT_UCHAR, VIPS_FORMAT_USHORT, VIPS_FORMAT_FLOAT}) {
    for (int bands = 1; bands <= 5; ++bands) cases.push_back({format, bands});
  }
  cases.push_back({VIPS_FORMAT_SHORT, 3});  // 16-bit Lab
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PixelsResample, FormatTest, ::testing::ValuesIn(AllFormats()),
                         [](const auto& test) {
                           return std::string(
                                      vips_enum_nick(VIPS_TYPE_BAND_FORMAT, test.param.format)) +
                                  std::to_string(test.param.bands);
                         });

struct AlphaCase {
  VipsBandFormat format;
  int bands;
  double max;
};

class AlphaTest : public ::testing::TestWithParam<AlphaCase> {};

// Transparent black on the left, opaque full colour on the right. Reduced in
// premultiplied alpha, the pixels along the edge keep the full colour; reduced
// without it, the transparent black bleeds in and they come out dark.
TEST_P(AlphaTest, ReductionDoesNotBleedTransparentColour) {
  const AlphaCase& c = GetParam();
  StartVips();
  const int width = 60;
  vips::VImage right = (vips::VImage::xyz(width, 12).extract_band(0) >= width / 2) / 255.0 * c.max;
  std::vector<vips::VImage> bands(static_cast<size_t>(c.bands), right);
  auto raster = VipsRaster::FromImage(vips::VImage::bandjoin(bands).cast(c.format), true);

  for (int64_t to : {23, 7}) {
    auto out = raster->Resample(to, 5);
    int edge = 0;
    for (int64_t x = 0; x < to; ++x) {
      double alpha = out->Sample(x, 2, c.bands - 1);
      if (alpha < 0.05 * c.max) continue;
      if (alpha < 0.95 * c.max) ++edge;
      for (int b = 0; b < c.bands - 1; ++b) {
        EXPECT_GE(out->Sample(x, 2, b), 0.97 * c.max)
            << "to " << to << " at " << x << " band " << b << " alpha " << alpha;
      }
    }
    EXPECT_GT(edge, 0) << "no partly transparent pixel to look at";
  }
}

INSTANTIATE_TEST_SUITE_P(
    PixelsResample, AlphaTest,
    ::testing::Values(AlphaCase{VIPS_FORMAT_UCHAR, 2, 255}, AlphaCase{VIPS_FORMAT_UCHAR, 4, 255},
                      AlphaCase{VIPS_FORMAT_UCHAR, 5, 255}, AlphaCase{VIPS_FORMAT_USHORT, 4, 65535},
                      AlphaCase{VIPS_FORMAT_USHORT, 5, 65535}, AlphaCase{VIPS_FORMAT_FLOAT, 4, 1.0},
                      AlphaCase{VIPS_FORMAT_FLOAT, 4, 255.0}),
    [](const auto& test) {
      return std::string(vips_enum_nick(VIPS_TYPE_BAND_FORMAT, test.param.format)) +
             std::to_string(test.param.bands) + "Max" +
             std::to_string(static_cast<int>(test.param.max));
    });

std::vector<uint8_t> Copy(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// What the history relies on: a step makes a new raster and leaves the old
// one exactly as it was, so putting the old one back restores every pixel.
TEST(PixelsResample, StepsLeaveEveryEarlierRasterUnchanged) {
  StartVips();
  vips::VImage xy = vips::VImage::xyz(64, 48);
  vips::VImage pattern = (xy.extract_band(0) * 7 + xy.extract_band(1) * 13).cast(VIPS_FORMAT_UCHAR);
  auto first = VipsRaster::FromImage(
      vips::VImage::bandjoin({pattern, pattern * 2, pattern + 50}).cast(VIPS_FORMAT_UCHAR), false);
  std::vector<std::shared_ptr<const VipsRaster>> history{first};
  std::vector<std::vector<uint8_t>> before{Copy(first->Bytes())};
  int64_t width = 64;
  int64_t height = 48;
  for (int step = 0; step < 8; ++step) {
    width = width * 11 / 10;
    height = step % 2 == 0 ? height * 9 / 10 : height;
    history.push_back(history.back()->Resample(width, height));
    before.push_back(Copy(history.back()->Bytes()));
  }
  history.push_back(history.back()->Resample(64, 48));
  for (size_t i = 0; i + 1 < history.size(); ++i) {
    EXPECT_NE(history[i].get(), history[i + 1].get());
    EXPECT_EQ(Copy(history[i]->Bytes()), before[i]) << "raster " << i << " changed";
  }
}

// The raster owns a copy: drawing on the image it was made from afterwards
// does not reach it.
TEST(PixelsResample, RasterDoesNotShareTheImageItWasMadeFrom) {
  StartVips();
  vips::VImage image = (vips::VImage::black(16, 16) + 10).cast(VIPS_FORMAT_UCHAR).copy_memory();
  auto raster = VipsRaster::FromImage(image, false);
  image.draw_rect({200.0}, 0, 0, 16, 16, vips::VImage::option()->set("fill", true));
  EXPECT_EQ(image.getpoint(3, 3)[0], 200.0);
  EXPECT_EQ(raster->Sample(3, 3, 0), 10.0);
}

TEST(PixelsResample, RefusesSizesOutsideTheLimits) {
  StartVips();
  auto raster =
      VipsRaster::FromImage((vips::VImage::black(8, 8) + 1).cast(VIPS_FORMAT_UCHAR), false);
  for (auto [width, height] : {std::pair<int64_t, int64_t>{0, 8},
                               {8, 0},
                               {-3, 8},
                               {kMaxDimension + 1, 1},
                               {1, kMaxDimension + 1},
                               {kMaxDimension, kMaxImagePixels / kMaxDimension + 1}}) {
    EXPECT_THROW(raster->ResampleBicubic(width, height), std::runtime_error)
        << width << " x " << height;
  }
}

TEST(PixelsResample, FromImageRefusesWhatADocumentCannotHold) {
  StartVips();
  vips::VImage gray = vips::VImage::black(4, 4);
  EXPECT_THROW(VipsRaster::FromImage(gray.cast(VIPS_FORMAT_DOUBLE), false), std::invalid_argument);
  EXPECT_THROW(VipsRaster::FromImage(gray.cast(VIPS_FORMAT_INT), false), std::invalid_argument);
  EXPECT_THROW(VipsRaster::FromImage(gray.cast(VIPS_FORMAT_UCHAR), true), std::invalid_argument);
}

}  // namespace
}  // namespace tervane::host

namespace tervane::host {
namespace {

std::string KernelName(const ::testing::TestParamInfo<Interpolation>& info) {
  std::string name(InterpolationName(info.param));
  name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
  return name;
}

class CubicTest : public ::testing::TestWithParam<Interpolation> {};

// Every output pixel's weights add up to exactly one in float, shrinking,
// growing or keeping the size, so that a flat area stays flat.
TEST_P(CubicTest, WeightsAddUpToExactlyOne) {
  for (auto [from, to] : {std::pair<int64_t, int64_t>{100, 110},
                          {110, 100},
                          {1000, 1003},
                          {7, 3000},
                          {3000, 7},
                          {288, 256},
                          {97, 97},
                          {1, 5},
                          {5, 1}}) {
    const AxisTaps taps = MakeAxisTaps(GetParam(), from, to);
    ASSERT_EQ(taps.first.size(), static_cast<size_t>(to));
    ASSERT_EQ(taps.weights.size(), static_cast<size_t>(to) * static_cast<size_t>(taps.count));
    for (int64_t i = 0; i < to; ++i) {
      float sum = 0.0f;
      for (int t = 0; t < taps.count; ++t) sum += taps.weights[size_t(i * taps.count + t)];
      ASSERT_EQ(sum, 1.0f) << from << " to " << to << " at " << i;
    }
  }
}

// The same size is the same pixels, whatever the kernel (Mitchell's would
// blur them if it were applied).
TEST_P(CubicTest, TheSameSizeGivesTheSamePixels) {
  StartVips();
  vips::VImage noise =
      (vips::VImage::gaussnoise(31, 17, vips::VImage::option()->set("sigma", 50.0)) + 128.0);
  for (VipsBandFormat format : {VIPS_FORMAT_UCHAR, VIPS_FORMAT_USHORT, VIPS_FORMAT_FLOAT}) {
    vips::VImage image =
        vips::VImage::bandjoin({noise, noise.rot180(), noise.fliphor()}).cast(format).copy_memory();
    auto raster = VipsRaster::FromImage(image, false)->WithKernel(GetParam());
    auto same = raster->Resample(31, 17);
    EXPECT_EQ((same->Image() != image).bandor().max(), 0.0)
        << vips_enum_nick(VIPS_TYPE_BAND_FORMAT, format);
  }
}

// A flat image stays exactly flat, growing and shrinking, with and without
// alpha: the weights add up to one and integers round back to the value.
TEST_P(CubicTest, AFlatImageStaysExactlyFlat) {
  StartVips();
  struct Flat {
    VipsBandFormat format;
    double value;
    int bands;
    bool alpha;
  };
  for (const Flat& flat :
       {Flat{VIPS_FORMAT_UCHAR, 200, 3, false}, Flat{VIPS_FORMAT_UCHAR, 77, 1, false},
        Flat{VIPS_FORMAT_UCHAR, 255, 4, true}, Flat{VIPS_FORMAT_USHORT, 40000, 3, false},
        Flat{VIPS_FORMAT_FLOAT, 0.5, 3, false}}) {
    vips::VImage image =
        (vips::VImage::black(40, 30, vips::VImage::option()->set("bands", flat.bands)) + flat.value)
            .cast(flat.format);
    auto raster = VipsRaster::FromImage(image, flat.alpha)->WithKernel(GetParam());
    for (auto [w, h] : {std::pair<int64_t, int64_t>{53, 41}, {17, 11}, {61, 13}}) {
      vips::VImage out = raster->Resample(w, h)->Resample(45, 33)->Image();
      EXPECT_EQ(out.min(), flat.value) << flat.value << " via " << w << " x " << h;
      EXPECT_EQ(out.max(), flat.value) << flat.value << " via " << w << " x " << h;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PixelsResample, CubicTest, ::testing::ValuesIn(AllInterpolations()),
                         KernelName);

TEST(PixelsResample, InterpolationsHaveTheirNames) {
  for (Interpolation kernel : AllInterpolations())
    EXPECT_EQ(InterpolationNamed(InterpolationName(kernel)), kernel);
  EXPECT_EQ(InterpolationNamed("catmull-rom"), Interpolation::kCatmullRom);
  EXPECT_EQ(InterpolationNamed("spline"), Interpolation::kSpline);
  EXPECT_EQ(InterpolationNamed("bicubic"), std::nullopt);
  EXPECT_EQ(kDefaultInterpolation, Interpolation::kSpline);
}

// Fine detail near the image's own limit, a sine of period 5 pixels, through
// 60 steps of 1 % up and 60 back: Catmull-Rom softens it, the sharp cubic
// (a = -0.75) amplifies it, step after step, beyond the original.
TEST(PixelsResample, RepeatedStepsOfTheDefaultNeverAmplify) {
  StartVips();
  const int width = 200;
  vips::VImage x = vips::VImage::xyz(width, 8).extract_band(0).cast(VIPS_FORMAT_FLOAT);
  vips::VImage sine = ((x * (360.0 / 5.0)).sin() * 60.0 + 128.0).cast(VIPS_FORMAT_UCHAR);
  auto amplitude = [](const VipsRaster& raster) {
    vips::VImage middle = raster.WorkingImage()
                              .cast(VIPS_FORMAT_FLOAT)
                              .extract_area(int(raster.Width() / 4), 0, int(raster.Width() / 2),
                                            int(raster.Height()));
    return middle.deviate();
  };
  // Held at 16 bits after the first step: 257 times the 8-bit values.
  const double original = amplitude(*VipsRaster::FromImage(sine, false)) * 257.0;
  auto chain = [&](Interpolation kernel) {
    auto raster = VipsRaster::FromImage(sine, false)->WithKernel(kernel);
    std::vector<int64_t> widths;
    for (int64_t w = width; widths.size() < 60;) widths.push_back(w = w * 101 / 100);
    for (int64_t w : widths) raster = raster->Resample(w, 8);
    for (auto it = widths.rbegin() + 1; it != widths.rend(); ++it)
      raster = raster->Resample(*it, 8);
    raster = raster->Resample(width, 8);
    EXPECT_EQ(raster->WorkingFormat(), VIPS_FORMAT_USHORT);
    return amplitude(*raster);
  };
  const double catmullRom = chain(Interpolation::kCatmullRom);
  const double sharp = chain(Interpolation::kSharp);
  EXPECT_LT(catmullRom, original);
  EXPECT_GT(catmullRom, 0.3 * original) << "softened away";
  EXPECT_GT(sharp, 1.05 * original) << "the test's detail is not where the sharp cubic amplifies";
}

// An 8-bit document is held at 16 bits between steps and rounded once, when
// its pixels are taken at its own depth; its depth stays 8.
TEST(PixelsResample, EightBitsAreHeldAtSixteenAndRoundedOnce) {
  StartVips();
  vips::VImage noise =
      (vips::VImage::gaussnoise(40, 30, vips::VImage::option()->set("sigma", 40.0)) + 128.0)
          .cast(VIPS_FORMAT_UCHAR);
  auto raster = VipsRaster::FromImage(noise, false);
  EXPECT_EQ(raster->WorkingFormat(), VIPS_FORMAT_UCHAR);
  auto out = raster->Resample(57, 43);
  EXPECT_EQ(out->Format(), VIPS_FORMAT_UCHAR);
  EXPECT_EQ(out->Depth(), 8);
  EXPECT_EQ(out->WorkingFormat(), VIPS_FORMAT_USHORT);
  vips::VImage stored = out->Image();
  ASSERT_EQ(stored.format(), VIPS_FORMAT_UCHAR);
  ASSERT_EQ(stored.interpretation(), noise.interpretation());
  vips::VImage exact = out->WorkingImage().cast(VIPS_FORMAT_DOUBLE) / 257.0;
  EXPECT_EQ((stored.cast(VIPS_FORMAT_DOUBLE) != exact.rint()).bandor().max(), 0.0);
  EXPECT_GT((exact - exact.rint()).abs().max(), 0.1) << "the held values were rounded";
}

// A chain of steps takes the freed buffers of earlier steps again, shrinking
// and growing; the pool keeps no more than two idle, and the pixels are right
// (the history test above checks that no raster changes).
TEST(PixelsResample, StepsHoldNoWholeImageUntilTheirPixelsAreRead) {
  StartVips();
  ReleaseIdlePixelBuffers();
  vips::VImage flat = (vips::VImage::black(300, 200, vips::VImage::option()->set("bands", 3)) + 9)
                          .cast(VIPS_FORMAT_UCHAR);
  std::shared_ptr<const VipsRaster> raster = VipsRaster::FromImage(flat, false);
  int64_t width = 300;
  int64_t height = 200;
  const auto made = [] { return PixelPoolState().allocated + PixelPoolState().reused; };
  const int64_t before = made();
  int64_t wholeSteps = 0;  // what the steps would hold as whole images
  for (int step = 0; step < 12; ++step) {
    width = width * 11 / 10;
    height = height * 11 / 10;
    raster = raster->Resample(width, height);
    wholeSteps += width * height * 3 * 2;
  }
  // Twelve steps made, not one image of pixels yet: the chain holds the
  // source and each step's rows.
  EXPECT_EQ(made(), before);
  EXPECT_LT(raster->HeldBytes(), wholeSteps / 2);
  EXPECT_GT(raster->HeldBytes(), 300 * 200 * 3);
  EXPECT_EQ(raster->Image().min(), 9.0);
  EXPECT_EQ(raster->Image().max(), 9.0);
  // Read, the last step is the one image computed.
  EXPECT_EQ(made(), before + 1);
  EXPECT_EQ(raster->HeldBytes(), width * height * 3 * 2);
}

}  // namespace
}  // namespace tervane::host
