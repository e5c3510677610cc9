// Image files: round trips per format and mode, resolutions, EXIF in TIFF, and
// the files that are refused without leaving anything behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/pixels/ImageFile.h"
#include "host/pixels/TiffExif.h"
#include "host/pixels/VipsRuntime.h"
#include "tests/host/pixels/Fixtures.h"
#include "tests/support/TempFolder.h"

namespace tervane::host {
namespace {

using tervane::test::TempFolder;
using testing::Contains;
using testing::Draw;
using testing::ExifBlock;
using testing::Kind;
using testing::Profile;
using testing::ReadFile;
using testing::WriteFile;

// The three texts differ and sit in three EXIF directories, so a search for each tells which
// directory survived a save.
constexpr char kDescription[] = "Tervane round trip";
constexpr char kComment[] = "tervane-comment-0042";
constexpr char kDatum[] = "tervane-datum";
// Not 1, so that an orientation lost or reset on the way shows. A plain open and save must carry
// it along without turning the pixels.
constexpr int kOrientation = 6;

// The same HasAlpha that decides whether Draw adds an alpha band tells the raster about it, so the
// two cannot disagree.
std::shared_ptr<const VipsRaster> RasterOf(Kind kind, int width, int height) {
  return VipsRaster::FromImage(Draw(kind, width, height), testing::HasAlpha(kind));
}

// Mean absolute difference of two rasters of one size, over every band.
double MeanDifference(const VipsRaster& a, const VipsRaster& b) {
  return (a.Image().cast(VIPS_FORMAT_FLOAT) - b.Image().cast(VIPS_FORMAT_FLOAT)).abs().avg();
}

// The orientation libvips itself reads from a file: from its EXIF block, or
// from a TIFF file's own tag.
int OrientationInFile(const std::filesystem::path& path) {
  vips::VImage image = vips::VImage::new_from_file(path.c_str());
  // Asking for a field the image lacks would throw, so its presence is checked first. The 0
  // returned instead is none of the eight orientations.
  return image.get_typeof("orientation") != 0 ? image.get_int("orientation") : 0;
}

// One row of the table: what is drawn and saved, and what the opened file must then say of itself.
struct RoundTrip {
  const char* name;
  const char* extension;
  Kind kind;
  // Mode and depth are spelled out in each row, not derived from the kind, so the loader is
  // checked against fixed values.
  FourCC mode;
  int32_t depth;
  const char* profile;  // libvips's built-in profile to carry, or none
  // Chooses the pixel check: equal bytes where true, a small mean difference where false.
  bool lossless;
};

class ImageFileRoundTrip : public ::testing::TestWithParam<RoundTrip> {
 protected:
  // Checks what every file of the case must give back.
  void ExpectOpened(const LoadedImage& loaded, int64_t width, int64_t height, double resolution,
                    const ImageMetadata& metadata) {
    // The sizes and the resolution come as arguments because the test calls this twice, before and
    // after the resample. The rest is the same both times and comes from the case.
    const RoundTrip& c = GetParam();
    EXPECT_EQ(loaded.width, width);
    EXPECT_EQ(loaded.height, height);
    ASSERT_NE(loaded.raster, nullptr);
    EXPECT_EQ(loaded.raster->Width(), width);
    EXPECT_EQ(loaded.raster->Height(), height);
    // Compared exactly, although PNG stores whole pixels per metre: 240.5 per inch is 9468.5 per
    // metre, is stored as 9469, and must still read as 240.5.
    EXPECT_EQ(loaded.resolution, resolution);
    // Needed for the failure message alone: the four characters of the code and a closing zero.
    char mode[5];
    FourCCText(loaded.mode, mode);
    EXPECT_EQ(loaded.mode, c.mode) << mode;
    EXPECT_EQ(loaded.depth, c.depth);
    EXPECT_EQ(loaded.hasAlpha, testing::HasAlpha(c.kind));
    EXPECT_EQ(loaded.raster->HasAlpha(), testing::HasAlpha(c.kind));
    EXPECT_EQ(loaded.metadata.iccProfile, metadata.iccProfile);
    // The profile must match byte for byte, but the EXIF block is searched for its texts, because
    // a save updates the pixel sizes inside it.
    EXPECT_TRUE(Contains(loaded.metadata.exif, kDescription));
    EXPECT_TRUE(Contains(loaded.metadata.exif, kComment));
    EXPECT_TRUE(Contains(loaded.metadata.exif, kDatum));
  }
};

// Save, open, resample, save again with a new resolution, open: sizes,
// resolutions, mode, depth, alpha, profile and EXIF all come back, and the
// pixels too where the format is lossless.
TEST_P(ImageFileRoundTrip, KeepsWhatTheDocumentHad) {
  const RoundTrip& c = GetParam();
  TempFolder folder;
  auto original = RasterOf(c.kind, 64, 48);
  ImageMetadata metadata;
  if (c.profile != nullptr) metadata.iccProfile = Profile(c.profile);
  // The drawing has no EXIF of its own. The block comes from another image, and the save has to
  // fit it to these pixels.
  metadata.exif = ExifBlock(kDescription, kComment, kDatum, kOrientation);

  auto first = folder / (std::string("first") + c.extension);
  SaveImageFile(first, *original, 240.5, metadata);
  LoadedImage opened = LoadImageFile(first);
  ExpectOpened(opened, 64, 48, 240.5, metadata);
  // Read through libvips as well, because other programs find the orientation in the file itself,
  // not in the host's metadata.
  EXPECT_EQ(OrientationInFile(first), kOrientation);
  if (c.lossless) {
    auto bytes = opened.raster->Bytes();
    auto expected = original->Bytes();
    // With both ends given, the comparison also fails when the lengths differ.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
  } else {
    // The lossy rows of the table are all 8-bit, so this allows a mean error of 3 in 255, which
    // smooth gradients stay under.
    EXPECT_LT(MeanDifference(*opened.raster, *original), 3.0);
  }

  // Wider and lower: one axis through each engine.
  auto resized = opened.raster->Resample(97, 31);
  auto second = folder / (std::string("second") + c.extension);
  // Saves the metadata that was read, not the block made above, so whatever the first save or open
  // lost would be missing here too.
  SaveImageFile(second, *resized, 300.0, opened.metadata);
  LoadedImage reopened = LoadImageFile(second);
  ExpectOpened(reopened, 97, 31, 300.0, metadata);
  EXPECT_EQ(OrientationInFile(second), kOrientation);
  // The exact listing also shows that neither save left a temporary file in the folder.
  EXPECT_EQ(folder.Listing(), (std::vector<std::string>{std::string("first") + c.extension,
                                                        std::string("second") + c.extension}));
}

// The rows follow what each format can hold: PNG gray and RGB at 8 or 16 bits, JPEG 8 bits without
// alpha, TIFF also CMYK, Lab and 32-bit float, WebP 8-bit RGB with or without alpha. Both
// spellings of the JPEG and TIFF extensions occur. The RGB and CMYK rows carry a matching profile,
// the gray and Lab rows none.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, ImageFileRoundTrip,
    ::testing::Values(
        RoundTrip{"PngGray8", ".png", Kind::kGray8, code::kModeGray, 8, nullptr, true},
        RoundTrip{"PngGrayAlpha8", ".png", Kind::kGrayAlpha8, code::kModeGray, 8, nullptr, true},
        RoundTrip{"PngGray16", ".png", Kind::kGray16, code::kModeGray, 16, nullptr, true},
        RoundTrip{"PngRgb8", ".png", Kind::kRgb8, code::kModeRGB, 8, "srgb", true},
        RoundTrip{"PngRgba8", ".png", Kind::kRgba8, code::kModeRGB, 8, "srgb", true},
        RoundTrip{"PngRgb16", ".png", Kind::kRgb16, code::kModeRGB, 16, "srgb", true},
        RoundTrip{"PngRgba16", ".png", Kind::kRgba16, code::kModeRGB, 16, "srgb", true},
        RoundTrip{"JpegGray8", ".jpg", Kind::kGray8, code::kModeGray, 8, nullptr, false},
        RoundTrip{"JpegRgb8", ".jpeg", Kind::kRgb8, code::kModeRGB, 8, "srgb", false},
        RoundTrip{"JpegCmyk8", ".jpg", Kind::kCmyk8, code::kModeCMYK, 8, "cmyk", false},
        RoundTrip{"TiffGray8", ".tif", Kind::kGray8, code::kModeGray, 8, nullptr, true},
        RoundTrip{"TiffGray16", ".tiff", Kind::kGray16, code::kModeGray, 16, nullptr, true},
        RoundTrip{"TiffRgb8", ".tif", Kind::kRgb8, code::kModeRGB, 8, "srgb", true},
        RoundTrip{"TiffRgba16", ".tif", Kind::kRgba16, code::kModeRGB, 16, "srgb", true},
        RoundTrip{"TiffRgb32", ".tif", Kind::kRgb32, code::kModeRGB, 32, "srgb", true},
        RoundTrip{"TiffCmyk8", ".tif", Kind::kCmyk8, code::kModeCMYK, 8, "cmyk", true},
        RoundTrip{"TiffCmykAlpha8", ".tif", Kind::kCmykAlpha8, code::kModeCMYK, 8, "cmyk", true},
        RoundTrip{"TiffCmyk16", ".tif", Kind::kCmyk16, code::kModeCMYK, 16, "cmyk", true},
        RoundTrip{"TiffLab16", ".tif", Kind::kLab16, code::kModeLab, 16, nullptr, true},
        RoundTrip{"TiffLab32", ".tif", Kind::kLab32, code::kModeLab, 32, nullptr, true},
        RoundTrip{"WebpRgb8", ".webp", Kind::kRgb8, code::kModeRGB, 8, "srgb", false},
        RoundTrip{"WebpRgba8", ".webp", Kind::kRgba8, code::kModeRGB, 8, "srgb", false}),
    [](const auto& test) { return std::string(test.param.name); });

// A TIFF file written by another program, byte order big-endian, built here
// entry by entry: 2 x 2 gray pixels, and whatever extra entries a case adds.
struct TiffEntry {
  uint16_t tag;
  // TIFF's type codes: 2 is ASCII, 3 SHORT, 4 LONG and 5 RATIONAL. The builder below handles these
  // four.
  uint16_t type;
  std::vector<uint32_t> values;  // shorts, longs, or rational halves
  std::string text;              // for ascii
};

// Lays the file out as header, one directory, the values too long for their entries, and the four
// pixels last. The pixels' offset is known only at the end, so it is filled in afterwards.
std::vector<uint8_t> BigEndianTiff(std::vector<TiffEntry> extra) {
  // The two letters mark big-endian order, 42 is TIFF's fixed number, and the last four bytes say
  // that the directory starts at offset 8, right after them.
  std::vector<uint8_t> out = {'M', 'M', 0, 42, 0, 0, 0, 8};
  // The writers take offsets, not pointers, because the vector grows between calls and may move
  // its bytes.
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The least a gray image needs: width 2, height 2, 8 bits, no compression, black as zero, strip
  // offset, one sample per pixel, 2 rows per strip, 4 bytes of data. The strip offset (273) is 0
  // for now.
  std::vector<TiffEntry> entries = {{256, 3, {2}, ""}, {257, 3, {2}, ""}, {258, 3, {8}, ""},
                                    {259, 3, {1}, ""}, {262, 3, {1}, ""}, {273, 4, {0}, ""},
                                    {277, 3, {1}, ""}, {278, 3, {2}, ""}, {279, 4, {4}, ""}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  // TIFF wants the entries of a directory in ascending order of tag, and the extra ones were
  // appended at the end.
  std::sort(entries.begin(), entries.end(),
            [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  size_t directory = out.size();
  // A directory is a 2-byte count, 12 bytes per entry and a 4-byte offset of the next one, left 0
  // for none. The nine basic entries take 2 + 108 + 4 = 114 bytes, so without extras the pixels
  // start at 122.
  out.resize(directory + 2 + 12 * entries.size() + 4, 0);
  put16(directory, static_cast<uint32_t>(entries.size()));
  size_t stripOffsetField = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TiffEntry& e = entries[i];
    size_t field = directory + 2 + 12 * i;
    // Bytes per stored number. A rational falls under the 4, since it is written as two LONGs.
    size_t unit = e.type == 3 ? 2 : e.type == 2 ? 1 : 4;
    // ASCII counts its closing zero, so the 15 characters of "scanned by hand" count 16. A
    // rational counts once for its two halves, so {40, 1} counts 1 but takes 8 bytes.
    uint32_t count = e.type == 2   ? static_cast<uint32_t>(e.text.size() + 1)
                     : e.type == 5 ? static_cast<uint32_t>(e.values.size() / 2)
                                   : static_cast<uint32_t>(e.values.size());
    put16(field, e.tag);
    put16(field + 2, e.type);
    put32(field + 4, count);
    size_t size = e.type == 2 ? count : unit * e.values.size();
    size_t at = field + 8;
    // A value of up to 4 bytes sits in the entry itself. A longer one goes to the end of the file,
    // at an even offset as TIFF requires, and the entry holds that offset instead.
    if (size > 4) {
      if (out.size() % 2 != 0) out.push_back(0);
      at = out.size();
      put32(field + 8, static_cast<uint32_t>(at));
      out.resize(out.size() + size, 0);
    }
    if (e.type == 2) {
      // The closing zero needs no write of its own, because the space was filled with zeros when
      // it was added.
      std::copy(e.text.begin(), e.text.end(), out.begin() + static_cast<ptrdiff_t>(at));
    } else {
      for (size_t v = 0; v < e.values.size(); ++v) {
        // A lone SHORT takes the first two bytes of the four-byte field. Written as a big-endian
        // LONG, it would land in the last two and read as 0.
        if (unit == 2)
          put16(at + 2 * v, e.values[v]);
        else
          put32(at + 4 * v, e.values[v]);
      }
    }
    if (e.tag == 273) stripOffsetField = field + 8;
  }
  // All long values are placed by now, so the current end of the file is where the pixels go.
  put32(stripOffsetField, static_cast<uint32_t>(out.size()));
  // Row by row: 10 and 20 above, 30 and 40 below.
  out.insert(out.end(), {10, 20, 30, 40});
  return out;
}

TEST(ImageFileTiffExif, ReadsABigEndianFilesTagsAndCarriesThemIntoEveryFormat) {
  StartVips();
  TempFolder folder;
  auto input = folder / "camera.tif";
  WriteFile(input, BigEndianTiff({{270, 2, {}, "scanned by hand"}, {274, 3, {8}, ""}}));
  LoadedImage loaded = LoadImageFile(input);
  ASSERT_EQ(loaded.width, 2);
  // The lower right pixel is the last byte of the strip.
  EXPECT_EQ(loaded.raster->Sample(1, 1, 0), 40.0);
  // The input has no EXIF block, only entries in its main directory, so the loader must have built
  // a block from them.
  EXPECT_TRUE(Contains(loaded.metadata.exif, "scanned by hand"));
  EXPECT_EQ(ExifOrientation(loaded.metadata.exif), 8);

  // Into a little-endian TIFF file, which libvips writes, and the others.
  for (const char* name : {"out.tif", "out.jpg", "out.png", "out.webp"}) {
    auto output = folder / name;
    SaveImageFile(output, *loaded.raster, 150.0, loaded.metadata);
    LoadedImage back = LoadImageFile(output);
    EXPECT_TRUE(Contains(back.metadata.exif, "scanned by hand")) << name;
    EXPECT_EQ(ExifOrientation(back.metadata.exif), 8) << name;
    // The tag is read twice, by the host from the block and by libvips from the file, and the two
    // readings must agree.
    EXPECT_EQ(OrientationInFile(output), 8) << name;
    EXPECT_EQ(back.resolution, 150.0) << name;
  }
}

TEST(ImageFileTiffExif, DamagedBlockAddsNothingAndTheFileStaysReadable) {
  StartVips();
  TempFolder folder;
  auto raster = RasterOf(Kind::kRgb8, 8, 8);
  std::vector<uint8_t> block = ExifBlock(kDescription, kComment, kDatum, kOrientation);
  // Every offset in the block now points past its end.
  std::vector<uint8_t> damaged(block.begin(), block.begin() + 16);
  auto output = folder / "out.tif";
  ImageMetadata metadata;
  metadata.exif = damaged;
  // A block that cannot be followed must not stop the save. The pixels are written, and the
  // description, which lay beyond the cut, must not turn up.
  SaveImageFile(output, *raster, 72.0, metadata);
  LoadedImage back = LoadImageFile(output);
  EXPECT_EQ(back.width, 8);
  EXPECT_FALSE(Contains(back.metadata.exif, kDescription));
}

// An 8-bit CIELAB TIFF opens at its depth, resamples, and saves as 8-bit
// CIELAB again, sample for sample, with the colours it had (to the one unit
// of a and b that 8 bits keep).
TEST(ImageFile, EightBitLabTiffKeepsItsDepth) {
  StartVips();
  TempFolder folder;
  vips::VImage lab = Draw(Kind::kLab32, 16, 8);
  // Packed as LabQ, the image is written by libvips as an 8-bit CIELAB TIFF, which is the input
  // this test needs.
  lab.Lab2LabQ().tiffsave((folder / "lab8.tif").c_str());
  LoadedImage loaded = LoadImageFile(folder / "lab8.tif");
  EXPECT_EQ(loaded.mode, code::kModeLab);
  EXPECT_EQ(loaded.depth, 8);
  // LabQ keeps a pixel in four bytes, the fourth holding spare bits of the other three. The raster
  // must show three real bands, not those four.
  EXPECT_EQ(loaded.raster->Bands(), 3);

  SaveImageFile(folder / "again.tif", *loaded.raster, 72.0, loaded.metadata);
  vips::VImage first = vips::VImage::new_from_file((folder / "lab8.tif").c_str());
  vips::VImage again = vips::VImage::new_from_file((folder / "again.tif").c_str());
  // libvips opens 8-bit CIELAB as LabQ, so this coding shows that the second file has the same
  // form as the first.
  EXPECT_EQ(again.coding(), VIPS_CODING_LABQ);
  // Packed bytes cannot be subtracted in a meaningful way, so both are unpacked to float Lab
  // before the comparison.
  vips::VImage firstLab = first.LabQ2Lab();
  vips::VImage againLab = again.LabQ2Lab();
  EXPECT_EQ((firstLab - againLab).abs().max(), 0.0);
  for (int band = 0; band < 3; ++band) {
    // At column 9 of 16 and row 5 of 8 the drawing has L 56.25, a 12.5 and b 5.625. Eight bits
    // hold a and b in whole units, hence the tolerance of 1.
    EXPECT_NEAR(againLab.getpoint(9, 5)[size_t(band)], lab.getpoint(9, 5)[size_t(band)], 1.0)
        << band;
  }
  auto resized = loaded.raster->Resample(20, 5);
  EXPECT_EQ(resized->Width(), 20);
  SaveImageFile(folder / "resized.tif", *resized, 72.0, loaded.metadata);
  LoadedImage back = LoadImageFile(folder / "resized.tif");
  EXPECT_EQ(back.depth, 8);
  EXPECT_EQ(back.width, 20);
  // A flat area stays the colour it was.
  EXPECT_EQ(back.raster->Sample(10, 2, 0), resized->Image().getpoint(10, 2)[0]);
}

struct Resolution {
  // Pixels per metre in the first suite below, pixels per inch in the second. The expected value
  // is pixels per inch in both.
  double stored;
  double expected;
};

class PixelsPerMetre : public ::testing::TestWithParam<Resolution> {};

TEST_P(PixelsPerMetre, ReadsAsTheUserTypedIt) {
  // Exact equality is meant: a result such as 299.9994 would be shown to the user and written into
  // the next file.
  EXPECT_EQ(ResolutionFromPixelsPerMetre(GetParam().stored), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ImageFile, PixelsPerMetre,
                         ::testing::Values(Resolution{11811, 300}, Resolution{2834, 72},
                                           Resolution{2835, 72}, Resolution{2854, 72.5},
                                           Resolution{9469, 240.5}, Resolution{1000, 25.4},
                                           Resolution{3937, 100}, Resolution{11812, 300.02},
                                           Resolution{0, 72}, Resolution{-5, 72},
                                           Resolution{std::nan(""), 72}));

class PixelsPerInch : public ::testing::TestWithParam<Resolution> {};

TEST_P(PixelsPerInch, RoundsToThreeDecimals) {
  EXPECT_EQ(ResolutionFromPixelsPerInch(GetParam().stored), GetParam().expected);
}

// 72.0004 and 72.0006 lie on either side of the rounding step at three decimals. The tiny errors
// around 300 vanish, and zero, a negative value and infinity give 72.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, PixelsPerInch,
    ::testing::Values(Resolution{300.0000023, 300}, Resolution{299.99999, 300},
                      Resolution{72.0004, 72}, Resolution{72.0006, 72.001},
                      Resolution{240.5, 240.5}, Resolution{0, 72}, Resolution{-1, 72},
                      Resolution{std::numeric_limits<double>::infinity(), 72}));

// The same 4 x 4 image as a PNG without a pHYs chunk.
std::vector<uint8_t> PngWithoutResolution() {
  StartVips();
  // libvips writes a pHYs chunk here, so the file is made with one and the chunk is then cut out.
  VipsBlob* blob = (vips::VImage::black(4, 4) + 9).cast(VIPS_FORMAT_UCHAR).pngsave_buffer();
  size_t size = 0;
  const auto* data = static_cast<const uint8_t*>(vips_blob_get(blob, &size));
  std::vector<uint8_t> png(data, data + size);
  vips_area_unref(reinterpret_cast<VipsArea*>(blob));
  // Chunks after the signature: length, type, data, CRC.
  for (size_t at = 8; at + 12 <= png.size();) {
    // The length is big-endian and counts the data alone, not the other 12 bytes of the chunk: 4
    // for the length, 4 for the type and 4 for the CRC.
    uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                      (uint32_t{png[at + 2]} << 8) | png[at + 3];
    if (std::string(png.begin() + static_cast<ptrdiff_t>(at + 4),
                    png.begin() + static_cast<ptrdiff_t>(at + 8)) == "pHYs") {
      // The whole chunk goes, 12 + 9 = 21 bytes for a pHYs. Each CRC covers its own chunk, so the
      // others stay valid.
      png.erase(png.begin() + static_cast<ptrdiff_t>(at),
                png.begin() + static_cast<ptrdiff_t>(at + 12 + length));
      return png;
    }
    at += 12 + length;
  }
  // Returning the bytes unchanged would let a test pass without having tried a file that lacks the
  // chunk.
  throw std::runtime_error("libvips wrote no pHYs chunk");
}

// Each byte is widened before its shift. A plain byte would become a signed int, and shifted by 24
// it could run into the sign bit.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
         (uint32_t{bytes[at + 3]} << 24);
}

// A WebP file in the simple form, its image chunk alone: no EXIF block, so no
// resolution. (libvips always writes an EXIF block into WebP.)
std::vector<uint8_t> WebpWithoutMetadata(const vips::VImage& rgb) {
  void* data = nullptr;
  size_t size = 0;
  // libvips allocates the buffer and the caller must free it, which happens below as soon as the
  // bytes are copied.
  rgb.write_to_buffer(".webp", &data, &size);
  std::vector<uint8_t> webp(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  // The chunks start at 12, after "RIFF", the file's size and "WEBP". Each has 8 bytes of header,
  // which the condition makes sure are there.
  for (size_t at = 12; at + 8 <= webp.size();) {
    std::string type(webp.begin() + static_cast<ptrdiff_t>(at),
                     webp.begin() + static_cast<ptrdiff_t>(at + 4));
    size_t length = Le32(webp, at + 4);
    // A chunk of odd length is followed by one byte that its length does not count. Without it the
    // walk would be one byte off from there on: a length of 5 takes 14 bytes.
    size_t padded = 8 + length + (length % 2);
    // The chunk with the pixels is "VP8 " when lossy and "VP8L" when lossless. Others, such as a
    // profile or EXIF, are passed over and so left out of the result.
    if (type == "VP8 " || type == "VP8L") {
      std::vector<uint8_t> simple = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
      simple.insert(simple.end(), webp.begin() + static_cast<ptrdiff_t>(at),
                    webp.begin() + static_cast<ptrdiff_t>(at + padded));
      // RIFF states the size of what follows its first 8 bytes, so it is filled in, lowest byte
      // first, once the chunk has been added.
      auto riff = static_cast<uint32_t>(simple.size() - 8);
      for (size_t i = 0; i < 4; ++i) simple[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
      return simple;
    }
    at += padded;
  }
  throw std::runtime_error("no image chunk");
}

// A file states the nearest resolution its format stores, within its range,
// and reads back with exactly what StoredResolution says: 0.5 ppi stays 0.5
// (libvips wrote JPEG's and WebP's as 0.499), and a resolution below the
// range is its least, not a 0 that reads as 72.
TEST(ImageFile, TheResolutionWrittenIsTheNearestStoredAndReadsBackAsSaid) {
  StartVips();
  TempFolder folder;
  struct Case {
    const char* extension;
    double written;
    double stored;
  };
  // The rows take in each format's limits. PNG stores at least 1 pixel per metre, 0.0254 per inch,
  // which reads as 0.03. JPEG's density has 16 bits, so a million becomes 65535. The tiny values
  // come out as the format's least, not as 72.
  const Case cases[] = {
      {".jpg", 0.5, 0.5},      {".webp", 0.5, 0.5},     {".tif", 0.5, 0.5},
      {".png", 0.5, 0.5},      {".jpg", 1e-7, 0.001},   {".webp", 1e-300, 0.001},
      {".tif", 1e-7, 0.001},   {".png", 1e-300, 0.03},  {".jpg", 0.0014, 0.001},
      {".jpg", 72.5, 72.5},    {".png", 72.5, 72.5},    {".jpg", 300.0, 300.0},
      {".webp", 300.0, 300.0}, {".tif", 299.9999, 300}, {".jpg", 1e6, 65535.0},
  };
  const auto raster = RasterOf(Kind::kRgb8, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " at " + std::to_string(c.written));
    const auto path = folder / (std::string("r") + c.extension);
    // Three things must agree exactly: the value in the table, what StoredResolution says before
    // the save, and what opening the file gives.
    EXPECT_EQ(StoredResolution(path, c.written), c.stored);
    SaveImageFile(path, *raster, c.written, {});
    EXPECT_EQ(LoadImageFile(path).resolution, c.stored);
  }
}

// What phone cameras and the web bring: HEIC and AVIF through libheif, GIF
// through libnsgif, each opened as an RGB document of its pixels.
TEST(ImageFile, HeicAvifAndGifOpenAsTheirPixels) {
  StartVips();
  // One flat colour, so that a lossy codec with coarser colour than brightness has no edges to
  // blur. The three values differ, so swapped bands show.
  const std::vector<double> colour = {200, 30, 60};
  const vips::VImage flat =
      (vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3)) + colour)
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  TempFolder folder;
  struct Case {
    const char* name;
    const char* format;
    int tolerance;  // HEIC and AVIF are lossy
  };
  for (const Case& c :
       {Case{"in.heic", "HEIC", 4}, Case{"in.avif", "AVIF", 4}, Case{"in.gif", "GIF", 0}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = folder / c.name;
    // What makes the file AVIF is AV1 compression inside the HEIF container, so it is asked for by
    // name. The other two are written by extension.
    if (std::string(c.format) == "AVIF") {
      flat.heifsave(path.c_str(), vips::VImage::option()->set("compression", "av1"));
    } else {
      flat.write_to_file(path.c_str());
    }
    const LoadedImage image = LoadImageFile(path);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    EXPECT_EQ(image.mode, code::kModeRGB);
    EXPECT_EQ(image.depth, 8);
    ASSERT_TRUE(image.raster);
    const auto bytes = image.raster->Bytes();
    // The count comes from the loaded image, because the test allows an alpha band beside the
    // three colours.
    const size_t bands = static_cast<size_t>(image.bands);
    ASSERT_EQ(bytes.size(), 40u * 30u * bands);
    for (size_t band = 0; band < 3; ++band) {
      // The first pixel and the last are checked, so a decode that stops early shows. With 3 bands
      // there are 3600 bytes, and the last pixel starts at 3597.
      EXPECT_NEAR(static_cast<double>(bytes[band]), colour[band], c.tolerance) << band;
      EXPECT_NEAR(static_cast<double>(bytes[bytes.size() - bands + band]), colour[band],
                  c.tolerance)
          << band;
    }
  }
}

TEST(ImageFile, FileWithoutAResolutionOpensAt72) {
  StartVips();
  TempFolder folder;
  WriteFile(folder / "plain.png", PngWithoutResolution());
  WriteFile(folder / "plain.tif", BigEndianTiff({}));
  // libvips counts in pixels per millimetre, so this states 300 per inch. If the WebP or JPEG file
  // made from it still carried a resolution, it would open at 300 and not at 72.
  vips::VImage rgb =
      Draw(Kind::kRgb8, 8, 8)
          .copy(vips::VImage::option()->set("xres", 300 / 25.4)->set("yres", 300 / 25.4));
  WriteFile(folder / "plain.webp", WebpWithoutMetadata(rgb));
  // Stripped, a JPEG file states no density.
  rgb.jpegsave((folder / "plain.jpg").c_str(), vips::VImage::option()->set("strip", true));
  for (const char* name : {"plain.png", "plain.tif", "plain.webp", "plain.jpg"}) {
    EXPECT_EQ(LoadImageFile(folder / name).resolution, 72.0) << name;
  }
}

TEST(ImageFile, ResolutionStatedInCentimetresReadsInInches) {
  // Tags 282 and 283 are the two resolutions, here the rational 40/1, and 296 is their unit, where
  // 3 means centimetres.
  TempFolder folder;
  // 40 pixels per centimetre: 101.6 pixels per inch.
  WriteFile(folder / "cm.tif",
            BigEndianTiff({{282, 5, {40, 1}, ""}, {283, 5, {40, 1}, ""}, {296, 3, {3}, ""}}));
  EXPECT_EQ(LoadImageFile(folder / "cm.tif").resolution, 101.6);
}

// A small image in a file of the given type, with noise so that it does not
// compress to nothing.
std::vector<uint8_t> Encoded(const char* suffix, int width, int height) {
  StartVips();
  // Three separate noise images, so the bands differ as well and the encoder cannot gain from
  // their likeness.
  vips::VImage noise =
      vips::VImage::bandjoin({vips::VImage::gaussnoise(width, height),
                              vips::VImage::gaussnoise(width, height),
                              vips::VImage::gaussnoise(width, height)})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  void* data = nullptr;
  size_t size = 0;
  // The suffix alone picks the encoder. The buffer that comes back belongs to the caller and is
  // freed after the copy.
  noise.write_to_buffer(suffix, &data, &size);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes) {
  // Keeps the first three fifths, 600 bytes of 1000. The signature at the start survives, so the
  // type is still recognised and the fault lies in what follows.
  bytes.resize(bytes.size() * 3 / 5);
  return bytes;
}

// The checksum PNG puts after each chunk: it starts from all ones, takes the bits lowest first and
// is inverted at the end.
uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Subtracting the lowest bit from 0 gives all ones when it is set and 0 when it is not. The
    // polynomial is thus applied or skipped without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header claims the given size; its data is for 16 x 16, so it
// can only be refused before decoding, never decoded.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = Encoded(".png", 16, 16);
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // IHDR is the first chunk: type at 12, width at 16, height at 20, CRC at 29.
  put32(16, width);
  put32(20, height);
  // The CRC covers the 4 bytes of the type and the 13 of the header's data, 17 from offset 12. It
  // comes after both sizes are set: with a stale one the file would count as damaged, not as too
  // large.
  put32(29, Crc32(png.data() + 12, 17));
  return png;
}

// A JPEG whose frame header claims the given size.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg = Encoded(".jpg", 16, 16);
  // Starts after the two bytes that open a JPEG and looks for the frame header, baseline (0xC0) or
  // progressive (0xC2). The bound keeps the last byte written, at + 8, inside the file.
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      // After the marker come a 2-byte length and 1 byte of precision, then the height and only
      // then the width, high byte first.
      jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[at + 6] = static_cast<uint8_t>(height);
      jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[at + 8] = static_cast<uint8_t>(width);
      return jpeg;
    }
  }
  throw std::runtime_error("no frame header");
}

// A JPEG whose entropy-coded data has a run of 0xFF bytes in it: libjpeg
// decodes it with a warning and made-up pixels.
std::vector<uint8_t> JpegWithCorruptData() {
  std::vector<uint8_t> jpeg = Encoded(".jpg", 256, 256);
  for (size_t at = 2; at + 1 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) {
      // The distance of 64 bytes clears the scan header, so the damage falls on coded pixels.
      // Damage to the header itself would be a different error.
      const size_t from = at + 64;
      // Too little data for the run ends the search, and the throw below reports it, so no
      // undamaged file is handed to the test.
      if (from + 200 >= jpeg.size()) break;
      std::fill(jpeg.begin() + static_cast<std::ptrdiff_t>(from),
                jpeg.begin() + static_cast<std::ptrdiff_t>(from + 200), 0xFF);
      return jpeg;
    }
  }
  throw std::runtime_error("no scan header");
}

struct Refused {
  const char* name;
  // A function, not the bytes themselves: the file is made while the test runs, after StartVips,
  // and not while the table is being built.
  std::vector<uint8_t> (*bytes)();
  // A part of the message that must appear. The test also looks for the file's path.
  const char* message;
};

class ImageFileOpenRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(ImageFileOpenRefusal, SaysWhy) {
  StartVips();
  const Refused& c = GetParam();
  TempFolder folder;
  // The name ends in .png whatever the bytes are, so a message that speaks of a JPEG shows that
  // the type was taken from the contents.
  auto path = folder / "input.png";
  WriteFile(path, c.bytes());
  std::vector<uint8_t> before = ReadFile(path);
  try {
    LoadImageFile(path);
    // FAIL records the failure and returns. It throws nothing, so the catch below sees the
    // loader's errors alone.
    FAIL() << "opened";
  } catch (const ImageFileError& error) {
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
  // A refused file must stay as it was, and the listing shows that nothing was put beside it.
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"input.png"});
}

// libvips's own format is written to a real file here. The bytes are read before the folder goes
// out of scope.
std::vector<uint8_t> VipsNativeFile() {
  TempFolder folder;
  (vips::VImage::black(8, 8) + 1).cast(VIPS_FORMAT_UCHAR).vipssave((folder / "x.v").c_str());
  return ReadFile(folder / "x.v");
}

// The size cases go just past a limit or far beyond it: one more than the largest dimension, 30000
// x 30000 for 900 million pixels, and 65000 x 65000, which JPEG's 16-bit sizes can still state.
// For PNG the last legal size is 2147483647, so 0x80000000 is the first one above it.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, ImageFileOpenRefusal,
    ::testing::Values(
        Refused{"TruncatedPng", [] { return Truncated(Encoded(".png", 256, 256)); },
                "damaged or truncated PNG"},
        Refused{"TruncatedJpeg", [] { return Truncated(Encoded(".jpg", 256, 256)); },
                "damaged or truncated JPEG"},
        Refused{"CorruptJpegData", JpegWithCorruptData, "damaged or truncated JPEG"},
        Refused{"TruncatedTiff", [] { return Truncated(Encoded(".tif", 256, 256)); }, "damaged"},
        Refused{"TruncatedWebp", [] { return Truncated(Encoded(".webp", 256, 256)); }, "damaged"},
        Refused{"Text",
                [] {
                  return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'};
                },
                "is not a PNG, JPEG, TIFF, WebP, HEIC, AVIF or GIF image"},
        Refused{"Empty", [] { return std::vector<uint8_t>{}; },
                "is not a PNG, JPEG, TIFF, WebP, HEIC, AVIF or GIF image"},
        // Formats libvips reads, but not with the loaders let through.
        // A JPEG XL codestream's signature (libvips may not write one here).
        Refused{"JpegXl", [] { return std::vector<uint8_t>{0xff, 0x0a, 0xfa, 0x7f, 0x01, 0x90}; },
                "is a JPEG XL file, which is not read here: libvips marks its JPEG XL loader "
                "untrusted"},
        Refused{"Ppm", [] { return Encoded(".ppm", 8, 8); },
                "is not a PNG, JPEG, TIFF, WebP, HEIC, AVIF or GIF image"},
        Refused{"VipsNative", VipsNativeFile,
                "is not a PNG, JPEG, TIFF, WebP, HEIC, AVIF or GIF image"},
        Refused{"WiderThanAnyDocument", [] { return PngClaiming(kMaxDimension + 1, 1); },
                "the largest image that opens"},
        Refused{"MorePixelsThanTheLimit", [] { return PngClaiming(30000, 30000); },
                "the largest image that opens"},
        Refused{"JpegWithMorePixelsThanTheLimit", [] { return JpegClaiming(65000, 65000); },
                "the largest image that opens"},
        // libpng refuses these headers without a word that reaches libvips's
        // message: the cause is the host's own.
        Refused{"PngWidthZero", [] { return PngClaiming(0, 16); },
                "its header states a width of 0 pixels; a PNG image is 1 to 2147483647"},
        Refused{"PngHeightZero", [] { return PngClaiming(16, 0); },
                "its header states a height of 0 pixels"},
        Refused{"PngWidthTwoToThe31", [] { return PngClaiming(0x80000000u, 16); },
                "its header states a width of 2147483648 pixels"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ImageFile, OpeningWhatIsNotAFileSaysWhy) {
  TempFolder folder;
  // A folder with an image's extension: the name must not be enough to take it for a file.
  std::filesystem::create_directory(folder / "sub.png");
  // Opening a pipe for reading waits until someone writes to it. The test can finish only if the
  // loader looks at what the path is before it opens it that way.
  ASSERT_EQ(mkfifo((folder / "pipe.png").c_str(), 0600), 0);
  // The inner catch checks the message and throws the error on, so that the outer macro can still
  // check its type. If nothing is thrown, the macro fails.
  EXPECT_THROW(
      {
        try {
          LoadImageFile(folder / "missing.png");
        } catch (const ImageFileError& error) {
          EXPECT_NE(std::string(error.what()).find("no such file"), std::string::npos);
          throw;
        }
      },
      ImageFileError);
  EXPECT_THROW(
      {
        try {
          LoadImageFile(folder / "sub.png");
        } catch (const ImageFileError& error) {
          EXPECT_NE(std::string(error.what()).find("is not a file"), std::string::npos);
          throw;
        }
      },
      ImageFileError);
  EXPECT_THROW(LoadImageFile(folder / "pipe.png"), ImageFileError);
}

struct SaveRefused {
  const char* name;
  // Relative to the test's folder, so a row can also name a folder that does not exist.
  const char* file;
  Kind kind;
  const char* message;
};

class ImageFileSaveRefusal : public ::testing::TestWithParam<SaveRefused> {};

TEST_P(ImageFileSaveRefusal, LeavesNothingBehind) {
  const SaveRefused& c = GetParam();
  TempFolder folder;
  auto raster = RasterOf(c.kind, 8, 8);
  try {
    // The options are the defaults, which allow no loss: no flattening and no lower depth.
    SaveImageFile(folder / c.file, *raster, 72.0, {});
    FAIL() << "saved";
  } catch (const ImageFileError& error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
  // Neither the target nor a temporary file may remain, whatever the stage at which the save was
  // refused.
  EXPECT_TRUE(folder.Listing().empty());
}

// The upper-case "out.JPG" must get as far as the complaint about its depth, which shows that the
// case of an extension does not matter. The last three rows could be saved with a loss, and their
// messages must name the option that allows it.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, ImageFileSaveRefusal,
    ::testing::Values(
        SaveRefused{"UnknownExtension", "out.bmp", Kind::kRgb8, "unknown file type"},
        SaveRefused{"NoExtension", "out", Kind::kRgb8, "unknown file type"},
        SaveRefused{"MissingFolder", "missing/out.png", Kind::kRgb8, "does not exist"},
        SaveRefused{"CmykAsPng", "out.png", Kind::kCmyk8, "a CMYK document cannot be saved as PNG"},
        SaveRefused{"CmykAsWebp", "out.webp", Kind::kCmyk8,
                    "a CMYK document cannot be saved as WebP"},
        SaveRefused{"LabAsJpeg", "out.jpg", Kind::kLab16, "a Lab document cannot be saved as JPEG"},
        SaveRefused{"FloatAsPng", "out.png", Kind::kRgb32,
                    "a 32-bit document cannot be saved as PNG"},
        SaveRefused{"FloatAsJpeg", "out.JPG", Kind::kRgb32,
                    "a 32-bit document cannot be saved as JPEG"},
        SaveRefused{"AlphaAsJpeg", "out.jpg", Kind::kRgba8, "--flatten"},
        SaveRefused{"SixteenBitsAsJpeg", "out.jpg", Kind::kRgb16, "--depth 8"},
        SaveRefused{"SixteenBitsAsWebp", "out.webp", Kind::kGray16, "--depth 8"}),
    [](const auto& test) { return std::string(test.param.name); });

// What a save would refuse is refused before it: by the check a caller makes
// before the steps, and by the save itself, which leaves nothing behind.
TEST(ImageFile, LossesAreRefusedUnlessAllowed) {
  TempFolder folder;
  // With alpha, 16 bits and three pages, saving this as JPEG would lose three things, and each has
  // its own option.
  auto raster = RasterOf(Kind::kRgba16, 8, 8);
  ImageMetadata pages;
  pages.pages = 3;
  // Gives the message of the check, or an empty string where the check lets the save through.
  // After a refusal the save is tried as well and must refuse too. After a pass nothing is
  // written.
  auto refused = [&](const char* name, const ImageMetadata& metadata, const SaveOptions& options) {
    try {
      // The mode, depth and alpha are given by hand and must describe the raster above, or the
      // check and the save would judge different documents.
      CheckSaveImageFile(folder / name, code::kModeRGB, 16, true, metadata, options);
      return std::string();
    } catch (const ImageFileError& error) {
      EXPECT_THROW(SaveImageFile(folder / name, *raster, 72.0, metadata, options), ImageFileError);
      return std::string(error.what());
    }
  };
  SaveOptions none;
  SaveOptions all;
  all.flatten = true;
  all.depth = 8;
  all.firstPage = true;
  // Each of these three takes one permission away from the full set, so the message can only be
  // about that one loss.
  SaveOptions noPages = all;
  noPages.firstPage = false;
  SaveOptions noDepth = all;
  noDepth.depth = 0;
  SaveOptions noFlatten = all;
  noFlatten.flatten = false;
  // TIFF holds the alpha and the 16 bits, so the pages are the one thing to complain of. Without
  // them, TIFF and PNG below have nothing to refuse.
  EXPECT_NE(refused("a.tif", pages, none).find("--first-page"), std::string::npos);
  EXPECT_NE(refused("a.jpg", pages, noPages).find("the image had 3 pages"), std::string::npos);
  EXPECT_NE(refused("a.jpg", pages, noDepth).find("--depth 8"), std::string::npos);
  EXPECT_NE(refused("a.jpg", pages, noFlatten).find("--flatten"), std::string::npos);
  EXPECT_EQ(refused("a.tif", {}, none), "");
  EXPECT_EQ(refused("a.png", {}, none), "");
  // Looked at before the first save that is meant to succeed: so far there have been checks and
  // refused saves, and none may have made a file.
  EXPECT_TRUE(folder.Listing().empty());
  EXPECT_EQ(refused("a.jpg", pages, all), "");
  SaveImageFile(folder / "a.jpg", *raster, 72.0, pages, all);
  LoadedImage back = LoadImageFile(folder / "a.jpg");
  EXPECT_EQ(back.depth, 8);
  EXPECT_FALSE(back.hasAlpha);

  SaveOptions bad;
  // The range is checked whatever the format, so even a PNG save refuses a quality of 0.
  bad.quality = 0;
  EXPECT_NE(refused("a.png", {}, bad).find("quality must be 1 to 100"), std::string::npos);
  bad = {};
  bad.tiffCompression = TiffCompression::kNone;
  // A deflate level together with no compression contradicts itself and is refused, not silently
  // ignored.
  bad.tiffLevel = 5;
  EXPECT_NE(refused("a.tif", {}, bad).find("applies to deflate"), std::string::npos);
}

// What each format keeps of a file's metadata, and what a save strips.
TEST(ImageFileMetadata, KeptUpdatedAndStrippedInEveryFormat) {
  TempFolder folder;
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>tervane-xmp</x:xmpmeta>";
  ImageMetadata metadata;
  metadata.exif = ExifBlock(kDescription, kComment, kDatum, kOrientation);
  metadata.xmp.assign(xmp.begin(), xmp.end());
  metadata.iccProfile = Profile("srgb");
  auto raster = RasterOf(Kind::kRgb8, 64, 48);
  for (const char* extension : {".png", ".jpg", ".tif", ".webp"}) {
    SCOPED_TRACE(extension);
    auto kept = folder / (std::string("kept") + extension);
    SaveImageFile(kept, *raster, 300.0, metadata);
    LoadedImage back = LoadImageFile(kept);
    EXPECT_TRUE(Contains(back.metadata.xmp, "tervane-xmp"));
    EXPECT_TRUE(Contains(back.metadata.exif, kDatum));
    EXPECT_EQ(back.metadata.iccProfile, metadata.iccProfile);
    // The EXIF block was made from an image of 8 x 8, so 64 x 48 can only come from the save
    // writing the real size into it.
    EXPECT_EQ(ExifPixelSize(back.metadata.exif), (std::pair<int64_t, int64_t>{64, 48}));

    // Stripped again after a resample: the sizes follow the pixels.
    SaveOptions gps;
    // The groups are bits and can be combined. The map datum and the XMP go, while the comment in
    // the same EXIF block has to stay.
    gps.strip = kMetadataGps | kMetadataXmp;
    auto smaller = folder / (std::string("gps") + extension);
    // Uses what was just read back, not the first metadata, so this is a second save of the same
    // blocks.
    SaveImageFile(smaller, *back.raster->Resample(40, 30), 300.0, back.metadata, gps);
    LoadedImage noGps = LoadImageFile(smaller);
    EXPECT_TRUE(Contains(noGps.metadata.exif, kComment));
    EXPECT_FALSE(Contains(noGps.metadata.exif, kDatum));
    EXPECT_TRUE(noGps.metadata.xmp.empty());
    EXPECT_EQ(ExifPixelSize(noGps.metadata.exif), (std::pair<int64_t, int64_t>{40, 30}));
    // Taking a directory out means rewriting the block, and the orientation in its first directory
    // must come through that.
    EXPECT_EQ(ExifOrientation(noGps.metadata.exif), kOrientation);
    EXPECT_EQ(OrientationInFile(smaller), kOrientation);

    SaveOptions all;
    all.strip = kMetadataAll;
    auto bare = folder / (std::string("bare") + extension);
    SaveImageFile(bare, *raster, 300.0, metadata, all);
    // libvips makes a block of its own for the resolution and size where the
    // format has no other place for them; nothing of the file's is left.
    LoadedImage none = LoadImageFile(bare);
    EXPECT_FALSE(Contains(none.metadata.exif, kDescription));
    EXPECT_FALSE(Contains(none.metadata.exif, kComment));
    EXPECT_FALSE(Contains(none.metadata.exif, kDatum));
    EXPECT_TRUE(none.metadata.xmp.empty());
    EXPECT_TRUE(none.metadata.iccProfile.empty());
    // The resolution belongs to the document, not to its metadata, so stripping everything leaves
    // it in place.
    EXPECT_EQ(none.resolution, 300.0);
  }
}

// IPTC goes back into the formats that have a place for it, and from one of
// them into the other.
TEST(ImageFileMetadata, IptcKeptInJpegAndTiff) {
  TempFolder folder;
  std::vector<uint8_t> iptc = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04,  // record version
                               0x1c, 0x02, 0x78, 0x00, 0x0c};             // caption
  // These 12 characters are the length 0x0c that ends the record's header above. A longer or
  // shorter text needs another length there.
  const std::string caption = "tervane-iptc";
  iptc.insert(iptc.end(), caption.begin(), caption.end());
  ImageMetadata metadata;
  metadata.iptc = iptc;
  for (const char* extension : {".jpg", ".tif"}) {
    SCOPED_TRACE(extension);
    auto path = folder / (std::string("iptc") + extension);
    SaveImageFile(path, *RasterOf(Kind::kRgb8, 16, 16), 72.0, metadata);
    EXPECT_TRUE(Contains(LoadImageFile(path).metadata.iptc, caption));
    SaveOptions strip;
    strip.strip = kMetadataIptc;
    // Written over the file just checked, with the same metadata, so the strip option is the one
    // difference.
    SaveImageFile(path, *RasterOf(Kind::kRgb8, 16, 16), 72.0, metadata, strip);
    EXPECT_FALSE(Contains(LoadImageFile(path).metadata.iptc, caption));
  }
  SaveImageFile(folder / "from.jpg", *RasterOf(Kind::kRgb8, 16, 16), 72.0, metadata);
  LoadedImage jpeg = LoadImageFile(folder / "from.jpg");
  // The JPEG segment wraps the records in a header of its own. The loader must hand back the bare
  // records, or the TIFF would receive the wrapper too.
  EXPECT_EQ(jpeg.metadata.iptc, iptc);
  SaveImageFile(folder / "to.tif", *jpeg.raster, 72.0, jpeg.metadata);
  LoadedImage tiff = LoadImageFile(folder / "to.tif");
  // An exact match is possible because the records are 24 bytes, a whole number of 32-bit words,
  // and TIFF needs no padding for them.
  EXPECT_EQ(tiff.metadata.iptc, iptc);
}

// Every block is kept whole or left out and named, never dropped without a
// word: a JPEG segment holds 64 KB (XMP, EXIF, IPTC over it are left out),
// the WebP writer 64 KB of EXIF, PNG and WebP no IPTC, and a TIFF written by
// libvips (LZW) no IPTC.
TEST(ImageFileMetadata, WhatAFormatCannotHoldIsLeftOutAndNamedTheRestKept) {
  StartVips();
  TempFolder folder;
  // Records of whole words: TIFF keeps them as LONGs.
  const std::string caption = "tervane-iptc-01";
  std::vector<uint8_t> smallIptc = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00,
                                    0x04, 0x1c, 0x02, 0x78, 0x00, 0x10};
  smallIptc.insert(smallIptc.end(), caption.begin(), caption.end());
  // The sixteenth character, matching the length 0x10 in the header: 12 bytes of headers and 16 of
  // text.
  smallIptc.push_back('!');  // 28 bytes
  std::vector<uint8_t> largeIptc = smallIptc;
  // Each turn adds a record of 5 + 15 = 20 bytes, so the block ends at 100028 bytes, well over 64
  // KB and still whole 32-bit words.
  for (int i = 0; i < 5000; ++i) {
    largeIptc.insert(largeIptc.end(), {0x1c, 0x02, 0x78, 0x00, 0x0f});
    largeIptc.insert(largeIptc.end(), caption.begin(), caption.end());
  }
  // The text to look for stands behind 200000 spaces, so a packet cut at 64 KB would not hold it.
  const std::string xmpText = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(200000, ' ') +
                              "<!-- tervane-xmp --></x:xmpmeta>";
  const std::vector<uint8_t> largeXmp(xmpText.begin(), xmpText.end());
  std::vector<uint8_t> largeExif = ExifBlock(kDescription, kComment, kDatum, 1);
  // Zeros after the real directories bring the block over 65536 bytes without changing what it
  // says.
  largeExif.resize(70000, 0);

  ImageMetadata large;
  large.exif = largeExif;
  large.xmp = largeXmp;
  large.iptc = largeIptc;
  ImageMetadata small;
  small.exif = ExifBlock(kDescription, kComment, kDatum, 1);
  // The opening tag has 36 characters and four spaces follow, so with the ending below this makes
  // 44 bytes. The test compares it as bytes.
  small.xmp = std::vector<uint8_t>(xmpText.begin(), xmpText.begin() + 40);
  small.xmp.insert(small.xmp.end(), {'<', '/', 'x', '>'});
  small.iptc = smallIptc;
  SaveOptions lzw;
  lzw.tiffCompression = TiffCompression::kLzw;

  struct Case {
    const char* name;
    // A reference, so the large blocks are not copied for each row. Both objects it can name live
    // until the test ends.
    const ImageMetadata& metadata;
    SaveOptions options;
    // The groups that must be named, as bits. 0 means that the file keeps everything.
    uint32_t leftOut;
  };
  const Case cases[] = {
      {"large.jpg", large, {}, kMetadataExif | kMetadataXmp | kMetadataIptc},
      {"large.webp", large, {}, kMetadataExif | kMetadataIptc},
      {"large.png", large, {}, kMetadataIptc},
      {"large.tif", large, {}, 0},
      {"small.jpg", small, {}, 0},
      {"small.webp", small, {}, kMetadataIptc},
      {"small.png", small, {}, kMetadataIptc},
      {"small.tif", small, {}, 0},
      {"lzw.tif", small, lzw, kMetadataIptc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    uint32_t named = 0;
    // Asked before the save with the same settings, as a caller would do to warn the user.
    for (const BlockLeftOut& left : BlocksLeftOut(path, code::kModeRGB, 8, c.metadata, c.options)) {
      named |= left.group;
      EXPECT_NE(left.text.find(" left out: "), std::string::npos) << left.text;
      if (left.group == kMetadataIptc) {
        EXPECT_NE(left.text.find("the IPTC records ("), std::string::npos) << left.text;
      }
    }
    // Equality works both ways: a group missing from the answer fails, and so does one named
    // without need.
    EXPECT_EQ(named, c.leftOut);
    SaveImageFile(path, *RasterOf(Kind::kRgb8, 16, 16), 72.0, c.metadata, c.options);
    const ImageMetadata back = LoadImageFile(path).metadata;
    const bool exif = (c.leftOut & kMetadataExif) == 0;
    EXPECT_EQ(Contains(back.exif, kDescription), exif);
    // PNG keeps the block as it is, large or not.
    if (exif && path.extension() == ".png") {
      EXPECT_EQ(back.exif.size(), c.metadata.exif.size());
    }
    // Compares two truths: the block comes back whole exactly when it was not named as left out.
    // The IPTC line works the same way.
    EXPECT_EQ(back.xmp == c.metadata.xmp, (c.leftOut & kMetadataXmp) == 0);
    EXPECT_EQ(back.iptc == c.metadata.iptc, (c.leftOut & kMetadataIptc) == 0);
    if ((c.leftOut & kMetadataXmp) != 0) {
      // Left out means gone. A shortened packet would differ from the original and pass the line
      // above, but not this one.
      EXPECT_TRUE(back.xmp.empty());
    }
    if ((c.leftOut & kMetadataIptc) != 0) {
      EXPECT_TRUE(back.iptc.empty());
    }
  }
}

// Orientation applied: the pixels turn as the tag says and the tag becomes 1.
// A profile's description read from its 'desc' tag, and nothing from a
// profile cut short anywhere.
TEST(ImageFileMetadata, IccDescriptionReadsTheDescTagSafely) {
  const std::vector<uint8_t> srgb = SrgbProfile();
  const std::optional<std::string> description = IccDescription(srgb);
  // An assertion, because the lines below read the value and cannot go on without it.
  ASSERT_TRUE(description);
  EXPECT_NE(description->find("sRGB"), std::string::npos) << *description;
  EXPECT_TRUE(IsSrgbProfile(srgb));
  // Steps of 7 against fields of 4 bytes make the cuts fall at each position within a field, not
  // just at its edges.
  for (size_t size = 0; size < srgb.size(); size += 7) {
    const std::vector<uint8_t> cut(srgb.begin(), srgb.begin() + static_cast<ptrdiff_t>(size));
    const std::optional<std::string> got = IccDescription(cut);
    // A cut behind the tag still leaves the description readable. That is accepted as long as it
    // is the whole text and not a part of it.
    if (got) {
      EXPECT_EQ(*got, *description) << size;
    }
  }
  EXPECT_FALSE(IsSrgbProfile({}));
  // With all bytes 0xFF each offset, length and count is as large as it can be, so a sum of two of
  // them could overflow.
  EXPECT_FALSE(IccDescription(std::vector<uint8_t>(200, 0xFF)));
}

TEST(ImageFileMetadata, ApplyOrientationTurnsThePixels) {
  StartVips();
  // Six by four, so that a quarter turn shows in the size and not in the pixels alone.
  vips::VImage base = Draw(Kind::kRgb8, 6, 4);
  struct Case {
    int orientation;
    vips::VImage expected;
  };
  // Orientations 5 to 8 swap width and height. For 6 the picture turns clockwise, so the stored
  // top left pixel ends at the top right, column 3 of the 4 x 6 result. For 5 a flip after that
  // turn brings it back to the top left.
  const std::vector<Case> cases = {
      {1, base},
      {2, base.fliphor()},
      {3, base.rot180()},
      {4, base.flipver()},
      {5, base.rot90().fliphor()},
      {6, base.rot90()},
      {7, base.rot90().flipver()},
      {8, base.rot270()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    LoadedImage image;
    // Filled in by hand in place of a load: the raster, the sizes and the block must describe the
    // same 6 x 4 image.
    image.raster = VipsRaster::FromImage(base, false);
    image.width = 6;
    image.height = 4;
    image.metadata.exif = ExifBlock(kDescription, kComment, kDatum, c.orientation);
    LoadedImage turned = ApplyOrientation(image);
    EXPECT_EQ(turned.width, c.expected.width());
    EXPECT_EQ(turned.height, c.expected.height());
    EXPECT_EQ(ExifOrientation(turned.metadata.exif), 1);
    // libvips widens to a signed format when it subtracts, so a negative difference does not wrap
    // and abs sees it.
    EXPECT_EQ((turned.raster->Image() - c.expected).abs().max(), 0.0);
  }
}

// An EXIF block whose only entry is its orientation, stored as `type`
// (3 SHORT, 4 LONG) with `count` values of `orientation`; values that do not
// fit in the entry follow it.
std::vector<uint8_t> OrientationBlock(uint16_t type, uint32_t count, uint32_t orientation) {
  // Six bytes of "Exif", then a little-endian TIFF header with the directory at 8 and that
  // directory's count of 1. The entry follows, low byte first.
  std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
  auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) block.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const int size = type == 3 ? 2 : 4;
  put(274, 2);
  put(type, 2);
  put(count, 4);
  std::vector<uint8_t> values;
  for (uint32_t i = 0; i < count; ++i) {
    for (int b = 0; b < size; ++b) values.push_back(static_cast<uint8_t>(orientation >> (8 * b)));
  }
  // One or two SHORTs or one LONG fit in the entry's four bytes. Three SHORTs take 6 and two LONGs
  // 8, so those are stored behind the directory.
  if (values.size() <= 4) {
    values.resize(4, 0);
    block.insert(block.end(), values.begin(), values.end());
    put(0, 4);
  } else {
    // 8 bytes of header, 2 of count, 12 of entry and 4 of next offset make 26. It counts from the
    // "II", so in the block itself the values start at byte 32.
    put(26, 4);  // after the entry and the next offset
    put(0, 4);
    block.insert(block.end(), values.begin(), values.end());
  }
  return block;
}

// However the orientation is stored, the one reading of it turns the
// pixels, and what is turned is saved upright: the tag says 1 to every
// reader, ours and libvips's, in every format.
TEST(ImageFileMetadata, AnOrientationStoredAnyWayIsTurnedOnceAndWrittenUpright) {
  StartVips();
  TempFolder folder;
  const vips::VImage base = Draw(Kind::kRgb8, 6, 4);
  struct Case {
    const char* name;
    uint16_t type;
    uint32_t count;
  };
  // The rows cover both integer types and both places a value can be held, in the entry and behind
  // it.
  const Case cases[] = {
      {"one SHORT", 3, 1}, {"two SHORTs", 3, 2}, {"three SHORTs, held after the entry", 3, 3},
      {"one LONG", 4, 1},  {"two LONGs", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedImage image;
    image.raster = VipsRaster::FromImage(base, false);
    image.width = 6;
    image.height = 4;
    image.metadata.exif = OrientationBlock(c.type, c.count, 6);
    // An assertion first: if the tag were not read as 6, nothing below would be turned and the
    // later failures would mislead.
    ASSERT_EQ(ExifOrientation(image.metadata.exif), 6);
    const LoadedImage turned = ApplyOrientation(image);
    EXPECT_EQ(turned.width, 4);
    EXPECT_EQ(turned.height, 6);
    EXPECT_EQ((turned.raster->Image() - base.rot90()).abs().max(), 0.0);
    // Looks at the number stored in the block itself, so a leftover 6 cannot hide behind a reader
    // that tolerates it.
    EXPECT_EQ(ExifStoredOrientation(turned.metadata.exif), 1u);
    for (const char* name : {"upright.jpg", "upright.png", "upright.tif", "upright.webp"}) {
      SCOPED_TRACE(name);
      SaveImageFile(folder / name, *turned.raster, 72.0, turned.metadata);
      EXPECT_EQ(ExifOrientation(LoadImageFile(folder / name).metadata.exif), 1);
      // If a 6 were still anywhere in the file, another program would turn the pixels a second
      // time.
      EXPECT_EQ(OrientationInFile(folder / name), 1);
    }
  }
}

// A TIFF file's Orientation entry set to `type`, `count` and `value` (the
// first value of the entry; a second one repeats it).
void SetTiffOrientation(const std::filesystem::path& path, uint16_t type, uint32_t count,
                        uint16_t value) {
  std::vector<uint8_t> tiff = ReadFile(path);
  // The edits below write the low byte first, which is right only for a file marked "II".
  ASSERT_TRUE(tiff[0] == 'I' && tiff[1] == 'I');
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(tiff[at] | (tiff[at + 1] << 8)); };
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      tiff[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The offset of the first directory is the 4-byte number at byte 4, put together here from two
  // halves.
  const size_t first = u16(4) | (size_t{u16(6)} << 16);
  for (size_t i = 0; i < u16(first); ++i) {
    const size_t entry = first + 2 + 12 * i;
    if (u16(entry) != 274) continue;
    put(entry + 2, type, 2);
    put(entry + 4, count, 4);
    put(entry + 8, value, 2);
    // The second half of the entry's field: a copy of the value when two are claimed, otherwise 0,
    // so that a lone value is followed by zeros.
    put(entry + 10, count > 1 ? value : 0, 2);
    // Bytes were replaced in place and none were added, so the offsets elsewhere in the file still
    // hold.
    WriteFile(path, tiff);
    return;
  }
  FAIL() << "no Orientation entry";
}

// libtiff refuses an Orientation of 9, or of two values, and reads the
// pixels on: the file opens. A value outside the eight is ignored (the
// pixels taken upright as stored) and written as 1; two SHORTs are read as
// their first, as every reader here reads the tag.
TEST(ImageFileMetadata, ATiffWithAnOrientationLibtiffRefusesOpensAndIsWrittenUpright) {
  StartVips();
  TempFolder folder;
  ImageMetadata metadata;
  metadata.exif = ExifBlock(kDescription, kComment, kDatum, 6);
  struct Case {
    const char* name;
    uint32_t count;
    uint16_t value;
    std::optional<int> read;
  };
  const Case cases[] = {
      {"orientation 9", 1, 9, std::nullopt},
      {"orientation 0", 1, 0, std::nullopt},
      {"two values of 6", 2, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = folder / "input.tif";
    // Written afresh for each row with an orientation of 6, so that the entry to be changed exists
    // and no earlier change remains.
    SaveImageFile(input, *RasterOf(Kind::kRgb8, 6, 4), 72.0, metadata);
    SetTiffOrientation(input, 3, c.count, c.value);
    LoadedImage loaded = LoadImageFile(input);
    ASSERT_NE(loaded.raster, nullptr);
    // The number is reported as it stands in the file, even 9 or 0, while the line below gives no
    // orientation for those two.
    EXPECT_EQ(ExifStoredOrientation(loaded.metadata.exif), uint32_t{c.value});
    EXPECT_EQ(ExifOrientation(loaded.metadata.exif), c.read);
    // The two rows without a usable orientation go on to a save, which must write 1 and not pass
    // the bad number along.
    if (!c.read) {
      const auto output = folder / "output.tif";
      SaveImageFile(output, *loaded.raster, 72.0, loaded.metadata);
      EXPECT_EQ(ExifStoredOrientation(LoadImageFile(output).metadata.exif), 1u);
      EXPECT_EQ(OrientationInFile(output), 1);
    }
  }
}

// The encoder fails after the temporary file exists (WebP holds at most
// 16383 pixels a side): the file already there keeps its bytes and the
// temporary file is gone.
TEST(ImageFile, FailedSaveKeepsTheFileThatWasThere) {
  TempFolder folder;
  auto path = folder / "keep.webp";
  // Three bytes that are no image, so any write into the file would be seen at once.
  WriteFile(path, {'o', 'l', 'd'});
  // 17000 is past WebP's 16383, and a height of 2 keeps the raster small. The size is refused by
  // the encoder, not by the checks before it.
  auto raster = RasterOf(Kind::kRgb8, 17000, 2);
  EXPECT_THROW(SaveImageFile(path, *raster, 72.0, {}), ImageFileError);
  EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"keep.webp"});
}

TEST(ImageFile, SaveReplacesAnExistingFileWhole) {
  TempFolder folder;
  auto path = folder / "out.png";
  // The old contents are no image and far longer than a PNG of 5 x 3, so opening the result at the
  // right size shows that the new file starts at the first byte.
  WriteFile(path, std::vector<uint8_t>(100000, 'x'));
  SaveImageFile(path, *RasterOf(Kind::kGray8, 5, 3), 96.0, {});
  LoadedImage back = LoadImageFile(path);
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.resolution, 96.0);
  EXPECT_EQ(folder.Listing(), std::vector<std::string>{"out.png"});
}

// Storing 16 bits in an 8-bit format scales, and alpha in JPEG becomes white
// paper, where the options allow it: nothing is clipped or cast to garbage.
TEST(ImageFile, EightBitFormatsScaleSixteenBitsAndFlattenOnWhite) {
  StartVips();
  TempFolder folder;
  // Multiples of 257, the factor between 8 and 16 bits: 32896 is 128 * 257, 65535 is 255 * 257 and
  // 257 is 1 * 257. Clipping would turn the 257 into 255 where 1 is expected.
  vips::VImage cmyk16 =
      (vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 4)) +
       std::vector<double>{0, 32896, 65535, 257})
          .cast(VIPS_FORMAT_USHORT)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  SaveOptions eight;
  eight.depth = 8;
  SaveImageFile(folder / "cmyk.jpg", *VipsRaster::FromImage(cmyk16, false), 72.0, {}, eight);
  LoadedImage cmyk = LoadImageFile(folder / "cmyk.jpg");
  EXPECT_EQ(cmyk.depth, 8);
  std::vector<double> expected{0, 128, 255, 1};
  for (int band = 0; band < 4; ++band) {
    // JPEG is lossy even on a flat area, hence the tolerance of 2.
    EXPECT_NEAR(cmyk.raster->Sample(4, 4, band), expected[size_t(band)], 2.0) << band;
  }

  // Black and fully transparent: dropping the alpha would leave 0 in each band, while laying it on
  // white gives 255.
  vips::VImage clear =
      (vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 4)) +
       std::vector<double>{0, 0, 0, 0})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  SaveOptions flatten;
  // Allows the alpha to go. The image has 8 bits already, so no depth needs to be given.
  flatten.flatten = true;
  SaveImageFile(folder / "clear.jpg", *VipsRaster::FromImage(clear, true), 72.0, {}, flatten);
  LoadedImage flat = LoadImageFile(folder / "clear.jpg");
  EXPECT_FALSE(flat.hasAlpha);
  for (int band = 0; band < 3; ++band) EXPECT_NEAR(flat.raster->Sample(4, 4, band), 255.0, 2.0);
}

}  // namespace
}  // namespace tervane::host
