// The host's own TIFF and PNG encoders: every file they write reads back
// sample for sample by libvips, by libtiff's own tools and by Pillow, for
// every kind of document they take, over sizes that span several strips and
// bands, at the default and at chosen levels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRuntime.h"
#include "tests/host/pixels/Fixtures.h"
#include "tests/support/TempFolder.h"

namespace tervane::host {
namespace {

using tervane::test::TempFolder;
using testing::Draw;
using testing::Kind;
using testing::WriteFile;

// A gradient with noise over it, as a photo has grain: every sample value
// occurs and the filters and codes get real work.
vips::VImage Grainy(Kind kind, int width, int height) {
  vips::VImage image = Draw(kind, width, height);
  double scale = image.format() == VIPS_FORMAT_USHORT ? 257.0 : 1.0;
  vips::VImage noise =
      vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 30.0));
  std::vector<vips::VImage> bands;
  for (int band = 0; band < image.bands(); ++band) {
    bands.push_back(image.extract_band(band) + noise * scale * (band + 1) / 2.0);
  }
  return vips::VImage::bandjoin(bands)
      .cast(image.format())
      .copy(vips::VImage::option()->set("interpretation", image.interpretation()));
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct EncoderCase {
  const char* name;
  Kind kind;
  const char* extension;
  SaveOptions options;
};

SaveOptions Level(bool tiff, int level) {
  SaveOptions options;
  if (tiff) {
    options.tiffLevel = level;
  } else {
    options.pngLevel = level;
  }
  return options;
}

class EncoderRoundTrip : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderRoundTrip, ReadsBackSampleForSample) {
  const EncoderCase& c = GetParam();
  StartVips();
  TempFolder folder;
  // 700 x 900 RGB is 1.9 MB: four TIFF strips and two PNG bands.
  vips::VImage image = Grainy(c.kind, 701, 900);
  auto raster = VipsRaster::FromImage(image, testing::HasAlpha(c.kind));
  auto file = folder / (std::string("out") + c.extension);
  SaveImageFile(file, *raster, 150.0, {}, c.options);

  auto raw = raster->Bytes();
  vips::VImage back = vips::VImage::new_from_file(file.c_str());
  ASSERT_EQ(back.width(), image.width());
  ASSERT_EQ(back.height(), image.height());
  ASSERT_EQ(back.bands(), image.bands());
  ASSERT_EQ(back.format(), image.format());
  EXPECT_EQ((back.cast(VIPS_FORMAT_INT) - image.cast(VIPS_FORMAT_INT)).abs().max(), 0.0)
      << "libvips";

  // Pillow has no mode for 16-bit colour, nor for CMYK with alpha.
  bool pillowHolds = (raster->Depth() == 8 || image.bands() == 1) && c.kind != Kind::kCmykAlpha8;
  if (pillowHolds) {
    auto rawFile = folder / "pixels.raw";
    WriteFile(rawFile, std::vector<uint8_t>(raw.begin(), raw.end()));
    EXPECT_EQ(Shell(std::string(TERVANE_PILLOW_PYTHON) + " " + TERVANE_SOURCE_DIR +
                    "/tests/host/pixels/read_back.py " + Quote(file) + " " + Quote(rawFile) + " " +
                    std::to_string(image.bands()) + " " + std::to_string(raster->Depth())),
              0)
        << "Pillow";
  }

  if (std::string(c.extension) == ".tif") {
    // libtiff decodes every strip, and its comparison with the same pixels
    // stored uncompressed by libvips finds no difference.
    EXPECT_EQ(Shell(std::string(TERVANE_TIFFINFO) + " -D " + Quote(file) + " >/dev/null 2>&1"), 0);
    auto plain = folder / "plain.tif";
    image.tiffsave(plain.c_str(), vips::VImage::option()->set("compression", "none"));
    EXPECT_EQ(Shell(std::string(TERVANE_TIFFCMP) + " " + Quote(plain) + " " + Quote(file)), 0)
        << "tiffcmp";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, EncoderRoundTrip,
    ::testing::Values(
        EncoderCase{"TiffGray8", Kind::kGray8, ".tif", {}},
        EncoderCase{"TiffGrayAlpha8", Kind::kGrayAlpha8, ".tif", {}},
        EncoderCase{"TiffGray16", Kind::kGray16, ".tif", {}},
        EncoderCase{"TiffRgb8", Kind::kRgb8, ".tif", {}},
        EncoderCase{"TiffRgba8Level9", Kind::kRgba8, ".tif", Level(true, 9)},
        EncoderCase{"TiffRgb16Level1", Kind::kRgb16, ".tif", Level(true, 1)},
        EncoderCase{"TiffRgba16", Kind::kRgba16, ".tif", {}},
        EncoderCase{"TiffCmyk8", Kind::kCmyk8, ".tif", {}},
        EncoderCase{"TiffCmykAlpha8Level6", Kind::kCmykAlpha8, ".tif", Level(true, 6)},
        EncoderCase{"PngGray8", Kind::kGray8, ".png", {}},
        EncoderCase{"PngGrayAlpha8Level9", Kind::kGrayAlpha8, ".png", Level(false, 9)},
        EncoderCase{"PngGray16", Kind::kGray16, ".png", {}},
        EncoderCase{"PngRgb8", Kind::kRgb8, ".png", {}},
        EncoderCase{"PngRgb8Stored", Kind::kRgb8, ".png", Level(false, 0)},
        EncoderCase{"PngRgba8Level6", Kind::kRgba8, ".png", Level(false, 6)},
        EncoderCase{"PngRgb16", Kind::kRgb16, ".png", {}},
        EncoderCase{"PngRgba16Level1", Kind::kRgba16, ".png", Level(false, 1)}),
    [](const auto& test) { return std::string(test.param.name); });

// One row, one column and one pixel: the edges of the filters, the predictor
// and the band split.
TEST(Encoders, TinyImagesReadBack) {
  StartVips();
  TempFolder folder;
  for (auto [width, height] : {std::pair{1, 1}, std::pair{1, 37}, std::pair{53, 1}}) {
    for (const char* extension : {".png", ".tif"}) {
      vips::VImage image = Grainy(Kind::kRgba16, width, height);
      auto file = folder / (std::to_string(width) + "x" + std::to_string(height) + extension);
      SaveImageFile(file, *VipsRaster::FromImage(image, true), 72.0, {});
      vips::VImage back = vips::VImage::new_from_file(file.c_str());
      EXPECT_EQ((back.cast(VIPS_FORMAT_INT) - image.cast(VIPS_FORMAT_INT)).abs().max(), 0.0)
          << file;
    }
  }
}

// A resampled 8-bit document is held at 16 bits; the encoders round it to
// 8 bits band by band, as libvips rounds it for the other formats.
TEST(Encoders, ResampledEightBitDocumentsAreRoundedOnce) {
  StartVips();
  TempFolder folder;
  auto resized = VipsRaster::FromImage(Grainy(Kind::kRgba8, 400, 300), true)->Resample(611, 733);
  ASSERT_EQ(resized->Depth(), 8);
  vips::VImage expected = resized->Image();
  for (const char* extension : {".png", ".tif"}) {
    auto file = folder / (std::string("resized") + extension);
    SaveImageFile(file, *resized, 72.0, {});
    vips::VImage back = vips::VImage::new_from_file(file.c_str());
    EXPECT_EQ(back.format(), VIPS_FORMAT_UCHAR) << extension;
    EXPECT_EQ((back.cast(VIPS_FORMAT_INT) - expected.cast(VIPS_FORMAT_INT)).abs().max(), 0.0)
        << extension;
  }
  // libvips's encoders get the rounded pixels in memory.
  auto colour = VipsRaster::FromImage(Grainy(Kind::kRgb8, 400, 300), false)->Resample(611, 733);
  SaveOptions lossless;
  lossless.webpLossless = true;
  SaveImageFile(folder / "resized.webp", *colour, 72.0, {}, lossless);
  vips::VImage webp = vips::VImage::new_from_file((folder / "resized.webp").c_str());
  EXPECT_EQ((webp.cast(VIPS_FORMAT_INT) - colour->Image().cast(VIPS_FORMAT_INT)).abs().max(), 0.0);
}

}  // namespace
}  // namespace tervane::host
