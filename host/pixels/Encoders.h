// The host's own encoders for the formats whose compression can use every
// thread: TIFF with deflate (strips are independent by design) and PNG (one
// zlib stream, cut into bands at flush points that are compressed apart).
// Both write to a file descriptor that the caller opened for writing, from a
// pixel buffer in memory, in order, while the bands behind are compressed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include <vips/vips8>

#include "host/pixels/ParallelBands.h"

namespace tervane::host {

// What the encoders write besides the pixels.
struct EncodedMetadata {
  double pixelsPerInch = 72.0;
  std::optional<int> orientation;  // TIFF's orientation tag, 1 to 8
  std::vector<uint8_t> iccProfile;
  std::vector<uint8_t> xmp;
  std::vector<uint8_t> iptc;  // IPTC-IIM records (TIFF only)
  std::vector<uint8_t> exif;  // "Exif\0\0" and the block (PNG only; TIFF's is added after)
};

// Without a level, both encoders deflate with run-length matches only
// (zlib's Z_RLE): on photos, whose filtered rows hold few long repeats, that
// gave smaller files than full deflate at any level, in a third to a tenth
// of the time (docs/PERFORMANCE.md). A level asks for full deflate at that
// level: libdeflate's for TIFF strips, zlib's for PNG bands; it suits
// drawings and screenshots.

// Whether EncodeDeflateTiff takes this image: 8 or 16-bit unsigned samples,
// uncoded, as RGB, grayscale or CMYK, with or without one alpha band.
bool DeflateTiffEncodes(const vips::VImage& image);

// A classic TIFF, one image directory, deflate with the horizontal predictor,
// strips compressed on every thread. Throws std::runtime_error when writing
// fails.
void EncodeDeflateTiff(int fd, const RowSource& image, std::optional<int> level,
                       const EncodedMetadata& metadata);

// Whether EncodePng takes this image: 8 or 16-bit unsigned samples, uncoded,
// grayscale or RGB with or without alpha.
bool PngEncodes(const vips::VImage& image);

// A PNG with the row filter that suits photos (Average, measured against
// the others), its zlib stream compressed in bands on every thread (level 0
// stores). Throws std::runtime_error when writing fails.
void EncodePng(int fd, const RowSource& image, std::optional<int> level,
               const EncodedMetadata& metadata);

}  // namespace tervane::host
