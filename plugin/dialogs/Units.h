// Unit arithmetic of the resize dialog. Every conversion between two units
// goes through pixels; percent is a share of a base length in pixels that the
// caller passes, and the physical units need a resolution in pixels per inch.
#pragma once

#include <cstdint>

namespace tervane {

// The length `value`, given in unit `kind` (a UnitKind code), in pixels.
// A kind outside 0 to 6 gives 0.
double UnitToPixels(double value, double base, double ppi, int32_t kind);

// The length `pixels` in unit `kind`. A kind outside 0 to 6 gives 0.
double PixelsToUnit(double pixels, double base, double ppi, int32_t kind);

// A resolution moved between the indexes of the resolution popup: 0 pixels per
// inch, 1 pixels per centimetre; any index other than 1 counts as per inch.
double ConvertResolution(double value, int32_t fromIndex, int32_t toIndex);

// The popup position of `kind` in a unit list that ends with -1; 0 without a
// list or when the kind is not in it.
int32_t UnitListIndex(int32_t kind, const int32_t* table);

// The popups' tables, indexed by entry position. Each edit shows its unit's
// decimals and steps by its increment.
inline constexpr int32_t kPixelUnitCount = 2;
inline constexpr int32_t kDocumentUnitCount = 5;
inline constexpr int32_t kResolutionUnitCount = 2;

// "percent", "pixels"
extern const int32_t PixelUnitKinds[kPixelUnitCount + 1];
extern const int32_t PixelUnitPrecision[kPixelUnitCount];
extern const double PixelUnitIncrement[kPixelUnitCount];

// "inches", "cm", "mm", "points", "picas"
extern const int32_t DocumentUnitKinds[kDocumentUnitCount + 1];
extern const int32_t DocumentUnitPrecision[kDocumentUnitCount];
extern const double DocumentUnitIncrement[kDocumentUnitCount];

// "pixels/inch", "pixels/cm": the index itself is the resolution unit.
extern const int32_t ResolutionUnitPrecision[kResolutionUnitCount];
extern const double ResolutionUnitIncrement[kResolutionUnitCount];

}  // namespace tervane
