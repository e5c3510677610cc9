#include "plugin/schedule/StepSchedule.h"

#include <cmath>

namespace tervane {

namespace {
bool Finite(double v) { return std::isfinite(v); }
bool FinitePositive(double v) { return std::isfinite(v) && v > 0.0; }
// A target of 0 means "derive it"; anything else must be a usable size.
bool UsableTarget(double v) { return std::isfinite(v) && v >= 0.0; }
}  // namespace

Result PlanSteps(const DocumentInfo& document, const ResizeParameters& parameters,
                 StepPlan& plan) {
  const ResizeParameters& p = parameters;
  if (p.targetWidth == 0.0 && p.targetHeight == 0.0) return result::kParameterError;

  // Outside these limits the arithmetic below yields sizes that are not
  // finite, or a schedule that never reaches its goal.
  if (!FinitePositive(p.targetResolution) || !UsableTarget(p.targetWidth) ||
      !UsableTarget(p.targetHeight) || !FinitePositive(document.width) ||
      !FinitePositive(document.height) || !FinitePositive(document.resolution)) {
    return result::kScheduleError;
  }

  // Current size at the target resolution.
  const double s = document.resolution / p.targetResolution;
  double cw = s * document.width;
  double ch = s * document.height;

  // A missing dimension takes the other's unit and value; in pixels under
  // Constrain Proportions it follows the present aspect ratio instead.
  double x;
  UnitKind ux;
  if (p.targetWidth == 0.0) {
    ux = p.heightUnit;
    x = p.targetHeight;
    if (ux == Pixels && p.constrainProportions) x = (p.targetHeight * cw) / ch;
  } else {
    x = p.targetWidth;
    ux = p.widthUnit;
  }
  double y;
  UnitKind uy;
  if (p.targetHeight == 0.0) {
    uy = ux;
    y = p.targetWidth;
    if (uy == Pixels && p.constrainProportions) y = (p.targetWidth * ch) / cw;
  } else {
    y = p.targetHeight;
    uy = p.heightUnit;
  }

  // Goals: a percentage of the present pixel size, or a pixel count turned
  // into the working unit.
  double gw = ux == Percent ? (x * cw) * 0.01 : x / (p.targetResolution / 72.0);
  double gh = uy == Percent ? (y * ch) * 0.01 : y / (p.targetResolution / 72.0);

  // An unchanged dimension counts as shrinking.
  const double dw = gw > cw ? 1.0 : -1.0;
  const double dh = gh > ch ? 1.0 : -1.0;

  // Fit Image: the smaller ratio applies to both; the directions stay.
  if (p.fitImage) {
    const double rw = gw / cw;
    const double rh = gh / ch;
    if (rh > rw) {
      gh = (gw * ch) / cw;
    } else {
      gw = (gh * cw) / ch;
    }
  }

  if (!FinitePositive(gw) || !FinitePositive(gh) || !Finite(cw) || !Finite(ch)) {
    return result::kScheduleError;
  }

  // Exact comparison with the host's own values.
  if (gw == document.width && gh == document.height &&
      p.targetResolution == document.resolution) {
    return result::kUserCanceled;
  }

  // A step value of 0 keeps the factors at 1 or makes the increments
  // infinite: the width would never arrive.
  if (p.stepValue == 0) return result::kScheduleError;

  plan.resolution = p.targetResolution;
  plan.gw = gw;
  plan.gh = gh;
  plan.dw = dw;
  plan.dh = dh;
  plan.geometric = p.stepMode == PercentPerStep;
  plan.fw = plan.fh = 1.0;
  plan.iw = plan.ih = 0.0;
  if (plan.geometric) {
    const double step = static_cast<double>(p.stepValue) * 0.01;
    plan.fw = step * dw + 1.0;
    plan.fh = step * dh + 1.0;
  } else {
    const double n = static_cast<double>(p.stepValue);
    plan.iw = (gw - cw) / n;
    plan.ih = (gh - ch) / n;
  }
  plan.cw = cw;
  plan.ch = ch;
  Advance(plan);

  // Walk the schedule once without playing it: it must end within the bound
  // and every size it would send must be finite.
  uint64_t steps = 0;
  const Result walked = ForEachIntermediateStep(plan, [&steps](double w, double h) {
    if (++steps > kMaxScheduleSteps || !Finite(w) || !Finite(h)) return result::kScheduleError;
    return result::kNoError;
  });
  return walked;
}

}  // namespace tervane
