#include "plugin/shell/StepResizePlugin.h"
#include "plugin/schedule/StepSchedule.h"

namespace tervane {

Result StepResizePlugin::ResizeInSteps() {
  StepPlan plan{};
  const Result planned = PlanSteps(document, parameters, plan);
  if (planned != result::kNoError) return planned;

  // Every intermediate size, then once more exactly at the goal. A failed
  // step ends the run; the steps already played stay in the history state.
  const Result stepped = ForEachIntermediateStep(plan, [this, &plan](double w, double h) {
    return PlayImageSize(w, h, plan.resolution);
  });
  if (stepped != result::kNoError) return stepped;
  return PlayImageSize(plan.gw, plan.gh, plan.resolution);
}

}  // namespace tervane
