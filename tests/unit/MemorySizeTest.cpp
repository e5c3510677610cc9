// The byte count behind the memory readout and the filling of its pattern.
// The K/M/G text needs the host's number formatting and is tested through the
// dialog manager.
#include <gtest/gtest.h>

#include <ostream>

#include "hostapi/FourCC.h"
#include "plugin/dialogs/MemorySize.h"

namespace tervane {
namespace {

struct BytesCase {
  const char* name;
  double width;
  double height;
  FourCC mode;
  int32_t depth;
  double bytes;
  bool overLimit;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class MemoryBytesOf : public ::testing::TestWithParam<BytesCase> {};

TEST_P(MemoryBytesOf, CountsChannelsAndDepth) {
  const BytesCase& c = GetParam();
  const double bytes = MemoryBytes(c.width, c.height, BitsPerPixel(c.mode, c.depth));
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(bytes > MemoryLimit, c.overLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Images, MemoryBytesOf,
    ::testing::Values(BytesCase{"Rgb1024x768", 1024, 768, code::kModeRGB, 8, 2359296, false},
                      BytesCase{"Gray48x48", 48, 48, code::kModeGray, 8, 2304, false},
                      BytesCase{"Lab8Bit", 10, 10, code::kModeLab, 8, 300, false},
                      BytesCase{"Cmyk8Bit", 10, 10, code::kModeCMYK, 8, 400, false},
                      BytesCase{"Indexed16Bit", 10, 10, code::kModeIndexed, 16, 200, false},
                      BytesCase{"FractionalPixelsCount", 0.5, 3, code::kModeGray, 8, 1.5, false},
                      // Exactly the limit is not over it.
                      BytesCase{"Rgb30000AtTheLimit", 30000, 30000, code::kModeRGB, 8, 2.7e9,
                                false},
                      BytesCase{"Cmyk16Bit30000", 30000, 30000, code::kModeCMYK, 16, 7.2e9, true}),
    [](const ::testing::TestParamInfo<BytesCase>& test) { return test.param.name; });

TEST(MemoryLimit, IsThirtyThousandSquaredRgb) { EXPECT_EQ(MemoryLimit, 30000.0 * 30000.0 * 3); }

struct PatternCase {
  const char* name;
  const char* pattern;
  const char* expected;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class FillPatternWith : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FillPatternWith, FillsOnlyStringPlaceholders) {
  char text[64];
  FillPattern(GetParam().pattern, "2.25M", "1.50M", text, sizeof text);
  EXPECT_STREQ(text, GetParam().expected);
}

// The pattern is a resource; a mistaken one must not make the plug-in read
// arguments that are not there.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FillPatternWith,
    ::testing::Values(PatternCase{"TheCaptionPattern", "%s (was %s)", "2.25M (was 1.50M)"},
                      PatternCase{"Empty", "", ""},
                      PatternCase{"PercentSign", "%s 100%%", "2.25M 100%"},
                      PatternCase{"ThirdPlaceholderStaysEmpty", "%s/%s/%s", "2.25M/1.50M/"},
                      PatternCase{"OtherConversionsAreText", "%d %s", "%d 2.25M"},
                      PatternCase{"TrailingPercent", "%s%", "2.25M%"}),
    [](const ::testing::TestParamInfo<PatternCase>& test) { return test.param.name; });

TEST(FillPattern, CutsAtTheCapacity) {
  char text[8];
  FillPattern("%s (was %s)", "2.25M", "1.50M", text, sizeof text);
  EXPECT_STREQ(text, "2.25M (");
}

}  // namespace
}  // namespace tervane
