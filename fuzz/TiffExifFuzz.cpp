// The EXIF and TIFF metadata code: the input is both an EXIF block (read for
// its resolution, orientation and pixel size, and rewritten with new ones and
// without GPS) and a TIFF file (its EXIF read from, and written into, a file
// in memory). Every editor runs on every input. Nothing may crash or read
// or write out of bounds; a block rewritten must read back with what was
// written.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzSession.h"
#include "host/pixels/TiffExif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tervane;
  const std::span<const uint8_t> block(data, size);
  (void)host::ExifResolution(block);
  (void)host::ExifOrientation(block);
  (void)host::ExifPixelSize(block);
  const std::vector<uint8_t> resized = host::ExifWithResolution(block, 300.0);
  if (!resized.empty() && host::ExifResolution(resized)) {
    fuzz::Require(*host::ExifResolution(resized) == 300.0,
                  "a resolution written into EXIF does not read back");
  }
  (void)host::ExifWithPixelSize(block, 1234, 567);
  const std::vector<uint8_t> upright = host::ExifWithOrientation(block, 1);
  if (host::ExifStoredOrientation(block)) {
    fuzz::Require(host::ExifOrientation(upright) == 1,
                  "an orientation rewritten upright does not read back as 1");
  }
  (void)host::ExifWithoutGps(block);

  // As a TIFF file: its EXIF read, then an EXIF block written into it.
  const int fd = memfd_create("tiff", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    try {
      const std::vector<uint8_t> exif = host::ReadTiffExif(fd);
      if (!exif.empty()) host::WriteTiffExif(fd, exif);
    } catch (const std::runtime_error&) {
      // A file that cannot take the block is refused, not damaged.
    }
  }
  close(fd);
  return 0;
}
