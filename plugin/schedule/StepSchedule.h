// The step-wise resize, worked out before anything is played: the goal size,
// the direction of each dimension, and the factors or increments that carry
// the current size towards the goal. Working values are in 1/72 inch at the
// target resolution, the unit in which Image Size receives them.
#pragma once

#include <cstdint>

#include "plugin/schedule/Outcome.h"
#include "plugin/schedule/ResizeParameters.h"

namespace tervane {

// Longest schedule a run may play. The dialog can ask for at most 30000
// steps, and 1 percent per step across the host's whole size range takes
// about 1300, so only a hostile descriptor ever comes near this.
inline constexpr uint64_t kMaxScheduleSteps = 1000000;

struct StepPlan {
  double resolution;    // the target resolution, ppi
  double currentWidth;  // the first intermediate size (already advanced once)
  double currentHeight;
  double goalWidth;
  double goalHeight;
  double widthDirection;  // +1 growing, -1 shrinking or unchanged
  double heightDirection;
  bool byFactor;  // percent per step (factors) or a step count (increments)
  double widthFactor;
  double heightFactor;
  double widthIncrement;
  double heightIncrement;
};

// Works out the plan. Done; NothingToDo when the goal is the document's
// present size and resolution; Failed with 'Parm' when neither target is
// given, or with the schedule error when the parameters would make the run
// loop forever or send sizes that are not finite.
Outcome PlanSteps(const DocumentInfo& document, const ResizeParameters& parameters, StepPlan& plan);

// Moves the plan's current size one step on.
inline void Advance(StepPlan& plan) {
  if (plan.byFactor) {
    plan.currentWidth = plan.widthFactor * plan.currentWidth;
    plan.currentHeight = plan.heightFactor * plan.currentHeight;
  } else {
    plan.currentWidth = plan.widthIncrement + plan.currentWidth;
    plan.currentHeight = plan.heightIncrement + plan.currentHeight;
  }
}

// Whether the width has still to reach its goal; the height follows along.
inline bool BeforeGoal(const StepPlan& plan) {
  return plan.widthDirection * plan.currentWidth < plan.widthDirection * plan.goalWidth;
}

// Calls step(width, height) for every intermediate size, stopping at the
// first answer that has not Succeeded, which it returns. The final step is
// the caller's.
template <typename Step>
Outcome ForEachIntermediateStep(StepPlan plan, Step&& step) {
  while (BeforeGoal(plan)) {
    const Outcome stepped = step(plan.currentWidth, plan.currentHeight);
    if (!stepped.Succeeded()) return stepped;
    Advance(plan);
  }
  return Outcome::Done();
}

}  // namespace tervane
