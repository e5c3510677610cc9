// The two records that every run carries: what the host reports about the
// target document, and the resize that is asked for; and SetParameters, which
// the dialog's OK stores its values through.
#pragma once

#include <cstdint>

#include "hostapi/FourCC.h"

namespace tervane {

// Length units of the dialog and of the resize parameters. The parameters only
// ever hold Pixels or Percent.
enum UnitKind : int32_t {
  Pixels = 0,
  Inches = 1,
  Centimeters = 2,
  Points = 3,
  Picas = 4,
  Percent = 5,
  Millimeters = 6,
};

// How stepValue is read. 0 occurs only in a fresh object and counts as
// StepCount wherever it is read.
enum StepMode : int32_t {
  PercentPerStep = 1,
  StepCount = 2,
};

struct DocumentInfo {
  double width;       // 'Wdth' in 1/72 inch at `resolution`
  double height;      // 'Hght' likewise
  double resolution;  // 'Rslt', pixels per inch
  FourCC mode;        // 'Md  ' enumeration value
  int32_t depth;      // 'Dpth', bits per channel
};

struct ResizeParameters {
  double targetWidth;  // 0: derived from the height
  UnitKind widthUnit;
  double targetHeight;  // 0: derived from the width
  UnitKind heightUnit;
  double targetResolution;  // pixels per inch
  uint32_t stepValue;       // percent per step, or number of steps
  StepMode stepMode;
  bool constrainProportions;
  bool fitImage;
};

// Stores the nine values into `parameters`. Under Constrain Proportions one
// target is cleared so that the other governs: the height when the width is
// in percent or both are in pixels, otherwise the width. The cleared target
// keeps the unit that was passed.
void SetParameters(ResizeParameters& parameters, double targetWidth, UnitKind widthUnit,
                   double targetHeight, UnitKind heightUnit, double targetResolution,
                   uint32_t stepValue, StepMode stepMode, bool constrainProportions, bool fitImage);

}  // namespace tervane
