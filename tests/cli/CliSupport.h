// Running the built tervane binary, and the folders and images its tests
// work on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace tervane::test {

struct ProcessResult {
  int exitCode = -1;  // -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Runs build/<preset>/bin/tervane with the arguments, in `folder`.
ProcessResult RunTervane(const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder);

// An 8-bit RGB image with gradients in every band, saved by its extension at
// `resolution`, with `iccProfile` when not empty.
void WriteImage(const std::filesystem::path& path, int width, int height, double resolution,
                const std::vector<uint8_t>& iccProfile = {});

// libvips's built-in sRGB profile.
std::vector<uint8_t> SrgbProfile();

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

}  // namespace tervane::test
