// How tervane writes its outputs: the flags of each format, metadata kept or
// stripped, the EXIF orientation, and every lossy conversion refused unless
// its flag allows it (and then reported).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <vips/vips8>

#include "host/pixels/ImageFile.h"
#include "host/pixels/TiffExif.h"
#include "host/pixels/VipsRaster.h"
#include "host/pixels/VipsRuntime.h"
#include "tests/cli/CliSupport.h"

namespace tervane::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test runs the command line in a temporary folder that starts with one picture, in.png, 300
// x 200 and carrying an sRGB profile. A test then judges the run by its exit code, by what it said
// on stderr, and by reading the written file back through the host's loader or libvips.
class SaveFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests build fixtures and open results with libvips in this process, so it has to be
    // started before the first image is made.
    host::StartVips();
    WriteImage(folder / "in.png", 300, 200, 72.0, SrgbProfile());
  }
  // Halves the width and lets the height follow, so in.png becomes 150 x 100. The test's flags go
  // last on the command line, after every fixed argument.
  ProcessResult Resize(const std::string& input, const std::string& output,
                       const std::vector<std::string>& flags) {
    std::vector<std::string> arguments{"resize", input, "-o", output, "--width", "50%"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    return RunTervane(arguments, folder.Path());
  }
  // Sequential access reads the pixels once from top to bottom. That is enough for looking at
  // header fields or for a single save, but not for reading points in random order.
  vips::VImage Open(const std::string& name) {
    return vips::VImage::new_from_file((folder / name).c_str(),
                                       vips::VImage::option()->set("access", "sequential"));
  }
  TempFolder folder;
};

// Throws when the file is missing, so a size comparison cannot pass on an output that was never
// written.
uintmax_t Size(const fs::path& path) { return fs::file_size(path); }

TEST_F(SaveFlagsTest, EachFormatTakesItsFlags) {
  // JPEG: quality and chroma.
  ASSERT_EQ(Resize("in.png", "q95.jpg", {}).exitCode, 0);
  ASSERT_EQ(Resize("in.png", "q40.jpg", {"--quality", "40"}).exitCode, 0);
  // q95.jpg is written with no quality flag, so this compares the default with 40. Both come from
  // the same pixels, which leaves the quality as the only cause of the difference.
  EXPECT_LT(Size(folder / "q40.jpg"), Size(folder / "q95.jpg"));
  ASSERT_EQ(Resize("in.png", "420.jpg", {"--chroma", "420"}).exitCode, 0);
  // libvips fills this field from the JPEG header when it opens the file. The run without --chroma
  // has to keep full chroma, 4:4:4.
  EXPECT_EQ(Open("q95.jpg").get_string("jpeg-chroma-subsample"), std::string("4:4:4"));
  EXPECT_EQ(Open("420.jpg").get_string("jpeg-chroma-subsample"), std::string("4:2:0"));

  // WebP: lossless gives the very pixels of the PNG of the same run.
  ASSERT_EQ(Resize("in.png", "same.png", {}).exitCode, 0);
  ASSERT_EQ(Resize("in.png", "lossless.webp", {"--lossless"}).exitCode, 0);
  ASSERT_EQ(Resize("in.png", "lossy.webp", {"--quality", "60"}).exitCode, 0);
  // The three images stay in named variables so that their rasters outlive the byte comparisons
  // below.
  const host::LoadedImage pngImage = host::LoadImageFile(folder / "same.png");
  const host::LoadedImage losslessImage = host::LoadImageFile(folder / "lossless.webp");
  const host::LoadedImage lossyImage = host::LoadImageFile(folder / "lossy.webp");
  const auto png = pngImage.raster->Bytes();
  const auto lossless = losslessImage.raster->Bytes();
  const auto lossy = lossyImage.raster->Bytes();
  // The three-iterator std::equal reads as many bytes from the second range as the first one has,
  // so unequal sizes must stop the test here or it would read past the end.
  ASSERT_EQ(png.size(), lossless.size());
  EXPECT_TRUE(std::equal(png.begin(), png.end(), lossless.begin()));
  ASSERT_EQ(png.size(), lossy.size());
  EXPECT_FALSE(std::equal(png.begin(), png.end(), lossy.begin()));

  // TIFF: uncompressed holds every byte of the pixels; deflate and LZW less.
  ASSERT_EQ(Resize("in.png", "none.tif", {"--compression", "none"}).exitCode, 0);
  ASSERT_EQ(Resize("in.png", "lzw.tif", {"--compression", "lzw"}).exitCode, 0);
  ASSERT_EQ(Resize("in.png", "deflate.tif", {}).exitCode, 0);
  // 150 x 100 pixels of 3 bytes are 45000 bytes. The header and the profile come on top, hence at
  // least and not equal.
  EXPECT_GE(Size(folder / "none.tif"), 150u * 100u * 3u);
  EXPECT_LT(Size(folder / "lzw.tif"), Size(folder / "none.tif"));
  // deflate.tif was written without a --compression flag, so this also requires the default to be
  // smaller than no compression.
  EXPECT_LT(Size(folder / "deflate.tif"), Size(folder / "none.tif"));
}

// A flag the output's format has no use for is not an error: the run still exits 0 and says so in
// a note. The b.webp row is about a combination, because WebP takes --quality by itself but not
// together with --lossless.
TEST_F(SaveFlagsTest, FlagsThatDoNotApplyAreNamed) {
  const struct {
    const char* output;
    std::vector<std::string> flags;
    const char* note;
  } cases[] = {
      {"a.png", {"--quality", "50"}, "--quality applies to JPEG and lossy WebP, not to the PNG"},
      {"b.webp", {"--lossless", "--quality", "50"}, "--quality applies to JPEG and lossy WebP"},
      {"c.tif", {"--chroma", "420"}, "--chroma applies to JPEG, not to the TIFF output c.tif"},
      {"d.jpg", {"--lossless"}, "--lossless applies to WebP, not to the JPEG output d.jpg"},
      {"e.webp", {"--compression", "lzw"}, "--compression applies to TIFF, not to the WebP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const ProcessResult run = Resize("in.png", c.output, c.flags);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The prefix and the note are matched as one string, so the note has to open the message and
    // not merely occur somewhere in stderr.
    EXPECT_THAT(run.err, HasSubstr(std::string("tervane: note: ") + c.note));
  }
}

// Each row is a flag and a value it must refuse. The quality values lie at both ends, 0 and 101,
// and the --strip list mixes gps, which is accepted elsewhere, with a name that is not: one bad
// entry refuses the whole list.
TEST_F(SaveFlagsTest, BadValuesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--quality", "0"},       {"--quality", "101"},      {"--chroma", "422"},
      {"--compression", "zip"}, {"--strip", "gps,author"}, {"--depth", "16"}};
  for (const auto& flags : cases) {
    SCOPED_TRACE(flags.front() + " " + flags.back());
    const ProcessResult run = Resize("in.png", "out.jpg", flags);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(flags.front()));
    // All rows name the same out.jpg, so a file left behind by one of them would also fail the
    // rows after it.
    EXPECT_FALSE(fs::exists(folder / "out.jpg"));
  }
}

TEST_F(SaveFlagsTest, StripLeavesOutWhatItNames) {
  // The plain runs come first to show that all four formats carry the profile over. Without them,
  // a missing profile further down would prove nothing about --strip.
  for (const char* output : {"kept.png", "kept.jpg", "kept.tif", "kept.webp"}) {
    ASSERT_EQ(Resize("in.png", output, {}).exitCode, 0);
    EXPECT_FALSE(host::LoadImageFile(folder / output).metadata.iccProfile.empty()) << output;
  }
  // The arguments are written out in full instead of going through Resize, because the place of
  // --strip matters: its value is optional, so what follows it decides how it is read.
  const struct {
    std::vector<std::string> arguments;
    bool profileKept;
  } cases[] = {
      {{"resize", "in.png", "-o", "icc.jpg", "--width", "50%", "--strip", "icc"}, false},
      {{"resize", "in.png", "-o", "gps.jpg", "--width", "50%", "--strip", "gps,xmp"}, true},
      // A bare --strip before a file strips everything; the file stays the input.
      {{"resize", "--strip", "in.png", "-o", "all.tif", "--width", "50%"}, false},
      {{"resize", "in.png", "-o", "end.webp", "--width", "50%", "--strip"}, false},
  };
  for (const auto& c : cases) {
    // The output's name is the argument after -o. Every row must therefore contain -o with a name
    // behind it, or this would step past the end of the list.
    const std::string output = *(std::find(c.arguments.begin(), c.arguments.end(), "-o") + 1);
    SCOPED_TRACE(output);
    const ProcessResult run = RunTervane(c.arguments, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const host::LoadedImage image = host::LoadImageFile(folder / output);
    // The row that strips gps and xmp must keep its profile, which shows that only the named
    // blocks go.
    EXPECT_EQ(!image.metadata.iccProfile.empty(), c.profileKept);
  }
}

// Metadata the output's format cannot hold does not stop the resize (exit
// 0), and each block left out is named.
TEST_F(SaveFlagsTest, MetadataTheFormatCannotHoldIsNamed) {
  host::ImageMetadata metadata;
  // The array holds 16 bytes, and the message expected below quotes that number, so the two must
  // change together.
  metadata.iptc = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1c,
                   0x02, 0x78, 0x00, 0x04, 't',  'e',  'r',  'v'};
  // Only the IPTC block is set, and the profile of in.png is not passed on, so the fixture gives
  // the output just this one block to leave out.
  host::SaveImageFile(folder / "iptc.tif", *host::LoadImageFile(folder / "in.png").raster, 72.0,
                      metadata);
  const std::string leftOut = "the IPTC records (16 bytes) were left out";
  for (const char* output : {"out.png", "out.webp"}) {
    SCOPED_TRACE(output);
    const ProcessResult run = Resize("iptc.tif", output, {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("tervane: note: " + std::string(output) + ": " + leftOut));
  }
  // JPEG is the opposite case: it can hold the block, so the note must be absent and the same
  // bytes must come back after the resize.
  const ProcessResult jpeg = Resize("iptc.tif", "out.jpg", {});
  ASSERT_EQ(jpeg.exitCode, 0) << jpeg.err;
  EXPECT_THAT(jpeg.err, Not(HasSubstr(leftOut)));
  EXPECT_EQ(host::LoadImageFile(folder / "out.jpg").metadata.iptc, metadata.iptc);
}

// The resolution reported is the one written: a --resolution the output's
// format cannot store is refused naming its range, one from an action is
// written as the nearest stored and said so.
TEST_F(SaveFlagsTest, TheResolutionReportedIsTheOneWritten) {
  // The value is refused as a usage error, exit 2, and the message gives the output's name and its
  // format's range.
  const ProcessResult tiny = Resize("in.png", "tiny.jpg", {"--resolution", "0.0000001"});
  EXPECT_EQ(tiny.exitCode, 2);
  EXPECT_THAT(tiny.err, HasSubstr("--resolution: \"0.0000001\" cannot be stored in tiny.jpg: "
                                  "JPEG stores 0.001 to 65535 ppi"));
  EXPECT_FALSE(fs::exists(folder / "tiny.jpg"));
  // PNG stores whole pixels per metre, and one per metre is 0.0254 ppi, so 0.01 ppi is below the
  // least it can hold although JPEG's range would include it.
  EXPECT_EQ(Resize("in.png", "tiny.png", {"--resolution", "0.01"}).exitCode, 2);

  // The same kind of value now comes from a recorded action and not from a flag. It is far below
  // what PNG can hold, yet the run has to go on.
  WriteText(folder / "tiny.json", R"({"event": "tzWb", "descriptor": [
    {"key": "Wdth", "type": "unitFloat", "unit": "#Pxl", "value": 150.0},
    {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 1e-300},
    {"key": "kqS%", "type": "integer", "value": 10}]})");
  const ProcessResult played =
      RunTervane({"play", "tiny.json", "in.png", "-o", "played.png"}, folder.Path());
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_THAT(played.err, HasSubstr("tervane: note: played.png: the resolution 1e-300 ppi is "
                                    "written as 0.03 ppi, the nearest PNG stores"));
  EXPECT_THAT(played.out, HasSubstr("150 x 150 pixels at 0.03 ppi"));
  // The note, the report on stdout and the file read back must all give the same 0.03.
  EXPECT_EQ(host::LoadImageFile(folder / "played.png").resolution, 0.03);
}

// A 16-bit PNG, a PNG with alpha, a TIFF of two pages.
void WriteLossyFixtures(const fs::path& folder) {
  // In this image each pixel holds its own coordinates: band 0 runs from 0 to 59 and band 1 from 0
  // to 39.
  const vips::VImage xyz = vips::VImage::xyz(60, 40);
  // The factors keep the bands within 8 bits: 59 * 4 = 236, 39 * 6 = 234 and 59 + 39 = 98.
  // Multiplied by 256 for the deep file, the largest sample is 60416, which still fits in 16 bits.
  const vips::VImage rgb =
      vips::VImage::bandjoin(std::vector<vips::VImage>{xyz[0] * 4, xyz[1] * 6, xyz[0] + xyz[1]});
  (rgb * 256)
      .cast(VIPS_FORMAT_USHORT)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
      .pngsave((folder / "deep.png").c_str());
  // The fourth band is a constant 128, about half opaque, so the document has an alpha channel
  // that is really in use.
  rgb.bandjoin_const({128})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .pngsave((folder / "alpha.png").c_str());
  // libvips holds a document of several pages as one tall strip, so the two 60 x 40 pages are
  // joined into 60 x 80. The last copy gives the image its own metadata to set.
  vips::VImage pages =
      rgb.cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
          .join(rgb.cast(VIPS_FORMAT_UCHAR), VIPS_DIRECTION_VERTICAL)
          .copy();
  // This is what makes two pages of the strip, 80 / 40 = 2. Without it the TIFF would be a single
  // page of 60 x 80.
  pages.set("page-height", 40);
  pages.tiffsave((folder / "pages.tif").c_str());
}

// Every row is run twice: without its flag it must be refused and leave no file, and with the flag
// it must succeed and say what was lost. The refusal exits 3, unlike the 2 of a bad flag value,
// and has to name the flag that would allow it.
TEST_F(SaveFlagsTest, LossyConversionsAreRefusedOrReported) {
  WriteLossyFixtures(folder.Path());
  const struct {
    const char* input;
    const char* output;
    const char* flag;
    const char* refusal;
    const char* note;
  } cases[] = {
      {"deep.png", "deep.jpg", "--depth", "a 16-bit document cannot be saved as JPEG",
       "the 16-bit samples were saved at 8 bits (--depth 8)"},
      {"deep.png", "deep.webp", "--depth", "a 16-bit document cannot be saved as WebP",
       "the 16-bit samples were saved at 8 bits (--depth 8)"},
      {"alpha.png", "alpha.jpg", "--flatten", "JPEG cannot hold the document's alpha; --flatten",
       "the alpha channel was flattened onto white (--flatten)"},
      {"pages.tif", "pages.png", "--first-page", "the image had 2 pages",
       "only the first of the 2 pages was kept (--first-page)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const ProcessResult refused = Resize(c.input, c.output, {});
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr(c.refusal));
    EXPECT_THAT(refused.err, HasSubstr(c.flag));
    EXPECT_THAT(refused.out, Not(HasSubstr("Schedule"))) << "refused before the run";
    EXPECT_FALSE(fs::exists(folder / c.output));

    std::vector<std::string> allow{c.flag};
    // --depth needs a value; --flatten and --first-page stand alone.
    if (std::string(c.flag) == "--depth") allow.push_back("8");
    const ProcessResult allowed = Resize(c.input, c.output, allow);
    ASSERT_EQ(allowed.exitCode, 0) << allowed.err;
    EXPECT_THAT(allowed.err, HasSubstr(std::string("tervane: note: ") + c.output + ": " + c.note));
    const host::LoadedImage image = host::LoadImageFile(folder / c.output);
    // The fixtures are 60 wide, so half is 30. The checks on size, depth and alpha are the same
    // for all rows, whichever of them the row is about.
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.depth, 8);
    EXPECT_FALSE(image.hasAlpha);
  }
  // Where the format holds it all, nothing is lost and nothing is said.
  const ProcessResult deep = Resize("deep.png", "deep.tif", {});
  ASSERT_EQ(deep.exitCode, 0) << deep.err;
  // Stderr must be completely empty here, so any new note on a lossless save would fail this.
  EXPECT_EQ(deep.err, "");
  EXPECT_EQ(host::LoadImageFile(folder / "deep.tif").depth, 16);
}

TEST_F(SaveFlagsTest, TheImageIsTurnedUprightBeforeTheSizesAreTakenUnlessAskedNot) {
  // Stored 300 x 200, meant to be seen turned a quarter: 200 x 300.
  vips::VImage stored = host::LoadImageFile(folder / "in.png").raster->Image().copy();
  // Only the tag is set. The pixels stay 300 x 200, and the JPEG writer puts the tag into the EXIF
  // block.
  stored.set("orientation", 6);
  stored.jpegsave((folder / "turned.jpg").c_str());
  // Checks the fixture first: without the tag in the file, the cases below would not be testing
  // orientation.
  ASSERT_EQ(host::ExifOrientation(host::LoadImageFile(folder / "turned.jpg").metadata.exif), 6);

  struct Case {
    std::vector<std::string> flags;
    // Upright, the picture is 200 x 300, so 100 wide gives 150 high. As stored it is 300 x 200,
    // which gives 66.7, rounded to 67.
    int64_t height;   // of 100 wide
    int orientation;  // written
    std::string err;
  };
  const Case cases[] = {
      // As a viewer shows it, and the tag says so: 1.
      {{}, 150, 1, ""},
      {{"--auto-orient"}, 150, 1, ""},
      {{"--no-auto-orient"},
       67,
       6,
       "tervane: note: turned.jpg is stored turned (EXIF orientation 6): the sizes apply to the "
       "pixels as stored, 300 x 200 (--no-auto-orient)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"resize",  "turned.jpg", "-o",
                                          "out.jpg", "--width",    "100"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    const ProcessResult result = RunTervane(arguments, folder.Path());
    const std::string name = c.flags.empty() ? "default" : c.flags.front();
    ASSERT_EQ(result.exitCode, 0) << name << ": " << result.err;
    EXPECT_EQ(result.err, c.err) << name;
    // Every case writes to the same out.jpg, so it has to be read before the next run replaces it.
    const host::LoadedImage out = host::LoadImageFile(folder / "out.jpg");
    EXPECT_EQ(out.width, 100) << name;
    EXPECT_EQ(out.height, c.height) << name;
    // A file without the tag counts as upright, the same as a tag of 1.
    EXPECT_EQ(host::ExifOrientation(out.metadata.exif).value_or(1), c.orientation) << name;
  }
}

// Colours for the web: --to-srgb converts from the embedded profile as
// libvips's colour management does and embeds sRGB; leaving out a profile
// that is not sRGB is warned about.
TEST_F(SaveFlagsTest, ToSrgbConvertsTheColoursAndStrippingAnotherProfileWarns) {
  // A flat colour in Display P3: the same pixels after any resize.
  const vips::VImage srgb =
      (vips::VImage::black(60, 40, vips::VImage::option()->set("bands", 3)) +
       std::vector<double>{200, 30, 60})
          .cast(VIPS_FORMAT_UCHAR)
          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  // The numbers are read as sRGB and written out as Display P3, so the colour stays the same while
  // its values change, and the P3 profile goes into the file.
  const vips::VImage p3 = srgb.icc_import(vips::VImage::option()->set("input_profile", "srgb"))
                              .icc_export(vips::VImage::option()->set("output_profile", "p3"));
  p3.pngsave((folder / "p3.png").c_str());
  const std::vector<uint8_t> p3Profile = host::LoadImageFile(folder / "p3.png").metadata.iccProfile;
  // The warning cases further down rest on this test telling the two profiles apart, so both
  // answers are checked.
  ASSERT_FALSE(host::IsSrgbProfile(p3Profile));
  ASSERT_TRUE(host::IsSrgbProfile(host::SrgbProfile()));
  // web.png is written once for each width. Copying the pixels to memory keeps an opened image
  // independent of the file that the next run replaces.
  const auto open = [&](const char* name) {
    return vips::VImage::new_from_file((folder / name).c_str()).copy_memory();
  };
  const vips::VImage expected =
      open("p3.png").icc_transform("srgb", vips::VImage::option()->set("embedded", true));
  // The colour is flat, so one point stands for the whole picture.
  const std::vector<double> colour = expected.getpoint(0, 0);
  ASSERT_NE(colour, p3.getpoint(0, 0)) << "the profiles differ for this colour";

  // At 100% the size does not change and at 150% it does; the colours must be converted in both
  // cases.
  for (const char* width : {"100%", "150%"}) {
    SCOPED_TRACE(width);
    const ProcessResult run =
        RunTervane({"resize", "p3.png", "-o", "web.png", "--width", width, "--to-srgb", "--force"},
                   folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const vips::VImage web = open("web.png");
    for (int band = 0; band < 3; ++band) {
      EXPECT_EQ(web[band].min(), web[band].max()) << "still flat";
    }
    // The comparison is exact, so the run has to arrive at the very values libvips gives for this
    // colour.
    EXPECT_EQ(web.getpoint(web.width() / 2, web.height() / 2), colour);
    EXPECT_EQ(host::LoadImageFile(folder / "web.png").metadata.iccProfile, host::SrgbProfile());
  }

  struct Case {
    std::string input;
    std::vector<std::string> flags;
    bool warned;
  };
  const Case cases[] = {
      {"p3.png", {"--strip", "icc"}, true},
      {"p3.png", {"--strip", "all"}, true},
      {"p3.png", {"--strip", "icc", "--to-srgb"}, false},
      {"in.png", {"--strip", "icc"}, false},  // sRGB already
      {"p3.png", {}, false},                  // kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + (c.flags.empty() ? "" : " " + c.flags.back()));
    const ProcessResult run = Resize(c.input, "out.jpg", c.flags);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Both warned rows share one expected text, so --strip all is also reported as (--strip icc).
    // The description is taken from the profile in the fixture, which must have one.
    if (c.warned) {
      EXPECT_THAT(run.err, HasSubstr("tervane: warning: out.jpg: the colour profile \"" +
                                     *host::IccDescription(p3Profile) +
                                     "\" is left out (--strip icc) and it is not sRGB: viewers "
                                     "take the colours as sRGB, so they change; --to-srgb "
                                     "converts them first\n"));
    } else {
      EXPECT_EQ(run.err, "");
    }
  }

  // Only RGB is converted; anything else is refused before the run.
  vips::VImage::black(20, 20, vips::VImage::option()->set("bands", 4))
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
      .jpegsave((folder / "cmyk.jpg").c_str());
  const ProcessResult cmyk = Resize("cmyk.jpg", "cmyk-out.jpg", {"--to-srgb"});
  // The flag itself is valid and the document is what rules it out, so the exit code is 3 and not
  // 2.
  EXPECT_EQ(cmyk.exitCode, 3);
  EXPECT_THAT(cmyk.err, HasSubstr("--to-srgb converts 8 and 16-bit RGB documents, not a CMYK one"));
  EXPECT_FALSE(fs::exists(folder / "cmyk-out.jpg"));
}

// A phone's HEIC is resized like any input; the read-only formats are named
// when given as an output.
TEST_F(SaveFlagsTest, HeicIsReadAndTheReadOnlyFormatsAreNotWritten) {
  // Needs a libvips that can encode HEIC, since the fixture is made here.
  Open("in.png").heifsave((folder / "phone.heic").c_str());
  const ProcessResult run = Resize("phone.heic", "phone.jpg", {});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const host::LoadedImage out = host::LoadImageFile(folder / "phone.jpg");
  EXPECT_EQ(out.width, 150);
  EXPECT_EQ(out.height, 100);
  for (const char* output : {"out.heic", "out.avif", "out.gif"}) {
    const ProcessResult refused = Resize("in.png", output, {});
    // The output's name alone decides this, so it is a usage error and exits 2.
    EXPECT_EQ(refused.exitCode, 2) << output;
    EXPECT_THAT(refused.err, HasSubstr(std::string("the output \"") + output +
                                       "\": HEIC, AVIF and GIF are read, not written: use .png"));
  }
}

}  // namespace
}  // namespace tervane::test
