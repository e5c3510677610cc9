// The dialog's unit arithmetic: conversions through pixels, the resolution
// units and the popup tables.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "plugin/dialogs/Units.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {
namespace {

// Checks the dialog's unit conversions and popup tables against values written out by hand.
// Conversion rows pass through one parameterised body, where Direction decides which of two
// opposite functions receives the row's numbers. The remaining tests call the resolution
// conversion and list lookup directly, then compare the popup tables entry by entry. No state is
// shared, so the tests can run in any order.
enum class Direction { ToPixels, FromPixels };

// One row of the conversion table. Rows are brace-initialised by position, so reordering these
// fields means reordering the values in every row.
struct ConversionCase {
  // Becomes the test's name suffix, so it must be unique among the rows and hold only letters,
  // digits and underscores; hence 72_27 rather than 72.27.
  const char* name;
  Direction direction;
  // A length in the row's unit for ToPixels, but a pixel count for FromPixels.
  double value;
  // The pixel length that counts as 100 percent: 50 percent of 1200 gives 600. Physical units
  // ignore it, so one row passes 0.
  double base;
  double ppi;
  // A plain integer, so rows can also pass kinds outside the known set; 7 and -1 must give 0 in
  // both directions.
  int32_t kind;
  double expected;
  bool exact;  // the arithmetic gives the value exactly, not just nearly
};

// Failures name the case rather than dump its bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// Runs once per row, and both functions take their arguments in the same order.
TEST_P(Conversion, GivesTheExpectedLength) {
  const ConversionCase& c = GetParam();
  const double got = c.direction == Direction::ToPixels
                         ? UnitToPixels(c.value, c.base, c.ppi, c.kind)
                         : PixelsToUnit(c.value, c.base, c.ppi, c.kind);
  if (c.exact) {
    // Compares with ==, so a change in the order of arithmetic that shifts the last bit fails
    // here.
    EXPECT_EQ(got, c.expected);
  } else {
    EXPECT_NEAR(got, c.expected, 1e-9);
  }
}

// Whole units at 300 ppi land exactly on 300 pixels because each division by
// the unit's per-inch factor runs before the multiplication by ppi.
INSTANTIATE_TEST_SUITE_P(
    Units, Conversion,
    ::testing::Values(
        ConversionCase{"PixelsStayPixels", Direction::ToPixels, 123.5, 1000, 300, Pixels, 123.5,
                       true},
        ConversionCase{"OneInch", Direction::ToPixels, 1, 1000, 300, Inches, 300, true},
        ConversionCase{"PointsAre72_27ToTheInch", Direction::ToPixels, 72.27, 1000, 300, Points,
                       300, true},
        ConversionCase{"SixPicas", Direction::ToPixels, 6, 1000, 300, Picas, 300, true},
        ConversionCase{"Centimeters", Direction::ToPixels, 2.54, 1000, 300, Centimeters, 300, true},
        ConversionCase{"Millimeters", Direction::ToPixels, 25.4, 1000, 300, Millimeters, 300, true},
        ConversionCase{"PercentOfBaseAtAnyPpi", Direction::ToPixels, 50, 1200, 7, Percent, 600,
                       true},
        ConversionCase{"PercentIgnoresPpi", Direction::ToPixels, 50, 1200, 300, Percent, 600, true},
        ConversionCase{"PhysicalIgnoresBase", Direction::ToPixels, 2, 0, 150, Inches, 300, true},
        ConversionCase{"KindSevenToPixels", Direction::ToPixels, 10, 1000, 300, 7, 0.0, true},
        ConversionCase{"NegativeKindToPixels", Direction::ToPixels, 10, 1000, 300, -1, 0.0, true},
        ConversionCase{"PixelsFromPixels", Direction::FromPixels, 123.5, 1000, 300, Pixels, 123.5,
                       true},
        ConversionCase{"InchesFromPixels", Direction::FromPixels, 600, 1000, 150, Inches, 4, true},
        ConversionCase{"PointsFromPixels", Direction::FromPixels, 300, 1000, 300, Points, 72.27,
                       true},
        ConversionCase{"PicasFromPixels", Direction::FromPixels, 300, 1000, 300, Picas, 6, true},
        ConversionCase{"CentimetersFromPixels", Direction::FromPixels, 300, 1000, 300, Centimeters,
                       2.54, true},
        ConversionCase{"MillimetersFromPixels", Direction::FromPixels, 300, 1000, 300, Millimeters,
                       25.4, true},
        ConversionCase{"PercentFromPixels", Direction::FromPixels, 600, 1200, 300, Percent, 50,
                       true},
        ConversionCase{"KindSevenFromPixels", Direction::FromPixels, 10, 1000, 300, 7, 0.0, true},
        ConversionCase{"NegativeKindFromPixels", Direction::FromPixels, 10, 1000, 300, -1, 0.0,
                       true}),
    [](const ::testing::TestParamInfo<ConversionCase>& test) { return test.param.name; });

// The second argument is the index of the unit converted from, the third the index converted to.
TEST(ConvertResolution, MovesBetweenPixelsPerInchAndPerCentimeter) {
  EXPECT_EQ(ConvertResolution(300, 0, 0), 300);
  EXPECT_EQ(ConvertResolution(100, 1, 0), 254);
  // The expected value is written as the division itself, so both sides round alike.
  EXPECT_EQ(ConvertResolution(254, 0, 1), 254 / 2.54);
  // Both steps run: per centimetre to per inch and back.
  EXPECT_EQ(ConvertResolution(118.11, 1, 1), (2.54 * 118.11) / 2.54);
  // Only index 1 is per centimetre.
  EXPECT_EQ(ConvertResolution(300, 5, -1), 300);
}

TEST(UnitListIndex, FindsTheKindOrFallsBackToTheFirstEntry) {
  EXPECT_EQ(UnitListIndex(Pixels, PixelUnitKinds), 1);
  // A real match, since Percent is the first pixel entry; it gives the same 0 as the fallback.
  EXPECT_EQ(UnitListIndex(Percent, PixelUnitKinds), 0);
  EXPECT_EQ(UnitListIndex(Inches, DocumentUnitKinds), 0);
  EXPECT_EQ(UnitListIndex(Millimeters, DocumentUnitKinds), 2);
  EXPECT_EQ(UnitListIndex(Picas, DocumentUnitKinds), 4);
  // Percent is absent from the document list, so this 0 is the fallback.
  EXPECT_EQ(UnitListIndex(Percent, DocumentUnitKinds), 0);
  EXPECT_EQ(UnitListIndex(Inches, nullptr), 0);
  // Holds just the -1 that ends a list, so the search must stop before comparing any kind.
  const int32_t empty[] = {-1};
  EXPECT_EQ(UnitListIndex(Pixels, empty), 0);
}

TEST(UnitTables, TieEveryPopupEntryToItsKindDecimalsAndIncrement) {
  // Popup order matters, because UnitListIndex returns positions in these lists.
  const int32_t pixelKinds[] = {Percent, Pixels, -1};
  const int32_t pixelDecimals[] = {2, 0};
  const int32_t documentKinds[] = {Inches, Centimeters, Millimeters, Points, Picas, -1};
  const int32_t documentDecimals[] = {3, 2, 2, 1, 2};
  // Uses <= to include the closing -1, which the count leaves out.
  for (int32_t i = 0; i <= kPixelUnitCount; ++i) EXPECT_EQ(PixelUnitKinds[i], pixelKinds[i]);
  for (int32_t i = 0; i <= kDocumentUnitCount; ++i) {
    EXPECT_EQ(DocumentUnitKinds[i], documentKinds[i]);
  }
  // Each edit steps by one unit of its last decimal place.
  for (int32_t i = 0; i < kPixelUnitCount; ++i) {
    EXPECT_EQ(PixelUnitPrecision[i], pixelDecimals[i]);
    // Two decimals give a step of 0.01 and none gives 1.
    EXPECT_EQ(PixelUnitIncrement[i], std::pow(10.0, -pixelDecimals[i])) << i;
  }
  for (int32_t i = 0; i < kDocumentUnitCount; ++i) {
    EXPECT_EQ(DocumentUnitPrecision[i], documentDecimals[i]);
    EXPECT_EQ(DocumentUnitIncrement[i], std::pow(10.0, -documentDecimals[i])) << i;
  }
  // Every resolution unit shares the same three decimals, so no per-entry list is needed.
  for (int32_t i = 0; i < kResolutionUnitCount; ++i) {
    EXPECT_EQ(ResolutionUnitPrecision[i], 3);
    EXPECT_EQ(ResolutionUnitIncrement[i], 0.001);
  }
}

}  // namespace
}  // namespace tervane
