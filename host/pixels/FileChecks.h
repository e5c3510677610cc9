// Checks of an image file's structure made before libvips decodes it, so
// that damage is found the same way every time and no header can make a
// decoder allocate what the file could never fill.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tervane::host {

// The most bytes a PNG chunk other than image data may hold. Text, profiles
// and EXIF are far smaller; libpng would allocate what a chunk's length
// claims before it finds the file too short.
inline constexpr uint32_t kMaxPngAncillaryChunkBytes = 16u << 20;

// The largest width or height a PNG header may state (2^31 - 1).
inline constexpr uint32_t kMaxPngSide = 0x7FFFFFFFu;

// Walks every chunk of the PNG in `fd` (`size` bytes): each must lie inside
// the file, have a valid CRC, and an IEND chunk must end the file; the first
// is a header stating a width and height of 1 to kMaxPngSide; chunks other
// than IDAT are at most kMaxPngAncillaryChunkBytes. The answer is why the
// file is refused, or nullopt.
std::optional<std::string> PngStructureProblem(int fd, uint64_t size);

// The compression of the first image of the TIFF in `fd`, by name, when it
// is one the host does not decode (fax codings, JPEG 2000, JBIG, LERC and
// every unknown code), or nullopt when it is supported or the file cannot
// be parsed that far (the decoder then refuses it).
std::optional<std::string> UnsupportedTiffCompression(int fd);

}  // namespace tervane::host
