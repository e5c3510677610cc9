// libvips for the host: started once per process, with only the decoders of
// the four file types the host opens.
#pragma once

namespace tervane::host {

// Starts libvips on the first call; later calls return at once. Every loader
// is blocked except the built-in PNG, JPEG, TIFF and WebP ones, and so is
// every operation libvips marks as unsafe for untrusted data; the operation
// cache is off, as each result is kept by its caller; libvips's warnings are
// dropped, its failures come back as errors. Thread-safe. Throws
// std::runtime_error when libvips cannot start.
void StartVips();

}  // namespace tervane::host
