// Images, metadata and folders the pixel tests make for themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <vips/vips8>

namespace tervane::host::testing {

// The kinds of document the file tests open and save.
enum class Kind {
  kGray8,
  kGrayAlpha8,
  kGray16,
  kRgb8,
  kRgba8,
  kRgb16,
  kRgba16,
  kRgb32,
  kCmyk8,
  kCmykAlpha8,
  kCmyk16,
  kLab16,
  kLab32,
};

bool HasAlpha(Kind kind);

// Smooth gradients, a different one in every band (alpha included), so that
// lossy formats keep them and a swapped band shows.
vips::VImage Draw(Kind kind, int width, int height);

// An EXIF block as a camera file carries it, with a description and an
// orientation in the first directory, a comment in the EXIF directory and a
// map datum in the GPS directory.
std::vector<uint8_t> ExifBlock(const std::string& description, const std::string& comment,
                               const std::string& datum, int orientation);

// One of libvips's built-in colour profiles: "srgb" or "cmyk".
std::vector<uint8_t> Profile(const char* name);

bool Contains(const std::vector<uint8_t>& bytes, const std::string& text);

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace tervane::host::testing
