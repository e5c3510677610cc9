#include "host/pixels/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "host/pixels/Encoders.h"
#include "host/pixels/FileChecks.h"
#include "host/pixels/Iptc.h"
#include "host/pixels/StepChain.h"
#include "host/pixels/TiffExif.h"
#include "host/pixels/VipsMemory.h"
#include "host/pixels/VipsRuntime.h"

namespace tervane::host {
namespace {

namespace fs = std::filesystem;

// The last three are read only: phone cameras' HEIC and AVIF (libheif) and
// GIF (libnsgif), the first page or frame.
enum class FileType { kPng, kJpeg, kTiff, kWebp, kHeic, kAvif, kGif };

constexpr double kMetresPerInch = 0.0254;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kDefaultResolution = 72.0;
constexpr int kWebpEffort = 2;
constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

ImageFileError Error(const fs::path& path, const std::string& why) {
  return ImageFileError(path.string() + ": " + why);
}

// libvips's message for the latest failure, on one line, and its error
// buffer emptied so that the next failure does not repeat it.
std::string VipsMessage(const std::string& text) {
  vips_error_clear();
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Closes the descriptor when the scope ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now and reports whether everything written reached the file.
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// The file's type from its first bytes.
std::optional<FileType> Sniff(int fd) {
  uint8_t head[12] = {};
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (got < 0) return std::nullopt;
  auto size = static_cast<size_t>(got);
  auto starts = [&](const char* magic, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(head + at, magic, length) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return FileType::kPng;
  if (starts("\xff\xd8\xff", 3)) return FileType::kJpeg;
  // Classic TIFF and BigTIFF, in either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
    return FileType::kTiff;
  }
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return FileType::kWebp;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return FileType::kGif;
  // ISO media: the brand of the 'ftyp' box says which.
  if (starts("ftyp", 4, 4)) {
    for (const char* brand : {"avif", "avis"}) {
      if (starts(brand, 4, 8)) return FileType::kAvif;
    }
    for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
      if (starts(brand, 4, 8)) return FileType::kHeic;
    }
  }
  return std::nullopt;
}

// A JPEG XL codestream or container, which is refused by name.
bool IsJpegXl(int fd) {
  uint8_t head[12] = {};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  if (got >= 2 && head[0] == 0xff && head[1] == 0x0a) return true;
  return got == 12 && std::memcmp(head, "\0\0\0\x0cJXL \r\n\x87\n", 12) == 0;
}

vips::VImage OpenWithLoader(FileType type, const vips::VSource& source) {
  // Any decoding error fails the load, a truncated file included. libjpeg
  // reports corrupt entropy-coded data only as a warning and goes on with
  // made-up pixels, so for JPEG a warning fails the load too.
  // Sequential access: the pixels are decoded on the caller's thread (see
  // Decode), never by libvips's thread pool. In random access libvips 8.14
  // decodes the whole file with several threads when the first pixel is
  // asked for, and a decoder's failure on one of them was sometimes lost.
  // What sequential reading does not reach (a damaged last PNG chunk) the
  // structure checks before it find.
  vips::VOption* options = vips::VImage::option()
                               ->set("fail_on", type == FileType::kJpeg ? "warning" : "error")
                               ->set("access", VIPS_ACCESS_SEQUENTIAL);
  switch (type) {
    case FileType::kPng:
      return vips::VImage::pngload_source(source, options);
    case FileType::kJpeg:
      return vips::VImage::jpegload_source(source, options);
    case FileType::kTiff:
      return vips::VImage::tiffload_source(source, options);
    case FileType::kWebp:
      return vips::VImage::webpload_source(source, options);
    case FileType::kHeic:
    case FileType::kAvif:
      return vips::VImage::heifload_source(source, options);
    case FileType::kGif:
      return vips::VImage::gifload_source(source, options);
  }
  throw std::logic_error("unknown file type");
}

struct Mode {
  FourCC code;
  int colourBands;
};

std::optional<Mode> ModeOf(VipsInterpretation interpretation) {
  switch (interpretation) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_scRGB:
      return Mode{code::kModeRGB, 3};
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
      return Mode{code::kModeGray, 1};
    case VIPS_INTERPRETATION_CMYK:
      return Mode{code::kModeCMYK, 4};
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS:
      return Mode{code::kModeLab, 3};
    default:
      return std::nullopt;
  }
}

const char* ModeName(FourCC mode) {
  if (mode == code::kModeRGB) return "RGB";
  if (mode == code::kModeGray) return "grayscale";
  if (mode == code::kModeCMYK) return "CMYK";
  return "Lab";
}

// An 8-bit CIELAB TIFF comes from libvips in its packed coding, which no
// step can resample. Its first three bytes are the file's own samples: L
// (0 to 255 for 0 to 100) and a and b as signed bytes. Documents hold them
// as 8-bit Lab with a and b offset by 128, so that they resample as numbers.
vips::VImage EightBitLab(const vips::VImage& packed) {
  vips::VImage bytes = packed.copy(vips::VImage::option()
                                       ->set("coding", VIPS_CODING_NONE)
                                       ->set("interpretation", VIPS_INTERPRETATION_MULTIBAND));
  vips::VImage colours = bytes.extract_band(1, vips::VImage::option()->set("n", 2)) ^ 128.0;
  return bytes.extract_band(0)
      .bandjoin(colours.cast(VIPS_FORMAT_UCHAR))
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_LAB));
}

// The packed coding back, for a TIFF file's 8-bit CIELAB.
vips::VImage PackedLab(const vips::VImage& lab) {
  vips::VImage colours =
      (lab.extract_band(1, vips::VImage::option()->set("n", 2)) ^ 128.0).cast(VIPS_FORMAT_UCHAR);
  vips::VImage low = vips::VImage::black(lab.width(), lab.height()).cast(VIPS_FORMAT_UCHAR);
  return lab.extract_band(0).bandjoin(colours).bandjoin(low).copy(
      vips::VImage::option()
          ->set("coding", VIPS_CODING_LABQ)
          ->set("interpretation", VIPS_INTERPRETATION_LABQ));
}

std::vector<uint8_t> Blob(const vips::VImage& image, const char* name) {
  if (image.get_typeof(name) == 0) return {};
  size_t size = 0;
  const void* data = image.get_blob(name, &size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// Every EXIF block leaves here with its prefix, whatever the file kept.
std::vector<uint8_t> WithExifPrefix(std::vector<uint8_t> exif) {
  if (exif.empty()) return exif;
  if (exif.size() >= sizeof kExifPrefix &&
      std::equal(std::begin(kExifPrefix), std::end(kExifPrefix), exif.begin())) {
    return exif;
  }
  exif.insert(exif.begin(), std::begin(kExifPrefix), std::end(kExifPrefix));
  return exif;
}

double FileResolution(FileType type, const vips::VImage& image, const ImageMetadata& metadata) {
  switch (type) {
    case FileType::kPng:
      // libvips reads a PNG without a pHYs chunk as 2834 pixels per metre,
      // which reads as 72.
      return ResolutionFromPixelsPerMetre(image.xres() * 1000.0);
    case FileType::kJpeg:
    case FileType::kTiff:
      // libvips names the unit only when the file states a resolution.
      if (image.get_typeof("resolution-unit") == 0) return kDefaultResolution;
      return ResolutionFromPixelsPerInch(image.xres() * kMillimetresPerInch);
    case FileType::kWebp:
    case FileType::kHeic:
    case FileType::kAvif:
    case FileType::kGif:
      // WebP has only its EXIF block for a resolution, which libvips does
      // not read back; so have HEIC and AVIF, and GIF none.
      if (std::optional<double> ppi = ExifResolution(metadata.exif)) {
        return ResolutionFromPixelsPerInch(*ppi);
      }
      return kDefaultResolution;
  }
  return kDefaultResolution;
}

std::optional<FileType> TypeOfName(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png") return FileType::kPng;
  if (extension == ".jpg" || extension == ".jpeg") return FileType::kJpeg;
  if (extension == ".tif" || extension == ".tiff") return FileType::kTiff;
  if (extension == ".webp") return FileType::kWebp;
  return std::nullopt;
}

const char* TypeName(FileType type) {
  switch (type) {
    case FileType::kPng:
      return "PNG";
    case FileType::kJpeg:
      return "JPEG";
    case FileType::kTiff:
      return "TIFF";
    case FileType::kWebp:
      return "WebP";
    case FileType::kHeic:
      return "HEIC";
    case FileType::kAvif:
      return "AVIF";
    case FileType::kGif:
      return "GIF";
  }
  return "";
}

const char* CompressionName(TiffCompression compression) {
  switch (compression) {
    case TiffCompression::kDeflate:
      return "deflate";
    case TiffCompression::kLzw:
      return "lzw";
    case TiffCompression::kNone:
      return "none";
  }
  return "none";
}

void CheckOptions(const fs::path& path, const SaveOptions& options) {
  auto range = [&](const char* what, int value, int low, int high) {
    if (value < low || value > high) {
      throw Error(path, std::string("the ") + what + " must be " + std::to_string(low) + " to " +
                            std::to_string(high) + ", not " + std::to_string(value));
    }
  };
  range("quality", options.quality, kMinQuality, kMaxQuality);
  if (options.pngLevel)
    range("PNG compression level", *options.pngLevel, kMinPngLevel, kMaxPngLevel);
  if (options.tiffLevel) {
    if (options.tiffCompression != TiffCompression::kDeflate) {
      throw Error(path, std::string("a TIFF compression level applies to deflate, not to ") +
                            CompressionName(options.tiffCompression));
    }
    range("TIFF compression level", *options.tiffLevel, kMinDeflateLevel, kMaxDeflateLevel);
  }
  if (options.depth != 0 && options.depth != 8) {
    throw Error(path, "the depth to save at must be 8 (or the document's own)");
  }
  if ((options.strip & ~kMetadataAll) != 0) throw Error(path, "unknown metadata group to strip");
}

// Whether a document of this kind can go into a file of `type` with the
// losses `options` allows; throws the reason when it cannot.
void CheckStorable(FileType type, const fs::path& path, FourCC mode, int32_t depth, bool hasAlpha,
                   const ImageMetadata& metadata, const SaveOptions& options) {
  CheckOptions(path, options);
  if (options.toSrgb && (mode != code::kModeRGB || depth == 32)) {
    throw Error(path, "--to-srgb converts 8 and 16-bit RGB documents, not a " +
                          std::string(depth == 32 ? "32-bit" : ModeName(mode)) + " one");
  }
  if (metadata.pages > 1 && !options.firstPage) {
    throw Error(path, "the image had " + std::to_string(metadata.pages) +
                          " pages and the saved file keeps only the first; --first-page "
                          "allows that");
  }
  bool integerColour = mode == code::kModeRGB || mode == code::kModeGray || mode == code::kModeCMYK;
  if (options.depth == 8 && depth != 8 && !(integerColour && depth == 16)) {
    throw Error(path, "--depth 8 applies to 16-bit RGB, grayscale and CMYK documents");
  }
  if (type == FileType::kTiff) return;

  auto refuse = [&](const std::string& what) {
    return Error(path, std::string("a ") + what + " document cannot be saved as " + TypeName(type) +
                           "; save it as TIFF");
  };
  bool holds = mode == code::kModeRGB || mode == code::kModeGray ||
               (type == FileType::kJpeg && mode == code::kModeCMYK);
  if (!holds) throw refuse(ModeName(mode));
  if (depth == 32) throw refuse("32-bit");
  if (type != FileType::kPng && depth == 16 && options.depth != 8) {
    throw Error(path, std::string("a 16-bit document cannot be saved as ") + TypeName(type) +
                          ", which holds 8 bits; --depth 8 allows that, or save it as PNG or TIFF");
  }
  if (type == FileType::kJpeg && hasAlpha && !options.flatten) {
    throw Error(path,
                "JPEG cannot hold the document's alpha; --flatten puts the image on white, or "
                "save it as PNG, TIFF or WebP");
  }
}

FourCC ModeOfRaster(const VipsRaster& raster, const fs::path& path) {
  std::optional<Mode> mode = ModeOf(raster.Interpretation());
  if (!mode) throw Error(path, "the document's colour mode cannot be saved");
  return mode->code;
}

// The image as the format stores it, or a reason why it cannot. `asHeld`
// says that it is the document's pixels as they are, which the host's own
// encoders read as the raster holds them.
// Whether the format stores the document's pixels as they are, with no
// conversion on the way (packed Lab, 8 bits from 16, flattening, sRGB).
bool StoresAsHeld(FileType type, FourCC mode, const VipsRaster& raster,
                  const ImageMetadata& metadata, const SaveOptions& options) {
  return !(type == FileType::kTiff && mode == code::kModeLab) &&
         !(options.depth == 8 && raster.Format() == VIPS_FORMAT_USHORT) &&
         !(options.flatten && raster.HasAlpha()) &&
         !(options.toSrgb && !metadata.iccProfile.empty() && !IsSrgbProfile(metadata.iccProfile));
}

vips::VImage Storable(FileType type, const VipsRaster& raster, const fs::path& path,
                      const ImageMetadata& metadata, const SaveOptions& options, bool& asHeld) {
  FourCC mode = ModeOfRaster(raster, path);
  CheckStorable(type, path, mode, raster.Depth(), raster.HasAlpha(), metadata, options);

  vips::VImage image = raster.Image();
  asHeld = StoresAsHeld(type, mode, raster, metadata, options);
  if (type == FileType::kTiff && mode == code::kModeLab && image.format() == VIPS_FORMAT_UCHAR &&
      !raster.HasAlpha()) {
    return PackedLab(image);
  }
  // 65535 becomes 255.
  if (options.depth == 8 && image.format() == VIPS_FORMAT_USHORT) {
    VipsInterpretation eight = mode == code::kModeRGB    ? VIPS_INTERPRETATION_sRGB
                               : mode == code::kModeGray ? VIPS_INTERPRETATION_B_W
                                                         : VIPS_INTERPRETATION_CMYK;
    image = (image / 257.0)
                .rint()
                .cast(VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", eight));
  }
  if (options.flatten && raster.HasAlpha()) {
    // Transparent areas become paper: white, which in CMYK is no ink.
    double white = image.format() == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    double paper = mode == code::kModeCMYK ? 0.0 : white;
    VipsInterpretation interpretation = image.interpretation();
    VipsBandFormat format = image.format();
    image = image
                .flatten(vips::VImage::option()
                             ->set("background", std::vector<double>(
                                                     static_cast<size_t>(image.bands() - 1), paper))
                             ->set("max_alpha", white))
                .rint()
                .cast(format)
                .copy(vips::VImage::option()->set("interpretation", interpretation));
  }
  if (options.toSrgb && !metadata.iccProfile.empty() && !IsSrgbProfile(metadata.iccProfile)) {
    // libvips's colour management (LittleCMS), from the embedded profile;
    // alpha passes through. The samples keep their depth.
    asHeld = false;
    const VipsBandFormat format = image.format();
    vips::VImage tagged = image.copy();
    vips_image_set_blob_copy(tagged.get_image(), "icc-profile-data", metadata.iccProfile.data(),
                             metadata.iccProfile.size());
    image = tagged
                .icc_transform("srgb", vips::VImage::option()
                                           ->set("embedded", true)
                                           ->set("intent", VIPS_INTENT_RELATIVE)
                                           ->set("depth", format == VIPS_FORMAT_USHORT ? 16 : 8))
                .cast(format)
                .copy(vips::VImage::option()->set(
                    "interpretation", format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16
                                                                   : VIPS_INTERPRETATION_sRGB));
  }
  return image;
}

void Save(FileType type, const vips::VImage& image, const vips::VTarget& target,
          const SaveOptions& options) {
  switch (type) {
    case FileType::kPng:
      image.pngsave_target(
          target, vips::VImage::option()->set("compression", options.pngLevel.value_or(6)));
      return;
    case FileType::kJpeg:
      image.jpegsave_target(
          target, vips::VImage::option()
                      ->set("Q", options.quality)
                      ->set("subsample_mode", options.chroma == JpegChroma::k420 ? "on" : "off"));
      return;
    case FileType::kTiff: {
      vips::VOption* tiff = vips::VImage::option()
                                ->set("compression", CompressionName(options.tiffCompression))
                                ->set("resunit", "inch");
      if (options.tiffCompression != TiffCompression::kNone) {
        tiff->set("predictor", image.format() == VIPS_FORMAT_FLOAT ? "float" : "horizontal");
      }
      if (options.tiffLevel) tiff->set("level", *options.tiffLevel);
      image.tiffsave_target(target, tiff);
      return;
    }
    case FileType::kWebp:
      // libwebp's method 2, not libvips's default 4: on photos at quality 95
      // it was seven times as fast, its file 3 % smaller and its error
      // within 0.1 dB (docs/PERFORMANCE.md).
      image.webpsave_target(target, vips::VImage::option()
                                        ->set("Q", options.quality)
                                        ->set("lossless", options.webpLossless)
                                        ->set("effort", kWebpEffort));
      return;
    case FileType::kHeic:
    case FileType::kAvif:
    case FileType::kGif:
      break;  // read, never written: no name gives one of these types
  }
  throw std::logic_error("a type that is read only was to be written");
}

// Writes `image` to `fd` by the host's own encoder where it has one for
// this kind of file, by libvips's otherwise.
void Encode(FileType type, vips::VImage image, const RowSource& rows, int fd,
            const SaveOptions& options, const EncodedMetadata& metadata) {
  if (type == FileType::kTiff && options.tiffCompression == TiffCompression::kDeflate &&
      DeflateTiffEncodes(image)) {
    EncodeDeflateTiff(fd, rows, options.tiffLevel, metadata);
    return;
  }
  if (type == FileType::kPng && PngEncodes(image)) {
    EncodePng(fd, rows, options.pngLevel, metadata);
    return;
  }
  if (rows.eightFromSixteen || rows.stream) image = SourceInMemory(rows, image);
  auto attach = [&](const char* name, const std::vector<uint8_t>& blob) {
    if (!blob.empty()) vips_image_set_blob_copy(image.get_image(), name, blob.data(), blob.size());
  };
  attach("icc-profile-data", metadata.iccProfile);
  attach("xmp-data", metadata.xmp);
  // libvips 8.14 writes a quarter of a TIFF's IPTC records (it counts them
  // in words, libtiff in bytes); only the host's own TIFF encoder keeps them.
  if (type == FileType::kJpeg) attach("iptc-data", PhotoshopBlockOfIptc(metadata.iptc));
  // libvips reads no EXIF from a TIFF file and writes none into one; the
  // caller adds it to the file.
  if (type != FileType::kTiff) attach("exif-data", metadata.exif);
  // libvips writes the orientation it is given over the block's, and as a
  // TIFF file's own tag.
  if (metadata.orientation) image.set("orientation", *metadata.orientation);
  vips::VTarget target = vips::VTarget::new_to_descriptor(fd);
  Save(type, image, target, options);
}

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every pixel of the file, decoded into memory on this thread, strip after
// strip from the top.
//
// libvips's own pipelines ask the loader for rows from several worker
// threads at once; when the decoder failed on one of them (a truncated or
// damaged PNG), that failure sometimes did not reach the caller and the
// rows it did not decode came back black: which way a load went depended on
// thread timing. One thread asking for the rows in order, from a loader
// opened for sequential access, sees every failure, every time.
//
// libvips's TIFF reader only warns about a strip or tile it could not
// decode, and libtiff's JPEG codec only warns about corrupt data (as libjpeg
// does); libtiff reports a codec's error (a corrupt LZMA strip) beside it.
// Any of them fails the load here.
vips::VImage Decode(FileType type, const vips::VImage& image) {
  vips::VImage out = vips::VImage::new_memory();
  VipsImage* raw = out.get_image();
  vips_image_init_fields(raw, image.width(), image.height(), image.bands(), image.format(),
                         image.coding(), image.interpretation(), image.xres(), image.yres());
  if (vips_image_write_prepare(raw) != 0) throw vips::VError();

  WarningCapture warnings;
  vips_error_clear();
  VipsRegion* region = vips_region_new(image.get_image());
  if (region == nullptr) throw vips::VError();
  struct Unref {
    VipsRegion* region;
    ~Unref() { g_object_unref(region); }
  } unref{region};
  const size_t line = LineBytes(raw);
  constexpr int kStripRows = 64;
  for (int top = 0; top < image.height(); top += kStripRows) {
    VipsRect strip{0, top, image.width(), std::min(kStripRows, image.height() - top)};
    if (vips_region_prepare(region, &strip) != 0) throw vips::VError();
    for (int y = top; y < top + strip.height; ++y) {
      std::memcpy(ImageAddress(raw, 0, y), RegionAddress(region, 0, y), line);
    }
    if (type == FileType::kTiff) {
      // libtiff refuses an Orientation outside 1 to 8, or of more than one
      // value, and reads on: the tag is the EXIF code's to read (and say it
      // ignored), not damage to the pixels.
      const auto aboutOrientation = [](const std::string& text) {
        return text.find("\"Orientation\"") != std::string::npos;
      };
      const std::string reported = vips_error_buffer();
      for (size_t at = 0; at < reported.size();) {
        size_t end = reported.find('\n', at);
        if (end == std::string::npos) end = reported.size();
        const std::string message = reported.substr(at, end - at);
        if (!message.empty() && !aboutOrientation(message)) throw DecodeError(VipsMessage(message));
        at = end + 1;
      }
      for (const std::string& warning : warnings.Warnings()) {
        // What libtiff says about the directory (a tag it does not know) is
        // no damage to the pixels.
        const bool aboutTags =
            warning.rfind("TIFFReadDirectory", 0) == 0 || warning.rfind("TIFFFetch", 0) == 0 ||
            warning.rfind("TIFFReadCustomDirectory", 0) == 0 || aboutOrientation(warning);
        if (!aboutTags) throw DecodeError(VipsMessage(warning));
      }
    }
  }
  return out;
}

// Decoding takes the decoded image and the document's copy of it at once:
// twice the raster, which is what one image's share of the budget allows.
void CheckDecodedSize(const fs::path& path, const LoadedImage& image, const MemoryBudget& budget) {
  const int64_t bytes = image.Layout().HeldBytes(image.width, image.height);
  if (bytes <= budget.RasterBytes()) return;
  throw ImageMemoryError(
      path.string() + ": is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
      " pixels of " + std::to_string(image.bands) + " channels at " + std::to_string(image.depth) +
      " bits, " + ByteText(bytes) + " decoded, more than the " + ByteText(budget.RasterBytes()) +
      " one image may take (half of the memory limit of " + ByteText(budget.sessionBytes) +
      "); nothing was decoded");
}

// A decoder's failure: the system's resources running out said as such,
// anything else as damage.
[[noreturn]] void ThrowDecodeFailure(const fs::path& path, FileType type, const std::string& why) {
  if (why.find("out of memory") != std::string::npos) {
    throw Error(path, "cannot be decoded: out of memory (" + why + ")");
  }
  if (why.find("Error creating thread") != std::string::npos) {
    throw Error(path, "cannot be decoded: the system could not start a thread (" + why + ")");
  }
  throw Error(path,
              std::string("is a damaged or truncated ") + TypeName(type) + " file (" + why + ")");
}

}  // namespace

PixelLayout LoadedImage::Layout() const {
  PixelLayout layout;
  layout.bands = bands;
  layout.bytesPerSample = depth / 8;
  // A resampled 8-bit image is held at 16 bits (VipsRaster.h).
  layout.resampledBytesPerSample = depth == 8 ? 2 : depth / 8;
  layout.premultiplied = hasAlpha;
  // The kernel is chosen later; the widest one's rows are counted.
  return Streamed(layout, hasAlpha && depth == 32, kSplineRadius);
}

double ResolutionFromPixelsPerMetre(double pixelsPerMetre) {
  if (!std::isfinite(pixelsPerMetre)) return kDefaultResolution;
  double stored = std::round(pixelsPerMetre);
  if (stored < 1) return kDefaultResolution;
  double ppi = stored * kMetresPerInch;
  for (int decimals = 0; decimals < 3; ++decimals) {
    double scale = std::pow(10.0, decimals);
    double candidate = std::round(ppi * scale) / scale;
    double written = candidate / kMetresPerInch;
    // Rounded to nearest it would be stored; truncated it would be too.
    if (written >= stored - 0.5 && written < stored + 1.0) return candidate;
  }
  return std::round(ppi * 1000.0) / 1000.0;
}

double ResolutionFromPixelsPerInch(double pixelsPerInch) {
  if (!std::isfinite(pixelsPerInch) || pixelsPerInch <= 0) return kDefaultResolution;
  double rounded = std::round(pixelsPerInch * 1000.0) / 1000.0;
  return rounded > 0 ? rounded : kDefaultResolution;
}

LoadedImage LoadImageFile(const fs::path& path, const LoadOptions& options) {
  StartVips();
  vips_error_clear();

  // Not blocking: a named pipe must be refused, not waited on.
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT) throw Error(path, "no such file");
    throw Error(path, std::string("cannot be opened: ") + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) throw Error(path, "is not a file");
  std::optional<FileType> type = Sniff(file.Get());
  if (!type && IsJpegXl(file.Get())) {
    throw Error(path,
                "is a JPEG XL file, which is not read here: libvips marks its JPEG XL loader "
                "untrusted; convert it to PNG or TIFF first");
  }
  if (!type) throw Error(path, "is not a PNG, JPEG, TIFF, WebP, HEIC, AVIF or GIF image");
  if (*type == FileType::kPng) {
    if (std::optional<std::string> problem =
            PngStructureProblem(file.Get(), static_cast<uint64_t>(info.st_size))) {
      throw Error(path, "is a damaged or truncated PNG file (" + *problem + ")");
    }
  }
  if (*type == FileType::kTiff) {
    if (std::optional<std::string> compression = UnsupportedTiffCompression(file.Get())) {
      throw Error(path, "is a TIFF file compressed with " + *compression +
                            ", which the host does not decode");
    }
  }

  LoadedImage loaded;
  vips::VImage image;
  try {
    // The loader reads the header only; pixels are decoded when the raster
    // is made, after the size has been checked.
    vips::VSource source = vips::VSource::new_from_descriptor(file.Get());
    image = OpenWithLoader(*type, source);
  } catch (const vips::VError& error) {
    std::string why = VipsMessage(error.what());
    if (why.empty()) why = "its decoder gave no reason";
    throw Error(path, std::string("is a damaged ") + TypeName(*type) + " file (" + why + ")");
  }

  int64_t width = image.width();
  int64_t height = image.height();
  if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxImagePixels) {
    throw Error(path, "is " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels; the largest image that opens is " +
                          std::to_string(kMaxDimension) + " pixels a side and " +
                          std::to_string(kMaxImagePixels) + " pixels in all");
  }

  if (image.coding() == VIPS_CODING_LABQ) {
    image = EightBitLab(image);
  } else if (image.coding() != VIPS_CODING_NONE) {
    throw Error(path, "has pixels in a coding that documents cannot hold");
  }
  VipsBandFormat format = image.format();
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT && format != VIPS_FORMAT_SHORT &&
      format != VIPS_FORMAT_FLOAT) {
    throw Error(path, std::string("has ") + vips_enum_nick(VIPS_TYPE_BAND_FORMAT, format) +
                          " samples; documents hold 8 or 16-bit integers or 32-bit floats");
  }

  VipsInterpretation interpretation = image.interpretation();
  std::optional<Mode> mode = ModeOf(interpretation);
  if (!mode) {
    interpretation = vips_image_guess_interpretation(image.get_image());
    mode = ModeOf(interpretation);
  }
  if (!mode) throw Error(path, "has a colour mode other than RGB, grayscale, CMYK or Lab");
  int bands = image.bands();
  if (bands != mode->colourBands && bands != mode->colourBands + 1) {
    throw Error(path, "has " + std::to_string(bands) + " channels, which a " +
                          ModeName(mode->code) + " document cannot hold");
  }
  // The four formats taken: 8, 16 or 32 bits.
  const auto depth = static_cast<int32_t>(vips_format_sizeof(format) * 8);
  if (mode->code == code::kModeCMYK && depth == 32) {
    throw Error(path, "is a 32-bit float CMYK image; CMYK documents hold 8 or 16 bits");
  }

  loaded.metadata.iccProfile = Blob(image, "icc-profile-data");
  loaded.metadata.xmp = Blob(image, "xmp-data");
  // JPEG keeps IPTC in a Photoshop block; TIFF as the records themselves.
  loaded.metadata.iptc = *type == FileType::kJpeg ? IptcFromPhotoshopBlock(Blob(image, "iptc-data"))
                         : *type == FileType::kTiff ? Blob(image, "iptc-data")
                                                    : std::vector<uint8_t>();
  if (image.get_typeof("n-pages") != 0)
    loaded.metadata.pages = std::max(1, image.get_int("n-pages"));
  loaded.metadata.exif = WithExifPrefix(*type == FileType::kTiff ? ReadTiffExif(file.Get())
                                                                 : Blob(image, "exif-data"));
  loaded.resolution = FileResolution(*type, image, loaded.metadata);
  loaded.mode = mode->code;
  loaded.format = TypeName(*type);
  loaded.hasAlpha = bands == mode->colourBands + 1;
  loaded.bands = bands;
  loaded.width = width;
  loaded.height = height;
  loaded.depth = depth;
  if (options.budget) CheckDecodedSize(path, loaded, *options.budget);
  if (!options.pixels) return loaded;
  try {
    loaded.raster = VipsRaster::FromImage(
        Decode(*type, image).copy(vips::VImage::option()->set("interpretation", interpretation)),
        loaded.hasAlpha);
  } catch (const DecodeError& error) {
    ThrowDecodeFailure(path, *type, error.what());
  } catch (const vips::VError& error) {
    ThrowDecodeFailure(path, *type, VipsMessage(error.what()));
  } catch (const std::bad_alloc&) {
    ThrowDecodeFailure(path, *type, "out of memory");
  } catch (const std::runtime_error& error) {
    ThrowDecodeFailure(path, *type, VipsMessage(error.what()));
  }
  return loaded;
}

namespace {

// A JPEG marker segment's data, after its two bytes of length.
constexpr size_t kJpegSegmentBytes = 65533;
// XMP's segment starts with its namespace and a zero.
constexpr size_t kJpegXmpHeaderBytes = sizeof "http://ns.adobe.com/xap/1.0/";
// PNG's iTXt chunk of XMP: its keyword, a zero and four bytes of flags.
constexpr size_t kPngXmpHeaderBytes = sizeof "XML:com.adobe.xmp" + 4;

// `hostTiff`: the TIFF is written by the host's own encoder, the one that
// writes IPTC (EncodeDeflateTiff).
std::vector<BlockLeftOut> LeftOut(FileType type, const ImageMetadata& metadata, uint32_t strip,
                                  bool hostTiff) {
  std::vector<BlockLeftOut> out;
  const bool exif = !metadata.exif.empty() && (strip & kMetadataExif) == 0;
  const bool xmp = !metadata.xmp.empty() && (strip & kMetadataXmp) == 0;
  const bool iptc = !metadata.iptc.empty() && (strip & kMetadataIptc) == 0;
  const auto bytes = [](size_t size) { return std::to_string(size) + " bytes"; };
  const std::string exifBlock = "the EXIF block (" + bytes(metadata.exif.size()) + ")";
  const std::string xmpPacket = "the XMP packet (" + bytes(metadata.xmp.size()) + ")";
  const std::string iptcRecords = "the IPTC records (" + bytes(metadata.iptc.size()) + ")";
  switch (type) {
    case FileType::kJpeg:
      if (exif && metadata.exif.size() > kJpegSegmentBytes) {
        out.push_back({kMetadataExif, exifBlock + " was left out: a JPEG segment holds at most " +
                                          bytes(kJpegSegmentBytes)});
      }
      if (xmp && metadata.xmp.size() > kJpegSegmentBytes - kJpegXmpHeaderBytes) {
        out.push_back({kMetadataXmp, xmpPacket + " was left out: a JPEG segment holds at most " +
                                         bytes(kJpegSegmentBytes - kJpegXmpHeaderBytes) +
                                         " of XMP (extended XMP is not written)"});
      }
      if (iptc && PhotoshopBlockOfIptc(metadata.iptc).size() > kJpegSegmentBytes) {
        out.push_back({kMetadataIptc, iptcRecords +
                                          " were left out: a JPEG segment holds at most " +
                                          bytes(kJpegSegmentBytes) + " of them with their header"});
      }
      break;
    case FileType::kWebp:
      // libvips rewrites a WebP's EXIF through libexif, which keeps 64 KB.
      if (exif && metadata.exif.size() > kJpegSegmentBytes) {
        out.push_back({kMetadataExif, exifBlock + " was left out: the WebP writer takes at most " +
                                          bytes(kJpegSegmentBytes) + " of EXIF"});
      }
      if (iptc) out.push_back({kMetadataIptc, iptcRecords + " were left out: WebP holds no IPTC"});
      break;
    case FileType::kPng:
      // A chunk larger than the loader takes would make the file unreadable here.
      if (exif && metadata.exif.size() > kMaxPngAncillaryChunkBytes) {
        out.push_back({kMetadataExif, exifBlock +
                                          " was left out: a PNG chunk read here holds at most " +
                                          bytes(kMaxPngAncillaryChunkBytes)});
      }
      if (xmp && metadata.xmp.size() > kMaxPngAncillaryChunkBytes - kPngXmpHeaderBytes) {
        out.push_back(
            {kMetadataXmp, xmpPacket + " was left out: a PNG chunk read here holds at most " +
                               bytes(kMaxPngAncillaryChunkBytes - kPngXmpHeaderBytes) + " of XMP"});
      }
      if (iptc) out.push_back({kMetadataIptc, iptcRecords + " were left out: PNG holds no IPTC"});
      break;
    case FileType::kHeic:
    case FileType::kAvif:
    case FileType::kGif:
      break;  // read only
    case FileType::kTiff:
      if (iptc && !hostTiff) {
        out.push_back({kMetadataIptc, iptcRecords +
                                          " were left out: only a deflate TIFF of 8 or 16-bit RGB, "
                                          "grayscale or CMYK is written with IPTC here"});
      }
      break;
  }
  return out;
}

// Whether EncodeDeflateTiff writes a document of this mode and depth (what
// DeflateTiffEncodes takes of the images Storable makes).
bool HostTiffEncoder(FourCC mode, int32_t depth, const SaveOptions& options) {
  return options.tiffCompression == TiffCompression::kDeflate && mode != code::kModeLab &&
         (depth == 8 || depth == 16);
}

// The resolutions each format stores. PNG: whole pixels per metre, at most
// 2^31 - 1. The others: thousandths of a pixel per inch, as this host writes
// and reads them (EXIF's and TIFF's rationals); JPEG's JFIF header holds
// whole pixels per inch up to 65535. Above the command line's largest
// resolution (a million) only PNG's and JPEG's ends matter.
constexpr double kPngMostPixelsPerMetre = 2147483647.0;

ResolutionRange RangeOf(FileType type) {
  switch (type) {
    case FileType::kPng:
      return {kMetresPerInch, kPngMostPixelsPerMetre * kMetresPerInch, "PNG",
              "PNG stores 0.0254 ppi or more (whole pixels per metre)"};
    case FileType::kJpeg:
      return {0.001, 65535.0, "JPEG", "JPEG stores 0.001 to 65535 ppi"};
    case FileType::kTiff:
      return {0.001, 4294967.295, "TIFF", "TIFF stores 0.001 ppi or more"};
    case FileType::kWebp:
      return {0.001, 4294967.295, "WebP", "WebP stores 0.001 ppi or more (in its EXIF block)"};
    case FileType::kHeic:
    case FileType::kAvif:
    case FileType::kGif:
      break;  // read only
  }
  return {};
}

double WrittenResolution(FileType type, double pixelsPerInch) {
  const ResolutionRange range = RangeOf(type);
  const double within = std::clamp(pixelsPerInch, range.least, range.most);
  if (type == FileType::kPng) return within;  // the encoder rounds to whole pixels per metre
  return std::round(within * 1000.0) / 1000.0;
}

}  // namespace

std::optional<ResolutionRange> StorableResolutions(const fs::path& path) {
  const std::optional<FileType> type = TypeOfName(path);
  if (!type) return std::nullopt;
  return RangeOf(*type);
}

double StoredResolution(const fs::path& path, double pixelsPerInch) {
  const std::optional<FileType> type = TypeOfName(path);
  if (!type || !std::isfinite(pixelsPerInch) || pixelsPerInch <= 0) return pixelsPerInch;
  const double written = WrittenResolution(*type, pixelsPerInch);
  if (*type == FileType::kPng) {
    return ResolutionFromPixelsPerMetre(
        std::clamp(std::round(written / kMetresPerInch), 1.0, kPngMostPixelsPerMetre));
  }
  return written;
}

std::vector<BlockLeftOut> BlocksLeftOut(const fs::path& path, FourCC mode, int32_t depth,
                                        const ImageMetadata& metadata, const SaveOptions& options) {
  const std::optional<FileType> type = TypeOfName(path);
  if (!type) return {};
  return LeftOut(*type, metadata, options.strip, HostTiffEncoder(mode, depth, options));
}

void CheckSaveImageFile(const fs::path& path, FourCC mode, int32_t depth, bool hasAlpha,
                        const ImageMetadata& metadata, const SaveOptions& options) {
  std::optional<FileType> type = TypeOfName(path);
  if (!type) {
    throw Error(path,
                "unknown file type; the name must end in .png, .jpg, .jpeg, .tif, .tiff "
                "or .webp");
  }
  CheckStorable(*type, path, mode, depth, hasAlpha, metadata, options);
}

// The encoders' messages say only "write error"; what the system said is
// named when it is one of the causes a write meets (a full disk above all),
// or when the file's disk has no space left.
static std::string WriteFailureCause(int fd, int error) {
  switch (error) {
    case ENOSPC:
      return ": the disk is full (ENOSPC: " + std::string(std::strerror(error)) + ")";
    case EDQUOT:
      return ": the disk quota is used up (EDQUOT: " + std::string(std::strerror(error)) + ")";
    case EFBIG:
      return ": the file is larger than allowed (EFBIG: " + std::string(std::strerror(error)) + ")";
    case EIO:
      return ": the device failed (EIO: " + std::string(std::strerror(error)) + ")";
    default:
      break;
  }
  struct statvfs disk {};
  if (fd >= 0 && fstatvfs(fd, &disk) == 0 && disk.f_bavail == 0) {
    return ": the disk is full (ENOSPC: " + std::string(std::strerror(ENOSPC)) + ")";
  }
  return "";
}

void SaveImageFile(FileWriter& writer, const Raster& raster, double resolution,
                   const ImageMetadata& metadata, const SaveOptions& options) {
  StartVips();
  vips_error_clear();

  const fs::path& path = writer.Target();

  const auto* pixels = dynamic_cast<const VipsRaster*>(&raster);
  if (pixels == nullptr) throw Error(path, "the document has no pixels to save");
  std::optional<FileType> type = TypeOfName(path);
  if (!type) {
    throw Error(path,
                "unknown file type; the name must end in .png, .jpg, .jpeg, .tif, .tiff "
                "or .webp");
  }
  if (!std::isfinite(resolution) || resolution <= 0) {
    throw Error(path, "the resolution must be a positive number of pixels per inch");
  }
  // The nearest resolution the format stores, within its range, is what is
  // written (StoredResolution says what it reads back as).
  resolution = WrittenResolution(*type, resolution);
  // libvips writes EXIF's resolution as its value in thousandths truncated
  // (0.5 ppi became 499/1000): half a thousandth more makes that the
  // thousandths wanted, which JFIF's whole pixels per inch do not notice.
  const double vipsResolution =
      *type == FileType::kJpeg || *type == FileType::kWebp ? resolution + 0.0005 : resolution;
  bool asHeld = false;
  // A pending chain of steps is pulled in bands by the encoder where it
  // writes the pixels as the document holds them; any other conversion
  // computes them whole first.
  std::shared_ptr<SequentialRows> stream;
  vips::VImage described;
  const FourCC mode = ModeOfRaster(*pixels, path);
  if (pixels->Pending() && StoresAsHeld(*type, mode, *pixels, metadata, options)) {
    CheckStorable(*type, path, mode, pixels->Depth(), pixels->HasAlpha(), metadata, options);
    asHeld = true;
    const auto describe = [&](VipsBandFormat format) {
      return vips::VImage::black(static_cast<int>(pixels->Width()),
                                 static_cast<int>(pixels->Height()),
                                 vips::VImage::option()->set("bands", pixels->Bands()))
          .cast(format)
          .copy(vips::VImage::option()->set("interpretation", pixels->Interpretation()));
    };
    described = describe(pixels->WorkingFormat());
    stream = std::make_shared<SequentialRows>(pixels->Stream());
  }
  vips::VImage image =
      (stream ? vips::VImage::black(static_cast<int>(pixels->Width()),
                                    static_cast<int>(pixels->Height()),
                                    vips::VImage::option()->set("bands", pixels->Bands()))
                    .cast(pixels->Format())
                    .copy(vips::VImage::option()->set("interpretation", pixels->Interpretation()))
              : Storable(*type, *pixels, path, metadata, options, asHeld))
          .copy(vips::VImage::option()
                    ->set("xres", vipsResolution / kMillimetresPerInch)
                    ->set("yres", vipsResolution / kMillimetresPerInch));
  auto kept = [&](const std::vector<uint8_t>& blob, uint32_t group) {
    return (options.strip & group) != 0 ? std::vector<uint8_t>() : blob;
  };
  EncodedMetadata encoded;
  encoded.pixelsPerInch = resolution;
  encoded.iccProfile = kept(
      options.toSrgb && !IsSrgbProfile(metadata.iccProfile) ? SrgbProfile() : metadata.iccProfile,
      kMetadataIcc);
  encoded.xmp = kept(metadata.xmp, kMetadataXmp);
  encoded.iptc = kept(metadata.iptc, kMetadataIptc);
  if (!metadata.exif.empty() && (options.strip & kMetadataExif) == 0) {
    encoded.exif = ExifWithPixelSize(ExifWithResolution(metadata.exif, resolution), image.width(),
                                     image.height());
    if ((options.strip & kMetadataGps) != 0) encoded.exif = ExifWithoutGps(encoded.exif);
  }
  // An orientation outside the eight was ignored when the file was read,
  // the pixels taken upright as stored: so they are written.
  if (ExifStoredOrientation(encoded.exif) && !ExifOrientation(encoded.exif)) {
    encoded.exif = ExifWithOrientation(encoded.exif, 1);
  }
  // The pixels are stored as they came, so the block's orientation still
  // holds; TIFF states it in a tag of its own too.
  encoded.orientation = ExifOrientation(encoded.exif);
  // A block the format cannot hold is left out whole (the caller names it);
  // the orientation stays, libvips writes it into an EXIF block of its own.
  const bool hostTiff =
      options.tiffCompression == TiffCompression::kDeflate && DeflateTiffEncodes(image);
  for (const BlockLeftOut& left : LeftOut(*type, metadata, options.strip, hostTiff)) {
    if (left.group == kMetadataExif) encoded.exif.clear();
    if (left.group == kMetadataXmp) encoded.xmp.clear();
    if (left.group == kMetadataIptc) encoded.iptc.clear();
  }

  try {
    // A document held at 16 bits between steps is rounded to its 8 bits by
    // the host's encoders as they read it.
    RowSource source{image, false, nullptr};
    const bool rounded =
        pixels->WorkingFormat() == VIPS_FORMAT_USHORT && pixels->Format() == VIPS_FORMAT_UCHAR;
    if (stream) {
      source = RowSource{described, rounded, stream};
    } else if (asHeld && rounded) {
      source = RowSource{pixels->WorkingImage(), true, nullptr};
    }
    Encode(*type, image, source, writer.Descriptor(), options, encoded);
    if (*type == FileType::kTiff && !encoded.exif.empty()) {
      WriteTiffExif(writer.Descriptor(), encoded.exif);
    }
  } catch (const StepFailure& failure) {
    writer.Discard();
    throw Error(path, std::string("was not written: ") + failure.what());
  } catch (const vips::VError& error) {
    const std::string cause = WriteFailureCause(writer.Descriptor(), errno);
    writer.Discard();
    throw Error(path, "cannot be written (" + VipsMessage(error.what()) + ")" + cause);
  } catch (const std::runtime_error& error) {
    const std::string cause = WriteFailureCause(writer.Descriptor(), errno);
    writer.Discard();
    throw Error(path, std::string("cannot be written (") + error.what() + ")" + cause);
  }
}

void SaveImageFile(const fs::path& path, const Raster& raster, double resolution,
                   const ImageMetadata& metadata, const SaveOptions& options) {
  try {
    FileWriter writer(path);
    SaveImageFile(writer, raster, resolution, metadata, options);
    writer.Commit();
  } catch (const WriteError& error) {
    throw ImageFileError(error.what());
  }
}

LoadedImage ApplyOrientation(LoadedImage image) {
  std::optional<int> orientation = ExifOrientation(image.metadata.exif);
  if (!orientation || *orientation == 1) return image;
  if (image.raster == nullptr) {
    // Orientations 5 to 8 turn the image a quarter.
    if (*orientation >= 5) std::swap(image.width, image.height);
    image.metadata.exif = ExifWithOrientation(image.metadata.exif, 1);
    return image;
  }
  vips::VImage turned = image.raster->Image().copy();
  turned.set("orientation", *orientation);
  turned = turned.autorot();
  image.raster = VipsRaster::FromImage(turned, image.raster->HasAlpha());
  image.width = image.raster->Width();
  image.height = image.raster->Height();
  image.metadata.exif = ExifWithOrientation(image.metadata.exif, 1);
  return image;
}

std::vector<uint8_t> SrgbProfile() {
  StartVips();
  VipsBlob* blob = vips::VImage::profile_load("srgb");
  size_t size = 0;
  const auto* data = static_cast<const uint8_t*>(vips_blob_get(blob, &size));
  std::vector<uint8_t> profile(data, data + size);
  vips_area_unref(reinterpret_cast<VipsArea*>(blob));
  return profile;
}

std::optional<std::string> IccDescription(const std::vector<uint8_t>& profile) {
  const auto word = [&](size_t at) -> std::optional<uint32_t> {
    if (at + 4 > profile.size()) return std::nullopt;
    return static_cast<uint32_t>(profile[at]) << 24 | static_cast<uint32_t>(profile[at + 1]) << 16 |
           static_cast<uint32_t>(profile[at + 2]) << 8 | static_cast<uint32_t>(profile[at + 3]);
  };
  const std::optional<uint32_t> count = word(128);
  if (!count) return std::nullopt;
  for (uint32_t i = 0; i < std::min<uint32_t>(*count, 1024); ++i) {
    const size_t entry = 132 + size_t{i} * 12;
    const std::optional<uint32_t> signature = word(entry);
    const std::optional<uint32_t> offset = word(entry + 4);
    const std::optional<uint32_t> size = word(entry + 8);
    if (!signature || !offset || !size) return std::nullopt;
    if (*signature != 0x64657363 /* desc */) continue;
    if (*offset > profile.size() || *size > profile.size() - *offset || *size < 12) {
      return std::nullopt;
    }
    const size_t start = *offset;
    const std::optional<uint32_t> type = word(start);
    if (type == 0x64657363u) {
      // ICC v2 'desc': an ASCII count and text.
      const std::optional<uint32_t> length = word(start + 8);
      if (!length || *length > *size - 12) return std::nullopt;
      std::string text(profile.begin() + static_cast<ptrdiff_t>(start + 12),
                       profile.begin() + static_cast<ptrdiff_t>(start + 12 + *length));
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
    if (type == 0x6D6C7563u) {
      // ICC v4 'mluc': the first record, UTF-16BE; ASCII is all a
      // description needs here.
      const std::optional<uint32_t> length = word(start + 20);
      const std::optional<uint32_t> at = word(start + 24);
      if (!length || !at || *at > *size || *length > *size - *at) return std::nullopt;
      std::string text;
      for (size_t k = start + *at; k + 1 < start + *at + *length; k += 2) {
        const unsigned code = unsigned{profile[k]} << 8 | profile[k + 1];
        text.push_back(code < 128 ? static_cast<char>(code) : '?');
      }
      return text;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool IsSrgbProfile(const std::vector<uint8_t>& profile) {
  if (profile.empty()) return false;
  if (profile == SrgbProfile()) return true;
  const std::optional<std::string> description = IccDescription(profile);
  return description && description->find("sRGB") != std::string::npos;
}

std::string SaveFormatName(const fs::path& path) {
  const std::optional<FileType> type = TypeOfName(path);
  return type ? TypeName(*type) : "";
}

void CheckSaveSize(const fs::path& path, int64_t width, int64_t height) {
  const std::optional<FileType> type = TypeOfName(path);
  if (!type) return;
  int64_t largest = 0;
  if (*type == FileType::kJpeg) largest = 65500;
  if (*type == FileType::kWebp) largest = 16383;
  if (largest != 0 && (width > largest || height > largest)) {
    throw Error(path, "would be " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels; " + TypeName(*type) + " holds at most " +
                          std::to_string(largest) + " a side");
  }
}

}  // namespace tervane::host
