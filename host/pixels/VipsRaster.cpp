#include "host/pixels/VipsRaster.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>

#include "host/pixels/CubicReduce.h"
#include "host/pixels/VipsRuntime.h"

namespace tervane::host {
namespace {

bool Supported(VipsBandFormat format) {
  return format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_USHORT ||
         format == VIPS_FORMAT_SHORT || format == VIPS_FORMAT_FLOAT;
}

void CheckSize(int64_t width, int64_t height, const char* what) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) {
    throw std::runtime_error(std::string(what) + ": " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels is outside 1 to " +
                             std::to_string(kMaxDimension) + " a side");
  }
  if (width * height > kMaxImagePixels) {
    throw std::runtime_error(std::string(what) + ": " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels is more than " +
                             std::to_string(kMaxImagePixels) + " pixels");
  }
}

std::string VipsMessage(const vips::VError& error) {
  std::string text = error.what();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A fresh memory image holding `pipeline`'s pixels and nothing else.
vips::VImage Materialise(const vips::VImage& pipeline) {
  vips::VImage out = vips::VImage::new_memory();
  pipeline.write(out);
  gchar** fields = vips_image_get_fields(out.get_image());
  for (gchar** field = fields; *field != nullptr; ++field)
    vips_image_remove(out.get_image(), *field);
  g_strfreev(fields);
  return out;
}

// An empty memory image whose pixel buffer is allocated and ready to be
// written into directly.
vips::VImage NewMemoryImage(int64_t width, int64_t height, const vips::VImage& like) {
  VipsImage* raw = vips_image_new_memory();
  vips::VImage image(raw);
  vips_image_init_fields(raw, static_cast<int>(width), static_cast<int>(height), like.bands(),
                         like.format(), VIPS_CODING_NONE, like.interpretation(), like.xres(),
                         like.yres());
  if (vips_image_write_prepare(raw) != 0) throw vips::VError();
  return image;
}

int OpenCvType(const vips::VImage& image) {
  int depth = 0;
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
      depth = CV_8U;
      break;
    case VIPS_FORMAT_USHORT:
      depth = CV_16U;
      break;
    case VIPS_FORMAT_SHORT:
      depth = CV_16S;
      break;
    case VIPS_FORMAT_FLOAT:
      depth = CV_32F;
      break;
    default:
      throw std::runtime_error("no OpenCV type for this band format");
  }
  return CV_MAKETYPE(depth, image.bands());
}

// The largest alpha the image's format holds: what premultiplying scales by.
// Float images keep alpha in 0 to 1 or in 0 to 255 depending on where they
// come from, so their largest alpha is measured.
double MaxAlpha(const vips::VImage& image) {
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
      return 255.0;
    case VIPS_FORMAT_USHORT:
      return 65535.0;
    case VIPS_FORMAT_SHORT:
      return 32767.0;
    default:
      return std::max(1.0, image.extract_band(image.bands() - 1).max());
  }
}

// Both shrinking axes at once, by the host's own widened cubic over the
// image's memory; with alpha, in premultiplied alpha so that transparent
// colour does not bleed in.
vips::VImage Reduce(const vips::VImage& source, int64_t width, int64_t height, bool hasAlpha) {
  if (!hasAlpha) return CubicReduce(source, width, height);
  double maxAlpha = MaxAlpha(source);
  vips::VImage premultiplied =
      Materialise(source.premultiply(vips::VImage::option()->set("max_alpha", maxAlpha)));
  vips::VImage image = CubicReduce(premultiplied, width, height)
                           .unpremultiply(vips::VImage::option()->set("max_alpha", maxAlpha));
  // A cast truncates; round first so that a value stays where it was.
  if (source.format() != VIPS_FORMAT_FLOAT) image = image.rint();
  return Materialise(image.cast(source.format()));
}

// Both growing axes at once, by OpenCV over the two images' own memory.
vips::VImage Enlarge(const vips::VImage& source, int64_t width, int64_t height) {
  vips::VImage out = NewMemoryImage(width, height, source);
  int type = OpenCvType(source);
  VipsImage* from = source.get_image();
  VipsImage* to = out.get_image();
  const void* sourcePixels = vips_image_get_data(from);
  if (sourcePixels == nullptr) throw vips::VError();
  cv::Mat input(source.height(), source.width(), type, const_cast<void*>(sourcePixels),
                VIPS_IMAGE_SIZEOF_LINE(from));
  cv::Mat output(static_cast<int>(height), static_cast<int>(width), type, VIPS_IMAGE_ADDR(to, 0, 0),
                 VIPS_IMAGE_SIZEOF_LINE(to));
  const uchar* target = output.data;
  cv::resize(input, output, output.size(), 0, 0, cv::INTER_CUBIC);
  if (output.data != target) throw std::runtime_error("OpenCV did not write into the new image");
  return out;
}

}  // namespace

std::shared_ptr<const VipsRaster> VipsRaster::FromImage(const vips::VImage& image, bool hasAlpha) {
  StartVips();
  if (image.coding() != VIPS_CODING_NONE) throw std::invalid_argument("a coded image has no bands");
  if (!Supported(image.format())) {
    throw std::invalid_argument(std::string("unsupported band format ") +
                                vips_enum_nick(VIPS_TYPE_BAND_FORMAT, image.format()));
  }
  if (image.bands() < (hasAlpha ? 2 : 1)) throw std::invalid_argument("too few bands");
  try {
    CheckSize(image.width(), image.height(), "image");
  } catch (const std::runtime_error& error) {
    throw std::invalid_argument(error.what());
  }
  try {
    return std::make_shared<VipsRaster>(Token{}, Materialise(image), hasAlpha);
  } catch (const vips::VError& error) {
    throw std::runtime_error(VipsMessage(error));
  }
}

int VipsRaster::Depth() const {
  switch (Format()) {
    case VIPS_FORMAT_UCHAR:
      return 8;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT:
      return 16;
    default:
      return 32;
  }
}

double VipsRaster::Sample(int64_t x, int64_t y, int band) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height() || band < 0 || band >= Bands()) {
    throw std::out_of_range("sample outside the raster");
  }
  VipsImage* image = image_.get_image();
  const VipsPel* pixel = VIPS_IMAGE_ADDR(image, x, y);
  switch (Format()) {
    case VIPS_FORMAT_UCHAR:
      return pixel[band];
    case VIPS_FORMAT_USHORT:
      return reinterpret_cast<const uint16_t*>(pixel)[band];
    case VIPS_FORMAT_SHORT:
      return reinterpret_cast<const int16_t*>(pixel)[band];
    default:
      return reinterpret_cast<const float*>(pixel)[band];
  }
}

std::span<const uint8_t> VipsRaster::Bytes() const {
  VipsImage* image = image_.get_image();
  return {VIPS_IMAGE_ADDR(image, 0, 0), VIPS_IMAGE_SIZEOF_IMAGE(image)};
}

std::shared_ptr<const Raster> VipsRaster::ResampleBicubic(int64_t width, int64_t height) const {
  return Resample(width, height);
}

std::shared_ptr<const VipsRaster> VipsRaster::Resample(int64_t width, int64_t height) const {
  CheckSize(width, height, "Image Size");
  try {
    vips::VImage image = image_;
    if (width < Width() || height < Height()) {
      image = Reduce(image, std::min(width, Width()), std::min(height, Height()), hasAlpha_);
    }
    if (width > Width() || height > Height()) image = Enlarge(image, width, height);
    return std::make_shared<VipsRaster>(Token{}, image, hasAlpha_);
  } catch (const vips::VError& error) {
    throw std::runtime_error("Image Size failed: " + VipsMessage(error));
  } catch (const cv::Exception& error) {
    throw std::runtime_error(std::string("Image Size failed: ") + error.what());
  }
}

}  // namespace tervane::host
