#include "host/pixels/VipsRuntime.h"

#include <vips/vips.h>

#include <mutex>
#include <stdexcept>

namespace tervane::host {
namespace {

thread_local WarningCapture* capture = nullptr;

// libvips reports a failure as an error as well; its warnings (a damaged
// chunk it skipped, say) would only clutter the command line's output,
// unless a caller on this thread asked for them.
void DropWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  KeepWarning(message);
}

}  // namespace

void KeepWarning(const char* message) {
  if (capture != nullptr && message != nullptr) capture->warnings_.emplace_back(message);
}

WarningCapture::WarningCapture() : outer_(capture) { capture = this; }

WarningCapture::~WarningCapture() { capture = outer_; }

void StartVips() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    if (VIPS_INIT("tervane") != 0) return;
    // Files come from users: only the built-in decoders of the four file
    // types may run, never a delegate such as ImageMagick or OpenSlide.
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    // HEIC, AVIF and GIF are read too (libheif, libnsgif); JPEG XL is not:
    // libvips marks its loader untrusted.
    for (const char* loader :
         {"VipsForeignLoadPng", "VipsForeignLoadJpeg", "VipsForeignLoadTiff", "VipsForeignLoadWebp",
          "VipsForeignLoadHeif", "VipsForeignLoadNsgif"}) {
      vips_operation_block_set(loader, FALSE);
    }
    vips_cache_set_max(0);
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, DropWarning, nullptr);
    started = true;
  });
  if (!started) throw std::runtime_error("libvips could not be started");
}

}  // namespace tervane::host
