// PNG with its zlib stream compressed in bands on every thread. Each band of
// rows is filtered and deflated apart, ending at a flush point (an empty
// stored block that brings the stream to a byte boundary) so that the bands
// joined in order are one valid stream, as parallel gzip tools make them.
// The stream's checksum is combined from the bands'.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/pixels/Encoders.h"
#include "host/pixels/ParallelBands.h"

namespace tervane::host {
namespace {

// Filtered bytes per band: large enough that the flush costs nothing worth
// measuring, small enough to share out over many threads.
constexpr size_t kBandBytes = size_t{1} << 20;

constexpr size_t kChunkBytes = 8192;

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// One chunk: length, type, data, CRC of type and data.
void WriteChunk(int fd, const char type[4], const uint8_t* data, size_t size) {
  if (size > 0x7fffffffu) throw std::runtime_error("a PNG chunk is too large");
  uint8_t head[8];
  Put32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0L, head + 4, 4);
  if (size > 0) crc = crc32_z(crc, data, size);
  uint8_t tail[4];
  Put32(tail, static_cast<uint32_t>(crc));
  WriteFully(fd, head, sizeof head);
  if (size > 0) WriteFully(fd, data, size);
  WriteFully(fd, tail, sizeof tail);
}

void WriteChunk(int fd, const char type[4], const std::vector<uint8_t>& data) {
  WriteChunk(fd, type, data.data(), data.size());
}

uint8_t PaethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a);
  int pb = std::abs(p - b);
  int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// Filters one row of `size` bytes into `out` (which gets the filter byte
// first); `above` is the previous row, or null for the first row.
void FilterRow(Filter filter, const uint8_t* row, const uint8_t* above, size_t size, size_t bpp,
               uint8_t* out) {
  out[0] = filter;
  uint8_t* o = out + 1;
  switch (filter) {
    case kNone:
      std::memcpy(o, row, size);
      return;
    case kSub:
      for (size_t i = 0; i < size; ++i)
        o[i] = static_cast<uint8_t>(row[i] - (i >= bpp ? row[i - bpp] : 0));
      return;
    case kUp:
      for (size_t i = 0; i < size; ++i)
        o[i] = static_cast<uint8_t>(row[i] - (above ? above[i] : 0));
      return;
    case kAverage:
      for (size_t i = 0; i < size; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        int up = above ? above[i] : 0;
        o[i] = static_cast<uint8_t>(row[i] - ((left + up) >> 1));
      }
      return;
    case kPaeth:
      for (size_t i = 0; i < size; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        int up = above ? above[i] : 0;
        int corner = (above && i >= bpp) ? above[i - bpp] : 0;
        o[i] = static_cast<uint8_t>(row[i] - PaethPredictor(left, up, corner));
      }
      return;
  }
}

Filter PhotoFilter() {
  // Measured on photos (docs/PERFORMANCE.md); TERVANE_PNG_FILTER overrides
  // it for the benchmark that chose it.
  static const Filter filter = [] {
    const char* text = std::getenv("TERVANE_PNG_FILTER");
    if (text != nullptr && text[0] >= '0' && text[0] <= '4' && text[1] == 0) {
      return static_cast<Filter>(text[0] - '0');
    }
    return kAverage;
  }();
  return filter;
}

struct Band {
  std::vector<uint8_t> bytes;  // the band's deflate data
  uLong adler = 1;             // of its filtered bytes
  size_t filtered = 0;         // how many
};

}  // namespace

bool PngEncodes(const vips::VImage& image) {
  if (image.coding() != VIPS_CODING_NONE) return false;
  if (image.format() != VIPS_FORMAT_UCHAR && image.format() != VIPS_FORMAT_USHORT) return false;
  return image.bands() >= 1 && image.bands() <= 4;
}

void EncodePng(int fd, const RowSource& source, std::optional<int> requested,
               const EncodedMetadata& metadata) {
  const int level = requested.value_or(1);
  const int strategy = requested ? Z_DEFAULT_STRATEGY : Z_RLE;
  const vips::VImage& image = source.image;
  ImageRows::Prepare(source);
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  const int bands = image.bands();
  const bool sixteen = source.Format() == VIPS_FORMAT_USHORT;
  const size_t bpp = static_cast<size_t>(bands) * (sixteen ? 2 : 1);
  const size_t rowBytes = size_t{width} * bpp;

  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  WriteFully(fd, kSignature, sizeof kSignature);

  static constexpr uint8_t kColourTypes[] = {0, 4, 2, 6};  // gray, gray+alpha, RGB, RGBA
  std::vector<uint8_t> header(13, 0);
  Put32(header.data(), width);
  Put32(header.data() + 4, height);
  header[8] = sixteen ? 16 : 8;
  header[9] = kColourTypes[bands - 1];
  WriteChunk(fd, "IHDR", header);

  if (!metadata.iccProfile.empty()) {
    std::vector<uint8_t> chunk = {'i', 'c', 'c', 0, 0};
    uLongf size = compressBound(metadata.iccProfile.size());
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, metadata.iccProfile.data(), metadata.iccProfile.size(),
                  Z_BEST_COMPRESSION) != Z_OK) {
      throw std::runtime_error("cannot compress the colour profile");
    }
    chunk.insert(chunk.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(size));
    WriteChunk(fd, "iCCP", chunk);
  }
  {
    std::vector<uint8_t> physical(9, 0);
    auto perMetre = static_cast<uint32_t>(
        std::clamp(std::round(metadata.pixelsPerInch / 0.0254), 1.0, 4294967295.0));
    Put32(physical.data(), perMetre);
    Put32(physical.data() + 4, perMetre);
    physical[8] = 1;  // metres
    WriteChunk(fd, "pHYs", physical);
  }
  if (metadata.exif.size() > 6) {
    // eXIf holds the TIFF structure without the "Exif\0\0" prefix.
    const bool prefixed = std::memcmp(metadata.exif.data(), "Exif\0\0", 6) == 0;
    const size_t skip = prefixed ? 6 : 0;
    WriteChunk(fd, "eXIf", metadata.exif.data() + skip, metadata.exif.size() - skip);
  }
  if (!metadata.xmp.empty()) {
    static constexpr char kKeyword[] = "XML:com.adobe.xmp";
    std::vector<uint8_t> chunk(kKeyword, kKeyword + sizeof kKeyword);  // with its zero
    chunk.insert(chunk.end(), {0, 0, 0, 0});  // not compressed, no language, no translation
    chunk.insert(chunk.end(), metadata.xmp.begin(), metadata.xmp.end());
    WriteChunk(fd, "iTXt", chunk);
  }

  // The zlib header: deflate with a 32 KB window, and the level it hints.
  const int hint = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  uint8_t zlibHeader[2] = {0x78, static_cast<uint8_t>(hint << 6)};
  zlibHeader[1] =
      static_cast<uint8_t>(zlibHeader[1] + (31 - ((zlibHeader[0] << 8) | zlibHeader[1]) % 31));
  WriteChunk(fd, "IDAT", zlibHeader, sizeof zlibHeader);

  const Filter filter = PhotoFilter();
  const uint32_t rowsPerBand = static_cast<uint32_t>(
      std::clamp<size_t>(kBandBytes / (rowBytes + 1), 1, std::max<uint32_t>(height, 1)));
  const uint32_t bandCount = (height + rowsPerBand - 1) / rowsPerBand;

  auto make = [&](size_t index) {
    const uint32_t first = static_cast<uint32_t>(index) * rowsPerBand;
    const uint32_t rows = std::min(rowsPerBand, height - first);
    // The band's rows and the one above it, which the filters look at.
    const uint32_t top = first > 0 ? first - 1 : 0;
    ImageRows pixels(source, top, first + rows - top);
    // PNG's samples are big-endian; the raster's are the machine's.
    std::vector<uint8_t> swapped;
    auto rowAt = [&](uint32_t y) -> const uint8_t* {
      const uint8_t* row = pixels.Row(y);
      if (!sixteen) return row;
      uint8_t* out = swapped.data() + size_t{y - top} * rowBytes;
      for (size_t i = 0; i + 1 < rowBytes; i += 2) {
        out[i] = row[i + 1];
        out[i + 1] = row[i];
      }
      return out;
    };
    if (sixteen) swapped.resize(size_t{rows + 1} * rowBytes);
    std::vector<uint8_t> filtered(size_t{rows} * (rowBytes + 1));
    const uint8_t* above = first > 0 ? rowAt(first - 1) : nullptr;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* row = rowAt(first + y);
      FilterRow(filter, row, above, rowBytes, bpp, filtered.data() + size_t{y} * (rowBytes + 1));
      above = row;
    }

    Band band;
    band.filtered = filtered.size();
    band.adler = adler32_z(1L, filtered.data(), filtered.size());
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) {
      throw std::runtime_error("cannot start deflate");
    }
    band.bytes.resize(deflateBound(&z, filtered.size()) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = band.bytes.data();
    z.avail_out = static_cast<uInt>(band.bytes.size());
    const bool last = index + 1 == bandCount;
    int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    size_t size = band.bytes.size() - z.avail_out;
    deflateEnd(&z);
    if (result != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) {
      throw std::runtime_error("deflate failed");
    }
    band.bytes.resize(size);
    // The band's checksum and length ride at its end, for the writer.
    uint8_t trailer[16];
    Put32(trailer, static_cast<uint32_t>(band.adler));
    uint64_t length = band.filtered;
    for (int i = 0; i < 8; ++i) trailer[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    band.bytes.insert(band.bytes.end(), trailer, trailer + 12);
    return band.bytes;
  };
  uLong adler = 1;
  auto put = [&](size_t, const std::vector<uint8_t>& bytes) {
    const uint8_t* trailer = bytes.data() + bytes.size() - 12;
    uLong bandAdler = (uLong{trailer[0]} << 24) | (uLong{trailer[1]} << 16) |
                      (uLong{trailer[2]} << 8) | uLong{trailer[3]};
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t{trailer[4 + i]} << (8 * i);
    adler = adler32_combine64(adler, bandAdler, static_cast<z_off64_t>(length));
    // In chunks of 8 KB, as libpng writes them: a reader checks each chunk
    // as it comes, so damage is found before the rows after it are used.
    const size_t size = bytes.size() - 12;
    for (size_t at = 0; at < size; at += kChunkBytes) {
      WriteChunk(fd, "IDAT", bytes.data() + at, std::min(kChunkBytes, size - at));
    }
  };
  const int threads = UsableThreads();
  MakeInOrder(bandCount, threads, static_cast<size_t>(threads) * 2, make, put);

  uint8_t checksum[4];
  Put32(checksum, static_cast<uint32_t>(adler));
  WriteChunk(fd, "IDAT", checksum, sizeof checksum);
  WriteChunk(fd, "IEND", nullptr, 0);
}

}  // namespace tervane::host
