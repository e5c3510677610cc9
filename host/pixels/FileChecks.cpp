/*
 * Looks at a PNG or a TIFF straight from its file descriptor, before any pixel is decoded, and
 * hands back a phrase for a message when it finds something to refuse, or nullopt when it does
 * not. The PNG walk goes chunk by chunk to IEND and verifies each checksum without inflating
 * anything. The TIFF check reads just the header and the first directory, then asks libtiff
 * whether it has the codec named there. The two are independent and keep no state between calls;
 * both read at explicit offsets through one helper, so the descriptor's own position never moves.
 */
#include "host/pixels/FileChecks.h"

#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <utility>
#include <vector>

namespace tervane::host {
namespace {

// pread may deliver fewer bytes than asked, so this loops until the whole range is in. End of file
// and errors both give false, and `data` may then be partly filled.
bool ReadAt(int fd, uint64_t offset, void* data, size_t size) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The four bytes come from the file, so anything outside printable ASCII becomes '?' before it
// reaches a message: 49 44 00 54 gives 'ID?T'.
std::string ChunkName(const uint8_t* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(type[i]);
    name += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return "'" + name + "'";
}

}  // namespace

std::optional<std::string> PngStructureProblem(int fd, uint64_t size) {
  uint64_t at = 8;  // after the signature
  // One buffer of 1 MiB serves every chunk, so memory use does not follow the lengths the file
  // claims.
  std::vector<uint8_t> buffer(1 << 20);
  for (int index = 1;; ++index) {
    uint8_t head[8];
    // 12 bytes is the smallest chunk: length, type and checksum of 4 bytes each, with no data.
    if (at + 12 > size || !ReadAt(fd, at, head, sizeof head)) {
      return "it ends before its IEND chunk (truncated)";
    }
    const uint32_t length = BigEndian32(head);
    const uint8_t* type = head + 4;
    const std::string name = ChunkName(type);
    // `at` is 64 bits wide, so adding a 32-bit length cannot wrap here.
    if (length > 0x7FFFFFFFu || at + 12 + length > size) {
      return "chunk " + std::to_string(index) + " (" + name + ") claims " + std::to_string(length) +
             " bytes, more than the file holds (truncated)";
    }
    const bool imageData = std::memcmp(type, "IDAT", 4) == 0;
    // Tested before the data is read, so an oversized chunk costs no reading; IDAT is exempt
    // because pixels may need the room.
    if (!imageData && length > kMaxPngAncillaryChunkBytes) {
      return "chunk " + std::to_string(index) + " (" + name + ") holds " + std::to_string(length) +
             " bytes, more than the " + std::to_string(kMaxPngAncillaryChunkBytes) +
             " a chunk other than image data may";
    }
    // A PNG checksum covers the type and the data but not the length, so it starts from the type
    // and is carried on piece by piece.
    uLong crc = crc32(0L, type, 4);
    for (uint64_t done = 0; done < length;) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(length - done, buffer.size()));
      if (!ReadAt(fd, at + 8 + done, buffer.data(), part)) return "it cannot be read";
      crc = crc32(crc, buffer.data(), static_cast<uInt>(part));
      done += part;
    }
    uint8_t stored[4];
    if (!ReadAt(fd, at + 8 + length, stored, sizeof stored)) return "it cannot be read";
    if (BigEndian32(stored) != static_cast<uint32_t>(crc)) {
      return "chunk " + std::to_string(index) + " (" + name +
             ") is damaged: its checksum does not match";
    }
    // The 13 bytes of IHDR fit in one piece, so they are still at the start of `buffer`; the next
    // chunk would overwrite them.
    if (index == 1) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
        return "its first chunk is " + name + ", not a header ('IHDR' of 13 bytes)";
      }
      // libpng refuses these before decoding and says nothing libvips passes on.
      for (const auto& [side, offset] : {std::pair{"width", 0}, std::pair{"height", 4}}) {
        const uint32_t pixels = BigEndian32(buffer.data() + offset);
        if (pixels == 0 || pixels > kMaxPngSide) {
          return std::string("its header states a ") + side + " of " + std::to_string(pixels) +
                 " pixels; a PNG image is 1 to " + std::to_string(kMaxPngSide) + " pixels a side";
        }
      }
    }
    // After the header chunk, for example, `at` goes from 8 to 8 + 12 + 13 = 33.
    at += 12 + uint64_t{length};
    if (std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
  }
}

// Nullopt also covers a file whose directory cannot be read this way, so it does not mean that the
// TIFF is valid.
std::optional<std::string> UnsupportedTiffCompression(int fd) {
  uint8_t head[16] = {};
  if (!ReadAt(fd, 0, head, 8)) return std::nullopt;
  const bool little = head[0] == 'I';
  auto u16 = [&](const uint8_t* p) -> uint32_t {
    return little ? (uint32_t{p[0]} | (uint32_t{p[1]} << 8))
                  : ((uint32_t{p[0]} << 8) | uint32_t{p[1]});
  };
  auto u32 = [&](const uint8_t* p) -> uint64_t {
    return little ? (uint64_t{p[0]} | (uint64_t{p[1]} << 8) | (uint64_t{p[2]} << 16) |
                     (uint64_t{p[3]} << 24))
                  : ((uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) |
                     uint64_t{p[3]});
  };
  auto u64 = [&](const uint8_t* p) -> uint64_t {
    return little ? (u32(p) | (u32(p + 4) << 32)) : ((u32(p) << 32) | u32(p + 4));
  };
  // 43 marks BigTIFF, whose directory offset is 8 bytes at byte 8, instead of 4 bytes at byte 4.
  const bool big = u16(head + 2) == 43;
  uint64_t ifd = 0;
  if (big) {
    if (!ReadAt(fd, 0, head, 16)) return std::nullopt;
    ifd = u64(head + 8);
  } else {
    ifd = u32(head + 4);
  }
  const size_t countSize = big ? 8 : 2;
  const size_t entrySize = big ? 20 : 12;
  uint8_t countBytes[8];
  if (!ReadAt(fd, ifd, countBytes, countSize)) return std::nullopt;
  const uint64_t count = big ? u64(countBytes) : u16(countBytes);
  // Bounds the loop, which makes one read per entry, when the count is implausible.
  if (count > 4096) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t entry[20];
    if (!ReadAt(fd, ifd + countSize + i * entrySize, entry, entrySize)) return std::nullopt;
    if (u16(entry) != TIFFTAG_COMPRESSION) continue;
    const uint32_t type = u16(entry + 2);
    if (type != TIFF_SHORT) return std::nullopt;
    // The value follows tag, type and count: 2 + 2 + 4 = 8 bytes in, or 2 + 2 + 8 = 12 in BigTIFF.
    const uint32_t code = u16(entry + (big ? 12 : 8));
    // The codings the host decodes, where this libtiff has them.
    switch (code) {
      case COMPRESSION_NONE:
      case COMPRESSION_LZW:
      case COMPRESSION_JPEG:
      case COMPRESSION_ADOBE_DEFLATE:
      case COMPRESSION_DEFLATE:
      case COMPRESSION_PACKBITS:
      case COMPRESSION_LZMA:
      case COMPRESSION_ZSTD:
        // A codec that this libtiff was built without falls through to the naming below, which is
        // why LZMA, Zstandard and JPEG appear there too.
        if (TIFFIsCODECConfigured(static_cast<uint16_t>(code))) return std::nullopt;
        break;
      default:
        break;
    }
    const char* name = nullptr;
    switch (code) {
      case COMPRESSION_CCITTRLE:
        name = "CCITT modified Huffman (fax)";
        break;
      case COMPRESSION_CCITTFAX3:
        name = "CCITT Group 3 fax";
        break;
      case COMPRESSION_CCITTFAX4:
        name = "CCITT Group 4 fax";
        break;
      case COMPRESSION_OJPEG:
        name = "old-style JPEG";
        break;
      case COMPRESSION_JBIG:
        name = "JBIG";
        break;
      case 34712:
        name = "JPEG 2000";
        break;
      case 34887:
        name = "LERC";
        break;
      case COMPRESSION_WEBP:
        name = "WebP";
        break;
      case 50002:
        name = "JPEG XL";
        break;
      case COMPRESSION_LZMA:
        name = "LZMA";
        break;
      case COMPRESSION_ZSTD:
        name = "Zstandard";
        break;
      case COMPRESSION_JPEG:
        name = "JPEG";
        break;
      default:
        break;
    }
    if (name != nullptr) return std::string(name) + " (" + std::to_string(code) + ")";
    return "an unknown one (" + std::to_string(code) + ")";
  }
  return std::nullopt;
}

}  // namespace tervane::host
