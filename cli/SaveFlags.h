// The command line's flags for how an output is written, turned into the
// host's SaveOptions; and what tervane says about a conversion that loses
// something once a flag has allowed it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tervane::host {
struct SaveOptions;
struct LoadedImage;
}  // namespace tervane::host

namespace tervane::cli {

struct SaveFlags {
  std::optional<int> quality;              // --quality 1..100
  std::optional<std::string> chroma;       // --chroma 444|420
  bool lossless = false;                   // --lossless
  std::optional<std::string> compression;  // --compression deflate|lzw|none
  std::optional<std::string> strip;        // --strip all, or a list: exif,gps,xmp,iptc,icc
  bool autoOrient = true;                  // --auto-orient (the default), --no-auto-orient
  bool flatten = false;                    // --flatten
  std::optional<int> depth;                // --depth 8
  bool firstPage = false;                  // --first-page
  bool toSrgb = false;                     // --to-srgb
};

// The warning for a colour profile other than sRGB that `options` leaves
// out: viewers take the pixels as sRGB then, so the colours change. Empty
// when the profile stays, is converted first (--to-srgb) or is sRGB.
std::string ProfileDropWarning(const std::filesystem::path& output, const host::LoadedImage& image,
                               const host::SaveOptions& options);

// Throws CommandError (usage) for a value the flag does not take.
host::SaveOptions ParseSaveFlags(const SaveFlags& flags);

// "--strip" followed by an option or a file's name (an existing file, or a
// name with a dot, a slash or a pattern in it) stands for "--strip=all", so
// that `--strip in.jpg` strips everything instead of taking the file for the
// list of groups.
std::vector<std::string> NormalizeStripArguments(const std::vector<std::string>& arguments);

// What the save of `image` to `output` will give up under `options`, in
// words for stderr: the flags that allowed each loss, and the blocks of
// metadata the format cannot hold. Nothing when the format keeps everything.
std::vector<std::string> ConversionNotes(const std::filesystem::path& output,
                                         const host::LoadedImage& image,
                                         const host::SaveOptions& options);

// The flags given that do not apply to the format of `output`.
std::vector<std::string> UnusedFlagNotes(const std::filesystem::path& output,
                                         const SaveFlags& flags);

}  // namespace tervane::cli
