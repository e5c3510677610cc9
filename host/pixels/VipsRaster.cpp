/*
 * Keeps an image either as pixels in libvips memory or as a pending step that remembers its parent
 * raster, size and kernel. Resizing normally just links a new step to the raster it came from. A
 * read through WorkingImage follows those links back to the nearest raster with pixels, computes
 * the result in bands, stores it and lets go of the parent. image_ and parent_ change behind const
 * methods, so once a raster is built they are used under mutex_. Float images with alpha skip the
 * chain and are resampled at once.
 */
#include "host/pixels/VipsRaster.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

#include "host/pixels/CubicResample.h"
#include "host/pixels/ParallelBands.h"
#include "host/pixels/PixelPool.h"
#include "host/pixels/StepChain.h"
#include "host/pixels/VipsMemory.h"
#include "host/pixels/VipsRuntime.h"

namespace tervane::host {
namespace {

// MaxAlpha, Depth and Sample treat float as their default case, so a format added here needs a
// case of its own in each of them.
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
  // The sides are checked first, so this product is formed only from values of at most
  // kMaxDimension.
  if (width * height > kMaxImagePixels) {
    throw std::runtime_error(std::string(what) + ": " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels is more than " +
                             std::to_string(kMaxImagePixels) + " pixels");
  }
}

std::string VipsMessage(const vips::VError& error) {
  // The text is copied before libvips's error buffer is cleared; left uncleared, the buffer would
  // put this message in front of the next failure's.
  std::string text = error.what();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A fresh memory image holding `pipeline`'s pixels and nothing else.
vips::VImage InMemory(const vips::VImage& pipeline) {
  vips::VImage out = vips::VImage::new_memory();
  pipeline.write(out);
  // The list is a separate copy of the names, so fields can be removed while it is walked, and it
  // must be freed afterwards.
  gchar** fields = vips_image_get_fields(out.get_image());
  for (gchar** field = fields; *field != nullptr; ++field)
    vips_image_remove(out.get_image(), *field);
  g_strfreev(fields);
  return out;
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
      // The floor of 1 covers alpha kept in 0 to 1 whose peak is lower: a peak of 0.8 gives 1, a
      // peak of 200 gives 200. It also keeps a wholly transparent image from giving a maximum of
      // zero.
      return std::max(1.0, image.extract_band(image.bands() - 1).max());
  }
}

// `source` resampled to `width` x `height` in `format`, each value times
// `gain`; with alpha, in premultiplied alpha so that transparent colour does
// not bleed in.
vips::VImage ResampleImage(const vips::VImage& source, int64_t width, int64_t height, bool hasAlpha,
                           VipsBandFormat format, float gain, Interpolation interpolation) {
  if (!hasAlpha) {
    vips::VImage out =
        NewPooledImage(width, height, source.bands(), format, source.interpretation());
    CubicResample(source, out, interpolation, gain);
    return out;
  }
  // Premultiply and unpremultiply must get the same maximum, so that the scaling of the colour
  // cancels out.
  double maxAlpha = MaxAlpha(source);
  vips::VImage premultiplied =
      InMemory(source.premultiply(vips::VImage::option()->set("max_alpha", maxAlpha)));
  // Float whatever `format` is, so that the division by alpha works on unrounded values.
  vips::VImage resampled =
      NewPooledImage(width, height, source.bands(), VIPS_FORMAT_FLOAT, source.interpretation());
  // The gain is left at 1 here and applied after unpremultiplying, where it multiplies every band,
  // alpha included.
  CubicResample(premultiplied, resampled, interpolation, 1.0f);
  vips::VImage image = resampled.unpremultiply(vips::VImage::option()->set("max_alpha", maxAlpha));
  if (gain != 1.0f) image = image * static_cast<double>(gain);
  // A cast truncates; round first so that a value stays where it was.
  if (format != VIPS_FORMAT_FLOAT) image = image.rint();
  return InMemory(image.cast(format).copy(
      vips::VImage::option()->set("interpretation", source.interpretation())));
}

}  // namespace

VipsRaster::VipsRaster(Token, vips::VImage memoryImage, bool hasAlpha, VipsBandFormat format,
                       Interpolation interpolation)
    : width_(memoryImage.width()),
      height_(memoryImage.height()),
      bands_(memoryImage.bands()),
      interpretation_(memoryImage.interpretation()),
      workingFormat_(memoryImage.format()),
      hasAlpha_(hasAlpha),
      format_(format),
      interpolation_(interpolation),
      image_(std::move(memoryImage)) {}

// Members are initialised in the order they are declared: those before parent_ read from `parent`,
// those after it from parent_, because `parent` has been moved from by then. This step's own
// pixels use the parent's kernel; `interpolation` is for the steps made from this one.
VipsRaster::VipsRaster(Token, std::shared_ptr<const VipsRaster> parent, int64_t width,
                       int64_t height, int64_t number, Interpolation interpolation)
    : width_(width),
      height_(height),
      bands_(parent->bands_),
      interpretation_(parent->interpretation_),
      workingFormat_(HeldFormat(parent->workingFormat_)),
      hasAlpha_(parent->hasAlpha_),
      format_(parent->format_),
      interpolation_(interpolation),
      number_(number),
      parent_(std::move(parent)),
      stepKernel_(parent_->interpolation_),
      chainBytes_(parent_->HeldBytes() +
                  parent_->Layout().StepBytes(parent_->width_, parent_->height_, width, height)) {}

bool VipsRaster::Pending() const {
  std::lock_guard lock(mutex_);
  return image_.get_image() == nullptr;
}

std::unique_ptr<StepChain> VipsRaster::Stream() const {
  std::vector<ChainStep> steps;
  std::shared_ptr<const VipsRaster> keep;
  const VipsRaster* at = this;
  vips::VImage source;
  for (;;) {
    // Each raster is locked while it is looked at, since WorkingImage on another thread may be
    // filling its image_ and dropping its parent_.
    std::lock_guard lock(at->mutex_);
    if (at->image_.get_image() != nullptr) {
      source = at->image_;
      break;
    }
    steps.push_back(ChainStep{at->width_, at->height_, at->stepKernel_, at->number_});
    keep = at->parent_;
    at = keep.get();
  }
  if (steps.empty()) return nullptr;
  // The walk went from the newest step to the oldest, but the chain runs from the source. A
  // 4000-wide image resized to 3000 and then 2000 is gathered as 2000, 3000 and handed over as
  // 3000, 2000.
  std::reverse(steps.begin(), steps.end());
  return std::make_unique<StepChain>(source, hasAlpha_, std::move(steps));
}

void VipsRaster::Materialise() const { (void)WorkingImage(); }

// The lock is held during the whole computation, so a second thread waits and then finds image_
// filled. Stream locks the same mutex again on this thread, which is why it is recursive. A
// failure leaves image_ empty and parent_ in place, so a later call tries again.
const vips::VImage& VipsRaster::WorkingImage() const {
  std::lock_guard lock(mutex_);
  if (image_.get_image() != nullptr) return image_;
  try {
    std::unique_ptr<StepChain> chain = Stream();
    vips::VImage out = NewPooledImage(width_, height_, bands_, workingFormat_, interpretation_);
    VipsImage* raw = out.get_image();
    const int64_t batch = 256;
    // Rows are pulled in order from the top: a height of 600 is read as 256, 256 and 88.
    for (int64_t top = 0; top < height_; top += batch) {
      chain->Read(top, std::min(batch, height_ - top), ImageAddress(raw, 0, top), LineBytes(raw));
    }
    // Set after the last row has been read, so that a partly computed image is never taken for a
    // finished one.
    image_ = out;
  } catch (const StepFailure& failure) {
    throw std::runtime_error(failure.what());
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Image Size failed: out of memory");
  } catch (const vips::VError& error) {
    throw std::runtime_error("Image Size failed: " + VipsMessage(error));
  }
  // The pixels now stand on their own; dropping the parent lets earlier rasters that nobody else
  // holds be freed.
  parent_.reset();
  return image_;
}

int64_t VipsRaster::HeldBytes() const {
  std::lock_guard lock(mutex_);
  if (image_.get_image() != nullptr) return static_cast<int64_t>(ImageBytes(image_.get_image()));
  // This figure was worked out when the step was made and does not change if the parent's pixels
  // are computed later.
  return chainBytes_;
}

std::shared_ptr<const VipsRaster> VipsRaster::FromImage(const vips::VImage& image, bool hasAlpha) {
  StartVips();
  if (image.coding() != VIPS_CODING_NONE) throw std::invalid_argument("a coded image has no bands");
  if (!Supported(image.format())) {
    throw std::invalid_argument(std::string("unsupported band format ") +
                                vips_enum_nick(VIPS_TYPE_BAND_FORMAT, image.format()));
  }
  if (image.bands() < (hasAlpha ? 2 : 1)) throw std::invalid_argument("too few bands");
  try {
    // CheckSize throws std::runtime_error, which suits a resize; here the size belongs to the
    // caller's argument, so the type is changed.
    CheckSize(image.width(), image.height(), "image");
  } catch (const std::runtime_error& error) {
    throw std::invalid_argument(error.what());
  }
  try {
    return std::make_shared<VipsRaster>(Token{}, InMemory(image), hasAlpha, image.format(),
                                        kDefaultInterpolation);
  } catch (const vips::VError& error) {
    throw std::runtime_error(VipsMessage(error));
  }
}

PixelLayout VipsRaster::Layout() const {
  PixelLayout layout;
  layout.bands = bands_;
  layout.bytesPerSample = static_cast<int64_t>(vips_format_sizeof(WorkingFormat()));
  // An 8-bit raster from FromImage takes 1 byte a sample and its resampled result 2; 16-bit
  // rasters take 2 and 2, float ones 4 and 4.
  layout.resampledBytesPerSample =
      static_cast<int64_t>(vips_format_sizeof(HeldFormat(WorkingFormat())));
  layout.premultiplied = hasAlpha_;
  // The same test makes Resample compute at once, so the two must change together.
  return Streamed(layout, hasAlpha_ && WorkingFormat() == VIPS_FORMAT_FLOAT,
                  KernelRadius(interpolation_));
}

double VipsRaster::Scale() const {
  // 65535 / 255 is 257, so 255 held at 16 bits is exactly 65535.
  return format_ == VIPS_FORMAT_UCHAR && WorkingFormat() == VIPS_FORMAT_USHORT ? 257.0 : 1.0;
}

vips::VImage VipsRaster::Image() const {
  const vips::VImage& image = WorkingImage();
  if (WorkingFormat() == format_) return image;
  // A held 33100 is 128.79 on the 8-bit scale and is stored as 129; without rint the cast would
  // make it 128.
  return (image / Scale())
      .rint()
      .cast(format_)
      .copy(vips::VImage::option()->set("interpretation", interpretation_));
}

std::shared_ptr<const VipsRaster> VipsRaster::WithKernel(Interpolation interpolation) const {
  std::lock_guard lock(mutex_);
  // Copying a VImage shares its pixels by reference count, so the new raster costs no second
  // image.
  if (image_.get_image() != nullptr) {
    return std::make_shared<VipsRaster>(Token{}, image_, hasAlpha_, format_, interpolation);
  }
  auto copy =
      std::make_shared<VipsRaster>(Token{}, parent_, width_, height_, number_, interpolation);
  // The new kernel is for steps made from the copy; the copy's own pixels must still come out as
  // this raster's do.
  copy->stepKernel_ = stepKernel_;
  return copy;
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
  // Asking for one sample of a pending raster computes and keeps all of its pixels.
  VipsImage* image = WorkingImage().get_image();
  const VipsPel* pixel = ImageAddress(image, x, y);
  switch (WorkingFormat()) {
    case VIPS_FORMAT_UCHAR:
      return pixel[band];
    case VIPS_FORMAT_USHORT:
      return reinterpret_cast<const uint16_t*>(pixel)[band] / Scale();
    case VIPS_FORMAT_SHORT:
      return reinterpret_cast<const int16_t*>(pixel)[band];
    default:
      return reinterpret_cast<const float*>(pixel)[band];
  }
}

std::span<const uint8_t> VipsRaster::Bytes() const {
  VipsImage* image = WorkingImage().get_image();
  // The span points into the raster's own memory, so the raster must outlive it.
  return {ImageAddress(image, 0, 0), ImageBytes(image)};
}

std::shared_ptr<const Raster> VipsRaster::ResampleBicubic(int64_t width, int64_t height) const {
  return Resample(width, height);
}

std::shared_ptr<const Raster> VipsRaster::ResampleStep(int64_t width, int64_t height,
                                                       int64_t number) const {
  return Resample(width, height, number);
}

std::shared_ptr<const VipsRaster> VipsRaster::Resample(int64_t width, int64_t height,
                                                       int64_t number) const {
  // Checked now, so that a bad size fails in the resize call itself and not when the pixels are
  // first read.
  CheckSize(width, height, "Image Size");
  // The step holds this raster through shared_from_this, so the raster must already be owned by a
  // shared_ptr; it stays alive at least until the step's pixels are computed.
  if (!(hasAlpha_ && WorkingFormat() == VIPS_FORMAT_FLOAT)) {
    return std::make_shared<VipsRaster>(Token{}, shared_from_this(), width, height, number,
                                        interpolation_);
  }
  try {
    // Float rasters with alpha are never made as pending steps, so the source is already in memory
    // here.
    const vips::VImage& source = WorkingImage();
    vips::VImage image =
        ResampleImage(source, width, height, hasAlpha_, source.format(), 1.0f, interpolation_);
    return std::make_shared<VipsRaster>(Token{}, std::move(image), hasAlpha_, format_,
                                        interpolation_);
  } catch (const vips::VError& error) {
    throw std::runtime_error("Image Size failed: " + VipsMessage(error));
  } catch (const cv::Exception& error) {
    throw std::runtime_error(std::string("Image Size failed: ") + error.what());
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Image Size failed: out of memory");
  }
}

}  // namespace tervane::host
