/*
 * Turns the text of the output flags into host::SaveOptions, refusing unknown words with a usage
 * error, and words the notes on what a save loses or ignores. NormalizeStripArguments works on
 * plain argument strings, so its place is before they are parsed into SaveFlags; ParseSaveFlags
 * then takes that struct. ProfileDropWarning and ConversionNotes read the resulting options beside
 * the loaded image, while UnusedFlagNotes goes back to the flags, because the options no longer
 * tell whether a flag was given. No state is kept between calls, and the notes are returned, not
 * printed.
 */
#include "cli/SaveFlags.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <system_error>

#include "cli/CommandError.h"
#include "host/pixels/ImageFile.h"

namespace tervane::cli {
namespace {

namespace fs = std::filesystem;

struct Group {
  const char* name;
  uint32_t bits;
};
// The names are matched exactly, in lower case. The two --strip errors in ParseSaveFlags spell out
// the same list, so a new group has to be added there too.
constexpr Group kGroups[] = {{"all", host::kMetadataAll},   {"exif", host::kMetadataExif},
                             {"gps", host::kMetadataGps},   {"xmp", host::kMetadataXmp},
                             {"iptc", host::kMetadataIptc}, {"icc", host::kMetadataIcc}};

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, ',')) parts.push_back(part);
  // getline yields no empty field after a final comma, so "gps," would pass as plain gps. The
  // extra empty part makes ParseSaveFlags refuse it.
  if (!text.empty() && text.back() == ',') parts.push_back("");
  return parts;
}

std::optional<uint32_t> GroupBits(const std::string& name) {
  for (const Group& group : kGroups) {
    if (name == group.name) return group.bits;
  }
  return std::nullopt;
}

std::string Extension(const fs::path& path) {
  std::string extension = path.extension().string();
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char of a non-ASCII name can have.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::string FormatName(const std::string& extension) {
  if (extension == ".png") return "PNG";
  if (extension == ".jpg" || extension == ".jpeg") return "JPEG";
  if (extension == ".tif" || extension == ".tiff") return "TIFF";
  if (extension == ".webp") return "WebP";
  // An unknown extension stands for itself, dot included, and appears that way in the notes.
  return extension;
}

// What follows a bare --strip when it is no list: an option, or a name that
// is (or looks like) a file. A word such as "gsp" stays the list, so that the
// mistake is named.
bool LooksLikeFileOrOption(const std::string& next) {
  // An empty word is an empty list, refused as such, not an input.
  if (next.empty()) return false;
  if (next[0] == '-') return true;
  // With an error_code, exists does not throw; a path that cannot be checked counts as absent and
  // falls through to the test of its characters.
  std::error_code error;
  if (fs::exists(next, error)) return true;
  // A missing "in.jpg" or an unexpanded "*.jpg" still counts as a file, whereas "gps,xmp" has none
  // of these characters and stays a list.
  return next.find_first_of("./*?[") != std::string::npos;
}

}  // namespace

std::vector<std::string> NormalizeStripArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    // The size test comes first, so that a --strip at the very end never reads past the arguments.
    // Only the bare word matches; "--strip=gps" is copied as it is.
    if (arguments[i] == "--strip" &&
        (i + 1 == arguments.size() || LooksLikeFileOrOption(arguments[i + 1]))) {
      // The next word is only looked at, not consumed: {"--strip", "in.jpg"} becomes
      // {"--strip=all", "in.jpg"}, and the loop then copies the file's name.
      out.push_back("--strip=all");
    } else {
      out.push_back(arguments[i]);
    }
  }
  return out;
}

host::SaveOptions ParseSaveFlags(const SaveFlags& flags) {
  // A flag that was not given leaves the default of SaveOptions in place. Numbers are passed on as
  // they come; only the words are judged here.
  host::SaveOptions options;
  if (flags.quality) options.quality = *flags.quality;
  if (flags.chroma) {
    if (*flags.chroma == "444") {
      options.chroma = host::JpegChroma::k444;
    } else if (*flags.chroma == "420") {
      options.chroma = host::JpegChroma::k420;
    } else {
      throw CommandError(exitcode::kUsage,
                         "--chroma: \"" + *flags.chroma + "\" is neither 444 nor 420");
    }
  }
  options.webpLossless = flags.lossless;
  if (flags.compression) {
    if (*flags.compression == "deflate") {
      options.tiffCompression = host::TiffCompression::kDeflate;
    } else if (*flags.compression == "lzw") {
      options.tiffCompression = host::TiffCompression::kLzw;
    } else if (*flags.compression == "none") {
      options.tiffCompression = host::TiffCompression::kNone;
    } else {
      throw CommandError(exitcode::kUsage, "--compression: \"" + *flags.compression +
                                               "\" is not deflate, lzw or none");
    }
  }
  if (flags.strip) {
    // Split returns no parts for an empty text, so without this test the loop below would do
    // nothing and the mistake would go unnoticed.
    if (flags.strip->empty()) {
      throw CommandError(exitcode::kUsage,
                         "--strip: the list of groups is empty; give all, or a list of exif, gps, "
                         "xmp, iptc and icc such as --strip gps,xmp");
    }
    for (const std::string& part : Split(*flags.strip)) {
      const std::optional<uint32_t> bits = GroupBits(part);
      if (!bits) {
        throw CommandError(exitcode::kUsage,
                           "--strip: \"" + part +
                               "\" is not a metadata group; give all, or a list of exif, gps, "
                               "xmp, iptc and icc such as --strip gps,xmp");
      }
      // The bits are combined with OR, so neither the order of the groups nor a repeated one, as
      // in "gps,gps", changes the result.
      options.strip |= *bits;
    }
  }
  options.flatten = flags.flatten;
  if (flags.depth) options.depth = *flags.depth;
  options.firstPage = flags.firstPage;
  options.toSrgb = flags.toSrgb;
  return options;
}

std::string ProfileDropWarning(const fs::path& output, const host::LoadedImage& image,
                               const host::SaveOptions& options) {
  const std::vector<uint8_t>& profile = image.metadata.iccProfile;
  // The empty test stands before IsSrgbProfile, which therefore never gets an empty profile.
  if ((options.strip & host::kMetadataIcc) == 0 || options.toSrgb || profile.empty() ||
      host::IsSrgbProfile(profile)) {
    return "";
  }
  const std::optional<std::string> description = host::IccDescription(profile);
  return output.string() + ": the colour profile" +
         (description ? " \"" + *description + "\"" : std::string()) +
         " is left out (--strip icc) and it is not sRGB: viewers take the colours as sRGB, so "
         "they change; --to-srgb converts them first";
}

std::vector<std::string> ConversionNotes(const fs::path& output, const host::LoadedImage& image,
                                         const host::SaveOptions& options) {
  std::vector<std::string> notes;
  const std::string name = output.string();
  // A loss is noted only when the flag is set and the image has something to lose: --flatten on an
  // opaque picture says nothing. The depth and page notes below follow the same rule.
  if (options.flatten && image.hasAlpha) {
    notes.push_back(name + ": the alpha channel was flattened onto " +
                    std::string(image.mode == code::kModeCMYK ? "no ink" : "white") +
                    " (--flatten)");
  }
  if (options.depth == 8 && image.depth == 16) {
    notes.push_back(name + ": the 16-bit samples were saved at 8 bits (--depth 8)");
  }
  if (options.firstPage && image.metadata.pages > 1) {
    notes.push_back(name + ": only the first of the " + std::to_string(image.metadata.pages) +
                    " pages was kept (--first-page)");
  }
  // Metadata a format cannot carry does not stop a resize; it is named.
  for (const host::BlockLeftOut& left :
       host::BlocksLeftOut(output, image.mode, image.depth, image.metadata, options)) {
    notes.push_back(name + ": " + left.text);
  }
  return notes;
}

std::vector<std::string> UnusedFlagNotes(const fs::path& output, const SaveFlags& flags) {
  // The format is judged by the name of the output alone, whatever its case: "OUT.JPG" counts as
  // JPEG.
  const std::string extension = Extension(output);
  const std::string format = FormatName(extension);
  const bool jpeg = format == "JPEG";
  const bool webp = format == "WebP";
  std::vector<std::string> notes;
  const auto unused = [&](const std::string& flag, const std::string& where) {
    notes.push_back(flag + " applies to " + where + ", not to the " + format + " output " +
                    output.string());
  };
  // WebP takes a quality only when lossy: for out.webp, --quality alone gives no note, but
  // --quality with --lossless does.
  if (flags.quality && !jpeg && !(webp && !flags.lossless))
    unused("--quality", "JPEG and lossy WebP");
  if (flags.chroma && !jpeg) unused("--chroma", "JPEG");
  if (flags.lossless && !webp) unused("--lossless", "WebP");
  if (flags.compression && format != "TIFF") unused("--compression", "TIFF");
  return notes;
}

}  // namespace tervane::cli
