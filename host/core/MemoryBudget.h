// How much memory the documents of one session may hold, in bytes: the
// states their history keeps, the current ones, and the raster an Image Size
// is making. One raster may take half of it, so that a step from an image of
// that size to one as large still fits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tervane::host {

struct MemoryBudget {
  int64_t sessionBytes = 0;
  int64_t RasterBytes() const { return sessionBytes / 2; }
};

// "7.45 GiB", "512 MiB", "96 KiB", "12 bytes": binary units, three figures.
std::string ByteText(int64_t bytes);

// A size as a user gives it: a whole or decimal number with an optional unit
// K, M, G or T (1024-based; "KiB", "MB", "g" are taken too) or none for
// bytes: "512M", "8G", "1.5G", "1000000". nullopt for anything else, zero, or
// more than 2^62 bytes.
std::optional<int64_t> ParseByteSize(std::string_view text);

}  // namespace tervane::host
