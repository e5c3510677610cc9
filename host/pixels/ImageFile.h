// Image files for the host's documents: PNG, JPEG, TIFF and WebP (and, read
// only, HEIC, AVIF and GIF) opened into
// a raster with its size, resolution, colour mode and depth, and saved with a
// new resolution and the colour profile and EXIF they came with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/MemoryBudget.h"
#include "host/io/FileWriter.h"
#include "host/pixels/VipsRaster.h"
#include "hostapi/FourCC.h"

namespace tervane::host {

// A file that cannot be opened or saved; the message names the file and says
// why, in words for the command line's user.
class ImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file refused because its pixels would not fit in the memory budget.
class ImageMemoryError : public ImageFileError {
 public:
  using ImageFileError::ImageFileError;
};

// What a file carries besides its pixels, written back when it is saved.
struct ImageMetadata {
  std::vector<uint8_t> iccProfile;  // the colour profile; empty when none
  std::vector<uint8_t> exif;        // "Exif\0\0" and the EXIF structure; empty when none
  std::vector<uint8_t> xmp;         // the XMP packet; empty when none
  std::vector<uint8_t> iptc;        // the IPTC-IIM records (JPEG and TIFF files keep them)
  int32_t pages = 1;                // pages in the file; a saved file has one
};

// Groups of metadata a save can leave out (SaveOptions::strip), as bits.
enum MetadataGroup : uint32_t {
  kMetadataExif = 1u << 0,  // the whole EXIF block, GPS included
  kMetadataGps = 1u << 1,   // the EXIF block's GPS directory only
  kMetadataXmp = 1u << 2,
  kMetadataIptc = 1u << 3,
  kMetadataIcc = 1u << 4,  // the colour profile
};
inline constexpr uint32_t kMetadataAll =
    kMetadataExif | kMetadataGps | kMetadataXmp | kMetadataIptc | kMetadataIcc;

enum class JpegChroma { k444, k420 };
enum class TiffCompression { kDeflate, kLzw, kNone };

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;
inline constexpr int kMinPngLevel = 0;  // 0 stores the rows uncompressed
inline constexpr int kMaxPngLevel = 9;
inline constexpr int kMinDeflateLevel = 1;
inline constexpr int kMaxDeflateLevel = 9;

// How a file is written. The defaults are what a save does without options;
// the conversions that lose something are refused unless allowed here.
struct SaveOptions {
  int quality = 95;                      // JPEG and lossy WebP, 1 to 100
  JpegChroma chroma = JpegChroma::k444;  // JPEG: full colour, or 4:2:0
  bool webpLossless = false;             // WebP: lossless instead of `quality`
  TiffCompression tiffCompression = TiffCompression::kDeflate;
  std::optional<int> tiffLevel;  // deflate level 1 to 9; nullopt: the default
  std::optional<int> pngLevel;   // 0 to 9; nullopt: the default
  uint32_t strip = 0;            // MetadataGroup bits to leave out

  // Allowed losses. Without them a save that needs one is refused, and the
  // message names the command line's flag that allows it.
  bool flatten = false;    // alpha flattened onto white (no ink, in CMYK): JPEG needs it
  int depth = 0;           // 8: 16-bit documents saved at 8 bits (JPEG and WebP need it);
                           // 0: the document's own depth
  bool firstPage = false;  // a file of several pages saved as its first page only

  // RGB colours converted from the embedded profile to sRGB, and sRGB
  // embedded (an image without a profile is taken as sRGB already).
  bool toSrgb = false;
};

struct LoadedImage {
  std::shared_ptr<const VipsRaster> raster;  // null when only the header was read
  int64_t width = 0;                         // pixels
  int64_t height = 0;                        // pixels
  double resolution = 72.0;                  // pixels per inch, as the user would have typed it
  FourCC mode = code::kModeRGB;              // 'RGBC', 'Grsc', 'ECMY' or 'LbCl'
  int32_t depth = 8;                         // bits per channel: 8, 16 or 32
  bool hasAlpha = false;
  int32_t bands = 0;  // the colour bands and alpha
  ImageMetadata metadata;
  std::string format;  // the file's format by its first bytes: "PNG", "JPEG", "TIFF" or "WebP"

  // How the raster holds (or would hold) the pixels, for the memory budget.
  PixelLayout Layout() const;
};

// How a file is opened.
struct LoadOptions {
  bool pixels = true;  // false: the header and metadata only, no raster
  // The memory the pixels may take; a file whose decoded pixels would not
  // fit in the budget's one-image share is refused from its header
  // (ImageMemoryError), before anything is decoded.
  std::optional<MemoryBudget> budget;
};

// Opens a PNG, JPEG, TIFF (its first page) or WebP file; which of them it is
// comes from the file's first bytes, not its name. The resolution is the
// file's horizontal one, 72 when the file states none. An 8-bit CIELAB TIFF
// opens as 8-bit Lab (a and b offset by 128). Throws ImageFileError for a missing or unreadable
// file, one that is not of the four types (including every other format
// libvips could read), a header claiming more than kMaxDimension pixels a
// side or kMaxImagePixels in all (refused before any pixel is decoded),
// samples other than 8 or 16-bit integers or 32-bit float, a colour mode
// other than RGB, grayscale, CMYK or Lab, and damaged or truncated data.
// CMYK is taken at 8 and 16 bits only. With options.pixels false the header
// checks are made and nothing is decoded.
LoadedImage LoadImageFile(const std::filesystem::path& path, const LoadOptions& options = {});

// Saves `raster` (a VipsRaster) by the name's extension: .png, .jpg or .jpeg,
// .tif or .tiff, .webp, upper or lower case. The file states `resolution`
// (pixels per inch; the nearest the format stores: StoredResolution) and
// carries `metadata` but for what `options` strips
// and the blocks the format cannot hold (BlocksLeftOut);
// EXIF's pixel dimensions and resolution are brought up to date. It is
// written through a FileWriter (FileWriter.h), so `path` either keeps what it
// had or gets the whole new file. PNG holds
// grayscale and RGB at 8 or 16 bits; JPEG grayscale, RGB and CMYK at 8 bits
// without alpha; WebP RGB at 8 bits (grayscale becomes RGB); TIFF holds
// every document. Throws ImageFileError for an unknown extension, a missing
// folder, a document the format cannot hold without a loss that `options`
// does not allow, options out of range, a resolution that is not finite and
// positive, and any failure to write.
void SaveImageFile(const std::filesystem::path& path, const Raster& raster, double resolution,
                   const ImageMetadata& metadata, const SaveOptions& options = {});
// The same into `writer`'s temporary file, by the name of its target; the
// caller commits it (with the files that belong with it: CommitTogether).
// On failure the writer is discarded and ImageFileError thrown.
void SaveImageFile(FileWriter& writer, const Raster& raster, double resolution,
                   const ImageMetadata& metadata, const SaveOptions& options = {});

// The resolutions a format stores, in pixels per inch, and the words that
// say so for the command line's user.
struct ResolutionRange {
  double least = 0;
  double most = 0;
  std::string format;  // "JPEG"
  std::string text;    // "JPEG stores 0.001 to 65535 ppi"
};

// The range of the format of `path`, or nullopt for a name of no known format.
std::optional<ResolutionRange> StorableResolutions(const std::filesystem::path& path);

// What a file of `path`'s format saved at `pixelsPerInch` reads back with:
// SaveImageFile writes the nearest resolution the format stores, within its
// range (PNG whole pixels per metre, the others thousandths of a pixel per
// inch). 300 stays 300 in every format; 0.5 becomes 0.508 in PNG.
double StoredResolution(const std::filesystem::path& path, double pixelsPerInch);

// A block of metadata a save leaves out because the output's format, or the
// writer of it, cannot hold it whole: a part of a block would be a damaged
// block, so each is kept whole or left out and named.
struct BlockLeftOut {
  uint32_t group = 0;  // a MetadataGroup bit
  std::string text;    // what and why, in words for the command line's user
};

// The blocks of `metadata` that SaveImageFile leaves out of `path` for a
// document of this mode and depth under `options` (what `options` strips
// is not among them): in JPEG, EXIF and IPTC over one segment's 65533 bytes
// and XMP over its 65504 (extended XMP is not written); in WebP, EXIF over
// 65533 bytes (the writer's limit) and any IPTC; in PNG, any IPTC, and EXIF
// or XMP over what a chunk read back here may hold; in TIFF, IPTC where
// libvips writes the file (LZW or no compression, Lab, 32-bit float), as it
// writes only a quarter of the records.
std::vector<BlockLeftOut> BlocksLeftOut(const std::filesystem::path& path, FourCC mode,
                                        int32_t depth, const ImageMetadata& metadata,
                                        const SaveOptions& options = {});

// The checks SaveImageFile makes before it writes anything, for a document
// of this mode, depth and alpha: a caller can refuse a run before its steps.
// Throws the ImageFileError that SaveImageFile would.
void CheckSaveImageFile(const std::filesystem::path& path, FourCC mode, int32_t depth,
                        bool hasAlpha, const ImageMetadata& metadata,
                        const SaveOptions& options = {});

// libvips's built-in sRGB profile, as --to-srgb embeds it.
std::vector<uint8_t> SrgbProfile();
// The description an ICC profile gives itself ("Adobe RGB (1998)"), from its
// 'desc' tag (ICC v2 text or v4 multi-language); nullopt when it has none
// that can be read.
std::optional<std::string> IccDescription(const std::vector<uint8_t>& profile);
// Whether a profile describes sRGB: libvips's own, or one that calls itself
// sRGB (IEC 61966-2.1 and its variants).
bool IsSrgbProfile(const std::vector<uint8_t>& profile);

// The format a save to `path` writes by its extension ("PNG", "JPEG", "TIFF"
// or "WebP", as LoadedImage::format names them); empty for an unknown one.
std::string SaveFormatName(const std::filesystem::path& path);

// The largest size the format of `path` holds, checked for a document of
// `width` x `height` pixels (JPEG 65500, WebP 16383 a side; PNG and TIFF
// take any size the host makes). Throws ImageFileError when it does not fit.
void CheckSaveSize(const std::filesystem::path& path, int64_t width, int64_t height);

// `image` with its EXIF orientation applied to the pixels: rotated and
// mirrored so that it stands as it is meant to be seen, its width and height
// swapped where the orientation turns it, and its EXIF orientation 1 (an
// image read without its pixels gets the sizes and the orientation). An
// image without an orientation, or with 1, comes back as it was.
LoadedImage ApplyOrientation(LoadedImage image);

// The resolution a user would have typed, from what a file stores.
//
// PNG stores whole pixels per metre, so 300 pixels per inch is stored as
// 11811 and reads back as 299.9994. The answer is the value with the fewest
// decimals (none to three) that a program rounding, or truncating, to whole
// pixels per metre would have stored as `pixelsPerMetre`: 11811 gives 300,
// 2834 and 2835 give 72, 2854 gives 72.5.
double ResolutionFromPixelsPerMetre(double pixelsPerMetre);
// Other formats store the resolution closely (a rational, or whole pixels
// per inch); it is rounded to three decimals, 72 when not finite and
// positive.
double ResolutionFromPixelsPerInch(double pixelsPerInch);

}  // namespace tervane::host
