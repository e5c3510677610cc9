// The caption of the "Pixel Dimensions:" group: the memory the image takes at
// the entered size beside what it takes now, in K, M or G, and "---" beyond
// 30000 x 30000 pixels of 8-bit RGB.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/scenario/dialogs/DialogScenario.h"

namespace tervane::test {
namespace {

struct CaptionCase {
  const char* name;
  int64_t width;
  int64_t height;
  FourCC mode;
  int32_t depth;
  const char* script;  // ends the dialog with its last input
  // The caption as the dialog opened and after each input but the last.
  std::vector<std::string> captions;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class Caption : public DialogScenario, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Caption, ShowsTheNewAndTheOpeningSize) {
  const CaptionCase& c = GetParam();
  Open(c.width, c.height, 72, c.mode, c.depth);
  RunDialog(c.script);
  ASSERT_GE(LastRun().steps.size(), c.captions.size());
  for (size_t step = 0; step < c.captions.size(); ++step) {
    EXPECT_EQ(Item(step, item::kPixelDimensions).text, "Pixel Dimensions: " + c.captions[step])
        << "after input " << step;
  }
}

const FourCC kRgb = code::kModeRGB;
const FourCC kGray = code::kModeGray;
const FourCC kCmyk = code::kModeCMYK;

INSTANTIATE_TEST_SUITE_P(
    Sizes, Caption,
    ::testing::Values(
        CaptionCase{"Rgb1024x768", 1024, 768, kRgb, 8, "cancel", {"2.25M (was 2.25M)"}},
        CaptionCase{"Gray48x48", 48, 48, kGray, 8, "cancel", {"2.25K (was 2.25K)"}},
        CaptionCase{"BelowOneKilobyteInK", 10, 10, kGray, 8, "cancel", {"0.10K (was 0.10K)"}},
        CaptionCase{
            "JustBelowOneMegabyte", 1024, 1023, kGray, 8, "cancel", {"1023.00K (was 1023.00K)"}},
        CaptionCase{"ExactlyOneMegabyte", 1024, 1024, kGray, 8, "cancel", {"1.00M (was 1.00M)"}},
        CaptionCase{
            "JustBelowOneGigabyte", 16384, 16383, kCmyk, 8, "cancel", {"1023.94M (was 1023.94M)"}},
        CaptionCase{"ExactlyOneGigabyte", 16384, 16384, kCmyk, 8, "cancel", {"1.00G (was 1.00G)"}},
        // Exactly the limit is shown; a little more is not, and the opening
        // size is never cut off by the limit.
        CaptionCase{"RgbAtTheLimit",
                    30000,
                    30000,
                    kRgb,
                    8,
                    "choose 4 percent\ntype 3 100.01\ncancel",
                    {"2.51G (was 2.51G)", "2.51G (was 2.51G)", "---"}},
        CaptionCase{"Cmyk16BitOverTheLimit", 30000, 30000, kCmyk, 16, "cancel", {"---"}},
        CaptionCase{"Cmyk16BitShrunkUnderTheLimit",
                    30000,
                    30000,
                    kCmyk,
                    16,
                    "type 3 15000\ncancel",
                    {"---", "1.68G (was 6.71G)"}},
        // 50 percent of 1000 pixels counts as 500 pixels.
        CaptionCase{
            "PercentWidth",
            1000,
            800,
            kRgb,
            8,
            "click 17\nchoose 4 percent\ntype 3 50\ncancel",
            {"2.29M (was 2.29M)", "2.29M (was 2.29M)", "2.29M (was 2.29M)", "1.14M (was 2.29M)"}},
        // The opening size stays the reference while the size changes and back.
        CaptionCase{"ReferenceStays",
                    1024,
                    768,
                    kRgb,
                    8,
                    "type 3 2048\ntype 3 1024\ncancel",
                    {"2.25M (was 2.25M)", "9.00M (was 2.25M)", "2.25M (was 2.25M)"}}),
    [](const ::testing::TestParamInfo<CaptionCase>& test) { return test.param.name; });

}  // namespace
}  // namespace tervane::test
