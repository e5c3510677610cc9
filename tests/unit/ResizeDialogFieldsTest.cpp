// The resize dialog's values without its items: the state it opens on, the
// conversions at the typed resolution, the coupling of the fields, what OK
// stores, the memory the fields describe and where the credit text goes.
#include <gtest/gtest.h>

#include <ostream>

#include "hostapi/FourCC.h"
#include "plugin/dialogs/ResizeDialogFields.h"

namespace tervane {
namespace {

// 1000 x 800 pixels at 100 ppi: 720 x 576 in 1/72 inch.
constexpr DocumentInfo kDocument{720, 576, 100, code::kModeRGB, 8};

// These are positions in the popups, not unit kinds, and each popup counts from 0. The same number
// therefore means different units: 1 is pixels in a pixel popup, centimetres in a document popup
// and per centimetre in the resolution popup.
constexpr int32_t kPercentIndex = 0;
constexpr int32_t kPixelsIndex = 1;
constexpr int32_t kInchesIndex = 0;
constexpr int32_t kCentimetersIndex = 1;
constexpr int32_t kMillimetersIndex = 2;
constexpr int32_t kPerCentimeterIndex = 1;

// The fields keep the address of the document, so it has to outlive the returned object. The
// address is set before LoadInitialValues, because the opening values are derived from the
// document.
ResizeDialogFields OpenedOn(const DocumentInfo& document) {
  ResizeDialogFields fields{};
  fields.document = &document;
  fields.LoadInitialValues();
  return fields;
}

TEST(ResizeDialogFields, OpenOnTheDocumentsOwnSizeInPixelsAndInches) {
  const ResizeDialogFields fields = OpenedOn(kDocument);
  // Lengths arrive in 1/72 inch: 720 / 72 is 10 inches, and at 100 ppi that makes 1000 pixels; 576
  // / 72 is 8 inches, or 800 pixels.
  EXPECT_EQ(fields.DocumentPixelWidth(), 1000);
  EXPECT_EQ(fields.DocumentPixelHeight(), 800);
  EXPECT_EQ(fields.pixelWidth, 1000);
  EXPECT_EQ(fields.pixelWidthUnit, kPixelsIndex);
  EXPECT_EQ(fields.pixelHeight, 800);
  EXPECT_EQ(fields.pixelHeightUnit, kPixelsIndex);
  EXPECT_EQ(fields.documentWidth, 10);
  EXPECT_EQ(fields.documentWidthUnit, kInchesIndex);
  EXPECT_EQ(fields.documentHeight, 8);
  EXPECT_EQ(fields.documentHeightUnit, kInchesIndex);
  EXPECT_EQ(fields.resolutionValue, 100);
  EXPECT_EQ(fields.resolutionUnit, 0);
  // The steps open at 10 with unit 0, which is stored as percent per step.
  EXPECT_EQ(fields.stepValue, 10);
  EXPECT_EQ(fields.stepUnit, 0);
  EXPECT_TRUE(fields.constrainProportions);
  EXPECT_FALSE(fields.fitImage);
}

TEST(ResizeDialogFields, DocumentLengthsBecomePixelsUnrounded) {
  EXPECT_EQ(DocumentLengthInPixels(720, 100), 1000);
  // 72.36 / 72 x 100 is 100.5, and the half pixel has to survive.
  EXPECT_EQ(DocumentLengthInPixels(72.36, 100), 100.5);
  // The dialog opens on the exact size, not on a rounded one.
  const DocumentInfo odd{72.36, 72, 100, code::kModeGray, 8};
  EXPECT_EQ(OpenedOn(odd).pixelWidth, 100.5);
}

TEST(ResizeDialogFields, ResolutionInPpiFollowsTheResolutionUnit) {
  ResizeDialogFields fields = OpenedOn(kDocument);
  fields.resolutionValue = 300;
  EXPECT_EQ(fields.ResolutionInPpi(), 300);
  fields.resolutionValue = 118.11;
  fields.resolutionUnit = kPerCentimeterIndex;
  EXPECT_NEAR(fields.ResolutionInPpi(), 300, 0.001);
  // The factor is exactly 2.54, with no rounding to a whole ppi: 118.11 x 2.54 is 299.9994, which
  // is why the line above needs a tolerance.
  EXPECT_EQ(fields.ResolutionInPpi(), 118.11 * 2.54);
}

TEST(ResizeDialogFields, ConversionsUseTheTypedResolution) {
  ResizeDialogFields fields = OpenedOn(kDocument);
  fields.resolutionValue = 100;
  fields.resolutionUnit = kPerCentimeterIndex;  // 254 ppi
  // The second argument is the size that 100 percent stands for. For inches it must have no
  // influence, so 999 is a value that would show up in the result: 1 inch at 254 ppi is 254
  // pixels, and 508 pixels are 2 inches.
  EXPECT_EQ(fields.ToPixels(1, 999, Inches), 254);
  EXPECT_EQ(fields.FromPixels(508, 999, Inches), 2);
  // Here the second argument counts: 25 percent of 1000 is 250, whatever the resolution.
  EXPECT_EQ(fields.ConvertUnits(25, 1000, Percent, Pixels), 250);
  fields.resolutionValue = 72.5;
  fields.resolutionUnit = 0;
  // Converting a unit to itself has to return the value for every kind. The tolerance allows for
  // rounding in the last bits; the streamed kind tells which one failed.
  for (int32_t kind : {Pixels, Inches, Centimeters, Points, Picas, Percent, Millimeters}) {
    EXPECT_NEAR(fields.ConvertUnits(12.345, 800, kind, kind), 12.345, 1e-12) << kind;
  }
}

// The values sit at the edges of the ranges. A pixel popup has positions 0 and 1, so 2 and -1 both
// fall back to percent. A document popup ends at 4, which is still picas, while 5 falls back to
// inches.
TEST(ResizeDialogFields, AUnitPositionOutsideItsPopupCountsAsTheFirstEntry) {
  ResizeDialogFields fields = OpenedOn(kDocument);
  fields.pixelWidthUnit = 2;
  fields.pixelHeightUnit = -1;
  fields.documentWidthUnit = 5;
  fields.documentHeightUnit = 4;
  EXPECT_EQ(fields.PixelWidthKind(), Percent);
  EXPECT_EQ(fields.PixelHeightKind(), Percent);
  EXPECT_EQ(fields.DocumentWidthKind(), Inches);
  EXPECT_EQ(fields.DocumentHeightKind(), Picas);
}

// One edit and the coupling it starts, on the 1000 x 800 document at
// 100 ppi; every expected value is exact.
struct CouplingCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*edit)(ResizeDialogFields&);
  double pixelWidth;
  double pixelHeight;
  double documentWidth;
  double documentHeight;
};

// gtest finds this overload through the argument's type, so it has to stay in the same namespace
// as the struct.
void PrintTo(const CouplingCase& c, std::ostream* os) { *os << c.name; }

class Coupling : public ::testing::TestWithParam<CouplingCase> {};

// Each edit starts from the freshly opened fields. A value the edit does not reach must therefore
// still be the opening one: 1000, 800, 10 or 8.
TEST_P(Coupling, KeepsTheFieldsConsistent) {
  const CouplingCase& c = GetParam();
  ResizeDialogFields fields = OpenedOn(kDocument);
  c.edit(fields);
  EXPECT_EQ(fields.pixelWidth, c.pixelWidth);
  EXPECT_EQ(fields.pixelHeight, c.pixelHeight);
  EXPECT_EQ(fields.documentWidth, c.documentWidth);
  EXPECT_EQ(fields.documentHeight, c.documentHeight);
}

// Edits call the coupling methods in order: first the other field of the edited pair follows, then
// the other pair is derived from both. Swapping the calls would derive it from a stale partner.
INSTANTIATE_TEST_SUITE_P(Edits, Coupling,
                         ::testing::Values(
                             // 50 percent of the width makes the height in pixels 400; the
                             // document size follows both.
                             CouplingCase{"PercentWidthDrivesPixelHeight",
                                          [](ResizeDialogFields& f) {
                                            f.pixelWidthUnit = kPercentIndex;
                                            f.pixelWidth = 50;
                                            // The width is turned into pixels before the ratio
                                            // applies: 50 percent of 1000 is 500, times 800 / 1000
                                            // gives 400. At 100 ppi the two become 5 and 4 inches.
                                            f.PixelHeightFollowsWidth();
                                            f.DocumentSizeFromPixels();
                                          },
                                          50, 400, 5, 4},
                             // The ratio is taken first: (333 x 800) / 1000 would be 266.4.
                             CouplingCase{"RatioFirstThenMultiplied",
                                          [](ResizeDialogFields& f) {
                                            f.pixelWidth = 333;
                                            // 800 / 1000 is 0.8, and 333 x 0.8 gives the last
                                            // digit in the expected value. The document size stays
                                            // 10 x 8 because nothing here asks it to follow.
                                            f.PixelHeightFollowsWidth();
                                          },
                                          333, 266.40000000000003, 10, 8},
                             CouplingCase{"HeightDrivesWidth",
                                          [](ResizeDialogFields& f) {
                                            f.pixelHeight = 400;
                                            // The inverse ratio: 400 x (1000 / 800) is 500.
                                            f.PixelWidthFollowsHeight();
                                            f.DocumentSizeFromPixels();
                                          },
                                          500, 400, 5, 4},
                             // A width in centimetres and a height in millimetres couple through
                             // pixels: 12.7 cm is 500 pixels, so the height is 400 pixels.
                             CouplingCase{"DocumentWidthInCmDrivesHeightInMm",
                                          [](ResizeDialogFields& f) {
                                            f.documentWidthUnit = kCentimetersIndex;
                                            f.documentHeightUnit = kMillimetersIndex;
                                            f.documentWidth = 12.7;
                                            // 400 pixels at 100 ppi are 4 inches, which the height
                                            // field shows in its own unit as 101.6 mm.
                                            f.DocumentHeightFollowsWidth();
                                            f.PixelsFromDocumentSize();
                                          },
                                          500, 400, 12.7, 101.6},
                             CouplingCase{"DocumentHeightDrivesWidth",
                                          [](ResizeDialogFields& f) {
                                            f.documentHeight = 2;
                                            // 2 inches are 200 pixels, so the width becomes 250
                                            // pixels or 2.5 inches.
                                            f.DocumentWidthFollowsHeight();
                                            f.PixelsFromDocumentSize();
                                          },
                                          250, 200, 2.5, 2},
                             // A new resolution keeps the document size and scales the pixels.
                             CouplingCase{"ResolutionScalesThePixels",
                                          [](ResizeDialogFields& f) {
                                            f.resolutionValue = 250;
                                            // 10 and 8 inches at 250 ppi are 2500 and 2000 pixels.
                                            f.PixelsFromDocumentSize();
                                          },
                                          2500, 2000, 10, 8},
                             // Back to the document's own size: 100 percent, 800 pixels.
                             CouplingCase{"BackToTheDocumentsOwnSize",
                                          [](ResizeDialogFields& f) {
                                            f.pixelWidthUnit = kPercentIndex;
                                            f.pixelWidth = 37;
                                            f.pixelHeight = 123;
                                            // Unlike PixelsFromDocumentSize, this ignores the
                                            // document fields and overwrites the typed 37 and 123
                                            // with the document's own size, each in its field's
                                            // unit. The next call then reads 100 percent as 1000
                                            // pixels, which is 10 inches.
                                            f.PixelsToDocumentSize();
                                            f.DocumentSizeFromPixels();
                                          },
                                          100, 800, 10, 8}),
                         [](const ::testing::TestParamInfo<CouplingCase>& test) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits and underscores.
                           return test.param.name;
                         });

TEST(ResizeDialogFields, ImageBytesCountThePixelsWhateverTheirUnit) {
  ResizeDialogFields fields = OpenedOn(kDocument);
  // 1000 x 800 x 24 bits.
  EXPECT_EQ(fields.ImageBytes(), 2400000);
  // 50 percent of 1000 pixels is 500, not 50.
  fields.pixelWidthUnit = kPercentIndex;
  fields.pixelWidth = 50;
  // 500 x 800 pixels at 3 bytes each.
  EXPECT_EQ(fields.ImageBytes(), 1200000);
}

TEST(ResizeDialogFields, OkStoresThePixelFieldsTheResolutionInPpiAndTheSteps) {
  ResizeDialogFields fields = OpenedOn(kDocument);
  // Off, so that both targets are stored; under Constrain Proportions one of them would be
  // cleared.
  fields.constrainProportions = false;
  fields.pixelWidthUnit = kPercentIndex;
  fields.pixelWidth = 50;
  fields.pixelHeight = 321;
  fields.resolutionValue = 100;
  fields.resolutionUnit = kPerCentimeterIndex;
  fields.stepValue = 7;
  fields.stepUnit = 1;
  fields.fitImage = true;
  ResizeParameters stored{};
  fields.StoreParameters(stored);
  EXPECT_EQ(stored.targetWidth, 50);
  EXPECT_EQ(stored.widthUnit, Percent);
  EXPECT_EQ(stored.targetHeight, 321);
  EXPECT_EQ(stored.heightUnit, Pixels);
  // The resolution is stored in ppi, not as typed: 100 per centimetre x 2.54. The two sizes above
  // keep the typed number together with its unit.
  EXPECT_EQ(stored.targetResolution, 254);
  EXPECT_EQ(stored.stepValue, 7u);
  EXPECT_EQ(stored.stepMode, StepCount);
  EXPECT_FALSE(stored.constrainProportions);
  EXPECT_TRUE(stored.fitImage);

  // The same object is stored into again, so the earlier StepCount has to be overwritten. Position
  // 0 means percent per step and 1 a number of steps.
  fields.stepUnit = 0;
  fields.StoreParameters(stored);
  EXPECT_EQ(stored.stepMode, PercentPerStep);
}

TEST(CreditTextRect, EndsHalfACharacterBeforeTheRightEdgeOneTenthWiderThanTheText) {
  const DialogRect dialog{0, 0, 400, 300};
  const DialogFontInfo font{13, 10, 3, 1, 15};
  const DialogRect text = CreditTextRect(dialog, 200, font);
  // 400 - 1.1 x 200 is a little below 180 and truncates to 179; the margin
  // is 7.
  EXPECT_EQ(text.left, 172);
  // The margin is 15 / 2 in whole numbers, so the right edge is 400 - 7 and the left one 179 - 7.
  EXPECT_EQ(text.right, 393);
  // The band is as high as the first four font values together: 13 + 10 + 3 + 1 is 27. It rests on
  // the dialog's bottom edge.
  EXPECT_EQ(text.top, 300 - 27);
  EXPECT_EQ(text.bottom, 300);
}

}  // namespace
}  // namespace tervane
