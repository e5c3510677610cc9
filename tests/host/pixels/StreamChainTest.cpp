// A chain of Image Size steps pulled in bands gives the very bits of
// computing each step whole in turn (the reference below, the way every step
// was computed before steps were pulled), whatever the image, the sizes, the
// number of steps and the way its rows are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/pixels/CubicResample.h"
#include "host/pixels/ImageFile.h"
#include "host/pixels/StepChain.h"
#include "host/pixels/VipsMemory.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"
#include "tests/support/TempFolder.h"

namespace tervane::host {
namespace {

// Takes one noise source through the same sizes by two routes and compares the results byte for
// byte. WholeStep() goes size by size with a finished image after each, while StepChain, or a
// VipsRaster built with Resample(), gets all the sizes and computes when read. Two tests run the
// table in Cases(); the other two make their own sizes and have step 3 fail through
// FailChainStepForTesting(). That setting outlasts the call that meets it and reaches objects made
// later, so it must go back to 0 before anything that has to succeed. StartVips() comes first in
// every test.
struct Size {
  int64_t width;
  int64_t height;
};

// A memory image of its own holding `pipeline`'s pixels.
vips::VImage InMemory(const vips::VImage& pipeline) {
  // Writing runs the pipeline now and leaves its pixels in a buffer of the result's own.
  // WholeStep() needs that for the image CubicResample() fills, and so that each step starts from
  // finished pixels and not from a pipeline that grows with every step.
  vips::VImage out = vips::VImage::new_memory();
  pipeline.write(out);
  return out;
}

// One step computed whole: every value of the source resampled into a new
// image, with alpha premultiplied around it, 8-bit values held at 16 bits.
vips::VImage WholeStep(const vips::VImage& source, Size to, bool hasAlpha,
                       Interpolation interpolation) {
  const VipsBandFormat held = HeldFormat(source.format());
  // 257 spreads 8-bit values over the whole 16-bit range: 1 becomes 257 and 255 becomes 65535. It
  // applies only to a step that changes the format; where the held format is the source's own,
  // values pass unscaled.
  const float gain = held == source.format() ? 1.0f : 257.0f;
  if (!hasAlpha) {
    vips::VImage out =
        InMemory(vips::VImage::black(static_cast<int>(to.width), static_cast<int>(to.height),
                                     vips::VImage::option()->set("bands", source.bands()))
                     .cast(held));
    CubicResample(source, out, interpolation, gain);
    return out;
  }
  // Alpha is the last band, and this is the value that counts as opaque. Float images have no
  // fixed top, so the largest alpha present is taken, but at least 1.0, which also keeps an
  // all-transparent image from giving a scale of zero.
  const double maxAlpha = source.format() == VIPS_FORMAT_UCHAR    ? 255.0
                          : source.format() == VIPS_FORMAT_USHORT ? 65535.0
                          : source.format() == VIPS_FORMAT_SHORT
                              ? 32767.0
                              : std::max(1.0, source.extract_band(source.bands() - 1).max());
  vips::VImage premultiplied =
      InMemory(source.premultiply(vips::VImage::option()->set("max_alpha", maxAlpha)));
  vips::VImage resampled =
      InMemory(vips::VImage::black(static_cast<int>(to.width), static_cast<int>(to.height),
                                   vips::VImage::option()->set("bands", source.bands()))
                   .cast(VIPS_FORMAT_FLOAT));
  CubicResample(premultiplied, resampled, interpolation, 1.0f);
  // The same maxAlpha must serve here as in premultiply() above, or the colours would come back
  // scaled by the ratio of the two.
  vips::VImage image = resampled.unpremultiply(vips::VImage::option()->set("max_alpha", maxAlpha));
  // On this branch the resampling ran at gain 1, so an 8-bit source is still on its 0 to 255 scale
  // and is widened only now, alpha included.
  if (gain != 1.0f) image = image * static_cast<double>(gain);
  // A cast to an integer format drops the fraction, so 199.7 would become 199; rounding first
  // gives 200.
  if (held != VIPS_FORMAT_FLOAT) image = image.rint();
  return InMemory(image.cast(held));
}

// Noise of every value the format holds, the same on every run.
vips::VImage Noise(Size size, int bands, VipsBandFormat format) {
  const size_t sample = static_cast<size_t>(vips_format_sizeof(format));
  std::vector<uint8_t> bytes(static_cast<size_t>(size.width * size.height * bands) * sample);
  uint32_t state = 12345;
  for (size_t i = 0; i < bytes.size() / sample; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same everywhere. The
    // lowest bits of such a generator repeat after a few values, so the shift below drops eight of
    // them.
    state = state * 1664525u + 1013904223u;
    const uint32_t r = state >> 8;
    switch (format) {
      case VIPS_FORMAT_UCHAR:
        bytes[i] = static_cast<uint8_t>(r);
        break;
      case VIPS_FORMAT_USHORT:
      // Both formats take the same 16 bits: 0xFFFF is 65535 in one and -1 in the other, so signed
      // images get negative values too.
      case VIPS_FORMAT_SHORT: {
        const auto v = static_cast<uint16_t>(r);
        std::memcpy(&bytes[i * 2], &v, 2);
        break;
      }
      default: {
        // The remainder runs from 0 to 999, so the floats cover 0.0 to 1.0 with both ends
        // included.
        const float v = static_cast<float>(r % 1000u) / 999.0f;
        std::memcpy(&bytes[i * 4], &v, 4);
        break;
      }
    }
  }
  // The copying constructor is needed because `bytes` is gone when this function returns.
  VipsImage* image =
      vips_image_new_from_memory_copy(bytes.data(), bytes.size(), static_cast<int>(size.width),
                                      static_cast<int>(size.height), bands, format);
  if (image == nullptr) throw vips::VError();
  return vips::VImage(image);
}

std::vector<uint8_t> BytesOf(const vips::VImage& image) {
  size_t size = 0;
  // The buffer belongs to the caller and comes from GLib's allocator, hence g_free() once the
  // bytes are copied out.
  void* data = vips_image_write_to_memory(image.get_image(), &size);
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

// `bands` counts the alpha band, so gray with alpha has 2. `interpolation` stands last with a
// default so that a case can leave it out.
struct ChainCase {
  const char* name;
  int bands;
  VipsBandFormat format;
  bool alpha;
  Size from;
  std::vector<Size> sizes;
  Interpolation interpolation = kDefaultInterpolation;
};

std::vector<ChainCase> Cases() {
  const auto up = [](Size from, double by, int count) {
    std::vector<Size> sizes;
    Size at = from;
    for (int i = 0; i < count; ++i) {
      // Each size grows from the rounded one before it, not from the start: 37 x 23 by 1.1 gives
      // 41 x 25 (from 40.7 and 25.3), then 45 x 28. A factor below 1 shrinks, and no side falls
      // below 1.
      at = {std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(at.width) * by + 0.5)),
            std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(at.height) * by + 0.5))};
      sizes.push_back(at);
    }
    return sizes;
  };
  // 300 steps that go up and down around the same size.
  std::vector<Size> wobble;
  // Widths alternate and every third height is 14, so the pairs repeat after six steps: 23x14,
  // 19x17, 23x17, 19x14, 23x17, 19x17.
  for (int i = 0; i < 300; ++i) wobble.push_back({i % 2 == 0 ? 23 : 19, i % 3 == 0 ? 14 : 17});
  return {
      {"gray 8, one reduction", 1, VIPS_FORMAT_UCHAR, false, {61, 47}, {{23, 17}}},
      {"RGB 8, twelve enlargements", 3, VIPS_FORMAT_UCHAR, false, {37, 23}, up({37, 23}, 1.1, 12)},
      {"RGB 8, sharp cubic",
       3,
       VIPS_FORMAT_UCHAR,
       false,
       {37, 23},
       up({37, 23}, 1.1, 4),
       Interpolation::kSharp},
      {"RGBA 8, enlargements", 4, VIPS_FORMAT_UCHAR, true, {29, 31}, up({29, 31}, 1.25, 5)},
      {"RGB 16, reductions", 3, VIPS_FORMAT_USHORT, false, {97, 83}, up({97, 83}, 0.8, 12)},
      {"gray 16 with alpha, 300 steps", 2, VIPS_FORMAT_USHORT, true, {21, 15}, wobble},
      {"CMYK 8, 300 steps", 4, VIPS_FORMAT_UCHAR, false, {21, 15}, wobble},
      {"CMYK 16 with alpha, width only",
       5,
       VIPS_FORMAT_USHORT,
       true,
       {33, 19},
       {{51, 19}, {40, 19}}},
      {"Lab 16 signed, height only", 3, VIPS_FORMAT_SHORT, false, {33, 19}, {{33, 40}, {33, 7}}},
      {"float RGB, mixed", 3, VIPS_FORMAT_FLOAT, false, {30, 20}, {{45, 13}, {11, 29}, {60, 60}}},
      {"one pixel to many and back", 3, VIPS_FORMAT_UCHAR, false, {1, 1}, {{5, 3}, {1, 2}, {9, 9}}},
      {"RGB 8, a step to one row", 3, VIPS_FORMAT_UCHAR, false, {40, 30}, {{41, 1}, {17, 12}}},
  };
}

TEST(StreamChain, PulledStepsGiveTheBitsOfStepsComputedWhole) {
  StartVips();
  for (const ChainCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const vips::VImage source = Noise(c.from, c.bands, c.format);
    vips::VImage whole = source;
    for (const Size& size : c.sizes) whole = WholeStep(whole, size, c.alpha, c.interpolation);
    const std::vector<uint8_t> expected = BytesOf(whole);

    std::vector<ChainStep> steps;
    for (const Size& size : c.sizes) steps.push_back({size.width, size.height, c.interpolation, 0});
    StepChain chain(source, c.alpha, steps);
    // The row length below is taken from the whole result, so it suits the chain only when both
    // hold the same format.
    ASSERT_EQ(chain.Format(), whole.format());
    const size_t row = expected.size() / static_cast<size_t>(chain.Height());
    // Read in bands of one row, of seven, and whole; twice, which starts the
    // chain again.
    for (int64_t band : {int64_t{1}, int64_t{7}, chain.Height(), int64_t{7}}) {
      // A fresh buffer for each pass, so that bytes left from the pass before cannot stand in for
      // rows that were not written.
      std::vector<uint8_t> pulled(expected.size());
      for (int64_t top = 0; top < chain.Height(); top += band) {
        // The last band may be short: 17 rows in bands of 7 are read as 7, 7 and 3.
        const int64_t count = std::min(band, chain.Height() - top);
        chain.Read(top, count, pulled.data() + static_cast<size_t>(top) * row, row);
      }
      ASSERT_EQ(pulled, expected) << "read in bands of " << band << " rows";
    }
  }
}

TEST(StreamChain, RastersAreStepsPulledWhenTheirPixelsAreRead) {
  StartVips();
  for (const ChainCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const vips::VImage source = Noise(c.from, c.bands, c.format);
    vips::VImage whole = source;
    for (const Size& size : c.sizes) whole = WholeStep(whole, size, c.alpha, c.interpolation);

    std::shared_ptr<const VipsRaster> raster =
        VipsRaster::FromImage(source, c.alpha)->WithKernel(c.interpolation);
    for (const Size& size : c.sizes) raster = raster->Resample(size.width, size.height);
    // A float image with alpha is resampled whole at once; every other step
    // waits to be read.
    EXPECT_EQ(raster->Pending(), !(c.alpha && c.format == VIPS_FORMAT_FLOAT));
    // Reading the working image is what ends the pending state, so Pending() is asked before this
    // line and again after it.
    EXPECT_EQ(BytesOf(raster->WorkingImage()), BytesOf(whole));
    EXPECT_FALSE(raster->Pending());
  }
}

TEST(StreamChain, AStepThatFailsWhilePulledNamesItselfAndTheRasterStaysPending) {
  StartVips();
  const vips::VImage source = Noise({40, 30}, 3, VIPS_FORMAT_UCHAR);
  std::shared_ptr<const VipsRaster> raster = VipsRaster::FromImage(source, false);
  // The sizes run from 41 x 31 to 45 x 35. The third argument is the number by which a failure
  // names its step.
  for (int64_t step = 1; step <= 5; ++step) raster = raster->Resample(40 + step, 30 + step, step);
  FailChainStepForTesting(3);
  try {
    raster->Materialise();
    // Reached only when nothing was thrown; without it the test would pass in silence.
    ADD_FAILURE() << "the failing step was not reported";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Image Size 3"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("injected failure"), std::string::npos);
  }
  // The failed Materialise() must leave the steps in place, so a chain can still be had from the
  // raster, and it meets the same failure.
  std::unique_ptr<StepChain> chain = raster->Stream();
  ASSERT_NE(chain, nullptr);
  // 45 pixels of 3 bands at 2 bytes, since 8-bit values are held at 16 bits, make rows of 270
  // bytes, and there are 35 of them.
  std::vector<uint8_t> rows(static_cast<size_t>(45 * 3 * 2 * 35));
  try {
    chain->Read(0, 35, rows.data(), 45 * 3 * 2);
    ADD_FAILURE() << "the failing step was not reported";
  } catch (const StepFailure& failure) {
    EXPECT_EQ(failure.Step(), 3);
  }
  // With the failure lifted, the same raster must still give the right pixels after two failed
  // attempts.
  FailChainStepForTesting(0);
  EXPECT_TRUE(raster->Pending());
  vips::VImage whole = source;
  for (int64_t step = 1; step <= 5; ++step)
    whole = WholeStep(whole, {40 + step, 30 + step}, false, kDefaultInterpolation);
  EXPECT_EQ(BytesOf(raster->WorkingImage()), BytesOf(whole));
}

// The encoders pull the chain as they write: what they write is what the
// steps computed whole would have written, and a step failing on the way
// writes nothing and names the step.
TEST(StreamChain, FilesAreWrittenFromThePulledStepsAndNotAtAllWhenOneFails) {
  StartVips();
  test::TempFolder folder;
  const vips::VImage source = Noise({97, 61}, 3, VIPS_FORMAT_UCHAR);
  // Builds a new raster at each call, so that materialising one leaves the others pending.
  const auto chain = [&] {
    std::shared_ptr<const VipsRaster> raster = VipsRaster::FromImage(source, false);
    for (int64_t step = 1; step <= 4; ++step)
      raster = raster->Resample(97 + 31 * step, 61 + 17 * step, step);
    return raster;
  };
  for (const char* name : {"out.tif", "out.png", "out.jpg", "out.webp"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<const VipsRaster> pulled = chain();
    std::shared_ptr<const VipsRaster> whole = chain();
    whole->Materialise();
    SaveImageFile(folder / (std::string("pulled-") + name), *pulled, 300.0, {});
    SaveImageFile(folder / (std::string("whole-") + name), *whole, 300.0, {});
    // Saving must read the steps without storing their result in the raster; otherwise both files
    // would come from materialised pixels and the comparison would show nothing.
    EXPECT_TRUE(pulled->Pending());
    const vips::VImage a =
        vips::VImage::new_from_file((folder / (std::string("pulled-") + name)).c_str());
    const vips::VImage b =
        vips::VImage::new_from_file((folder / (std::string("whole-") + name)).c_str());
    // Compares the decoded pixels, not the bytes of the files.
    EXPECT_EQ(BytesOf(a), BytesOf(b));

    FailChainStepForTesting(3);
    try {
      SaveImageFile(folder / (std::string("failed-") + name), *chain(), 300.0, {});
      ADD_FAILURE() << "the failing step was not reported";
    } catch (const ImageFileError& error) {
      // Step 3 goes to 97 + 31 * 3 = 190 by 61 + 17 * 3 = 112 pixels.
      EXPECT_NE(std::string(error.what()).find("Image Size 3 (to 190 x 112 pixels) failed"),
                std::string::npos)
          << error.what();
    }
    // Lifted inside the loop because the next format begins with two saves that must succeed.
    FailChainStepForTesting(0);
    // Each format thus leaves two files, the pulled and the whole one, which makes the eight
    // counted below.
    EXPECT_FALSE(std::filesystem::exists(folder / (std::string("failed-") + name)));
  }
  // Nothing but the files written: no temporary file is left behind.
  EXPECT_EQ(folder.Listing().size(), 8u);
}

}  // namespace
}  // namespace tervane::host
