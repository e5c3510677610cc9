#include "plugin/schedule/StepSchedule.h"

#include <cmath>

#include "plugin/schedule/PluginCodes.h"

namespace tervane {

namespace {
bool Finite(double v) { return std::isfinite(v); }
bool FinitePositive(double v) { return std::isfinite(v) && v > 0.0; }
// A target of 0 means "derive it"; anything else must be a usable size.
bool UsableTarget(double v) { return std::isfinite(v) && v >= 0.0; }

constexpr Outcome kScheduleFailure = Outcome::FromCode(result::kScheduleError);
}  // namespace

Outcome PlanSteps(const DocumentInfo& document, const ResizeParameters& parameters,
                  StepPlan& plan) {
  if (parameters.targetWidth == 0.0 && parameters.targetHeight == 0.0) {
    return Outcome::FromCode(result::kParameterError);
  }

  // Outside these limits the arithmetic below yields sizes that are not
  // finite, or a schedule that never reaches its goal.
  if (!FinitePositive(parameters.targetResolution) || !UsableTarget(parameters.targetWidth) ||
      !UsableTarget(parameters.targetHeight) || !FinitePositive(document.width) ||
      !FinitePositive(document.height) || !FinitePositive(document.resolution)) {
    return kScheduleFailure;
  }

  // Current size at the target resolution.
  const double scale = document.resolution / parameters.targetResolution;
  const double currentWidth = scale * document.width;
  const double currentHeight = scale * document.height;

  // A missing dimension takes the other's unit and value; in pixels under
  // Constrain Proportions it follows the present aspect ratio instead.
  double widthTarget;
  UnitKind widthTargetUnit;
  if (parameters.targetWidth == 0.0) {
    widthTargetUnit = parameters.heightUnit;
    widthTarget = parameters.targetHeight;
    if (widthTargetUnit == Pixels && parameters.constrainProportions) {
      widthTarget = (parameters.targetHeight * currentWidth) / currentHeight;
    }
  } else {
    widthTarget = parameters.targetWidth;
    widthTargetUnit = parameters.widthUnit;
  }
  double heightTarget;
  UnitKind heightTargetUnit;
  if (parameters.targetHeight == 0.0) {
    heightTargetUnit = widthTargetUnit;
    heightTarget = parameters.targetWidth;
    if (heightTargetUnit == Pixels && parameters.constrainProportions) {
      heightTarget = (parameters.targetWidth * currentHeight) / currentWidth;
    }
  } else {
    heightTarget = parameters.targetHeight;
    heightTargetUnit = parameters.heightUnit;
  }

  // Goals: a percentage of the present pixel size, or a pixel count turned
  // into the working unit.
  const double pixelsPerUnit = parameters.targetResolution / 72.0;
  double goalWidth = widthTargetUnit == Percent ? (widthTarget * currentWidth) * 0.01
                                                : widthTarget / pixelsPerUnit;
  double goalHeight = heightTargetUnit == Percent ? (heightTarget * currentHeight) * 0.01
                                                  : heightTarget / pixelsPerUnit;

  // An unchanged dimension counts as shrinking.
  const double widthDirection = goalWidth > currentWidth ? 1.0 : -1.0;
  const double heightDirection = goalHeight > currentHeight ? 1.0 : -1.0;

  // Fit Image: the smaller ratio applies to both; the directions stay.
  if (parameters.fitImage) {
    const double widthRatio = goalWidth / currentWidth;
    const double heightRatio = goalHeight / currentHeight;
    if (heightRatio > widthRatio) {
      goalHeight = (goalWidth * currentHeight) / currentWidth;
    } else {
      goalWidth = (goalHeight * currentWidth) / currentHeight;
    }
  }

  if (!FinitePositive(goalWidth) || !FinitePositive(goalHeight) || !Finite(currentWidth) ||
      !Finite(currentHeight)) {
    return kScheduleFailure;
  }

  // Exact comparison with the host's own values.
  if (goalWidth == document.width && goalHeight == document.height &&
      parameters.targetResolution == document.resolution) {
    return Outcome::NothingToDo();
  }

  // A step value of 0 keeps the factors at 1 or makes the increments
  // infinite: the width would never arrive.
  if (parameters.stepValue == 0) return kScheduleFailure;

  plan.resolution = parameters.targetResolution;
  plan.goalWidth = goalWidth;
  plan.goalHeight = goalHeight;
  plan.widthDirection = widthDirection;
  plan.heightDirection = heightDirection;
  plan.byFactor = parameters.stepMode == PercentPerStep;
  plan.widthFactor = plan.heightFactor = 1.0;
  plan.widthIncrement = plan.heightIncrement = 0.0;
  if (plan.byFactor) {
    const double share = static_cast<double>(parameters.stepValue) * 0.01;
    plan.widthFactor = share * widthDirection + 1.0;
    plan.heightFactor = share * heightDirection + 1.0;
  } else {
    const double count = static_cast<double>(parameters.stepValue);
    plan.widthIncrement = (goalWidth - currentWidth) / count;
    plan.heightIncrement = (goalHeight - currentHeight) / count;
  }
  plan.currentWidth = currentWidth;
  plan.currentHeight = currentHeight;
  Advance(plan);

  // Walk the schedule once without playing it: it must end within the bound
  // and every size it would send must be finite.
  uint64_t steps = 0;
  return ForEachIntermediateStep(plan, [&steps](double width, double height) {
    if (++steps > kMaxScheduleSteps || !Finite(width) || !Finite(height)) {
      return kScheduleFailure;
    }
    return Outcome::Done();
  });
}

}  // namespace tervane
