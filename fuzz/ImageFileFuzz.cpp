// Whole image files through the host's loader: the input is written to a
// file and opened as a document would be. A file is either refused with
// ImageFileError or opens with a raster of the size it states; nothing may
// crash, leak or read out of bounds. Files whose header claims more than
// four megapixels are left out (decoding them is only slow, not different).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSession.h"
#include "host/pixels/ImageFile.h"
#include "host/pixels/VipsRuntime.h"

namespace {
std::string path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tervane::host::StartVips();
  path = "/tmp/tervane-fuzz-image-" + std::to_string(getpid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tervane;
  {
    VipsImage* header =
        vips_image_new_from_buffer(data, size, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    vips_error_clear();
    if (header != nullptr) {
      const int64_t pixels = int64_t{header->Xsize} * header->Ysize;
      g_object_unref(header);
      if (pixels > 4'000'000) return 0;
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  try {
    const host::LoadedImage image = host::LoadImageFile(path);
    fuzz::Require(image.raster != nullptr && image.raster->Width() == image.width &&
                      image.raster->Height() == image.height,
                  "an image opened with a raster of another size");
  } catch (const host::ImageFileError&) {
  }
  unlink(path.c_str());
  return 0;
}
