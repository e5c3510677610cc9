// libvips for the host: started once per process, with only the decoders of
// the four file types the host opens.
#pragma once

#include <string>
#include <vector>

namespace tervane::host {

// Starts libvips on the first call; later calls return at once. Every loader
// is blocked except the built-in PNG, JPEG, TIFF and WebP ones, and so is
// every operation libvips marks as unsafe for untrusted data; the operation
// cache is off, as each result is kept by its caller; libvips's warnings are
// dropped (but for a WarningCapture's), its failures come back as errors.
// Thread-safe. Throws std::runtime_error when libvips cannot start.
void StartVips();

// While one exists, the warnings libvips logs on this thread are kept in it
// instead of being dropped: a decoder that only warns about damaged data
// (libvips's TIFF reader on a tile it could not decode) can then be failed.
void KeepWarning(const char* message);  // for the log handler

class WarningCapture {
 public:
  WarningCapture();
  ~WarningCapture();
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  friend void KeepWarning(const char* message);
  std::vector<std::string> warnings_;
  WarningCapture* outer_;
};

}  // namespace tervane::host
