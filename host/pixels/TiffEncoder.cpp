// TIFF with deflate, strips compressed on every thread by libdeflate and
// written in order through libtiff, which lays out the file and its tags.
#include <libdeflate.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/pixels/Encoders.h"
#include "host/pixels/ParallelBands.h"

namespace tervane::host {
namespace {

// Uncompressed bytes per strip: large enough that each strip compresses as
// well as the whole would, small enough to share out over many threads.
constexpr size_t kStripBytes = size_t{512} << 10;

// libtiff reaches the caller's descriptor through these; closing the TIFF
// leaves the descriptor open.
tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  // The handle is no pointer: it carries the descriptor's number, cast back here and in the other
  // callbacks.
  return read(static_cast<int>(reinterpret_cast<intptr_t>(handle)), data,
              static_cast<size_t>(size));
}
tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle));
  const auto* at = static_cast<const uint8_t*>(data);
  tmsize_t left = size;
  // write may take fewer bytes than asked, so the rest is sent again until all are out. libtiff
  // sees either the full size or -1, with an interrupted call simply retried.
  while (left > 0) {
    ssize_t n = write(fd, at, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    at += n;
    left -= n;
  }
  return size;
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  off_t at = lseek(static_cast<int>(reinterpret_cast<intptr_t>(handle)), static_cast<off_t>(offset),
                   whence);
  // The error value is converted explicitly because toff_t is unsigned and libtiff tests for -1 in
  // that type.
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle));
  // Finding the end moves the file position, so it is restored afterwards; libtiff's next read or
  // write starts from the current position.
  off_t here = lseek(fd, 0, SEEK_CUR);
  off_t end = lseek(fd, 0, SEEK_END);
  lseek(fd, here, SEEK_SET);
  return static_cast<toff_t>(end);
}
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

struct CloseTiff {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct FreeCompressor {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// One compressor per thread and level, kept for the thread's life.
libdeflate_compressor* Compressor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
  thread_local int compressorLevel = -1;
  // A change of level replaces the thread's compressor. If allocation fails the pointer is left
  // null, so the next call tries again whatever level is remembered.
  if (!compressor || compressorLevel != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    if (!compressor) throw std::runtime_error("out of memory for the deflate compressor");
    compressorLevel = level;
  }
  return compressor.get();
}

// A zlib stream of `raw` by libdeflate at `level`.
std::vector<uint8_t> FullDeflate(const std::vector<uint8_t>& raw, int level) {
  libdeflate_compressor* compressor = Compressor(level);
  // The bound is the largest size the stream can take, so one call is enough; libdeflate returns 0
  // when the output does not fit.
  std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
  size_t size =
      libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size());
  if (size == 0) throw std::runtime_error("deflate failed");
  packed.resize(size);
  return packed;
}

// A zlib stream of `raw` with run-length matches only.
std::vector<uint8_t> RunLengthDeflate(const std::vector<uint8_t>& raw) {
  z_stream z{};
  // Level 1 with Z_RLE looks only for repeats of the preceding byte, which is quick and suits
  // predicted rows, where a flat area becomes a run of zeros. 15 window bits also select the zlib
  // wrapper that TIFF deflate expects.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) {
    throw std::runtime_error("cannot start deflate");
  }
  // Sized with deflateBound so that a single Z_FINISH call can complete the stream.
  std::vector<uint8_t> packed(deflateBound(&z, raw.size()));
  z.next_in = const_cast<uint8_t*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  int result = deflate(&z, Z_FINISH);
  packed.resize(packed.size() - z.avail_out);
  // The zlib state is freed before the result is checked, so a failed stream releases it too.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return packed;
}

// The horizontal predictor: each sample becomes its difference from the
// same band of the pixel to its left, in the sample's own width.
template <typename Sample>
void Predict(Sample* row, size_t samples, size_t bands) {
  // Runs from right to left so that row[i - bands] is still the original sample when it is
  // subtracted. The first pixel stays as it is. Differences wrap: 8-bit RGB pixels 10 20 30 and 13
  // 19 30 become 10 20 30 and 3 255 0.
  for (size_t i = samples; i-- > bands;) row[i] = static_cast<Sample>(row[i] - row[i - bands]);
}

// `ok` is the result of a TIFFSetField call already made by the caller; `what` completes the
// message.
void Set(TIFF* tiff, bool ok, const char* what) {
  (void)tiff;
  if (!ok) throw std::runtime_error(std::string("cannot set the TIFF ") + what);
}

}  // namespace

// Tells whether EncodeDeflateTiff can lay out this image: uncoded 8- or 16-bit samples in a gray,
// RGB or CMYK space, with at most one band beyond the colours, which the encoder tags as alpha.
bool DeflateTiffEncodes(const vips::VImage& image) {
  if (image.coding() != VIPS_CODING_NONE) return false;
  if (image.format() != VIPS_FORMAT_UCHAR && image.format() != VIPS_FORMAT_USHORT) return false;
  switch (image.interpretation()) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
      return image.bands() == 3 || image.bands() == 4;
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
      return image.bands() == 1 || image.bands() == 2;
    case VIPS_INTERPRETATION_CMYK:
      return image.bands() == 4 || image.bands() == 5;
    default:
      return false;
  }
}

// Writes the tags first, then the strips, then flushes. The strips are predicted and compressed
// here and handed to libtiff as finished bytes, so the tags must describe exactly what `make`
// produces.
void EncodeDeflateTiff(int fd, const RowSource& source, std::optional<int> level,
                       const EncodedMetadata& metadata) {
  const vips::VImage& image = source.image;
  ImageRows::Prepare(source);
  const auto width = static_cast<uint32_t>(image.width());
  const auto height = static_cast<uint32_t>(image.height());
  const auto bands = static_cast<uint16_t>(image.bands());
  // The depth is taken from the source, not the image, because rowBytes has to match the rows that
  // are copied out of it below.
  const bool sixteen = source.Format() == VIPS_FORMAT_USHORT;
  const size_t sampleBytes = sixteen ? 2 : 1;
  const size_t rowBytes = size_t{width} * bands * sampleBytes;
  const VipsInterpretation interpretation = image.interpretation();
  const bool cmyk = interpretation == VIPS_INTERPRETATION_CMYK;
  const bool gray =
      interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
  const uint16_t colours = cmyk ? 4 : gray ? 1 : 3;

  // Mode "w" creates the file in the machine's own byte order, which raw 16-bit strips rely on,
  // since their samples are stored as they lie in memory.
  std::unique_ptr<TIFF, CloseTiff> tiff(
      TIFFClientOpen("tervane", "w", reinterpret_cast<thandle_t>(static_cast<intptr_t>(fd)),
                     ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc));
  if (!tiff) throw std::runtime_error("cannot start the TIFF file");
  TIFF* t = tiff.get();
  // 4000 RGB pixels at 8 bits take 12000 bytes a row, so 524288 / 12000 gives 43 rows. A row
  // larger than a strip's target gives 0, raised to 1, and a small image becomes a single strip.
  const uint32_t rowsPerStrip = static_cast<uint32_t>(
      std::clamp<size_t>(kStripBytes / std::max<size_t>(rowBytes, 1), 1, height));
  Set(t, TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width), "width");
  Set(t, TIFFSetField(t, TIFFTAG_IMAGELENGTH, height), "height");
  Set(t, TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8 * sampleBytes)), "depth");
  Set(t, TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, bands), "bands");
  Set(t, TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT), "sample format");
  Set(t, TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), "planar configuration");
  Set(t,
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                   cmyk   ? PHOTOMETRIC_SEPARATED
                   : gray ? PHOTOMETRIC_MINISBLACK
                          : PHOTOMETRIC_RGB),
      "photometric interpretation");
  if (cmyk) Set(t, TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK), "ink set");
  // A band beyond the colours is alpha, for example the fourth of RGB; it is declared
  // unassociated, meaning the colours are not multiplied by it.
  if (bands > colours) {
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    Set(t, TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t{1}, extra), "alpha");
  }
  // Compression comes before the predictor because libtiff only knows the predictor tag once a
  // codec that defines it is chosen.
  Set(t, TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE), "compression");
  // This only records the predictor: raw strips bypass libtiff's codec, so `make` has to apply it.
  Set(t, TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL), "predictor");
  Set(t, TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip), "rows per strip");
  Set(t, TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH), "resolution unit");
  Set(t, TIFFSetField(t, TIFFTAG_XRESOLUTION, metadata.pixelsPerInch), "resolution");
  Set(t, TIFFSetField(t, TIFFTAG_YRESOLUTION, metadata.pixelsPerInch), "resolution");
  if (metadata.orientation) {
    Set(t, TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<uint16_t>(*metadata.orientation)),
        "orientation");
  }
  if (!metadata.iccProfile.empty()) {
    Set(t,
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(metadata.iccProfile.size()),
                     metadata.iccProfile.data()),
        "colour profile");
  }
  if (!metadata.xmp.empty()) {
    Set(t,
        TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<uint32_t>(metadata.xmp.size()),
                     metadata.xmp.data()),
        "XMP packet");
  }
  if (!metadata.iptc.empty()) {
    // libtiff has declared this field in bytes and, in other versions, in
    // 32-bit words; the records are padded with zeros to a whole word.
    std::vector<uint8_t> words(metadata.iptc);
    // 5 bytes are padded to 8, while 8 stay 8.
    words.resize((words.size() + 3) / 4 * 4, 0);
    const TIFFField* field = TIFFFieldWithTag(t, TIFFTAG_RICHTIFFIPTC);
    const bool inWords = field != nullptr && TIFFFieldDataType(field) == TIFF_LONG;
    // The same 8 bytes are announced as 2 when the field counts words and as 8 when it counts
    // bytes. libtiff copies them, so the vector may end with this block.
    const auto count = static_cast<uint32_t>(inWords ? words.size() / 4 : words.size());
    Set(t, TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, count, words.data()), "IPTC records");
  }
  // Rounded up: 100 rows at 43 a strip make 3 strips, of 43, 43 and 14 rows.
  const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  // Runs on several threads at once, so it works on its own buffers and makes no libtiff call.
  auto make = [&](size_t strip) {
    const uint32_t first = static_cast<uint32_t>(strip) * rowsPerStrip;
    const uint32_t rows = std::min(rowsPerStrip, height - first);
    ImageRows band(source, first, rows);
    std::vector<uint8_t> raw(size_t{rows} * rowBytes);
    const size_t samples = size_t{width} * bands;
    for (uint32_t y = 0; y < rows; ++y) {
      uint8_t* row = raw.data() + size_t{y} * rowBytes;
      // Copied because the predictor works in place and must not alter the source's rows.
      std::memcpy(row, band.Row(first + y), rowBytes);
      if (sixteen) {
        // With 16-bit samples rowBytes is even, so each row starts at an address aligned for
        // uint16_t.
        Predict(reinterpret_cast<uint16_t*>(row), samples, bands);
      } else {
        Predict(row, samples, bands);
      }
    }
    // Without a level the fast run-length stream is used; both forms are zlib streams, so the
    // compression tag fits either.
    return level ? FullDeflate(raw, *level) : RunLengthDeflate(raw);
  };
  // All strip writes go through here, in order, because a TIFF handle keeps state that several
  // threads must not change at once. The const_cast is for libtiff's signature.
  auto put = [&](size_t strip, const std::vector<uint8_t>& packed) {
    if (TIFFWriteRawStrip(t, static_cast<uint32_t>(strip), const_cast<uint8_t*>(packed.data()),
                          static_cast<tmsize_t>(packed.size())) < 0) {
      throw std::runtime_error(std::string("write error: ") + std::strerror(errno));
    }
  };
  const int threads = UsableThreads();
  MakeInOrder(strips, threads, static_cast<size_t>(threads) * 4, make, put);
  // Flushed explicitly because TIFFClose returns nothing, so an error while writing the last data
  // or the directory could not be reported from there.
  if (!TIFFFlush(t)) {
    throw std::runtime_error(std::string("write error: ") + std::strerror(errno));
  }
}

}  // namespace tervane::host
