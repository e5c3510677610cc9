/*
 * Converts lengths to and from pixels and holds the tables behind the unit popups. A popup
 * position picks a kind from a kinds table, and that kind selects the case in both switches;
 * UnitListIndex leads from a kind back to its position. The two switches mirror each other, so a
 * factor changed in one must change in the other.
 */
#include "plugin/dialogs/Units.h"

#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

namespace {
// Points are 72.27 to the inch, picas 6: six picas are 72.27 points here.
constexpr double kCentimetersPerInch = 2.54;
constexpr double kPointsPerInch = 72.27;
constexpr double kPicasPerInch = 6.0;
constexpr double kMillimetersPerCentimeter = 10.0;
}  // namespace

// The closing -1 stops the scan in UnitListIndex; the precision and increment tables have no such
// slot.
const int32_t PixelUnitKinds[kPixelUnitCount + 1] = {Percent, Pixels, -1};
const int32_t PixelUnitPrecision[kPixelUnitCount] = {2, 0};
const double PixelUnitIncrement[kPixelUnitCount] = {0.01, 1.0};

const int32_t DocumentUnitKinds[kDocumentUnitCount + 1] = {Inches, Centimeters, Millimeters,
                                                           Points, Picas,       -1};
const int32_t DocumentUnitPrecision[kDocumentUnitCount] = {3, 2, 2, 1, 2};
const double DocumentUnitIncrement[kDocumentUnitCount] = {0.001, 0.01, 0.01, 0.1, 0.01};

const int32_t ResolutionUnitPrecision[kResolutionUnitCount] = {3, 3};
const double ResolutionUnitIncrement[kResolutionUnitCount] = {0.001, 0.001};

// The operations run in the order written, so that whole units convert
// exactly (1 inch, 72.27 points and 6 picas are exactly ppi pixels).
double UnitToPixels(double value, double base, double ppi, int32_t kind) {
  // Tested as unsigned, so every negative kind is unknown too.
  switch (static_cast<uint32_t>(kind)) {
    case Pixels:
      return value;
    case Inches:
      return value * ppi;
    case Centimeters:
      return (value / kCentimetersPerInch) * ppi;
    case Points:
      return (value / kPointsPerInch) * ppi;
    case Picas:
      return (value / kPicasPerInch) * ppi;
    case Percent:
      return value * base * 0.01;
    case Millimeters:
      return (value / (kCentimetersPerInch * kMillimetersPerCentimeter)) * ppi;
    default:
      return 0.0;
  }
}

// Physical units divide by ppi and percent by base, so the one used must not be 0.
double PixelsToUnit(double pixels, double base, double ppi, int32_t kind) {
  switch (static_cast<uint32_t>(kind)) {
    case Pixels:
      return pixels;
    case Inches:
      return pixels / ppi;
    case Centimeters:
      return (pixels / ppi) * kCentimetersPerInch;
    case Points:
      return (pixels / ppi) * kPointsPerInch;
    case Picas:
      return (pixels / ppi) * kPicasPerInch;
    case Percent:
      return (pixels / base) * 100.0;
    case Millimeters:
      return ((pixels / ppi) * kCentimetersPerInch) * kMillimetersPerCentimeter;
    default:
      return 0.0;
  }
}

// Goes through pixels per inch: 100 per centimetre becomes 254 per inch.
double ConvertResolution(double value, int32_t fromIndex, int32_t toIndex) {
  if (fromIndex == 1) value = kCentimetersPerInch * value;
  if (toIndex == 1) value = value / kCentimetersPerInch;
  return value;
}

// A result of 0 may also mean "not found": Pixels looked up in DocumentUnitKinds gives the
// position of inches.
int32_t UnitListIndex(int32_t kind, const int32_t* table) {
  if (table == nullptr) return 0;
  for (int32_t position = 0; table[position] != -1; ++position) {
    if (table[position] == kind) return position;
  }
  return 0;
}

}  // namespace tervane
