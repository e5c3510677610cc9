// The demo's pictures, drawn with libvips:
//   tervane-demo-images chart OUT.png
//     a test chart of 1500 x 1000 pixels at 300 ppi: fine lines, a zone plate,
//     a star of sectors, gradients, colour patches and text down to 5 points;
//   tervane-demo-images compare CHART RESULT OUT.png [X Y W H]
//     one crop of CHART enlarged to RESULT's scale three ways, side by side:
//     nearest neighbour, one bicubic Image Size (the host's own resampler in
//     one step), and RESULT, the step-wise enlargement;
//   tervane-demo-images photo ORIGINAL OUT.png X Y W H ZOOM LABEL=FILE...
//     the same crop of ORIGINAL and of each FILE, enlarged ZOOM times with
//     nearest neighbour, three a row, each labelled with its PSNR against
//     ORIGINAL over the whole picture; prints one "LABEL<tab>PSNR dB" line a
//     FILE. A FILE of the original's size divided by a whole number is shown
//     with each pixel as a block, without a PSNR.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>
#include <vips/vips8>

#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"

namespace {

using vips::VImage;

constexpr int kChartWidth = 1500;
constexpr int kChartHeight = 1000;
constexpr double kChartResolution = 300.0;

VImage Join(const VImage& a, const VImage& b, const VImage& c) {
  return VImage::bandjoin(std::vector<VImage>{a, b, c});
}

VImage Rgb(const VImage& gray) { return Join(gray, gray, gray); }

VImage Uchar(const VImage& image) { return image.cast(VIPS_FORMAT_UCHAR); }

// An sRGB image of one colour.
VImage Filled(int width, int height, const std::vector<double>& colour) {
  const VImage image =
      Uchar(VImage::black(width, height, VImage::option()->set("bands", 3)) + colour);
  return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A grey-level ramp across `width`, from 0 to 255.
VImage Ramp(int width, int height) {
  const VImage x = VImage::xyz(width, height)[0];
  return Uchar(x * (255.0 / (width - 1)));
}

// Black lines, one pixel wide, every `period` pixels: vertical, horizontal or
// diagonal.
enum class Direction { kVertical, kHorizontal, kDiagonal };
VImage Lines(int width, int height, int period, Direction direction) {
  const VImage xyz = VImage::xyz(width, height);
  const VImage position = direction == Direction::kVertical     ? xyz[0]
                          : direction == Direction::kHorizontal ? xyz[1]
                                                                : xyz[0] + xyz[1];
  // 255 where a line is, 0 elsewhere, then inverted: black lines on white.
  return Uchar((position % period) == 0.0).invert();
}

// A star of 72 black and white sectors in a circle, on white.
VImage Star(int size) {
  const VImage xyz = VImage::xyz(size, size) - std::vector<double>{size / 2.0, size / 2.0};
  const VImage polar = xyz[0].complexform(xyz[1]).polar();
  const VImage radius = polar.real();
  const VImage angle = polar.imag();
  const VImage sectors = (angle * 36.0).sin() > 0.0;
  const VImage inside = radius < (size / 2.0 - 4.0);
  return Uchar(inside.ifthenelse(sectors, 255.0));
}

VImage ZonePlate(int size) {
  return VImage::zone(size, size, VImage::option()->set("uchar", true));
}

// The hues at full saturation and value, left to right.
VImage HueSweep(int width, int height) {
  VImage hsv = Ramp(width, height).bandjoin_const({255.0, 255.0});
  hsv = hsv.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_HSV));
  return Uchar(hsv.colourspace(VIPS_INTERPRETATION_sRGB));
}

// Black text drawn on `base` at (x, y), blended by its coverage.
VImage DrawText(const VImage& base, const std::string& text, int x, int y, const std::string& font,
                int dpi = 300) {
  const VImage mask =
      VImage::text(text.c_str(), VImage::option()->set("font", font.c_str())->set("dpi", dpi));
  const int width = std::min(mask.width(), base.width() - x);
  const int height = std::min(mask.height(), base.height() - y);
  const VImage coverage = mask.extract_area(0, 0, width, height);
  const VImage area = base.extract_area(x, y, width, height);
  const VImage inked = coverage.ifthenelse(std::vector<double>{0.0, 0.0, 0.0}, area,
                                           VImage::option()->set("blend", true));
  return base.insert(Uchar(inked), x, y);
}

VImage Chart() {
  VImage chart = Filled(kChartWidth, kChartHeight, {255.0, 255.0, 255.0});

  chart = DrawText(chart, "Tervane Image Size test chart", 40, 24, "sans bold 16");
  chart = DrawText(chart,
                   "1500 x 1000 pixels at 300 ppi. Zone plate, sector star, line groups "
                   "of 2 to 8 pixels, ramps, patches.",
                   40, 110, "sans 6");

  chart = chart.insert(Rgb(ZonePlate(380)), 40, 170);
  chart = chart.insert(Rgb(Star(380)), 450, 170);

  // Line groups: vertical, horizontal and diagonal, periods 2 to 8.
  const int periods[] = {2, 3, 4, 6, 8};
  for (int i = 0; i < 5; ++i) {
    const int x = 860 + i * 122;
    chart = chart.insert(Rgb(Lines(110, 110, periods[i], Direction::kVertical)), x, 170);
    chart = chart.insert(Rgb(Lines(110, 110, periods[i], Direction::kHorizontal)), x, 305);
    chart = chart.insert(Rgb(Lines(110, 110, periods[i], Direction::kDiagonal)), x, 440);
    chart = DrawText(chart, std::to_string(periods[i]) + " px", x + 30, 555, "sans 5");
  }

  // Ramps: grey, red, green, blue, and the hues.
  const int rampWidth = 1420;
  const VImage ramp = Ramp(rampWidth, 50);
  const VImage zero = Uchar(VImage::black(rampWidth, 50));
  chart = chart.insert(Rgb(ramp), 40, 600);
  chart = chart.insert(Join(ramp, zero, zero), 40, 655);
  chart = chart.insert(Join(zero, ramp, zero), 40, 710);
  chart = chart.insert(Join(zero, zero, ramp), 40, 765);
  chart = chart.insert(HueSweep(rampWidth, 50), 40, 820);

  // Patches of flat colour with sharp edges.
  const std::vector<std::vector<double>> patches = {
      {0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {220, 30, 30},
      {30, 160, 40}, {30, 60, 200},   {240, 200, 20},  {20, 190, 200}};
  for (size_t i = 0; i < patches.size(); ++i) {
    // A black frame, so that the white patch shows its edges too.
    const VImage frame = Filled(62, 62, {0.0, 0.0, 0.0});
    const VImage patch = Filled(60, 60, patches[i]);
    chart = chart.insert(frame.insert(patch, 1, 1), 40 + static_cast<int>(i) * 70, 890);
  }
  chart = DrawText(chart, "Fine print, 8 points: the quick brown fox.", 620, 885, "sans 8");
  chart = DrawText(chart, "6 points: 0123456789 ABCDEFGHIJKLM abcdefghijklm", 620, 925, "sans 6");
  chart = DrawText(chart, "5 points, serif: thin hairlines blur first.", 620, 958, "serif 5");
  return chart;
}

void Save(const std::string& path, const VImage& image, double resolution) {
  const auto raster = tervane::host::VipsRaster::FromImage(image, false);
  tervane::host::SaveImageFile(path, *raster, resolution, {});
}

// A panel with its label below it.
VImage Labelled(const VImage& panel, const std::string& label) {
  constexpr int kLabelHeight = 50;
  VImage out = Filled(panel.width(), panel.height() + kLabelHeight, {255.0, 255.0, 255.0});
  out = out.insert(panel, 0, 0);
  return DrawText(out, label, 0, panel.height() + 10, "sans 16", 96);
}

int Compare(const std::string& chartPath, const std::string& resultPath, const std::string& out,
            int x, int y, int w, int h) {
  const tervane::host::LoadedImage chart = tervane::host::LoadImageFile(chartPath);
  const tervane::host::LoadedImage result = tervane::host::LoadImageFile(resultPath);
  if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > chart.width || y + h > chart.height) {
    std::fprintf(stderr, "tervane-demo-images: the crop lies outside the chart\n");
    return 2;
  }
  const double sx = static_cast<double>(result.width) / static_cast<double>(chart.width);
  const double sy = static_cast<double>(result.height) / static_cast<double>(chart.height);
  const int cx = static_cast<int>(std::lround(x * sx));
  const int cy = static_cast<int>(std::lround(y * sy));
  const int cw = static_cast<int>(std::lround(w * sx));
  const int ch = static_cast<int>(std::lround(h * sy));

  const VImage& original = chart.raster->Image();
  VImage nearest;
  if (result.width % chart.width == 0 && result.height % chart.height == 0) {
    nearest = original.zoom(static_cast<int>(result.width / chart.width),
                            static_cast<int>(result.height / chart.height));
  } else {
    nearest = original.resize(
        sx, VImage::option()->set("vscale", sy)->set("kernel", VIPS_KERNEL_NEAREST));
  }
  const auto oneStep = chart.raster->Resample(result.width, result.height);

  const VImage panels[] = {
      Labelled(nearest.extract_area(cx, cy, cw, ch), "nearest neighbour"),
      Labelled(oneStep->Image().extract_area(cx, cy, cw, ch), "one bicubic step"),
      Labelled(result.raster->Image().extract_area(cx, cy, cw, ch), "tervane: small bicubic steps"),
  };
  constexpr int kGap = 24;
  const int width = 3 * cw + 4 * kGap;
  const int height = panels[0].height() + 2 * kGap;
  VImage side = Filled(width, height, {255.0, 255.0, 255.0});
  for (int i = 0; i < 3; ++i) side = side.insert(panels[i], kGap + i * (cw + kGap), kGap);
  Save(out, side, 72.0);
  std::printf("%s: a %d x %d crop at (%d, %d) of %s, enlarged to %d x %d three ways\n", out.c_str(),
              w, h, x, y, chartPath.c_str(), cw, ch);
  return 0;
}

// PSNR of `image` against `reference` over every sample, 8-bit.
double Psnr(const VImage& reference, const VImage& image) {
  const VImage difference = reference.cast(VIPS_FORMAT_DOUBLE) - image.cast(VIPS_FORMAT_DOUBLE);
  const double mse = (difference * difference).avg();
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

VImage Srgb8(const VImage& image) {
  VImage out =
      image.bands() == 1 ? Rgb(image) : image.extract_band(0, VImage::option()->set("n", 3));
  return Uchar(out).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

int Photo(const std::vector<std::string>& args) {
  const std::string& originalPath = args[1];
  const std::string& out = args[2];
  const int x = std::atoi(args[3].c_str());
  const int y = std::atoi(args[4].c_str());
  const int w = std::atoi(args[5].c_str());
  const int h = std::atoi(args[6].c_str());
  const int zoom = std::atoi(args[7].c_str());
  const VImage original = Srgb8(tervane::host::LoadImageFile(originalPath).raster->Image());
  if (x < 0 || y < 0 || w < 1 || h < 1 || zoom < 1 || x + w > original.width() ||
      y + h > original.height()) {
    std::fprintf(stderr, "tervane-demo-images: the crop lies outside the photo\n");
    return 2;
  }
  std::vector<VImage> panels{Labelled(original.extract_area(x, y, w, h).zoom(zoom, zoom),
                                      "original (" + std::to_string(original.width()) + " x " +
                                          std::to_string(original.height()) + ")")};
  for (size_t i = 8; i < args.size(); ++i) {
    const size_t equals = args[i].find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "tervane-demo-images: %s is not LABEL=FILE\n", args[i].c_str());
      return 2;
    }
    const std::string label = args[i].substr(0, equals);
    VImage image = Srgb8(tervane::host::LoadImageFile(args[i].substr(equals + 1)).raster->Image());
    if (image.width() != original.width() || image.height() != original.height()) {
      // A smaller picture (the one that was enlarged) is shown with each of
      // its pixels as a block, and has no PSNR.
      const int factor = original.width() / image.width();
      if (factor < 2 || image.width() * factor != original.width() ||
          image.height() * factor != original.height()) {
        std::fprintf(
            stderr,
            "tervane-demo-images: %s is neither the original's size nor a whole part of it\n",
            args[i].c_str());
        return 2;
      }
      panels.push_back(
          Labelled(image.zoom(factor, factor).extract_area(x, y, w, h).zoom(zoom, zoom), label));
      continue;
    }
    const double psnr = Psnr(original, image);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f dB", psnr);
    std::printf("%s\t%s\n", label.c_str(), text);
    panels.push_back(
        Labelled(image.extract_area(x, y, w, h).zoom(zoom, zoom), label + ": " + text));
  }
  constexpr int kGap = 24;
  constexpr int kAcross = 3;
  const int cw = w * zoom;
  const int ch = panels[0].height();
  const int rows = static_cast<int>((panels.size() + kAcross - 1) / kAcross);
  VImage sheet =
      Filled(kAcross * cw + (kAcross + 1) * kGap, rows * (ch + kGap) + kGap, {255.0, 255.0, 255.0});
  for (size_t i = 0; i < panels.size(); ++i) {
    const int column = static_cast<int>(i % kAcross);
    const int row = static_cast<int>(i / kAcross);
    sheet = sheet.insert(panels[i], kGap + column * (cw + kGap), kGap + row * (ch + kGap));
  }
  Save(out, sheet, 72.0);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tervane-demo-images chart OUT.png\n"
               "       tervane-demo-images compare CHART RESULT OUT.png [X Y W H]\n"
               "       tervane-demo-images photo ORIGINAL OUT.png X Y W H ZOOM LABEL=FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    tervane::host::StartVips();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "chart") {
      Save(args[1], Chart(), kChartResolution);
      std::printf("%s: %d x %d pixels at %g ppi\n", args[1].c_str(), kChartWidth, kChartHeight,
                  kChartResolution);
      return 0;
    }
    if (args.size() == 4 && args[0] == "compare") {
      // By default a crop of the finest diagonal line groups and their
      // labels in 5-point text.
      return Compare(args[1], args[2], args[3], 850, 420, 280, 160);
    }
    if (args.size() == 8 && args[0] == "compare") {
      return Compare(args[1], args[2], args[3], std::atoi(args[4].c_str()),
                     std::atoi(args[5].c_str()), std::atoi(args[6].c_str()),
                     std::atoi(args[7].c_str()));
    }
    if (args.size() >= 9 && args[0] == "photo") return Photo(args);
    return Usage();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tervane-demo-images: %s\n", error.what());
    return 1;
  }
}
