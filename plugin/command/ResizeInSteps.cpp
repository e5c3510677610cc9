/*
 * Plans the resize, then plays the intermediate sizes and the goal, stopping at the first outcome
 * that is not a success.
 */
#include "plugin/command/ResizeInSteps.h"

#include "plugin/command/ImageSizeStep.h"
#include "plugin/schedule/StepSchedule.h"

namespace tervane {

Outcome ResizeInSteps(const DocumentInfo& document, const ResizeParameters& parameters) {
  StepPlan plan{};
  const Outcome planned = PlanSteps(document, parameters, plan);
  if (!planned.Succeeded()) return planned;

  // Width and height change from step to step, while the plan's resolution stays the same
  // throughout.
  const Outcome stepped = ForEachIntermediateStep(plan, [&plan](double width, double height) {
    return PlayImageSize(width, height, plan.resolution);
  });
  if (!stepped.Succeeded()) return stepped;
  return PlayImageSize(plan.goalWidth, plan.goalHeight, plan.resolution);
}

}  // namespace tervane
