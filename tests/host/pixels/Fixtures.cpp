/*
 * Makes the inputs the pixel tests share: computed gradients, an EXIF block, ICC profiles, and
 * whole files read or written in one call. Each band Draw makes comes from the pixel coordinates
 * alone, so the same arguments give the same samples and a test can compare a file with a fresh
 * drawing. ExifBlock sends a small image through libvips's JPEG writer and reader and keeps the
 * block that comes back. The functions that hand out libvips data start the library themselves, so
 * tests may call them in any order, and they return copies that outlive the libvips objects.
 */
#include "tests/host/pixels/Fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/pixels/VipsRuntime.h"

namespace tervane::host::testing {
namespace {

// Only the header field changes. Nothing is converted, so the samples stay exactly the ones
// computed.
vips::VImage WithInterpretation(const vips::VImage& image, VipsInterpretation interpretation) {
  return image.copy(vips::VImage::option()->set("interpretation", interpretation));
}

}  // namespace

bool HasAlpha(Kind kind) {
  return kind == Kind::kGrayAlpha8 || kind == Kind::kRgba8 || kind == Kind::kRgba16 ||
         kind == Kind::kCmykAlpha8;
}

vips::VImage Draw(Kind kind, int width, int height) {
  StartVips();
  // Band 0 holds the column and band 1 the row. Dividing by the full size keeps the last column
  // below 1: at width 64 it is 63/64, which gives 251 in 8 bits, not 255.
  vips::VImage xy = vips::VImage::xyz(width, height);
  // Each in 0 to 1.
  vips::VImage x = xy.extract_band(0).cast(VIPS_FORMAT_FLOAT) / double(width);
  vips::VImage y = xy.extract_band(1).cast(VIPS_FORMAT_FLOAT) / double(height);
  vips::VImage diagonal = (x + y) / 2.0;
  vips::VImage alpha = x * 0.75 + 0.25;

  // Alpha joins last and before scaling, so it gets the same maximum as the colours. It starts at
  // 0.25, which is 64 in 8 bits, so no pixel is fully transparent.
  auto bands = [&](std::vector<vips::VImage> parts, bool alphaToo) {
    if (alphaToo) parts.push_back(alpha);
    return vips::VImage::bandjoin(parts);
  };
  // The cast drops the fraction, so rint comes first: 0.25 * 255 = 63.75 becomes 64, not 63.
  auto integer = [](const vips::VImage& unit, double max, VipsBandFormat format) {
    return (unit * max).rint().cast(format);
  };

  switch (kind) {
    case Kind::kGray8:
    case Kind::kGrayAlpha8:
      return WithInterpretation(integer(bands({diagonal}, HasAlpha(kind)), 255, VIPS_FORMAT_UCHAR),
                                VIPS_INTERPRETATION_B_W);
    case Kind::kGray16:
      return WithInterpretation(integer(bands({diagonal}, false), 65535, VIPS_FORMAT_USHORT),
                                VIPS_INTERPRETATION_GREY16);
    case Kind::kRgb8:
    case Kind::kRgba8:
      return WithInterpretation(
          integer(bands({x, y, diagonal}, HasAlpha(kind)), 255, VIPS_FORMAT_UCHAR),
          VIPS_INTERPRETATION_sRGB);
    case Kind::kRgb16:
    case Kind::kRgba16:
      return WithInterpretation(
          integer(bands({x, y, diagonal}, HasAlpha(kind)), 65535, VIPS_FORMAT_USHORT),
          VIPS_INTERPRETATION_RGB16);
    case Kind::kRgb32:
      // Float RGB stays at 0 to 1, the range of scRGB, so it skips the integer scaling.
      return WithInterpretation(bands({x, y, diagonal}, false).cast(VIPS_FORMAT_FLOAT),
                                VIPS_INTERPRETATION_scRGB);
    case Kind::kCmyk8:
    case Kind::kCmykAlpha8:
      return WithInterpretation(
          integer(bands({x, y, diagonal, x * 0.5}, HasAlpha(kind)), 255, VIPS_FORMAT_UCHAR),
          VIPS_INTERPRETATION_CMYK);
    case Kind::kCmyk16:
      return WithInterpretation(
          integer(bands({x, y, diagonal, x * 0.5}, false), 65535, VIPS_FORMAT_USHORT),
          VIPS_INTERPRETATION_CMYK);
    case Kind::kLab32:
      // Each band has its own range here, so the shared scaling does not fit: L runs from 0
      // towards 100, a from -50 to 50 and b from -30 to 30.
      return WithInterpretation(
          vips::VImage::bandjoin({x * 100.0, y * 100.0 - 50.0, diagonal * 60.0 - 30.0})
              .cast(VIPS_FORMAT_FLOAT),
          VIPS_INTERPRETATION_LAB);
    case Kind::kLab16:
      // libvips's 16-bit Lab: L 0 to 32767, a and b -32768 to 32767.
      return WithInterpretation(
          vips::VImage::bandjoin({x * 32767.0, y * 20000.0 - 10000.0, diagonal * 12000.0 - 6000.0})
              .rint()
              .cast(VIPS_FORMAT_SHORT),
          VIPS_INTERPRETATION_LABS);
  }
  // The switch has no default, so a compiler can warn about a kind left out. A value outside the
  // enum ends here.
  throw std::logic_error("unknown kind");
}

std::vector<uint8_t> ExifBlock(const std::string& description, const std::string& comment,
                               const std::string& datum, int orientation) {
  StartVips();
  // libvips builds an EXIF block from these fields when it writes a JPEG,
  // and gives the block back when it reads one.
  vips::VImage image = WithInterpretation(
      vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3)).cast(VIPS_FORMAT_UCHAR),
      VIPS_INTERPRETATION_sRGB);
  image.set("exif-ifd0-ImageDescription", description.c_str());
  image.set("exif-ifd2-UserComment", comment.c_str());
  image.set("exif-ifd3-GPSMapDatum", datum.c_str());
  image.set("orientation", orientation);
  VipsBlob* jpeg = image.jpegsave_buffer();
  vips::VImage back = vips::VImage::jpegload_buffer(jpeg);
  size_t size = 0;
  const auto* data = static_cast<const uint8_t*>(back.get_blob("exif-data", &size));
  std::vector<uint8_t> block(data, data + size);
  // The JPEG buffer is held until the block has been copied out, since the image read from it may
  // still use it.
  vips_area_unref(reinterpret_cast<VipsArea*>(jpeg));
  return block;
}

std::vector<uint8_t> Profile(const char* name) {
  StartVips();
  VipsBlob* blob = vips::VImage::profile_load(name);
  size_t size = 0;
  const auto* data = static_cast<const uint8_t*>(vips_blob_get(blob, &size));
  std::vector<uint8_t> profile(data, data + size);
  vips_area_unref(reinterpret_cast<VipsArea*>(blob));
  return profile;
}

// Looks for the text as consecutive single bytes, anywhere in the data. Empty data gives false,
// even for an empty text.
bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file that exists. A failed open leaves the stream failed too, so the one check after
// the write covers both.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tervane::host::testing
