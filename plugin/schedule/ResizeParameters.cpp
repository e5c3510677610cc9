/*
 * Stores a resize request and, under constrained proportions, zeroes the target that PlanSteps is
 * to derive from the other.
 */
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

void SetParameters(ResizeParameters& parameters, double targetWidth, UnitKind widthUnit,
                   double targetHeight, UnitKind heightUnit, double targetResolution,
                   uint32_t stepValue, StepMode stepMode, bool constrainProportions,
                   bool fitImage) {
  parameters.targetWidth = targetWidth;
  parameters.widthUnit = widthUnit;
  parameters.targetHeight = targetHeight;
  parameters.heightUnit = heightUnit;
  parameters.targetResolution = targetResolution;
  parameters.stepValue = stepValue;
  parameters.stepMode = stepMode;
  parameters.constrainProportions = constrainProportions;
  parameters.fitImage = fitImage;
  if (!constrainProportions) return;
  // One target governs; the other is derived from it in proportion.
  if (widthUnit == Percent || (widthUnit == Pixels && heightUnit == Pixels)) {
    parameters.targetHeight = 0.0;
  } else {
    // Reached, for example, with a width in pixels and a height in percent: 800 pixels by 50
    // percent is stored as 0 by 50, and PlanSteps then applies 50 percent to both.
    parameters.targetWidth = 0.0;
  }
}

}  // namespace tervane
